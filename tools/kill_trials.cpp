// kill_trials: kills the headless game with SIGKILL at random moments of a script that earns money, buys
// cars and parts and paints, restarts it on what was left, and checks the save: never damaged, never a part
// or car paid for and missing (or owned and not paid for), never a colour mixed from two choices, never
// older than the last value the game reported saved.
//
//   kill_trials --game build/src/app/garagem22 [--trials N] [--jobs N] [--seed N] [--keep]
//
// Exit 0 when every trial held, 1 when one did not, 2 on a usage or set-up error.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "engine/PrefStore.h"

// Builds one fixed script together with the list of saves it may leave behind, then compares what
// each killed run left with that list. The wallet is the link: no two steps hold the same amount,
// so the money in a save names the step, and the step names the cars and part levels that must go
// with it. One undisturbed run comes first, because its length sets the range of kill moments.
// Worker threads then share the trials; they only read the plan and the options, and they add
// their findings to one shared tally.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Car {
  const char* key;
  const char* ownership;
  int price;
};
// The prices must equal what the game charges, or the wallet after a purchase matches no step.
// MakePlan buys in this order, cheapest first.
constexpr Car kCars[] = {{"fusca", "ONG_FUSCA", 3000},       {"brasilia", "ONG_BRASILIA", 3500},
                         {"chevette", "ONG_CHEVETTE", 3800}, {"kombi", "ONG_KOMBI", 7200},
                         {"opala", "ONG_OPALA", 8500},       {"passat", "ONG_PASSAT", 8900},
                         {"uno", "ONG_UNO", 9000},           {"santana", "ONG_SANTANA", 9200}};

struct Part {
  const char* button;
  const char* key;  // the gol's saved level
};
// MakePlan goes round this list in order, so all five parts reach a level before the first one
// goes beyond it.
constexpr Part kParts[] = {{"MOTOR", "TORQUELEVELgol"},
                           {"TURBO", "TURBOLEVELgol"},
                           {"CAMBIO", "SHIFTLEVELgol"},
                           {"NITRO", "NOSLEVELgol"},
                           {"SUSPENSAO", "SUSPENSIONLEVELgol"}};
// Level n costs n times this: 1100, 2200, then 3300, which makes 6600 for one part taken to level
// 3.
constexpr int kGolPartPrice = 1100;

// What the save must hold after a given money-changing step.
struct State {
  // The wallet of a fresh install. RunTrial also puts this amount in place of a stored 0.
  int money = 12000;
  std::set<std::string> owned;
  // A part that is not in the map stands at level 0.
  std::map<std::string, int> levels;
};

// Colour k has its own value in every channel: k = 4 gives 0.05, 0.35, 0.65. Channels taken from
// two different colours therefore fit no k, and no colour is 0 0 0, which RunTrial reads as not
// painted yet.
float PaintR(int k) { return 0.01f * static_cast<float>(k + 1); }
float PaintG(int k) { return 0.30f + 0.01f * static_cast<float>(k + 1); }
float PaintB(int k) { return 0.60f + 0.01f * static_cast<float>(k + 1); }

struct Plan {
  std::string script;
  std::vector<State> states;  // states[0] is a fresh install; one more per step that changes money
  // Colours 0 to paints - 1 occur in the script. They cost nothing, so they add no entry to
  // states.
  int paints = 0;
};

