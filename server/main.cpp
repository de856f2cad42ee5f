// garagem22-server: the game's backend (HTTP + JSON) and, in the same process, the realtime relay.
// Both bind to loopback unless told otherwise; a SIGINT or SIGTERM stops them, finishing what is in flight.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <atomic>

#include "Backend.h"
#include "PostgresDirectory.h"
#include "Relay.h"
#include "HttpServer.h"
#include "RelayToken.h"
#include "Store.h"
#include "Validate.h"

#include <map>
#include <nlohmann/json.hpp>

namespace {

constexpr const char* kVersion = "garagem22-server 0.1";

// Settings of one run, holding the defaults until ParseOptions overwrites them. The defaults are
// written out again in kUsage, so change both together.
struct Options {
  std::string bind = "127.0.0.1";
  int backendPort = 7722;
  std::string store;  // empty: sqlite in the data directory
  std::string dataDir;
  // Empty means a fresh key for this process, which main accepts only when the backend runs here
  // too.
  std::string relayKeyFile;
  // Empty leaves the statistics that BackendConfig starts with.
  std::string statisticsFile;
  double ratePerAddress = 50;
  int relayPort = 7723;
  bool noRelay = false;
  bool noBackend = false;
  std::string appId = "garagem22";
  std::string appVersion = "1.0";
  std::string titleId = "G22";
  std::string relayDirectory;  // postgresql://... shared by every relay; empty: this relay alone
  std::string relayPublic;     // host:port other relays send players to
  bool help = false;
  bool version = false;
};

const char* kUsage = R"(usage: garagem22-server [options]
  --bind ADDR              address to listen on (default 127.0.0.1; 0.0.0.0 for a LAN)
  --backend-port N         backend HTTP port (default 7722; 0 = any free port)
  --store SPEC             sqlite:PATH or postgresql://... (default sqlite in the data directory)
  --data-dir DIR           where the embedded store lives (default ~/.local/share/garagem22-server)
  --relay-key-file PATH    key shared with relays elsewhere (default: a fresh key for this process)
  --rate-per-address R     requests per second one address may make (default 50; 0 = no limit)
  --relay-port N           relay UDP port (default 7723; 0 = any free port)
  --app-id ID              application id the relay admits (default garagem22)
  --app-version V          application version the relay admits (default 1.0)
  --title-id ID            backend title whose tokens the relay admits (default G22)
  --relay-directory URL    postgresql://... room directory shared by several relays (default: none)
  --relay-public HOST:PORT the address other relays send players to (default: bind address and relay port)
  --no-relay               run the backend alone
  --no-backend             run the relay alone (it needs --relay-key-file then)
  --statistics FILE        the statistics and their rules, as JSON (default: "Ranking", a sum, 0-100 a write,
                           30 writes a minute): {"Ranking": {"aggregation": "sum", "min": 0, "max": 100,
                           "writesPerMinute": 30}}; aggregation is last, max, min or sum
  --help                   this text
  --version                the version
)";

