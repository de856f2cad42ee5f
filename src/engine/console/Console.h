// The automation console: one command a line, run against a live world; the in-game console uses it too.
// Every command is an entry of one table (name, arguments, help, function); the layers above add theirs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Value.h"
#include "engine/console/PathReader.h"
#include "engine/console/Tokenizer.h"

namespace g22 {

class World;
class PrefStore;
class Log;
class GameObject;
class Component;

// What the console drives: the world of the moment and the process around it.
class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;
  virtual World& CurrentWorld() = 0;
  // A new run of the game on the same save store (the current world only).
  virtual void Restart() = 0;
  virtual void Seed(uint64_t seed) = 0;
  virtual bool SetSetting(std::string_view name, std::string_view value, std::string* error) = 0;
  // One frame of `realSeconds` for every world of the process; a windowed host also draws it.
  virtual void Frame(double realSeconds) = 0;
  // The current world's save store.
  virtual PrefStore& Store() = 0;
  virtual Log& GetLog() = 0;
  // Makes world `number` (1 is the first) the current one, creating it first when it does not exist yet.
  // False with a message when the host keeps a single world or the number is out of its range.
  virtual bool SelectWorld(int number, std::string* error) {
    if (number == 1) return true;
    if (error) *error = "this host has a single world";
    return false;
  }
  virtual int CurrentWorldNumber() const { return 1; }
};

class Console {
 public:
  struct Result {
    bool ok = true;
    std::string message;  // why it failed, or what `print` printed
  };
  using Run = std::function<Result(Console&, const std::vector<Token>& args)>;
  // Checks the arguments' shape before a script runs (numbers, keywords); empty means the count is enough.
  using CheckArgs = std::function<bool(const std::vector<Token>& args, std::string* error)>;

  struct Command {
    std::string name;
    std::string args;  // as `help` shows them: "SECONDS", "[N]"
    std::string help;  // one line
    int minArgs = 0;
    int maxArgs = 0;
    Run run;
    CheckArgs check;
  };

  explicit Console(ConsoleHost& host);

  // A command of the table; a second one of the same name replaces the first.
  void AddCommand(Command command);
  // The layers above the engine add theirs this way ("advert", "screenshot").
  void AddCommand(std::string name, int minArgs, int maxArgs, Run fn, std::string args = {}, std::string help = {});
  const Command* FindCommand(std::string_view name) const;
  // The table in name order, one "name args  help" line each.
  std::string Help() const;

  // Checks a command's shape without running it; false with a message for what does not parse.
  bool Check(const std::vector<Token>& tokens, std::string* error) const;
  Result Execute(const std::vector<Token>& tokens);
  Result ExecuteLine(std::string_view line);

  // Runs a whole script: 0 when every line held, 1 at the first failure, 2 when it does not parse.
  int RunScript(std::string_view text, std::string_view fileName, std::string* report);

  static constexpr double kFrameSeconds = 1.0 / 60.0;

  // Resolution helpers, shared with the test harness (see PathReader), on the current world.
  World& W() { return host_.CurrentWorld(); }
  ConsoleHost& Host() { return host_; }
  PathReader Paths() { return PathReader(W()); }
  GameObject* ResolveObject(std::string_view name) { return Paths().ResolveObject(name); }
  GameObject* ResolveTrigger(std::string_view name) { return Paths().ResolveTrigger(name); }
  Component* ResolveTarget(std::string_view target, std::string* error) { return Paths().ResolveTarget(target, error); }
  bool ReadPath(std::string_view path, Value& out, std::string* error) { return Paths().Read(path, out, error); }
  static bool ParseValue(const Token& t, Value& out) { return PathReader::ParseValue(t, out); }
  static bool Matches(const Value& actual, const Value& expected) { return PathReader::Matches(actual, expected); }
  void Frames(int64_t count);
  // Frees what a command destroyed, as the end of a frame would.
  void AfterCommand();

  // Output of `print` and notes goes here (stdout by default).
  std::function<void(const std::string&)> output;

  // State the commands keep between lines.
  struct SavedPose {
    std::string object;
    Vec3 position;
    Quat rotation;
  };
  std::vector<SavedPose>& SavedPoses() { return savedPoses_; }
  size_t& LogCursor() { return logCursor_; }

 private:
  ConsoleHost& host_;
  std::map<std::string, Command, std::less<>> commands_;
  size_t logCursor_ = 0;
  std::vector<SavedPose> savedPoses_;
};

// The engine's own commands (seed, run, step, call, press, expect, world, help...).
void AddEngineCommands(Console& console);

}  // namespace g22
