// One run of the game and the process around it: store, log, settings, and the world (renewed by restart).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/PrefStore.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "engine/console/Console.h"

namespace g22 {

struct SessionOptions {
  std::string dataDir;  // empty: a store in memory and no files (unit tests)
  uint64_t seed = 20261222;
  bool echoLog = true;  // log lines also to stderr
  // Builds the scene; empty means the game's own scene.
  World::SceneBuilder sceneBuilder;
  // Runs after a world is made and before its scene is built (extra services, test hooks).
  std::function<void(World&)> onWorldCreated;
  // Defines the front end's own console variables before the config file is read.
  std::function<void(Settings&)> defineSettings;
};

class Session : public ConsoleHost {
 public:
  explicit Session(SessionOptions options);
  ~Session() override;

  World& CurrentWorld() override { return *worlds_[current_].world; }
  // Restarts the current world.
  void Restart() override;
  void Seed(uint64_t seed) override;
  bool SetSetting(std::string_view name, std::string_view value, std::string* error) override;
  // Every world moves on by one frame, in the order of their numbers; the front end draws the current one.
  void Frame(double realSeconds) override;
  PrefStore& Store() override { return *worlds_[current_].store; }
  Log& GetLog() override { return *log_; }
  // World 1 is the player's; a further world is a second device in the same process (a test of online
  // play): its own save store, device id and data directory ("world2/" inside the first one's), the same
  // settings and log.
  bool SelectWorld(int number, std::string* error) override;
  int CurrentWorldNumber() const override { return static_cast<int>(current_) + 1; }
  size_t WorldCount() const { return worlds_.size(); }
  World* GetWorld(int number) { return number >= 1 && static_cast<size_t>(number) <= worlds_.size() ? worlds_[number - 1].world.get() : nullptr; }

  Settings& GetSettings() { return settings_; }
  Console& GetConsole() { return *console_; }
  const SessionOptions& Options() const { return options_; }
  // Runs frames of 1/60 s for `seconds` of real time.
  void RunFor(double seconds);
  // Frame hook of a windowed front end (draws after each frame).
  std::function<void(World&)> afterFrame;

 private:
  struct Device {
    std::string dataDir;
    std::string deviceId;
    std::unique_ptr<PrefStore> ownStore;  // null for world 1, which uses the session's
    PrefStore* store = nullptr;
    uint64_t nextSeed = 0;
    std::unique_ptr<World> world;
  };
  void MakeWorld(Device& device);
  void PaceToWallClock(double realSeconds);

  SessionOptions options_;
  std::unique_ptr<Log> log_;
  std::unique_ptr<PrefStore> store_;
  Settings settings_;
  Setting<bool> realtime_;
  std::vector<Device> worlds_;
  size_t current_ = 0;
  double pacedSeconds_ = 0;
  int64_t pacingStartNs_ = -1;
  std::unique_ptr<Console> console_;
};

// Where the game keeps its rendered music between runs (set before the first world is made).
void SetMusicCacheDir(std::string dir);

// Every console variable of the game, with its default (the front end adds its own window settings).
void DefineGameSettings(Settings& settings);
// Physics, services and resources of a fresh world, then its scene.
void SetUpGameWorld(World& world);

}  // namespace g22
