// The game in its window on Mesa's software renderer and 2 cores, against SuperTuxKart started the same way
// in the same run: time from process start to the first drawn frame, peak memory, CPU time per frame; and the
// floor under the first two, a bare GL window (g22_glfloor) on the same driver.
//
// usage: bench_startup [--game PATH] [--peer PATH] [--runs N] [--no-peer]
// Needs Xvfb (started here on a free display) and, for the peer, Debian's supertuxkart package and
// ImageMagick's `import` (the peer's menu is detected from screenshots). Both run without network.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Child {
  pid_t pid = -1;
  int errFd = -1;  // the child's stderr, when captured
  Clock::time_point started;
};

// Forks and execs `argv` with `env` added to ours, on the benchmark's cores; stderr piped when asked.
Child Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool captureErr,
            const cpu_set_t* cores) {
  int fds[2] = {-1, -1};
  if (captureErr && pipe(fds) != 0) std::perror("pipe");
  Child c;
  c.started = Clock::now();
  c.pid = fork();
  if (c.pid == 0) {
    if (cores != nullptr) sched_setaffinity(0, sizeof(cpu_set_t), cores);
    for (const std::string& kv : env) putenv(strdup(kv.c_str()));
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    if (captureErr) {
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
    } else {
      dup2(devnull, 2);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(strdup(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (captureErr) {
    close(fds[1]);
    c.errFd = fds[0];
  }
  return c;
}

// Peak resident memory of a process still running, in MiB (VmHWM).
double PeakMiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1;
}

// Without network, when this system lets us make a network namespace (`unshare -n` needs the privilege).
std::vector<std::string> Offline(std::vector<std::string> argv) {
  static const bool can = std::system("unshare -n true >/dev/null 2>&1") == 0;
  if (can) argv.insert(argv.begin(), {"unshare", "-n"});
  return argv;
}

struct Xvfb {
  pid_t pid = -1;
  std::string display;
  bool Start(const cpu_set_t* cores) {
    for (int n = 90; n < 140; ++n) {
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
        continue;
      display = ":" + std::to_string(n);
      pid = Spawn({"Xvfb", display, "-screen", "0", "1280x720x24", "-nolisten", "tcp"}, {}, false, cores).pid;
      for (int i = 0; i < 100; ++i) {
        if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    return false;
  }
  ~Xvfb() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

struct GameRun {
  double firstFrameMs = -1;  // process start to the first frame presented, timed from outside
  double peakMiB = -1;
  double cpuMsPerFrame = -1;  // median over the measured frames
  bool ok = false;
};

// Runs `argv` to its end: the first frame timed from outside by the line the program prints when it presents
// it, its peak memory, and what it said on stderr.
GameRun RunTimed(const std::vector<std::string>& argv, const std::vector<std::string>& env, const cpu_set_t* cores,
                 std::string& err) {
  GameRun r;
  Child c = Spawn(argv, env, true, cores);
  char buf[4096];
  for (;;) {
    ssize_t n = read(c.errFd, buf, sizeof buf);
    if (n <= 0) break;
    size_t before = err.size();
    err.append(buf, static_cast<size_t>(n));
    if (r.firstFrameMs < 0 && err.find("first frame on screen", before > 40 ? before - 40 : 0) != std::string::npos)
      r.firstFrameMs = Ms(Clock::now() - c.started);
  }
  close(c.errFd);
  int status = 0;
  rusage ru{};
  wait4(c.pid, &status, 0, &ru);
  r.peakMiB = static_cast<double>(ru.ru_maxrss) / 1024.0;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && r.firstFrameMs > 0;
  if (!r.ok) std::fprintf(stderr, "%s failed (status %d):\n%s\n", argv[0].c_str(), status, err.substr(0, 2000).c_str());
  return r;
}

// The game on `script`, with its CPU time per frame as it reports it.
GameRun RunGame(const std::string& game, const std::string& script, const std::vector<std::string>& env,
                const cpu_set_t* cores) {
  fs::path data = fs::temp_directory_path() / ("g22-bench-" + std::to_string(getpid()));
  fs::remove_all(data);
  fs::create_directories(data);
  std::string err;
  GameRun r =
      RunTimed(Offline({game, "--script", script, "--data-dir", data.string(), "--set", "r_vsync=0"}), env, cores, err);
  size_t at = err.find("(median ");
  if (at != std::string::npos) r.cpuMsPerFrame = std::atof(err.c_str() + at + 8);
  r.ok = r.ok && r.cpuMsPerFrame > 0;
  fs::remove_all(data);
  return r;
}

// The bare GL window (g22_glfloor): its first frame and its peak memory, the floor under the game's.
GameRun RunFloor(const std::string& floor, const std::vector<std::string>& env, const cpu_set_t* cores) {
  std::string err;
  return RunTimed({floor, "120"}, env, cores, err);
}

// The X screen in grey, every 4th pixel of every 4th row, from one `import` screenshot.
std::vector<unsigned char> GrabScreen(const std::string& display, const cpu_set_t* cores) {
  std::string cmd = "DISPLAY=" + display +
                    " import -window root miff:- 2>/dev/null | convert - -sample 25% -depth 8 gray:- 2>/dev/null";
  cpu_set_t saved;
  sched_getaffinity(0, sizeof saved, &saved);
  if (cores != nullptr) sched_setaffinity(0, sizeof(cpu_set_t), cores);
  FILE* p = popen(cmd.c_str(), "r");
  if (cores != nullptr) sched_setaffinity(0, sizeof(cpu_set_t), &saved);
  std::vector<unsigned char> px;
  if (p == nullptr) return px;
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) px.insert(px.end(), buf, buf + n);
  pclose(p);
  return px;
}

double MeanLevel(const std::vector<unsigned char>& px) {
  double sum = 0;
  for (unsigned char v : px) sum += v;
  return px.empty() ? 0 : sum / (255.0 * static_cast<double>(px.size()));
}

// The share of pixels that differ noticeably between two screenshots.
double Changed(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size() || a.empty()) return 1;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])) > 24;
  return static_cast<double>(n) / static_cast<double>(a.size());
}

struct PeerRun {
  double menuMs = -1;   // launch to the first screenshot of a drawn (not black) frame that then holds still
  double peakMiB = -1;  // in the menu, a few seconds after it is drawn
  bool ok = false;
};

// Starts the peer, watches the screen until its menu is drawn and stable, reads its memory, and ends it.
PeerRun RunPeer(const std::string& peer, const std::string& home, const std::string& display,
                const std::vector<std::string>& env, const cpu_set_t* cores, const cpu_set_t* watcherCores,
                double timeoutS) {
  PeerRun r;
  std::vector<std::string> e = env;
  e.push_back("HOME=" + home);
  e.push_back("XDG_CONFIG_HOME=" + home + "/.config");
  e.push_back("XDG_DATA_HOME=" + home + "/.local/share");
  e.push_back("XDG_CACHE_HOME=" + home + "/.cache");
  Child c = Spawn(Offline({peer}), e, false, cores);
  std::vector<unsigned char> last;
  double lastAt = -1;
  int still = 0;
  while (Ms(Clock::now() - c.started) < timeoutS * 1000) {
    if (waitpid(c.pid, nullptr, WNOHANG) == c.pid) {
      c.pid = -1;
      break;
    }
    double at = Ms(Clock::now() - c.started);
    std::vector<unsigned char> shot = GrabScreen(display, watcherCores);
    if (MeanLevel(shot) > 0.05) {
      // Nearly the same drawn picture for a whole second (a small animated icon may move): the menu is up, and
      // was since that picture first showed. The loading screen holds still only for moments between steps.
      if (Changed(shot, last) < 0.01) {
        ++still;
        if (at - lastAt >= 1000 && still >= 3) {
          r.menuMs = lastAt;
          if (const char* keep = std::getenv("G22_BENCH_PEER_SHOT")) {
            std::system(("DISPLAY=" + display + " import -window root " + keep).c_str());
          }
          break;
        }
      } else {
        still = 0;
        lastAt = at;
        last = std::move(shot);
      }
    } else {
      last.clear();
      still = 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  if (c.pid > 0) {
    if (r.menuMs > 0) {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      r.peakMiB = PeakMiB(c.pid);
    }
    kill(c.pid, SIGTERM);
    for (int i = 0; i < 50 && waitpid(c.pid, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(c.pid, SIGKILL);
    waitpid(c.pid, nullptr, 0);
  }
  r.ok = r.menuMs > 0 && r.peakMiB > 0;
  return r;
}

// Each allowed core's busy share over half a second, least busy first.
std::vector<std::pair<double, int>> IdleShares(const cpu_set_t& allowed) {
  auto read = [] {
    std::vector<std::pair<double, double>> t(CPU_SETSIZE, {0, 0});  // total, idle
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] == ' ') continue;
      std::istringstream ss(line.substr(3));
      int cpu = 0;
      ss >> cpu;
      double v, total = 0, idle = 0;
      for (int i = 0; ss >> v; ++i) {
        total += v;
        if (i == 3 || i == 4) idle += v;
      }
      if (cpu >= 0 && cpu < CPU_SETSIZE) t[static_cast<size_t>(cpu)] = {total, idle};
    }
    return t;
  };
  auto a = read();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto b = read();
  std::vector<std::pair<double, int>> out;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    double total = b[static_cast<size_t>(cpu)].first - a[static_cast<size_t>(cpu)].first;
    double idle = b[static_cast<size_t>(cpu)].second - a[static_cast<size_t>(cpu)].second;
    out.push_back({total > 0 ? 1 - idle / total : 0, cpu});
  }
  std::stable_sort(out.begin(), out.end());
  return out;
}

std::string WriteScript(const fs::path& dir, const std::string& name, const std::string& text) {
  fs::path p = dir / name;
  std::ofstream(p) << text;
  return p.string();
}

void Row(const char* what, double ours, double peer, const char* unit, double goal, const char* goalText) {
  std::printf("%-34s %9.1f %-4s", what, ours, unit);
  if (peer > 0)
    std::printf("  peer %9.1f %-4s  ratio %.3f", peer, unit, ours / peer);
  else
    std::printf("  peer %9s %-4s  ratio   n/a", "n/a", unit);
  std::printf("   goal %s%s\n", goalText, goal > 0 ? (ours <= goal ? " (met)" : " (not met)") : "");
}

}  // namespace