// Earning, buying a car, buying a part, painting, in a fixed rotation; every money value along the way is
// different, so the wallet alone tells which step the save reached.
bool MakePlan(int earnBase, Plan* plan) {
  std::ostringstream s;
  s << "run 0.6\n";
  State st;
  plan->states = {st};
  // Starts with the fresh wallet, so a later return to 12000 counts as a repeat too.
  std::set<int> seen{st.money};
  size_t nextCar = 0;
  int partLevel[std::size(kParts)] = {};
  size_t nextPart = 0;
  int paint = 0;
  // Records the state after a step and makes it the current one. False means the wallet has been
  // seen before; MakePlan then gives up and main tries the next base.
  auto step = [&](State next) {
    plan->states.push_back(next);
    st = next;
    return seen.insert(next.money).second;
  };
  for (int round = 0; round < 12; ++round) {
    // The amount grows by 37 a round. With a base of 10007 the wallet goes from 12000 to 22007, to
    // 19007 after the fusca, then to 17907 and 16807 after two parts at level 1.
    State next = st;
    next.money += earnBase + 37 * round;
    s << "call BuyPartScript.GetMoreMoney " << (earnBase + 37 * round) << "\nprint BuyPartScript.money\n";
    if (!step(next)) return false;

    if (nextCar < std::size(kCars) && st.money >= kCars[nextCar].price) {
      const Car& car = kCars[nextCar++];
      next = st;
      next.money -= car.price;
      next.owned.insert(car.ownership);
      // The closing calls select the gol again, because the parts and paint that follow are
      // checked under the gol's keys.
      s << "call BuyPartScript.CheckCarAlreadyBought \"" << car.key << "\"\n"
        << "call BuyPartScript.ButtonBuyOrEquip \"buy\"\ncall BuyPartScript.ButtonWantToBuy\n"
        << "call BuyPartScript.CheckCarAlreadyBought \"gol\"\ncall BuyPartScript.ButtonBuyOrEquip \"equip\"\n"
        << "run 0.05\nprint BuyPartScript.money\n";
      if (!step(next)) return false;
    }
    for (int twice = 0; twice < 2; ++twice) {
      size_t p = nextPart % std::size(kParts);
      // nextPart moves only on a purchase, so when the part whose turn it is has reached level 3,
      // all the others have too.
      if (partLevel[p] >= 3) break;
      int level = partLevel[p] + 1;
      int price = kGolPartPrice * level;
      if (st.money < price) break;
      ++nextPart;
      partLevel[p] = level;
      next = st;
      next.money -= price;
      next.levels[kParts[p].key] = level;
      // The 0.6 s outlasts the half-second between charge and fitting. A kill inside it leaves a
      // part paid for and not fitted, the case the restart has to mend.
      s << "call CustomizeCar.ReceivedPartRequested \"" << kParts[p].button << "\"\n"
        << "call CustomizeCar.ReceiveLevelRequested " << level << "\ncall CustomizeCar.BuyThisPart\n"
        << "run 0.6\nprint BuyPartScript.money\n";
      if (!step(next)) return false;
    }
    char colour[96];
    std::snprintf(colour, sizeof colour, "call ColorController.SaveColor \"%.2f %.2f %.2f 1\"\n", PaintR(paint),
                  PaintG(paint), PaintB(paint));
    // Printing R is enough to tell which colour was reported, since each k has its own R.
    s << colour << "print ColorController.R\nrun 0.05\n";
    ++paint;
  }
  plan->script = s.str();
  plan->paints = paint;
  return true;
}