// Reads the arguments from left to right, so a repeated option keeps its last value. On false,
// error holds the message and o may be partly filled; main then exits without using it. --help and
// --version only set a flag, so a mistake later on the line is still reported.
bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as the value, whatever it looks like. It advances the loop's own i,
    // so the value is not then read as an option.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--bind") {
      if (!value(o.bind)) return false;
    } else if (a == "--backend-port") {
      if (!value(v)) return false;
      char* end = nullptr;
      long port = std::strtol(v.c_str(), &end, 10);
      // The empty check is needed because strtol turns "" into 0 with end at the terminator, which
      // would pass as port 0. "77x" fails because end stops at the x, and a number too large for
      // long is clamped to a limit outside the range.
      if (v.empty() || *end != '\0' || port < 0 || port > 65535) {
        error = "--backend-port must be 0-65535, not '" + v + "'";
        return false;
      }
      o.backendPort = static_cast<int>(port);
    } else if (a == "--relay-port") {
      if (!value(v)) return false;
      char* end = nullptr;
      long port = std::strtol(v.c_str(), &end, 10);
      // Same rules as for the backend port; 0 is accepted and asks for any free port.
      if (v.empty() || *end != '\0' || port < 0 || port > 65535) {
        error = "--relay-port must be 0-65535, not '" + v + "'";
        return false;
      }
      o.relayPort = static_cast<int>(port);
    } else if (a == "--relay-directory") {
      if (!value(o.relayDirectory)) return false;
    } else if (a == "--relay-public") {
      if (!value(o.relayPublic)) return false;
    } else if (a == "--no-relay") {
      o.noRelay = true;
    } else if (a == "--no-backend") {
      o.noBackend = true;
    } else if (a == "--app-id") {
      if (!value(o.appId)) return false;
    } else if (a == "--app-version") {
      if (!value(o.appVersion)) return false;
    } else if (a == "--title-id") {
      if (!value(o.titleId)) return false;
    } else if (a == "--store") {
      if (!value(o.store)) return false;
    } else if (a == "--data-dir") {
      if (!value(o.dataDir)) return false;
    } else if (a == "--relay-key-file") {
      if (!value(o.relayKeyFile)) return false;
    } else if (a == "--statistics") {
      if (!value(o.statisticsFile)) return false;
    } else if (a == "--rate-per-address") {
      if (!value(v)) return false;
      char* end = nullptr;
      o.ratePerAddress = std::strtod(v.c_str(), &end);
      // As with the ports, an empty value would otherwise read as 0, which here means no limit.
      if (v.empty() || *end != '\0' || o.ratePerAddress < 0) {
        error = "--rate-per-address must be a number >= 0";
        return false;
      }
    } else {
      // Bare words land here too, since no positional arguments are taken.
      error = "unknown option '" + a + "'";
      return false;
    }
  }
  return true;
}

// A variable that is set but empty counts as unset, otherwise the path would begin at the root
// directory. With neither variable the result is relative to the working directory.
std::string DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/garagem22-server";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/garagem22-server";
  return "garagem22-server-data";
}

// The key from its file (its first line, surrounding white space dropped), or a fresh one for this process.
bool LoadRelayKey(const std::string& path, std::string& key, std::string& error) {
  if (path.empty()) {
    // 64 hex characters, so it meets the minimum length asked of a key file below. Tokens signed
    // with it cannot be checked by a relay in another process.
    key = g22::server::NewRelayKey();
    return true;
  }
  // Only the first line is read. Trailing white space is then cut, so the '\r' of a CRLF file does
  // not become part of the key and make two machines disagree.
  std::ifstream in(path);
  std::getline(in, key);
  while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
  // Catches a missing or empty file. A key without a final newline is fine, as getline fails only
  // when it extracts nothing; a blank first line falls through to the length check.
  if (!in && key.empty()) {
    error = "cannot read the relay key file " + path;
    return false;
  }
  if (key.size() < 32) {
    error = "the relay key in " + path + " is shorter than 32 characters";
    return false;
  }
  return true;
}

// The statistics file: each statistic by name with its aggregation, per-write range and writes per minute.
bool LoadStatistics(const std::string& path, std::map<std::string, g22::server::StatisticRule>& rules,
                    std::string& error) {
  using nlohmann::json;
  // Parsing is told not to throw: bad JSON gives a discarded value and an unreadable file a null
  // one, and neither is an object, so both end in the same error.
  std::ifstream in(path);
  json j = in ? json::parse(in, nullptr, false) : json();
  if (!j.is_object() || j.empty()) {
    error = "the statistics file " + path + " must hold a JSON object of statistics";
    return false;
  }
  static const std::map<std::string, g22::server::Aggregation> kAggregations = {
      {"last", g22::server::Aggregation::kLast},
      {"max", g22::server::Aggregation::kMax},
      {"min", g22::server::Aggregation::kMin},
      {"sum", g22::server::Aggregation::kSum}};
  // The file replaces the statistics already in the map rather than adding to them.
  rules.clear();
  for (auto& [name, rule] : j.items()) {
    // value() throws on anything but an object, so a rule that is, say, a plain number is given
    // the end iterator. The condition below tests that iterator before it calls value() again, so
    // keep that order.
    auto aggregation = rule.is_object() ? kAggregations.find(rule.value("aggregation", "")) : kAggregations.end();
    // A missing key yields null and fails the number tests. For min and max, 0.5 is refused and so
    // is 5.0, which JSON parsing stores as floating point; writesPerMinute may be a fraction.
    if (!g22::server::IsValidId(name, g22::server::kMaxStatisticNameBytes) || aggregation == kAggregations.end() ||
        !rule.value("min", json()).is_number_integer() || !rule.value("max", json()).is_number_integer() ||
        !rule.value("writesPerMinute", json()).is_number()) {
      error = "statistic '" + name + "' in " + path +
              " needs a valid name, an aggregation (last, max, min, sum), whole min and max and writesPerMinute";
      return false;
    }
    // The values go in by position, and min and max have the same type, so swapping them would
    // still compile.
    g22::server::StatisticRule r{aggregation->second, rule["min"].get<int64_t>(), rule["max"].get<int64_t>(),
                                 rule["writesPerMinute"].get<double>()};
    // Equal bounds are allowed: min 1 and max 1 accept just the value 1 in a write.
    if (r.minPerWrite > r.maxPerWrite || r.writesPerMinute <= 0) {
      error = "statistic '" + name + "' in " + path + " has min above max or no writes per minute";
      return false;
    }
    rules[name] = r;
  }
  return true;
}

