// One run of the game and the process around it: store, log, settings, and the world (renewed by restart).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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

  World& CurrentWorld() override { return *world_; }
  void Restart() override;
  void Seed(uint64_t seed) override;
  bool SetSetting(std::string_view name, std::string_view value, std::string* error) override;
  void Frame(double realSeconds) override;
  PrefStore& Store() override { return *store_; }
  Log& GetLog() override { return *log_; }

  Settings& GetSettings() { return settings_; }
  Console& GetConsole() { return *console_; }
  const SessionOptions& Options() const { return options_; }
  // Runs frames of 1/60 s for `seconds` of real time.
  void RunFor(double seconds);
  // Frame hook of a windowed front end (draws after each frame).
  std::function<void(World&)> afterFrame;

 private:
  void MakeWorld();

  SessionOptions options_;
  std::unique_ptr<Log> log_;
  std::unique_ptr<PrefStore> store_;
  Settings settings_;
  std::string deviceId_;
  uint64_t nextSeed_;
  std::unique_ptr<World> world_;
  std::unique_ptr<Console> console_;
};

// Every console variable of the game, with its default (the front end adds its own window settings).
void DefineGameSettings(Settings& settings);
// Physics, services and resources of a fresh world, then its scene.
void SetUpGameWorld(World& world);

}  // namespace g22
