// A relay in this process, on its own thread and a free loopback port.
#pragma once

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "Relay.h"
#include "RelayToken.h"

namespace g22::testing {

// Runs a relay beside the test for as long as the object lives, and signs player tokens with that
// relay's key. The constructor starts the relay before it makes the thread, so a failed start
// throws with no thread left to join. The destructor raises the stop flag handed to Run and then
// joins, so the relay is not destroyed while its thread still uses it.
class RelayThread {
 public:
  explicit RelayThread(relay::RelayConfig config = {}) {
    if (config.tokenKey.empty()) config.tokenKey = server::NewRelayKey();
    // Copied before config is moved into the relay, since Token must sign with the same key.
    key_ = config.tokenKey;
    relay_ = std::make_unique<relay::Relay>(std::move(config));
    std::string error;
    if (!relay_->Start(&error)) throw std::runtime_error(error);
    thread_ = std::thread([this] { relay_->Run(stop_); });
  }
  ~RelayThread() {
    stop_ = true;
    thread_.join();
  }
  relay::Relay& Get() { return *relay_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(relay_->Port()); }
  const std::string& Key() const { return key_; }
  std::string Token(const std::string& player, int64_t lifetimeSeconds = 3600) const {
    return server::SignRelayToken({player, "G22", std::time(nullptr) + lifetimeSeconds}, key_);
  }

 private:
  std::string key_;
  std::unique_ptr<relay::Relay> relay_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace g22::testing
