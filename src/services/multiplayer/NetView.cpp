/*
 * Moves one networked object's state between devices. On the owner, Update gathers pose, velocity
 * and observer values into a ViewState and gives it to the service; on a copy, ReceiveState stores
 * the pose and lets the observers read the values, and Update draws the pose a little in the past.
 * Nothing happens until Assign has given the view an id and a side.
 */
#include "services/multiplayer/NetView.h"

#include "engine/GameObject.h"
#include "engine/World.h"
#include "services/multiplayer/Multiplayer.h"

namespace g22 {

void NetView::AddObserved(Component& observer) { observed_.emplace_back(&observer); }

void NetView::Assign(int32_t viewId, int32_t owner, bool mine, std::string resourceName) {
  viewId_ = viewId;
  owner_ = owner;
  mine_ = mine;
  resourceName_ = std::move(resourceName);
  // Poses and the send position of an earlier assignment must not blend into the new one.
  snapshots_.Clear();
  havePrevious_ = false;
}

MultiplayerService* NetView::Service() const { return GetWorld().GetService<MultiplayerService>(); }

void NetView::ReceiveState(const ViewState& state) {
  if (mine_) return;
  ++received_;
  if (syncTransform && state.hasTransform) {
    snapshots_.Push(Snapshot{state.serverTime, state.position, state.rotation, state.velocity});
  }
  // All observers read from one stream, each starting where the one before stopped, so the owner
  // and the copies must add them in the same order.
  NetStream stream(state.values);
  for (const auto& ref : observed_) {
    auto* observer = dynamic_cast<NetStreamObserver*>(ref.Get());
    if (observer == nullptr) continue;
    observer->OnNetSerializeView(stream);
    if (stream.Failed()) break;
  }
  if (stream.Failed()) {
    lastError_ = stream.Error();
    GetWorld().LogLine("view " + std::to_string(viewId_) + " stream: " + lastError_);
  }
}

bool NetView::SampleAt(int32_t renderTimeMs, Vec3& position, Quat& rotation) const {
  return snapshots_.Sample(renderTimeMs, maxExtrapolation * 1000.0f, position, rotation);
}

void NetView::SendIfDue() {
  MultiplayerService* service = Service();
  if (service == nullptr || !service->InRoom() || sendRate <= 0) return;
  double now = GetWorld().RealTime();
  GameObject& object = Object();
  Vec3 position = object.WorldPosition();
  Vec3 velocity;
  if (velocitySource) {
    velocity = velocitySource();
  } else if (havePrevious_ && now > previousAt_) {
    velocity = (position - previousPosition_) * static_cast<float>(1.0 / (now - previousAt_));
  }
  // At 20 states a second, a state due at 10.00 and sent at 10.01 puts the next at 10.05; after a
  // stall until 11.00 the next is at 11.025.
  if (now < nextSendAt_) return;
  // Keep the cadence without drifting, but never send a burst to catch up after a stall.
  nextSendAt_ = std::max(nextSendAt_ + 1.0 / sendRate, now + 0.5 / sendRate);
  // Stored only when a state goes out, so the derived velocity is the mean since the last send,
  // not since the last frame.
  previousPosition_ = position;
  previousAt_ = now;
  havePrevious_ = true;

  ViewState state;
  state.viewId = viewId_;
  state.serverTime = service->ServerTimestamp();
  state.hasTransform = syncTransform;
  state.position = position;
  state.rotation = object.WorldRotation();
  state.velocity = velocity;
  NetStream stream;
  for (const auto& ref : observed_) {
    if (auto* observer = dynamic_cast<NetStreamObserver*>(ref.Get())) observer->OnNetSerializeView(stream);
  }
  state.values = stream.TakeValues();
  service->SendViewState(*this, state);
}

void NetView::Update() {
  if (viewId_ == 0) return;
  if (mine_) {
    SendIfDue();
    return;
  }
  if (!syncTransform) return;
  MultiplayerService* service = Service();
  if (service == nullptr) return;
  // Unsigned subtraction lets the clock wrap: a timestamp of 50 less a delay of 100 ms gives -50.
  int32_t render = static_cast<int32_t>(static_cast<uint32_t>(service->ServerTimestamp()) -
                                        static_cast<uint32_t>(interpolationDelay * 1000.0f));
  Vec3 position;
  Quat rotation;
  if (SampleAt(render, position, rotation)) {
    lastRender_ = render;
    Object().SetWorldPosition(position);
    Object().SetWorldRotation(rotation);
  }
}

void NetView::OnDestroy() {
  if (MultiplayerService* service = Service()) service->ViewRemoved(*this);
}

G22_REFLECT(NetView) {
  t.Field("sendRate", &NetView::sendRate);
  t.Field("syncTransform", &NetView::syncTransform);
  t.Getter("viewID", [](const NetView& v) { return static_cast<int>(v.ViewId()); });
  t.Getter("ownerActorNr", [](const NetView& v) { return static_cast<int>(v.OwnerActorNr()); });
  t.Getter("IsMine", [](const NetView& v) { return v.IsMine(); });
  t.Getter("lastStreamError", [](const NetView& v) { return v.LastStreamError(); });
}

}  // namespace g22
