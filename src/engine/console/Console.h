// The automation console: one command a line, run against a live world; the in-game console uses it too.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Value.h"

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
  // A new run of the game on the same save store.
  virtual void Restart() = 0;
  virtual void Seed(uint64_t seed) = 0;
  virtual bool SetSetting(std::string_view name, std::string_view value, std::string* error) = 0;
  // One frame of `realSeconds`; a windowed host also draws it.
  virtual void Frame(double realSeconds) = 0;
  virtual PrefStore& Store() = 0;
  virtual Log& GetLog() = 0;
};

struct Token {
  std::string text;
  bool quoted = false;
};

struct ScriptLine {
  int number = 0;
  std::vector<Token> tokens;
};

// Splits one line into tokens: whitespace separated, strings in double quotes, '#' starts a comment.
// Returns false with a message for an unterminated string.
bool TokenizeLine(std::string_view line, std::vector<Token>& out, std::string* error);

class Console {
 public:
  struct Result {
    bool ok = true;
    std::string message;  // why it failed, or what `print` printed
  };
  using Command = std::function<Result(Console&, const std::vector<Token>& args)>;

  explicit Console(ConsoleHost& host);

  // Extra commands of the layers above the engine ("advert", "screenshot").
  void AddCommand(std::string name, int minArgs, int maxArgs, Command fn);

  // Checks a command's shape without running it; false with a message for what does not parse.
  bool Check(const std::vector<Token>& tokens, std::string* error) const;
  Result Execute(const std::vector<Token>& tokens);
  Result ExecuteLine(std::string_view line);

  // Runs a whole script: 0 when every line held, 1 at the first failure, 2 when it does not parse.
  int RunScript(std::string_view text, std::string_view fileName, std::string* report);

  static constexpr double kFrameSeconds = 1.0 / 60.0;

  // Resolution helpers, shared with the test harness.
  World& W() { return host_.CurrentWorld(); }
  GameObject* ResolveObject(std::string_view spec);
  GameObject* ResolveTrigger(std::string_view spec);
  Component* ResolveTarget(std::string_view spec, std::string* error);
  bool ReadPath(std::string_view path, Value& out, std::string* error);
  static bool ParseValue(const Token& t, Value& out);
  static bool Matches(const Value& actual, const Value& expected);
  void Frames(int count);

  // Output of `print` goes here (stdout by default).
  std::function<void(const std::string&)> output;

 private:
  Result Call(std::string_view targetOp, const std::optional<Token>& arg, Value* returned);
  Result Press(std::string_view object);
  Result EnterOrLeave(std::string_view object, std::string_view trigger, bool enter);
  Result ExpectPath(std::string_view path, const Token& value);
  Result ExpectPref(const std::vector<Token>& t);
  Result ExpectLog(const std::string& line);
  Result Until(std::string_view path, const Token& value, double seconds);
  void AfterCommand();

  struct Extra {
    int minArgs = 0;
    int maxArgs = 0;
    Command fn;
  };
  ConsoleHost& host_;
  std::map<std::string, Extra> extras_;
  size_t logCursor_ = 0;
  struct SavedPose {
    std::string object;
    Vec3 position;
    Quat rotation;
  };
  std::vector<SavedPose> savedPoses_;
};

}  // namespace g22
