// garagem22: the game. `--headless --script FILE` runs an automation script against the game without a window.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Platform.h"
#include "scene/Session.h"

namespace {

void PrintUsage() {
  std::printf(
      "usage: garagem22 [--headless] [--script FILE] [--data-dir DIR] [--set NAME=VALUE]... [--help]\n"
      "  --headless         run without a window (the automation console's mode)\n"
      "  --script FILE      run an automation script; exit 0 when every line held, 1 at the first\n"
      "                     failure (with its line number), 2 when the script does not parse\n"
      "  --data-dir DIR     where the save, the log and the config live\n"
      "                     (default $XDG_DATA_HOME/garagem22, else ~/.local/share/garagem22)\n"
      "  --set NAME=VALUE   set a console variable (also: +set NAME VALUE)\n");
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  std::string script;
  std::string dataDir;
  std::vector<std::pair<std::string, std::string>> sets;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--headless") headless = true;
    else if (a == "--script" && i + 1 < argc) script = argv[++i];
    else if (a == "--data-dir" && i + 1 < argc) dataDir = argv[++i];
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
    } else if (a == "--help" || a == "-h") {
      PrintUsage();
      return 0;
    } else {
      std::fprintf(stderr, "unknown argument: %s\n", a.c_str());
      PrintUsage();
      return 2;
    }
  }
  if (dataDir.empty()) dataDir = g22::DefaultDataDir();

  std::string text;
  if (!script.empty() && !ReadFile(script, text)) {
    std::fprintf(stderr, "cannot read script %s\n", script.c_str());
    return 2;
  }

  g22::SessionOptions opt;
  opt.dataDir = dataDir;
  g22::Session session(opt);
  for (const auto& [k, v] : sets) {
    std::string error;
    if (!session.SetSetting(k, v, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
  }
  (void)headless;
  if (script.empty()) {
    std::fprintf(stderr, "no window front end in this build yet: use --headless --script FILE\n");
    return 2;
  }
  std::string report;
  int rc = session.GetConsole().RunScript(text, script, &report);
  std::fputs(report.c_str(), rc == 0 ? stdout : stderr);
  return rc;
}