struct Tally {
  std::atomic<long> trials{0}, killed{0}, completed{0}, corrupt{0}, missing{0}, unpaid{0}, mixed{0}, older{0},
      noState{0}, restartFailed{0};
  std::mutex mutex;
  std::vector<std::string> examples;
  // The counter is atomic and counts every fault; the lock guards only the examples, which stop at
  // 20 to keep the report short.
  void Fault(std::atomic<long>& counter, const std::string& what) {
    ++counter;
    std::lock_guard lock(mutex);
    if (examples.size() < 20) examples.push_back(what);
  }
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Starts the game on a script with its output in outPath; returns its pid, or -1.
pid_t Spawn(const std::string& game, const std::string& script, const std::string& dir, const std::string& outPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added, so stdout is already the file when stderr is
  // pointed at it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> args = {game, "--headless", "--script", script, "--data-dir", dir};
  // argv holds pointers into the strings of args, so args must not change until the spawn is done.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The path is used as given, with no search through PATH, and the child gets this process's
  // environment.
  int rc = posix_spawn(&pid, game.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Reaps the child and gives its exit status, or 128 plus the signal number as a shell does: 137
// after SIGKILL. A wait broken off by a signal is tried again.
int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool IntegrityOk(const std::string& path, std::string* report) {
  sqlite3* db = nullptr;
  // Without the create flag a missing file is an error, not a new empty store. Write access lets
  // SQLite roll back a journal that the killed game left.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    *report = sqlite3_errmsg(db);
    // A handle must be closed even when the open failed; the message is copied out first because
    // it belongs to the handle.
    sqlite3_close(db);
    return false;
  }
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW;
  if (ok) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    *report = text != nullptr ? text : "";
    ok = *report == "ok";
  } else {
    *report = sqlite3_errmsg(db);
  }
  // The statement has to go before the connection, which does not close while one is open. The
  // report is already a copy, as the column text ends with the statement.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return ok;
}

struct Options {
  std::string game;
  long trials = 200;
  int jobs = 2;
  uint64_t seed = 1;
  bool keep = false;
};

// Runs the script, kills it, restarts the game on the same directory and compares the save with
// the plan. A store that cannot be judged ends the trial early; faults in cars, parts or colours
// are counted one by one, so a single trial can add several.
void RunTrial(const Options& opt, const Plan& plan, const std::string& scriptPath, const std::string& checkPath,
              const std::string& dir, double runSeconds, std::mt19937_64& rng, Tally& tally) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string out = dir + "/out.txt";
  // The extra tenth lets some kills fall after the script's end: for a 2 s run the delay lies
  // between 0 and 2.2 s.
  std::uniform_real_distribution<double> when(0.0, runSeconds * 1.1);
  const double delay = when(rng);
  pid_t pid = Spawn(opt.game, scriptPath, dir, out);
  if (pid < 0) {
    tally.Fault(tally.restartFailed, "cannot start the game");
    return;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(delay));
  bool wasRunning = ::kill(pid, SIGKILL) == 0;
  int code = Wait(pid);
  ++tally.trials;
  // A signal to a child that has exited but has not been waited for still succeeds, so the wait
  // status is what tells a killed run from a completed one.
  if (code == 128 + SIGKILL && wasRunning) {
    ++tally.killed;
  } else {
    ++tally.completed;
  }

  // The last values the game had reported saved before it died.
  int reportedStep = 0;
  // Stays -1 when the game died before it reported a colour.
  int reportedPaint = -1;
  {
    std::istringstream lines(ReadAll(out));
    for (std::string line; std::getline(lines, line);) {
      int money = 0;
      float r = 0;
      if (std::sscanf(line.c_str(), "BuyPartScript.money = %d", &money) == 1) {
        for (size_t i = 0; i < plan.states.size(); ++i) {
          // Later lines overwrite earlier ones, so the last report counts: with a base of 10007,
          // "BuyPartScript.money = 19007" gives step 2.
          if (plan.states[i].money == money) reportedStep = static_cast<int>(i);
        }
      } else if (std::sscanf(line.c_str(), "ColorController.R = %f", &r) == 1) {
        for (int k = 0; k < plan.paints; ++k) {
          if (std::fabs(PaintR(k) - r) < 1e-4f) reportedPaint = k;
        }
      }
    }
  }

