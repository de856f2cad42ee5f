// Game worlds ("phones") with the real relay client, for tests against a relay on loopback.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "engine/World.h"
#include "services/multiplayer/Multiplayer.h"
#include "services/multiplayer/NetView.h"
#include "services/multiplayer/RelayClient.h"

namespace g22::testing {

// Writes down every callback as one line, in order.
class CallbackLog : public MultiplayerCallbacks {
 public:
  // An entry is a fixed text, often followed by a number or name, such as "random failed 7" for
  // code 7.
  std::vector<std::string> lines;
  // The nth table here belongs to the nth "properties" entry in lines, so a test can check what
  // changed as well as when.
  std::vector<PropertyTable> propertyWrites;
  // Matches a whole entry, not part of one: "random failed" does not find "random failed 7".
  bool Has(const std::string& line) const {
    for (const auto& l : lines) {
      if (l == line) return true;
    }
    return false;
  }
  void OnConnectedToMaster() override { lines.push_back("connected"); }
  void OnDisconnected(DisconnectCause cause, const std::string& reason) override {
    lines.push_back("disconnected " + std::to_string(static_cast<int>(cause)) + " " + reason);
  }
  void OnJoinedLobby() override { lines.push_back("lobby"); }
  void OnJoinedRoom() override { lines.push_back("joined"); }
  // The message text is left out, so a test depends on the code alone.
  void OnJoinRandomFailed(int16_t code, const std::string&) override {
    lines.push_back("random failed " + std::to_string(code));
  }
  void OnCreateRoomFailed(int16_t code, const std::string&) override {
    lines.push_back("create failed " + std::to_string(code));
  }
  void OnPlayerEnteredRoom(const NetPlayer& p) override { lines.push_back("entered " + p.nickName); }
  void OnPlayerLeftRoom(const NetPlayer& p) override { lines.push_back("left " + p.nickName); }
  void OnMasterClientSwitched(const NetPlayer& p) override { lines.push_back("master " + p.nickName); }
  void OnRoomPropertiesUpdate(const PropertyTable& changed) override {
    lines.push_back("properties");
    propertyWrites.push_back(changed);
  }
  void OnOperationRefused(int16_t code, const std::string&) override {
    lines.push_back("refused " + std::to_string(code));
  }
};

// One player's world with its own log, relay client and callback record. Members are destroyed in
// reverse order, so the log, which the world's context points to, goes last.
struct Phone {
  Log log;
  World world;
  std::shared_ptr<RelayMultiplayerService> mp;
  CallbackLog callbacks;

  explicit Phone(MultiplayerSettings settings) : world(MakeContext(log)) {
    log.SetEcho(false);
    mp = std::make_shared<RelayMultiplayerService>(world, std::move(settings));
    world.SetService<MultiplayerService>(mp);
    mp->AddCallbackTarget(&callbacks);
  }
  // callbacks is the first member to be destroyed, so it must be taken off the service's list
  // while it still exists.
  ~Phone() { mp->RemoveCallbackTarget(&callbacks); }

  static WorldContext MakeContext(Log& log) {
    WorldContext c;
    c.log = &log;
    return c;
  }
};

// Ticks every phone at about 60 frames a second of real time until `done` or `seconds` pass.
inline bool PumpUntil(const std::vector<Phone*>& phones, const std::function<bool()>& done, double seconds = 15,
                      const std::function<void()>& beforeTick = {}) {
  auto start = std::chrono::steady_clock::now();
  auto last = start;
  while (true) {
    // Checked before the clock, so a condition met by the last tick counts even when the time is
    // up, and one that holds from the start returns without a tick.
    if (done()) return true;
    auto now = std::chrono::steady_clock::now();
    if (std::chrono::duration<double>(now - start).count() > seconds) return false;
    double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    if (beforeTick) beforeTick();
    // World time follows the real time since the last pass; the 0.1 ms fallback keeps the step
    // above zero when the clock has not moved.
    for (Phone* p : phones) p->world.Tick(dt > 0 ? dt : 1e-4);
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
}

}  // namespace g22::testing
