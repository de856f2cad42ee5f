// Helpers of the online end-to-end tests: the real server, and waiting for it in wall time while the game
// world runs its frames.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/Log.h"
#include "engine/PrefStore.h"
#include "engine/Ui.h"
#include "game/online/NetworkControllerScript.h"
#include "game/online/PropertiesController.h"
#include "physics/Colliders.h"
#include "services/multiplayer/Multiplayer.h"
#include "support/GameHarness.h"
#include "support/ServerProcess.h"

namespace g22::test {

// Runs frames of 1/60 s, pausing a little between them so the service threads can answer, until `done`
// holds or `wallSeconds` of real time pass. True when it held.
inline bool RunUntil(GameHarness& h, const std::function<bool()>& done, double wallSeconds = 20) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    h.Step(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// One phone: its own save and device id, pointed at the server.
struct Phone {
  Phone(const ServerProcess& server, const std::string& nickname, const std::string& car) : h(dir.Path()) {
    Settings& s = h.GetSession().GetSettings();
    s.Set("backend_url", server.BackendUrl());
    s.Set("mp_server", "127.0.0.1:" + std::to_string(server.Port("relay")));
    h.Store().SetString("_USERNAME", nickname);
    h.Store().SetString("CARCHOOSED", car);
    h.Restart();
  }
  World& W() { return h.W(); }
  NetworkControllerScript& Net() { return *W().GetInstance<NetworkControllerScript>(); }
  MultiplayerService& Mp() { return *W().GetService<MultiplayerService>(); }
  bool Logged(const std::string& line) {
    auto lines = W().GetLog().LinesSince(mark);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  void GoOnline() {
    h.Call("GameController.ButtonExitGarage");
    h.Press("buttonSelectTypeGame");
    h.Press("ButtonRachaMultiplayer");
  }
  // The copy of the other player's car: the networked car that is not this phone's own.
  GameObject* OtherCar() {
    for (GameObject* o : W().AllObjects()) {
      auto* p = o->GetComponent<PropertiesController>();
      if (p != nullptr && o->ActiveInHierarchy() && p->IsStarted() && !p->IsMine()) return o;
    }
    return nullptr;
  }
  bool Released() {
    GameObject* car = Net().carRacha.Get();
    auto* body = car != nullptr ? car->GetComponent<RigidBody>() : nullptr;
    return body != nullptr && !body->kinematic;
  }

  TempDir dir;
  GameHarness h;
  size_t mark = 0;
};

// Steps both phones a frame at a time, pausing a little so the service threads answer, until `done`.
inline bool RunBoth(Phone& a, Phone& b, const std::function<bool()>& done, double wallSeconds = 30,
                    const std::function<void()>& eachFrame = {}) {
  // Paced like two phones at 60 frames a second: the game time of each never runs ahead of the wall clock, so
  // what one sends has had the time to reach the other by the game time the other acts on it.
  const auto frame = std::chrono::microseconds(16667);
  auto next = std::chrono::steady_clock::now();
  const auto until = next + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(wallSeconds));
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    a.h.Step(1);
    b.h.Step(1);
    if (eachFrame) eachFrame();
    next += frame;
    const auto now = std::chrono::steady_clock::now();
    if (next > now)
      std::this_thread::sleep_until(next);
    else
      next = now;  // behind (a loaded machine): carry on from here rather than rush to catch up
  }
  return true;
}

}  // namespace g22::test