  const std::string store = dir + "/prefs.sqlite";
  std::string report;
  // Checked before the restart, so the store is judged as the kill left it. A store that does not
  // exist yet is no fault, as the kill can come before the game makes one.
  if (fs::exists(store) && !IntegrityOk(store, &report)) {
    tally.Fault(tally.corrupt, dir + ": integrity check: " + report);
    return;
  }
  // The next start fits what was paid for and not yet fitted.
  pid_t again = Spawn(opt.game, checkPath, dir, dir + "/restart.txt");
  if (again < 0 || Wait(again) != 0) {
    tally.Fault(tally.restartFailed, dir + ": the restart failed: " + ReadAll(dir + "/restart.txt"));
    return;
  }
  if (ReadAll(dir + "/garagem22.log").find("is damaged") != std::string::npos) {
    tally.Fault(tally.corrupt, dir + ": the game found the store damaged");
    return;
  }
  g22::Log log;
  log.SetEcho(false);
  auto prefs = g22::PrefStore::Open(store, log);
  // The log is new, so a line in it comes from opening the store, and any such line counts as
  // damage.
  if (log.Count() != 0) {
    tally.Fault(tally.corrupt, dir + ": " + log.Line(0));
    return;
  }
  int money = prefs->GetInt("MONEY");
  if (money == 0) money = 12000;
  int step = -1;
  for (size_t i = 0; i < plan.states.size(); ++i) {
    if (plan.states[i].money == money) step = static_cast<int>(i);
  }
  if (step < 0) {
    tally.Fault(tally.noState, dir + ": a wallet of " + std::to_string(money) + " matches no step");
    return;
  }
  const State& want = plan.states[static_cast<size_t>(step)];
  for (const Car& car : kCars) {
    bool owned = prefs->GetInt(car.ownership) != 0;
    bool paid = want.owned.count(car.ownership) != 0;
    if (paid && !owned) tally.Fault(tally.missing, dir + ": " + car.key + " paid for and not owned");
    if (owned && !paid) tally.Fault(tally.unpaid, dir + ": " + car.key + " owned and not paid for");
  }
  for (const Part& part : kParts) {
    int have = prefs->GetInt(part.key);
    auto it = want.levels.find(part.key);
    int paid = it != want.levels.end() ? it->second : 0;
    if (have < paid) {
      tally.Fault(tally.missing, dir + ": " + part.key + " paid to " + std::to_string(paid) + ", fitted " +
                                     std::to_string(have));
    }
    if (have > paid) {
      tally.Fault(tally.unpaid, dir + ": " + part.key + " at " + std::to_string(have) + ", paid " + std::to_string(paid));
    }
  }
  const float r = prefs->GetFloat("GOL_R"), g = prefs->GetFloat("GOL_G"), b = prefs->GetFloat("GOL_B");
  int paint = -1;
  if (!(r == 0 && g == 0 && b == 0)) {
    for (int k = 0; k < plan.paints; ++k) {
      // All three channels must fit the same k. Colours lie 0.01 apart, so the tolerance of 0.0001
      // absorbs float rounding without letting neighbours match.
      if (std::fabs(r - PaintR(k)) < 1e-4f && std::fabs(g - PaintG(k)) < 1e-4f && std::fabs(b - PaintB(k)) < 1e-4f) {
        paint = k;
      }
    }
    if (paint < 0) {
      char text[160];
      std::snprintf(text, sizeof text, "%s: the colour %.3f %.3f %.3f was never chosen", dir.c_str(), r, g, b);
      tally.Fault(tally.mixed, text);
    }
  }
  // Only a save behind the report is a fault. It may be ahead, when the kill fell between the
  // saving and the print.
  if (step < reportedStep) {
    tally.Fault(tally.older, dir + ": the save holds step " + std::to_string(step) + ", the game had reported " +
                                 std::to_string(reportedStep));
  }
  if (paint >= 0 && paint < reportedPaint) {
    tally.Fault(tally.older, dir + ": the save holds colour " + std::to_string(paint) + ", the game had reported " +
                                 std::to_string(reportedPaint));
  }
  if (!opt.keep) fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as the option's value and moves i past it; a missing value ends the
    // program with 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--game") {
      opt.game = value();
    } else if (a == "--trials") {
      opt.trials = std::strtol(value().c_str(), nullptr, 10);
    } else if (a == "--jobs") {
      opt.jobs = static_cast<int>(std::strtol(value().c_str(), nullptr, 10));
    } else if (a == "--seed") {
      opt.seed = std::strtoull(value().c_str(), nullptr, 10);
    } else if (a == "--keep") {
      opt.keep = true;
    } else {
      std::fprintf(stderr, "usage: kill_trials --game PATH [--trials N] [--jobs N] [--seed N] [--keep]\n");
      return 2;
    }
  }
  // Text that is not a number is read as 0 by strtol, so a bad --trials or --jobs value is turned
  // away here as well.
  if (opt.game.empty() || opt.trials < 1 || opt.jobs < 1) {
    std::fprintf(stderr, "usage: kill_trials --game PATH [--trials N] [--jobs N] [--seed N] [--keep]\n");
    return 2;
  }
  Plan plan;
  // Where the search for a base begins; it goes up by one until no wallet in the plan repeats.
  int base = 10007;
  while (!MakePlan(base, &plan)) ++base;

  std::string pattern = (fs::temp_directory_path() / "g22-kills-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  // Copied only now, because mkdtemp writes the real name over the X's in pattern.
  const std::string root = pattern;
  const std::string scriptPath = root + "/trial.g22";
  const std::string checkPath = root + "/restart.g22";
  // The unnamed streams close at the end of their statements, so both scripts are complete on disk
  // before a game reads them.
  std::ofstream(scriptPath) << plan.script;
  std::ofstream(checkPath) << "run 1\nprint BuyPartScript.money\n";

  // One whole run first: the script must pass, and its length sets the range of kill moments.
  const std::string full = root + "/full";
  // Spawn creates the output file but not its directory.
  fs::create_directories(full);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = Spawn(opt.game, scriptPath, full, full + "/out.txt");
  if (pid < 0 || Wait(pid) != 0) {
    std::fprintf(stderr, "the trial script does not pass on its own:\n%s", ReadAll(full + "/out.txt").c_str());
    return 2;
  }
  const double runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  Tally tally;
  std::atomic<long> next{0};
  std::vector<std::thread> workers;
  for (int j = 0; j < opt.jobs; ++j) {
    workers.emplace_back([&, j] {
      // Each worker has its own generator, so none is shared between threads. With more than one
      // job, which trial gets which delay still depends on how the threads take turns.
      std::mt19937_64 rng(opt.seed * 1000003 + static_cast<uint64_t>(j));
      // The shared counter hands out each trial number once, which also keeps the trial
      // directories apart.
      for (long n; (n = next++) < opt.trials;) {
        RunTrial(opt, plan, scriptPath, checkPath, root + "/t" + std::to_string(n), runSeconds, rng, tally);
      }
    });
  }
  // After the joins no worker is left to change the tally, so the examples can be read without the
  // lock.
  for (std::thread& w : workers) w.join();

  std::printf(
      "%ld trials (%zu steps, a whole run %.0f ms): %ld killed mid-run, %ld ran to the end\n"
      "corrupt stores %ld, paid and missing %ld, held and not paid %ld, mixed colours %ld, older than reported %ld, "
      "wallet matching no step %ld, failed restarts %ld\n",
      tally.trials.load(), plan.states.size(), runSeconds * 1000, tally.killed.load(), tally.completed.load(),
      tally.corrupt.load(), tally.missing.load(), tally.unpaid.load(), tally.mixed.load(), tally.older.load(),
      tally.noState.load(), tally.restartFailed.load());
  for (const std::string& e : tally.examples) std::printf("  %s\n", e.c_str());
  long faults = tally.corrupt + tally.missing + tally.unpaid + tally.mixed + tally.older + tally.noState +
                tally.restartFailed;
  // Also removes the directories of trials that ended early; --keep leaves everything in place for
  // a closer look.
  if (!opt.keep) fs::remove_all(root);
  return faults == 0 ? 0 : 1;
}
