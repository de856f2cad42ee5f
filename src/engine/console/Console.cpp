/*
 * Keeps the table of commands and runs lines of text against it. A line is split into tokens,
 * checked against its entry for argument count and shape, run, and followed by a flush of
 * destroyed objects. A script is checked as a whole before its first command runs, then executed
 * line by line until one fails. The commands reach the world, the log and the frames through the
 * host, and share the log cursor and the saved poses kept in the console.
 */
#include "engine/console/Console.h"

#include <cstdio>

#include "engine/Log.h"
#include "engine/World.h"

namespace g22 {

namespace {
Console::Result Fail(std::string msg) { return {false, std::move(msg)}; }
}  // namespace

Console::Console(ConsoleHost& host) : host_(host) {
  output = [](const std::string& s) { std::printf("%s\n", s.c_str()); };
  // Starts at the end of the log, so `expect log` does not match lines written before the console
  // existed.
  logCursor_ = host_.GetLog().Count();
  AddEngineCommands(*this);
}

void Console::AddCommand(Command command) {
  // The name is copied first because the next line moves the whole command away; a key read from
  // it then could already be empty.
  std::string name = command.name;
  commands_[std::move(name)] = std::move(command);
}

void Console::AddCommand(std::string name, int minArgs, int maxArgs, Run fn, std::string args, std::string help) {
  Command c;
  c.name = std::move(name);
  c.minArgs = minArgs;
  c.maxArgs = maxArgs;
  c.run = std::move(fn);
  c.args = std::move(args);
  c.help = std::move(help);
  AddCommand(std::move(c));
}

const Console::Command* Console::FindCommand(std::string_view name) const {
  // The map's transparent comparison lets a string_view be looked up without building a string.
  // The pointer returned stays good while other commands are added.
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::string Console::Help() const {
  std::string out;
  for (const auto& [name, c] : commands_) {
    std::string usage = c.args.empty() ? name : name + " " + c.args;
    // Pads short usages so the help texts line up; a usage of 40 characters or more is kept whole
    // and pushes its help to the right.
    if (usage.size() < 40) usage.resize(40, ' ');
    out += usage + "  " + c.help + "\n";
  }
  return out;
}

bool Console::Check(const std::vector<Token>& t, std::string* error) const {
  if (t.empty()) return true;
  const Command* c = FindCommand(t[0].text);
  if (c == nullptr) {
    if (error) *error = "unknown command '" + t[0].text + "'";
    return false;
  }
  // The command's own name is left out, so a check and a run function both see their first
  // argument at index 0.
  std::vector<Token> args(t.begin() + 1, t.end());
  int n = static_cast<int>(args.size());
  if (n < c->minArgs || n > c->maxArgs) {
    if (error) *error = "wrong number of arguments for '" + t[0].text + "'";
    return false;
  }
  return !c->check || c->check(args, error);
}

// A count of zero or less runs nothing.
void Console::Frames(int64_t count) {
  for (int64_t i = 0; i < count; ++i) host_.Frame(kFrameSeconds);
}

void Console::AfterCommand() { W().FlushDestroyed(); }

Console::Result Console::Execute(const std::vector<Token>& t) {
  if (t.empty()) return {};
  std::string error;
  // Checked here even when RunScript has done so already, since tokens can also come straight from
  // a caller, and the run functions rely on it.
  if (!Check(t, &error)) return Fail(error);
  const Command& c = *FindCommand(t[0].text);
  std::vector<Token> args(t.begin() + 1, t.end());
  Result r = c.run(*this, args);
  // Runs after a failed command too, which may have destroyed something before it failed. W() is
  // asked afresh, so after a `world` command it is the newly chosen world that is flushed.
  AfterCommand();
  return r;
}

Console::Result Console::ExecuteLine(std::string_view line) {
  std::vector<Token> tokens;
  std::string error;
  if (!TokenizeLine(line, tokens, &error)) return Fail(error);
  return Execute(tokens);
}

int Console::RunScript(std::string_view text, std::string_view fileName, std::string* report) {
  std::vector<ScriptLine> lines;
  int number = 0;
  size_t pos = 0;
  std::string parseErrors;
  // With <= an empty text, or the end after a final newline, counts as one more blank line, which
  // yields no tokens and is skipped.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    ++number;
    ScriptLine sl;
    sl.number = number;
    std::string error;
    if (!TokenizeLine(raw, sl.tokens, &error) || !Check(sl.tokens, &error)) {
      // Goes on after a bad line, so one report lists all the lines that do not parse.
      parseErrors += std::string(fileName) + ":" + std::to_string(number) + ": " + error + "\n";
    } else if (!sl.tokens.empty()) {
      lines.push_back(std::move(sl));
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  // Nothing has run up to here, so a typing error on the last line leaves the world untouched.
  if (!parseErrors.empty()) {
    if (report) *report = parseErrors;
    return 2;
  }
  int run = 0;
  for (const ScriptLine& sl : lines) {
    Result r = Execute(sl.tokens);
    ++run;
    if (!r.ok) {
      if (report) *report = std::string(fileName) + ":" + std::to_string(sl.number) + ": " + r.message + "\n";
      return 1;
    }
  }
  if (report) *report = std::string(fileName) + ": " + std::to_string(run) + " commands, all held\n";
  return 0;
}

}  // namespace g22
