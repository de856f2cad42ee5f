// garagem22: the game in a window; `--headless --script FILE` runs an automation script without one.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Platform.h"
#include "scene/Session.h"
#if G22_HAVE_GL
#include <SDL.h>
#include <malloc.h>

#include "app/FrontEnd.h"
#include "app/Gallery.h"
#endif
#ifdef __ANDROID__
#include "app/android/AndroidToast.h"
#include "engine/World.h"
#endif

namespace {

void PrintUsage() {
  std::printf(
      "usage: garagem22 [--headless] [--script FILE] [--data-dir DIR] [--cache-dir DIR] [--set NAME=VALUE]...\n"
      "                 [--gallery] [--help] [--version]\n"
      "  --headless         run without a window (the automation console's mode)\n"
      "  --script FILE      run an automation script (in the window unless --headless); exit 0 when\n"
      "                     every line held, 1 at the first\n"
      "                     failure (with its line number), 2 when the script does not parse\n"
      "  --data-dir DIR     where the save, the log and the config live\n"
      "                     (default $XDG_DATA_HOME/garagem22, else ~/.local/share/garagem22)\n"
      "  --cache-dir DIR    where the rendered music is kept between runs; \"\" renders it at every start\n"
      "                     (default $XDG_CACHE_HOME/garagem22, else ~/.cache/garagem22)\n"
      "  --set NAME=VALUE   set a console variable (also: +set NAME VALUE)\n"
      "  --gallery          show every car body and wheel model instead of the game (for checking them)\n"
      "  --version          print the version\n");
}

// A script is a file of commands: a directory, a device or a file with nothing to run is a mistake in the
// command line, not a script that passes.
bool ReadScript(const std::string& path, std::string& out, std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *error = "it is a directory";
    return false;
  }
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    *error = "it is not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = std::strerror(errno);
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos && line[first] != '#') return true;
  }
  *error = "it holds no command";
  return false;
}

int Run(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  // File-system surprises at start (a link loop, a name too long) must end in a message, never an abort.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "garagem22: %s\n", e.what());
    return 1;
  }
}

namespace {

int Run(int argc, char** argv) {
#if G22_HAVE_GL
  const uint64_t startCounter = SDL_GetPerformanceCounter();
#endif
  bool headless = false;
  bool gallery = false;
  std::string script;
  std::string dataDir;
  std::optional<std::string> cacheDir;
  std::vector<std::pair<std::string, std::string>> sets;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--headless")
      headless = true;
    else if (a == "--gallery")
      gallery = true;
    else if (a == "--script" && i + 1 < argc)
      script = argv[++i];
    else if (a == "--data-dir" && i + 1 < argc)
      dataDir = argv[++i];
    else if (a == "--cache-dir" && i + 1 < argc)
      cacheDir = argv[++i];
    else if (a == "--set" && i + 1 < argc) {
      std::string kv = argv[++i];
      size_t eq = kv.find('=');
      if (eq == std::string::npos) {
        std::fprintf(stderr, "--set needs NAME=VALUE, got %s\n", kv.c_str());
        return 2;
      }
      sets.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    } else if (a == "+set" && i + 2 < argc) {
      sets.emplace_back(argv[i + 1], argv[i + 2]);
      i += 2;
    } else if (a == "--version") {
      std::printf("garagem22 %s\n", G22_VERSION);
      return 0;
    } else if (a == "+set") {
      std::fprintf(stderr, "+set needs NAME VALUE%s%s\n", i + 1 < argc ? ", got only " : "",
                   i + 1 < argc ? argv[i + 1] : "");
      return 2;
    } else if (a == "--script" || a == "--data-dir" || a == "--cache-dir" || a == "--set") {
      std::fprintf(stderr, "%s needs a value\n", a.c_str());
      return 2;
    } else if (a == "--help" || a == "-h") {
      PrintUsage();
      g22::Settings vars;
      g22::DefineGameSettings(vars);
#if G22_HAVE_GL
      g22::app::DefineFrontEndSettings(vars);
#endif
      std::printf("\nconsole variables (garagem22.cfg, --set, or `set` in the console):\n%s", vars.Describe().c_str());
      return 0;
    } else {
      std::fprintf(stderr, "unknown argument: %s\n", a.c_str());
      PrintUsage();
      return 2;
    }
  }
#ifdef __ANDROID__
  // The app's private folders; the toast is Android's own, in place of the one drawn over the game.
  if (dataDir.empty()) dataDir = g22::app::AndroidDataDir();
  if (!cacheDir) cacheDir = g22::app::AndroidCacheDir();
#endif
  if (dataDir.empty()) dataDir = g22::DefaultDataDir();
  g22::SetMusicCacheDir(cacheDir.value_or(g22::DefaultCacheDir()));

