// The network's share of an online race frame, headless: two game worlds race through a real
// garagem22-server on loopback, and the main-thread work of the multiplayer views (the owner's send, the
// other car's interpolated pose, a received state read back through its stream) is timed against the whole
// frame of the same world in the same run.
//
// usage: bench_onlinenet [FRAMES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/GameObject.h"
#include "engine/World.h"
#include "game/online/NetworkControllerScript.h"
#include "physics/Colliders.h"
#include "scene/Session.h"
#include "services/backend/Backend.h"
#include "services/multiplayer/NetView.h"
#include "support/ServerProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Phone {
  Phone(const g22::test::ServerProcess& server, const std::string& nickname) {
    dir = (std::filesystem::temp_directory_path() / ("g22-netbench-" + nickname + std::to_string(getpid()))).string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    g22::SessionOptions o;
    o.dataDir = dir;
    o.echoLog = false;
    const std::string backend = server.BackendUrl(), relay = "127.0.0.1:" + std::to_string(server.Port("relay"));
    o.defineSettings = [backend, relay](g22::Settings& s) {
      s.Set("backend_url", backend);
      s.Set("mp_server", relay);
    };
    session = std::make_unique<g22::Session>(o);
    session->Store().SetString("_USERNAME", nickname);
    session->Restart();
    session->GetConsole().output = [](const std::string&) {};
  }
  ~Phone() {
    session.reset();
    std::filesystem::remove_all(dir);
  }
  g22::World& W() { return session->CurrentWorld(); }
  g22::NetworkControllerScript& Net() { return *W().GetInstance<g22::NetworkControllerScript>(); }
  void Cmd(const std::string& line) { session->GetConsole().ExecuteLine(line); }
  bool Released() {
    g22::GameObject* car = Net().carRacha.Get();
    auto* body = car != nullptr ? car->GetComponent<g22::RigidBody>() : nullptr;
    return body != nullptr && !body->kinematic;
  }
  std::string dir;
  std::unique_ptr<g22::Session> session;
};

bool RunBoth(Phone& a, Phone& b, const std::function<bool()>& done, double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() > until) return false;
    a.session->Frame(1.0 / 60);
    b.session->Frame(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(60, std::atoi(argv[1])) : 240;
  g22::test::ServerProcess server(g22::test::ServerProcess::Options{{}, {"backend", "relay"}, ""});
  if (!server.Start()) {
    std::fprintf(stderr, "bench_onlinenet: the server did not start\n%s", server.Output().c_str());
    return 1;
  }
  Phone a(server, "ana"), b(server, "bia");
  auto logged = [](Phone& p) {
    auto* backend = p.W().GetService<g22::BackendService>();
    return backend != nullptr && backend->IsLoggedIn();
  };
  if (!RunBoth(
          a, b, [&] { return logged(a) && logged(b); }, 30)) {
    std::fprintf(stderr, "bench_onlinenet: no login\n");
    return 1;
  }
  for (Phone* p : {&a, &b}) {
    p->Cmd("call GameController.ButtonExitGarage");
    p->Cmd("call NetworkControllerScript.ButtonRachaMultiplayer");
    if (p == &a && !RunBoth(
                       a, b, [&] { return a.Net().onRoom; }, 30)) {
      std::fprintf(stderr, "bench_onlinenet: the first phone found no room\n");
      return 1;
    }
  }
  if (!RunBoth(
          a, b, [&] { return a.Released() && b.Released(); }, 60)) {
    std::fprintf(stderr, "bench_onlinenet: the race did not start\n");
    return 1;
  }
  a.Cmd("key w down");
  b.Cmd("key w down");
  // Up to speed, but far from the line (at 240 frames the car is still on the street when the count ends).
  RunBoth(
      a, b, [] { return false; }, 0.5);

  std::vector<g22::NetView*> views;
  for (g22::GameObject* o : a.W().AllObjects())
    if (auto* v = o->GetComponent<g22::NetView>(); v != nullptr && o->ActiveInHierarchy()) views.push_back(v);
  g22::NetView* remote = nullptr;
  for (g22::NetView* v : views)
    if (!v->IsMine()) remote = v;
  if (views.size() != 2 || remote == nullptr) {
    std::fprintf(stderr, "bench_onlinenet: expected two cars on the first phone, found %zu\n", views.size());
    return 1;
  }
  // A state as the other phone sends it: pose, motion and the five look values.
  g22::ViewState state;
  state.viewId = remote->ViewId();
  state.position = remote->Object().WorldPosition();
  state.rotation = remote->Object().WorldRotation();
  state.values = {0.5f, 0.25f, 0.75f, int32_t{1}, int32_t{2}};

  std::vector<double> frame, net;
  frame.reserve(static_cast<size_t>(frames));
  net.reserve(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    auto t0 = Clock::now();
    a.session->Frame(1.0 / 60);
    auto t1 = Clock::now();
    b.session->Frame(1.0 / 60);
    // The views' own per-frame work, once more on top of the frame's, and a third of a received state (they
    // come at 20 a second to a frame rate of 60).
    auto n0 = Clock::now();
    if (!a.Released()) break;  // the race is over
    for (g22::NetView* v : views) v->Update();
    auto n1 = Clock::now();
    if (i % 3 == 0) {
      state.serverTime = a.W().GetService<g22::MultiplayerService>()->ServerTimestamp();
      remote->ReceiveState(state);
    }
    auto n2 = Clock::now();
    frame.push_back(Us(t1 - t0));
    net.push_back(Us(n1 - n0) + Us(n2 - n1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Every third entry carries a whole received state: the mean spreads it over the frames it serves.
  double sum = 0;
  for (double v : net) sum += v;
  const double netPerFrame = sum / static_cast<double>(net.size());
  const double frameMedian = Median(frame);
  std::printf("bench_onlinenet: headless online race, %zu frames, one run\n", frame.size());
  std::printf("  frame of the first phone (median)       %8.1f us\n", frameMedian);
  std::printf("  network main-thread work per frame      %8.1f us   goal <= 200 us\n", netPerFrame);
  std::printf("  network share of the frame              %8.1f %%\n", 100.0 * netPerFrame / frameMedian);
  return 0;
}