int main(int argc, char** argv) {
  std::string game, peer = "/usr/games/supertuxkart";
  int runs = 3;
  bool withPeer = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--game" && i + 1 < argc)
      game = argv[++i];
    else if (a == "--peer" && i + 1 < argc)
      peer = argv[++i];
    else if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--no-peer")
      withPeer = false;
    else {
      std::fprintf(stderr, "usage: %s [--game PATH] [--peer PATH] [--runs N] [--no-peer]\n", argv[0]);
      return 2;
    }
  }
  // The build tree: bench/bench_startup beside src/app/garagem22 and bench/g22_glfloor.
  const fs::path self = fs::canonical("/proc/self/exe");
  if (game.empty()) game = (self.parent_path().parent_path() / "src" / "app" / "garagem22").string();
  const std::string floor = (self.parent_path() / "g22_glfloor").string();
  const bool withFloor = fs::exists(floor);
  if (!fs::exists(game)) {
    std::fprintf(stderr, "no game binary at %s (use --game)\n", game.c_str());
    return 2;
  }
  if (withPeer && !fs::exists(peer)) {
    std::fprintf(stderr, "no %s: install Debian's supertuxkart package for the comparison, or use --no-peer\n",
                 peer.c_str());
    withPeer = false;
  }

  // Two cores for the measured programs; the X server and the screenshots use the others when there are any.
  cpu_set_t all, measured, others;
  sched_getaffinity(0, sizeof all, &all);
  CPU_ZERO(&measured);
  CPU_ZERO(&others);
  // The two least busy cores over half a second: on a shared machine the first two may be anybody's.
  std::vector<std::pair<double, int>> idle = IdleShares(all);
  int taken = 0;
  for (const auto& [share, cpu] : idle) {
    if (taken < 2) {
      CPU_SET(cpu, &measured);
      ++taken;
    } else {
      CPU_SET(cpu, &others);
    }
  }
  const cpu_set_t* side = CPU_COUNT(&others) > 0 ? &others : nullptr;

  Xvfb x;
  if (!x.Start(side)) {
    std::fprintf(stderr, "cannot start Xvfb (install xvfb)\n");
    return 1;
  }
  // The programs' output is read as it comes; ours goes out as soon as it is known.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::vector<std::string> env = {"DISPLAY=" + x.display, "LP_NUM_THREADS=2",        "SDL_AUDIODRIVER=dummy",
                                        "G22_FRAME_STATS=1",    "LIBGL_ALWAYS_SOFTWARE=1", "GALLIUM_DRIVER=llvmpipe"};
  fs::path dir = fs::temp_directory_path() / ("g22-bench-scripts-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The garage as a new player sees it, its frames counted after the first second.
  std::string garage = WriteScript(dir, "garage.g22", "run 1\nframestats reset\nrun 4\n");
  // Out on the street, into the race zone, accepted; frames counted from the start signal on, driving.
  std::string race =
      WriteScript(dir, "race.g22",
                  "run 1\ncall GameController.ButtonExitGarage\nrun 0.5\nenter gol tag:zona_racha\n"
                  "call StartRaceScript.IWannaRacha\nuntil StartRaceScript.counterText.text \"Já !\" 15\n"
                  "key w down\nframestats reset\nrun 5\n");

  std::printf("bench_startup: 1280x720 on Mesa llvmpipe, 2 cores (");
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &measured)) std::printf(" %d", cpu);
  std::printf(" ), %d runs each\n", runs);
  std::vector<double> first, garageCpu, raceCpu, floorFirst;
  double peak = 0, floorPeak = 0;
  // Its first run fills the driver's shader cache and ours (the rendered music), as a player's first start
  // would: not measured, like the peer's first run below.
  if (!RunGame(game, garage, env, &measured).ok) return 1;
  if (withFloor) RunFloor(floor, env, &measured);
  for (int i = 0; i < runs; ++i) {
    GameRun g = RunGame(game, garage, env, &measured);
    GameRun r = RunGame(game, race, env, &measured);
    if (!g.ok || !r.ok) return 1;
    first.push_back(g.firstFrameMs);
    garageCpu.push_back(g.cpuMsPerFrame);
    raceCpu.push_back(r.cpuMsPerFrame);
    peak = std::max(peak, g.peakMiB);
    if (withFloor) {
      GameRun f = RunFloor(floor, env, &measured);
      if (f.ok) {
        floorFirst.push_back(f.firstFrameMs);
        floorPeak = std::max(floorPeak, f.peakMiB);
      }
    }
  }

  double peerMenu = -1, peerPeak = -1;
  if (withPeer) {
    fs::path home = dir / "peer-home";
    // An offline player and no internet, so that no first-start dialog or news ticker stands before its menu.
    fs::path config = home / ".config" / "supertuxkart" / "config-0.10";
    fs::create_directories(config);
    std::ofstream(config / "players.xml")
        << "<?xml version=\"1.0\"?>\n<players version=\"1\" >\n  <current player=\"bench\"/>\n"
           "  <player name=\"bench\" guest=\"false\" use-frequency=\"1\" icon-filename=\"\" unique-id=\"1\"\n"
           "          saved-session=\"false\" saved-user=\"0\" saved-token=\"\" last-online-name=\"\"\n"
           "          last-was-online=\"false\" remember-password=\"false\" default-kart-color=\"0\">\n"
           "  </player>\n</players>\n";
    std::ofstream(config / "config.xml")
        << "<?xml version=\"1.0\"?>\n<stkconfig version=\"8\" >\n  <enable_internet value=\"2\" />\n</stkconfig>\n";
    // Its first run creates its profile and configuration: not measured.
    RunPeer(peer, home.string(), x.display, env, &measured, side, 60);
    std::vector<double> menus, peaks;
    for (int i = 0; i < runs; ++i) {
      PeerRun p = RunPeer(peer, home.string(), x.display, env, &measured, side, 60);
      if (!p.ok) {
        std::fprintf(stderr, "peer run %d: its menu was not seen within 60 s\n", i + 1);
        continue;
      }
      menus.push_back(p.menuMs);
      peaks.push_back(p.peakMiB);
    }
    peerMenu = Median(menus);
    peerPeak = peaks.empty() ? -1 : *std::max_element(peaks.begin(), peaks.end());
  }
  fs::remove_all(dir);

  Row("start to first garage frame", Median(first), peerMenu, "ms", 300, "<= 300 ms, <= 0.1x peer's menu");
  Row("peak memory in the garage", peak, peerPeak, "MiB", 100, "<= 100 MiB, <= 0.25x peer's menu");
  if (withFloor && !floorFirst.empty()) {
    // Any GL program pays these on this driver; what the game adds is the difference.
    std::printf(
        "floor (bare SDL2 + GL 3.3 window, one textured triangle): first frame %.1f ms, peak %.1f MiB;\n"
        "  the game adds %.1f ms and %.1f MiB to it\n",
        Median(floorFirst), floorPeak, Median(first) - Median(floorFirst), peak - floorPeak);
  }
  Row("CPU per garage frame (median)", Median(garageCpu), -1, "ms", 8, "<= 8 ms");
  Row("CPU per race frame (median)", Median(raceCpu), -1, "ms", 12, "<= 12 ms");
  // On a shared machine other work leaks into the figures: each run's own, so a noisy run shows as such.
  auto list = [](const char* what, const std::vector<double>& v) {
    std::printf("  %s:", what);
    for (double x : v) std::printf(" %.1f", x);
    std::printf("\n");
  };
  std::printf("each run:\n");
  list("first frame ms", first);
  list("garage frame CPU ms", garageCpu);
  list("race frame CPU ms", raceCpu);
  if (withFloor) list("floor first frame ms", floorFirst);
  if (withPeer) {
    std::printf(
        "peer: %s (main menu detected from screenshots: drawn, then unchanged for a second; its frames are not\n"
        "counted, so only its start and memory are compared)\n",
        peer.c_str());
  }
  return 0;
}
