// Test harness: the real game scene in a headless world, stepped in frames of 1/60 s, driven like the console.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/console/Console.h"
#include "scene/Session.h"

namespace g22::test {

// A fresh data directory under the system's temp folder, removed when the test ends.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "g22test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

class GameHarness {
 public:
  // `dataDir` empty: the store lives in memory; give a TempDir path to test saving across restarts.
  explicit GameHarness(std::string dataDir = "", World::SceneBuilder builder = {}) : session_(Make(dataDir, builder)) {
    session_.GetConsole().output = [](const std::string&) {};
    session_.GetSettings().SetStrict(true);  // a misspelt setting name fails the test instead of reading 0
  }

  World& W() { return session_.CurrentWorld(); }
  Session& GetSession() { return session_; }
  Console& GetConsole() { return session_.GetConsole(); }
  PrefStore& Store() { return session_.Store(); }

  void RunFor(double seconds) { session_.RunFor(seconds); }
  void Step(int frames = 1) { GetConsole().Frames(frames); }
  void Restart() { session_.Restart(); }

  // Runs one console command; the test fails (and says why) when the command fails.
  bool Cmd(const std::string& line) {
    Console::Result r = GetConsole().ExecuteLine(line);
    EXPECT_TRUE(r.ok) << line << ": " << r.message;
    return r.ok;
  }
  Console::Result Try(const std::string& line) { return GetConsole().ExecuteLine(line); }
  void Press(const std::string& object) { Cmd("press " + object); }
  void Call(const std::string& targetOp, const std::string& arg = "") {
    Cmd("call " + targetOp + (arg.empty() ? "" : " " + arg));
  }
  void Enter(const std::string& object, const std::string& trigger) { Cmd("enter " + object + " " + trigger); }
  void Leave(const std::string& object, const std::string& trigger) { Cmd("leave " + object + " " + trigger); }

  Value Read(const std::string& path) {
    Value v;
    std::string error;
    EXPECT_TRUE(GetConsole().ReadPath(path, v, &error)) << path << ": " << error;
    return v;
  }
  double Num(const std::string& path) { return Read(path).AsFloat(); }
  bool Bool(const std::string& path) { return Read(path).AsBool(); }
  std::string Str(const std::string& path) {
    Value v = Read(path);
    return v.GetKind() == Value::Kind::String ? v.AsString() : v.ToString();
  }

 private:
  static SessionOptions Make(const std::string& dataDir, World::SceneBuilder builder) {
    SessionOptions o;
    o.dataDir = dataDir;
    o.echoLog = std::getenv("G22_TEST_LOG") != nullptr;
    o.sceneBuilder = std::move(builder);
    // A test world reaches a backend only when the test gives it one (set backend_url).
    o.defineSettings = [](Settings& s) {
      s.Set("backend_url", "");
      s.Set("mp_server", "");
    };
    return o;
  }
  Session session_;
};

// The folder of the console scripts that scripts/test.sh also runs against the binary.
inline std::filesystem::path ScriptsDir() {
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "scripts";
}

// Runs a console script file on a fresh save, as `garagem22 --headless --script` does; the test fails with
// the script's own report when it does not hold.
inline void ExpectScriptHolds(const std::filesystem::path& script) {
  std::ifstream in(script);
  ASSERT_TRUE(in) << script;
  std::stringstream text;
  text << in.rdbuf();
  TempDir dir;
  GameHarness h(dir.Path());
  std::string report;
  EXPECT_EQ(h.GetConsole().RunScript(text.str(), script.string(), &report), 0) << report;
}

}  // namespace g22::test
