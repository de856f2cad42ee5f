// The game's relay client: packets as the relay might send them, applied to a game world with a networked car
// template, so room changes, objects and streams are all reached.
#include <cstdint>

#include "engine/World.h"
#include "services/multiplayer/NetView.h"
#include "services/multiplayer/RelayClient.h"

namespace {

class Observer : public g22::Component, public g22::NetStreamObserver {
  G22_COMPONENT(Observer)
 public:
  float r = 0;
  int32_t i = 0;
  void OnNetSerializeView(g22::NetStream& s) override {
    if (s.IsReading()) s.ReceiveNext(r) && s.ReceiveNext(i);
  }
};
G22_REFLECT(Observer) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g22::World world;
  world.RegisterTemplate("gol", [](g22::World& w) -> g22::GameObject& {
    g22::GameObject& o = w.CreateObject("gol");
    auto& view = o.AddComponent<g22::NetView>();
    view.AddObserved(o.AddComponent<Observer>());
    return o;
  });
  auto mp = std::make_shared<g22::RelayMultiplayerService>(world, g22::MultiplayerSettings{});
  world.SetService<g22::MultiplayerService>(mp);
  // Several packets per input, split at 0xFE 0xFE, so sequences (join, then objects, then states) are reached.
  size_t start = 0;
  for (size_t k = 0; k + 1 <= size; ++k) {
    bool cut = k + 1 < size && data[k] == 0xFE && data[k + 1] == 0xFE;
    if (cut || k + 1 == size) {
      size_t end = cut ? k : size;
      if (end > start) mp->ApplyPacket(data + start, end - start);
      world.Tick(0.016);
      start = k + 2;
      if (cut) ++k;
    }
  }
  return 0;
}