  std::string text;
  // Script reports go out a line at a time, so whoever watches the run sees each one as it happens.
  if (!script.empty()) std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string scriptError;
  if (!script.empty() && !ReadScript(script, text, &scriptError)) {
    std::fprintf(stderr, "cannot read script %s: %s\n", script.c_str(), scriptError.c_str());
    return 2;
  }

  g22::SessionOptions opt;
  opt.dataDir = dataDir;
  // The command line's settings are in place before the first world is made, so what a world reads when it
  // starts (the backend and relay addresses) is theirs; they are set again below, where a bad one is reported.
  opt.defineSettings = [&sets](g22::Settings& s) {
#if G22_HAVE_GL
    g22::app::DefineFrontEndSettings(s);
#endif
    for (const auto& [k, v] : sets) s.Set(k, v, nullptr);
  };
#ifdef __ANDROID__
  opt.onWorldCreated = [](g22::World& w) {
    w.SetService<g22::PlatformToast>(std::make_shared<g22::app::AndroidToast>());
  };
#endif
#if G22_HAVE_GL
  if (gallery) opt.sceneBuilder = g22::app::BuildGallery;
#endif
  std::unique_ptr<g22::Session> built;
#if G22_HAVE_GL
  // The display opens while the scene builds on another thread: they share nothing and each takes tens of ms.
  std::string videoError;
  bool videoOk = true;
  if (!headless) {
    // One malloc arena: the builder thread's and the GL driver's threads' own arenas would each keep their
    // freed pages, several megabytes apiece, for the whole run.
    mallopt(M_ARENA_MAX, 1);
    g22::app::StartBakingUiFonts();
    std::thread builder([&] { built = std::make_unique<g22::Session>(opt); });
    videoOk = g22::app::OpenVideo(&videoError);
    builder.join();
    // The build's scratch memory goes back to the system before the GL driver takes its share.
    malloc_trim(0);
  }
#endif
  if (!built) built = std::make_unique<g22::Session>(opt);
  g22::Session& session = *built;
  for (const auto& [k, v] : sets) {
    std::string error;
    if (!session.SetSetting(k, v, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
  }

  if (headless) {
    if (script.empty()) {
      std::fprintf(stderr, "--headless needs --script FILE\n");
      return 2;
    }
    // Scripts written for the window still run here: a screenshot has nothing to picture, so it only says so.
    session.GetConsole().AddCommand("screenshot", 1, 1, [](g22::Console&, const std::vector<g22::Token>& args) {
      std::fprintf(stderr, "screenshot %s: no window in --headless, nothing written\n", args[0].text.c_str());
      return g22::Console::Result{};
    });
    std::string report;
    int rc = session.GetConsole().RunScript(text, script, &report);
    std::fputs(report.c_str(), rc == 0 ? stdout : stderr);
    return rc;
  }

#if G22_HAVE_GL
  if (!videoOk) {
    std::fprintf(stderr, "garagem22: %s\n", videoError.c_str());
    return 1;
  }
  g22::app::FrontEnd front(session);
  front.MarkProcessStart(startCounter);
  std::string error;
  if (!front.Init(&error)) {
    std::fprintf(stderr, "garagem22: %s\n", error.c_str());
    return 1;
  }
  int rc = 0;
  if (!script.empty()) {
    // Each frame the script runs is also drawn, so the player's view can be checked by eye or by screenshot.
    session.afterFrame = [&front](g22::World&) { front.ScriptFrame(); };
    std::string report;
    rc = session.GetConsole().RunScript(text, script, &report);
    session.afterFrame = nullptr;
    std::fputs(report.c_str(), rc == 0 ? stdout : stderr);
  } else {
    rc = front.Run();
  }
  const g22::app::FrameTimes& t = front.Times();
  if (front.window.frameStats.Get() && t.frames > 0) {
    std::vector<float> cpu = t.cpuMs;
    std::nth_element(cpu.begin(), cpu.begin() + static_cast<long>(cpu.size() / 2), cpu.end());
    std::fprintf(stderr,
                 "first frame %.1f ms after start; %ld frames: %.2f ms per frame, %.2f ms of CPU per frame (median "
                 "%.2f); %ld draw calls, %ld vertices; the sun's shadow map drawn in %ld frames\n",
                 t.startToFirstFrameMs, t.frames, t.wallMsSum / static_cast<double>(t.frames),
                 t.cpuMsSum / static_cast<double>(t.frames), cpu[cpu.size() / 2], t.drawCalls, t.vertices, t.sunPasses);
  }
  front.Shutdown();
  return rc;
#else
  (void)gallery;
  std::fprintf(stderr, "this build has no window front end: use --headless --script FILE\n");
  return 1;
#endif
}

}  // namespace
