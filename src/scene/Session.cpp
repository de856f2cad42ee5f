#include "scene/Session.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/Platform.h"
#include "scene/GameScene.h"
#include "services/ads/AdConsole.h"

namespace g22 {

namespace {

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

Session::Session(SessionOptions options) : options_(std::move(options)), nextSeed_(options_.seed) {
  if (options_.dataDir.empty()) {
    log_ = std::make_unique<Log>();
    store_ = PrefStore::InMemory();
    deviceId_ = "0123456789abcdef0123456789abcdef";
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
    deviceId_ = LoadOrCreateDeviceId(options_.dataDir, *log_);
  }
  log_->SetEcho(options_.echoLog);
  DefineGameSettings(settings_);
  if (options_.defineSettings) options_.defineSettings(settings_);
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
  MakeWorld();
  console_ = std::make_unique<Console>(*this);
  AddAdvertCommand(*console_);
}

Session::~Session() {
  console_.reset();
  world_.reset();
}

void Session::MakeWorld() {
  world_.reset();
  WorldContext ctx;
  ctx.store = store_.get();
  ctx.log = log_.get();
  ctx.settings = &settings_;
  ctx.dataDir = options_.dataDir;
  ctx.deviceId = deviceId_;
  ctx.seed = nextSeed_;
  nextSeed_ = nextSeed_ * 6364136223846793005ULL + 1442695040888963407ULL;
  world_ = std::make_unique<World>(ctx);
  if (options_.onWorldCreated) options_.onWorldCreated(*world_);
  if (options_.sceneBuilder) {
    world_->SetSceneBuilder(options_.sceneBuilder);
    world_->LoadScene();
  } else {
    SetUpGameWorld(*world_);
  }
}

void Session::Restart() { MakeWorld(); }

void Session::Seed(uint64_t seed) {
  world_->Rng().Seed(seed);
  nextSeed_ = seed * 2654435761ULL + 97;
}

bool Session::SetSetting(std::string_view name, std::string_view value, std::string* error) {
  return settings_.Set(name, value, error);
}

void Session::Frame(double realSeconds) {
  world_->Tick(realSeconds);
  if (afterFrame) afterFrame(*world_);
}

void Session::RunFor(double seconds) {
  int frames = static_cast<int>(std::ceil(seconds / Console::kFrameSeconds - 1e-6));
  for (int i = 0; i < frames; ++i) Frame(Console::kFrameSeconds);
}

}  // namespace g22