// Blocks SIGINT and SIGTERM in every thread, so the main thread alone takes them with sigwait.
sigset_t BlockStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // New threads inherit the mask of the thread that creates them, so this has to run before the
  // first one starts. A signal that arrives during start-up stays pending until main reaches
  // sigwait.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return set;
}

// One service of the process: it serves on its own thread until its stop is called.
struct RunningService {
  std::string name;
  // Asks the service to end; waiting for it is the job of the join on its thread.
  std::function<void()> stop;
  // Must be joined before the record is destroyed, because the destructor of a joinable
  // std::thread ends the program. Any return from main after a service has started therefore stops
  // and joins first.
  std::thread thread;
};

}  // namespace

// Checks the command line, loads the key, starts the backend, then the relay, and waits for a
// signal. Exit status is 2 for a bad command line, 1 for a failed start, and 0 after --help,
// --version or an ordinary stop.
int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::cerr << "garagem22-server: " << error << "\n" << kUsage;
    return 2;
  }
  if (options.help) {
    std::cout << kUsage;
    return 0;
  }
  if (options.version) {
    std::cout << kVersion << "\n";
    return 0;
  }
  // Comes before any service thread is created, so they all inherit the blocked signals.
  sigset_t stopSignals = BlockStopSignals();

  // The key the backend signs relay tokens with and the relay checks them with. A relay in this process
  // takes it from here; relays elsewhere read the same --relay-key-file.
  if (options.noRelay && options.noBackend) {
    std::cerr << "garagem22-server: --no-relay and --no-backend leave nothing to run\n";
    return 2;
  }
  // A fresh key would match no token signed by a backend elsewhere, so every player would be
  // refused.
  if (options.noBackend && options.relayKeyFile.empty()) {
    std::cerr << "garagem22-server: a relay alone needs the backend's key (--relay-key-file)\n";
    return 2;
  }
  std::string relayKey;
  if (!LoadRelayKey(options.relayKeyFile, relayKey, error)) {
    std::cerr << "garagem22-server: " << error << "\n";
    return 1;
  }

  // Kept in starting order and walked backwards when stopping, so the relay is asked to stop
  // before the backend.
  std::vector<RunningService> services;

  // The backend.
  std::unique_ptr<g22::server::Backend> backend;
  // Built from *backend and declared after it, so it is destroyed first. Both live outside the if
  // block because the service thread uses them until the end of main.
  std::unique_ptr<g22::server::HttpServer> http;
  if (!options.noBackend) {
    // --store wins: the data directory is worked out and created only when no store is named.
    std::string storeUrl = options.store;
    if (storeUrl.empty()) {
      std::string dir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
      std::error_code ec;
      // Makes missing parents too; a directory that already exists leaves ec clear.
      std::filesystem::create_directories(dir, ec);
      if (ec) {
        std::cerr << "garagem22-server: cannot create the data directory " << dir << ": " << ec.message() << "\n";
        return 1;
      }
      storeUrl = "sqlite:" + (std::filesystem::path(dir) / "backend.sqlite").string();
    }
    try {
      g22::server::BackendConfig config;
      // Copied, not moved, because the relay further down needs the same key.
      config.relayKey = relayKey;
      config.requestsPerSecondPerAddress = options.ratePerAddress;
      if (!options.statisticsFile.empty() && !LoadStatistics(options.statisticsFile, config.statistics, error)) {
        std::cerr << "garagem22-server: " << error << "\n";
        return 1;
      }
      // OpenStore throws for an unknown prefix or a store it cannot open, and the catch below
      // turns that into exit status 1.
      backend = std::make_unique<g22::server::Backend>(g22::server::OpenStore(storeUrl), std::move(config));
    } catch (const std::exception& e) {
      std::cerr << "garagem22-server: cannot open the store: " << e.what() << "\n";
      return 1;
    }
    http = std::make_unique<g22::server::HttpServer>(*backend);
    // Binding happens before the thread starts, so a port in use is reported while there is still
    // nothing to stop or join. The result is the port to print, which matters when 0 was asked
    // for.
    int port = http->Bind(options.bind, options.backendPort);
    if (port < 0) {
      std::cerr << "garagem22-server: cannot listen on " << options.bind << ":" << options.backendPort << "\n";
      return 1;
    }
    // The lambdas hold http by reference, which works because the thread is joined before main
    // lets http go.
    services.push_back({"backend", [&] { http->Stop(); }, std::thread([&] { http->Serve(); })});
    std::cout << "backend listening on " << options.bind << ":" << port << std::endl;
  }

  // The relay, checking the tokens the backend signs with the same key.
  std::unique_ptr<g22::relay::Relay> relay;
  // Written by the main thread while the relay thread reads it, hence atomic. Declared outside the
  // if block so that it outlives the lambdas that refer to it.
  std::atomic<bool> relayStop{false};
  if (!options.noRelay) {
    g22::relay::RelayConfig config;
    config.host = options.bind;
    // The cast loses nothing, as ParseOptions admits only 0 to 65535.
    config.port = static_cast<uint16_t>(options.relayPort);
    config.appId = options.appId;
    config.appVersion = options.appVersion;
    config.titleId = options.titleId;
    config.tokenKey = relayKey;
    config.publicAddress = options.relayPublic;
    // Shared, so main can still call ForgetRelay after the config has been moved into the relay.
    // It stays null without --relay-directory.
    std::shared_ptr<g22::relay::PostgresDirectory> directory;
    if (!options.relayDirectory.empty()) {
      try {
        directory = std::make_shared<g22::relay::PostgresDirectory>(options.relayDirectory);
      } catch (const std::exception& e) {
        std::cerr << "garagem22-server: " << e.what() << "\n";
        // The backend may already be serving, so it is stopped and joined before returning; with
        // --no-backend the list is empty and both loops do nothing.
        for (auto it = services.rbegin(); it != services.rend(); ++it) it->stop();
        for (auto it = services.rbegin(); it != services.rend(); ++it) it->thread.join();
        return 1;
      }
      config.directory = directory;
    }
    relay = std::make_unique<g22::relay::Relay>(std::move(config));
    // A failure here leaves error filled for the message, and any running backend is wound down as
    // above.
    if (!relay->Start(&error)) {
      std::cerr << "garagem22-server: relay: " << error << "\n";
      for (auto it = services.rbegin(); it != services.rend(); ++it) it->stop();
      for (auto it = services.rbegin(); it != services.rend(); ++it) it->thread.join();
      return 1;
    }
    // Rooms a previous run of this relay left in the directory are gone with it.
    if (directory) directory->ForgetRelay(relay->Address());
    // Run starts only after the directory has been cleared for this address, so the clearing
    // cannot remove rooms opened while it runs.
    services.push_back({"relay", [&] { relayStop = true; }, std::thread([&] { relay->Run(relayStop); })});
    std::cout << "relay listening on " << options.bind << ":" << relay->Port() << std::endl;
  }

  int signal = 0;
  // Sleeps until SIGINT or SIGTERM arrives. sigwait needs both blocked, which was done before the
  // threads were made.
  sigwait(&stopSignals, &signal);
  std::cout << "stopping (" << (signal == SIGINT ? "SIGINT" : "SIGTERM") << ")" << std::endl;
  // Every service is asked to stop before any is waited for, so they wind down side by side
  // instead of one after the other.
  for (auto it = services.rbegin(); it != services.rend(); ++it) it->stop();
  for (auto it = services.rbegin(); it != services.rend(); ++it) it->thread.join();
  std::cout << "stopped" << std::endl;
  return 0;
}
