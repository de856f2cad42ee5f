// Test helper: the real garagem22-server binary on free loopback ports with a temporary data directory.
// It reads the "<service> listening on HOST:PORT" lines the server prints, and stops it by signal.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace g22::test {

// The binary the build made (the test's CMake passes it), or $G22_SERVER_BINARY.
inline std::string ServerBinary() {
  if (const char* env = std::getenv("G22_SERVER_BINARY"); env && *env) return env;
#ifdef G22_SERVER_BINARY
  return G22_SERVER_BINARY;
#else
  return "garagem22-server";
#endif
}

class ServerProcess {
 public:
  struct Options {
    // Extra arguments (a --store, --rate-per-address, ...). Ports are chosen free unless given here.
    std::vector<std::string> args;
    // The services whose "listening on" line Start waits for.
    std::vector<std::string> expect = {"backend"};
    // Empty: a fresh temporary directory, removed with the helper.
    std::string dataDir;
  };

  ServerProcess() : ServerProcess(Options{}) {}
  explicit ServerProcess(Options options) : options_(std::move(options)) {
    if (options_.dataDir.empty()) {
      std::string tmpl = (std::filesystem::temp_directory_path() / "g22server-XXXXXX").string();
      if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
      options_.dataDir = tmpl;
      ownsDir_ = true;
    }
  }
  ~ServerProcess() {
    if (pid_ > 0) Kill();
    if (ownsDir_) {
      std::error_code ec;
      std::filesystem::remove_all(options_.dataDir, ec);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts the server (again, after a stop, on the same data directory) and waits up to `timeout` for the
  // expected "listening" lines. False, with the output so far in Output(), when it did not come up.
  bool Start(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    if (pid_ > 0) return false;
    {
      std::lock_guard lock(mutex_);
      ports_.clear();
      exited_ = false;
    }
    std::vector<std::string> args = {ServerBinary(), "--bind", "127.0.0.1", "--data-dir", options_.dataDir};
    bool hasBackendPort = false, hasRelayPort = false;
    for (const std::string& a : options_.args) {
      hasBackendPort = hasBackendPort || a == "--backend-port";
      hasRelayPort = hasRelayPort || a == "--relay-port";
    }
    if (!hasBackendPort) args.insert(args.end(), {"--backend-port", "0"});
    if (!hasRelayPort) args.insert(args.end(), {"--relay-port", "0"});
    args.insert(args.end(), options_.args.begin(), options_.args.end());

    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    pid_ = pid;
    reader_ = std::thread([this, fd = fds[0]] { ReadOutput(fd); });
    std::unique_lock lock(mutex_);
    bool up = ready_.wait_for(lock, timeout, [&] {
      if (exited_) return true;
      for (const std::string& s : options_.expect) {
        if (!ports_.count(s)) return false;
      }
      return true;
    });
    return up && !exited_;
  }

  // The port a service printed ("backend", "relay"), or 0.
  int Port(const std::string& service = "backend") const {
    std::lock_guard lock(mutex_);
    auto it = ports_.find(service);
    return it == ports_.end() ? 0 : it->second;
  }
  std::string BackendUrl() const { return "http://127.0.0.1:" + std::to_string(Port("backend")); }
  const std::string& DataDir() const { return options_.dataDir; }
  pid_t Pid() const { return pid_; }
  std::string Output() const {
    std::lock_guard lock(mutex_);
    return output_;
  }

  // SIGTERM, then waits (SIGKILL after `grace`). The exit status, or -1 when it had to be killed.
  int Stop(std::chrono::milliseconds grace = std::chrono::seconds(20)) {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        Kill();
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Reap();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // SIGKILL: the process gets no chance to finish anything.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    Reap();
  }

 private:
  void Reap() {
    pid_ = -1;
    if (reader_.joinable()) reader_.join();
  }

  void ReadOutput(int fd) {
    std::string pending;
    char buf[4096];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      std::lock_guard lock(mutex_);
      output_.append(buf, static_cast<size_t>(n));
      pending.append(buf, static_cast<size_t>(n));
      size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        ParseLine(pending.substr(0, nl));
        pending.erase(0, nl + 1);
      }
      ready_.notify_all();
    }
    close(fd);
    std::lock_guard lock(mutex_);
    exited_ = true;
    ready_.notify_all();
  }

  // "<service> listening on HOST:PORT"
  void ParseLine(const std::string& line) {
    const std::string marker = " listening on ";
    size_t at = line.find(marker);
    size_t colon = line.rfind(':');
    if (at == std::string::npos || colon == std::string::npos || colon < at) return;
    std::string service = line.substr(0, at);
    if (service.find(' ') != std::string::npos) return;
    ports_[service] = std::atoi(line.c_str() + colon + 1);
  }

  Options options_;
  bool ownsDir_ = false;
  pid_t pid_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::map<std::string, int> ports_;
  std::string output_;
  bool exited_ = false;
};

}  // namespace g22::test
