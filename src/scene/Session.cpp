#include "scene/Session.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/Platform.h"
#include "scene/GameScene.h"
#include "scene/sound/SynthClips.h"
#include "services/ads/AdConsole.h"

namespace g22 {

namespace {

constexpr int kMaxWorlds = 16;

int64_t MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A second device in the same process needs an id of its own, or the services would take it for the first.
std::string DerivedDeviceId(const std::string& first, int number) {
  uint64_t h = 1469598103934665603ULL;
  for (char c : first + "/" + std::to_string(number)) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 16; ++i) out += kHex[(h >> (i * 4)) & 15];
    h = h * 6364136223846793005ULL + 1442695040888963407ULL;
  }
  return out;
}

// The config file is optional and small. Anything other than a plain file of sensible size is left unread:
// a FIFO would block the start, a link to a device would read without end.
constexpr off_t kMaxConfigBytes = 1 << 20;

bool ConfigFileReadable(const std::string& path, std::string* problem) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) *problem = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *problem = path + " is not a regular file";
    return false;
  }
  if (st.st_size > kMaxConfigBytes) {
    *problem = path + " is " + std::to_string(st.st_size) + " bytes, more than a config file can be";
    return false;
  }
  return true;
}

}  // namespace

Session::Session(SessionOptions options) : options_(std::move(options)) {
  Device first;
  first.dataDir = options_.dataDir;
  first.nextSeed = options_.seed;
  if (options_.dataDir.empty()) {
    log_ = std::make_unique<Log>();
    store_ = PrefStore::InMemory();
    first.deviceId = "0123456789abcdef0123456789abcdef";
  } else {
    std::string error;
    if (!EnsureDir(options_.dataDir, &error)) {
      log_ = std::make_unique<Log>();
      log_->Write("cannot create the data directory " + options_.dataDir + ": " + error +
                  "; the game is played without saving");
      store_ = PrefStore::Unreachable(options_.dataDir + "/prefs.sqlite");
    } else {
      log_ = std::make_unique<Log>(options_.dataDir + "/garagem22.log");
      store_ = PrefStore::Open(options_.dataDir + "/prefs.sqlite", *log_);
    }
    first.deviceId = LoadOrCreateDeviceId(options_.dataDir, *log_);
  }
  first.store = store_.get();
  log_->SetEcho(options_.echoLog);
  DefineGameSettings(settings_);
  if (options_.defineSettings) options_.defineSettings(settings_);
  realtime_ = settings_.Get<bool>("host_realtime");
  if (!options_.dataDir.empty()) {
    std::vector<std::string> errors;
    std::string cfg = options_.dataDir + "/garagem22.cfg";
    std::string problem;
    if (ConfigFileReadable(cfg, &problem)) {
      settings_.LoadFile(cfg, &errors);
    } else if (!problem.empty()) {
      log_->Write("config: " + problem + "; using the defaults");
    }
    for (const auto& e : errors) log_->Write("config: " + e);
  }
  worlds_.reserve(kMaxWorlds);
  worlds_.push_back(std::move(first));
  MakeWorld(worlds_[0]);
  console_ = std::make_unique<Console>(*this);
  AddAdvertCommand(*console_);
}

Session::~Session() {
  console_.reset();
  // The later devices first: their worlds may hold services that talk to the first one's.
  for (auto it = worlds_.rbegin(); it != worlds_.rend(); ++it) it->world.reset();
}

void Session::MakeWorld(Device& device) {
  device.world.reset();
  WorldContext ctx;
  ctx.store = device.store;
  ctx.log = log_.get();
  ctx.settings = &settings_;
  ctx.dataDir = device.dataDir;
  ctx.deviceId = device.deviceId;
  ctx.seed = device.nextSeed;
  device.nextSeed = device.nextSeed * 6364136223846793005ULL + 1442695040888963407ULL;
  device.world = std::make_unique<World>(ctx);
  World& world = *device.world;
  if (options_.onWorldCreated) options_.onWorldCreated(world);
  if (options_.sceneBuilder) {
    world.SetSceneBuilder(options_.sceneBuilder);
    world.LoadScene();
  } else {
    SetUpGameWorld(world);
  }
}

void Session::Restart() { MakeWorld(worlds_[current_]); }

bool Session::SelectWorld(int number, std::string* error) {
  if (number < 1 || number > kMaxWorlds) {
    if (error) *error = "no world " + std::to_string(number) + " (1 to " + std::to_string(kMaxWorlds) + ")";
    return false;
  }
  while (worlds_.size() < static_cast<size_t>(number)) {
    int n = static_cast<int>(worlds_.size()) + 1;
    Device d;
    d.deviceId = DerivedDeviceId(worlds_[0].deviceId, n);
    // Each device starts from its own seed, derived from the first one's, so two phones do not draw alike.
    d.nextSeed = options_.seed * 2654435761ULL + static_cast<uint64_t>(n);
    if (options_.dataDir.empty()) {
      d.ownStore = PrefStore::InMemory();
    } else {
      d.dataDir = options_.dataDir + "/world" + std::to_string(n);
      std::string why;
      if (EnsureDir(d.dataDir, &why)) {
        d.ownStore = PrefStore::Open(d.dataDir + "/prefs.sqlite", *log_);
        d.deviceId = LoadOrCreateDeviceId(d.dataDir, *log_);
      } else {
        log_->Write("cannot create the data directory " + d.dataDir + ": " + why);
        d.ownStore = PrefStore::InMemory();
        d.dataDir.clear();
      }
    }
    d.store = d.ownStore.get();
    worlds_.push_back(std::move(d));
    MakeWorld(worlds_.back());
  }
  current_ = static_cast<size_t>(number - 1);
  return true;
}

void Session::Seed(uint64_t seed) {
  Device& d = worlds_[current_];
  d.world->Rng().Seed(seed);
  d.nextSeed = seed * 2654435761ULL + 97;
}

bool Session::SetSetting(std::string_view name, std::string_view value, std::string* error) {
  return settings_.Set(name, value, error);
}

// A server run by a script (a relay's test partner, a soak) needs the game's frames at the wall clock's pace,
// not as fast as they compute.
void Session::PaceToWallClock(double realSeconds) {
  if (!realtime_.Get()) {
    pacingStartNs_ = -1;
    return;
  }
  int64_t now = MonotonicNs();
  if (pacingStartNs_ < 0) {
    pacingStartNs_ = now;
    pacedSeconds_ = 0;
  }
  pacedSeconds_ += realSeconds;
  int64_t due = pacingStartNs_ + static_cast<int64_t>(pacedSeconds_ * 1e9);
  // A host that fell behind by more than a second (a debugger, a loaded machine) starts its pace again.
  if (now - due > 1000000000) {
    pacingStartNs_ = now;
    pacedSeconds_ = 0;
    return;
  }
  if (due > now) std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
}

void Session::Frame(double realSeconds) {
  PaceToWallClock(realSeconds);
  for (Device& d : worlds_) d.world->Tick(realSeconds);
  if (afterFrame) afterFrame(CurrentWorld());
}

void SetMusicCacheDir(std::string dir) { SetClipCacheDir(std::move(dir)); }

void Session::RunFor(double seconds) {
  // The small subtraction keeps a rounding error from adding a frame to a whole count; a part
  // frame still runs as a full one, so 0.01 s gives 1.
  int frames = static_cast<int>(std::ceil(seconds / Console::kFrameSeconds - 1e-6));
  for (int i = 0; i < frames; ++i) Frame(Console::kFrameSeconds);
}

}  // namespace g22
