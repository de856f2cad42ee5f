// The multiplayer view of a networked object: its id and owner, the owner's typed stream at the view's rate,
// and its object's pose and motion, drawn on the other devices interpolated a little in the past.
//
// A networked template carries one NetView on its root; the components whose values travel in the stream
// implement NetStreamObserver and are added with AddObserved when the template is built. The owner's object
// sends at `sendRate`; on the other devices the service sets the copy's pose every frame and hands the values
// to the observers in the order added.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Reflect.h"
#include "services/multiplayer/NetStream.h"
#include "services/multiplayer/SnapshotBuffer.h"

namespace g22 {

// A component whose part of the view's stream is written by the owner and read by the other devices.
class NetStreamObserver {
 public:
  virtual ~NetStreamObserver() = default;
  virtual void OnNetSerializeView(NetStream& stream) = 0;
};

class NetView : public Component {
  G22_COMPONENT(NetView)

  // Template settings.
  float sendRate = 20;             // states a second the owner sends
  bool syncTransform = true;       // keep the object's pose and motion in step
  float interpolationDelay = 0.1f;  // how far in the past the other devices draw the object
  float maxExtrapolation = 0.25f;   // how long a lost state is bridged by the last velocity
  // The object's velocity on the owner (the rigid body's); without one it is taken from the pose's changes.
  std::function<Vec3()> velocitySource;

  // Components that also implement NetStreamObserver, called in the order added.
  void AddObserved(Component& observer);

  int32_t ViewId() const { return viewId_; }
  int32_t OwnerActorNr() const { return owner_; }
  bool IsMine() const { return mine_; }
  const std::string& ResourceName() const { return resourceName_; }
  // The last stream error seen on this device ("value 4: expected int32, got float"), or empty.
  const std::string& LastStreamError() const { return lastError_; }
  uint64_t StatesReceived() const { return received_; }
  // The room's clock at which the object was last drawn here (the other devices' side).
  int32_t LastRenderTime() const { return lastRender_; }

  // --- The service's side ---
  void Assign(int32_t viewId, int32_t owner, bool mine, std::string resourceName);
  void ReceiveState(const ViewState& state);
  // The pose to draw at `renderTimeMs` of the room's clock (the other devices' side).
  bool SampleAt(int32_t renderTimeMs, Vec3& position, Quat& rotation) const;

  void Update() override;
  void OnDestroy() override;

 private:
  class MultiplayerService* Service() const;
  void SendIfDue();

  int32_t viewId_ = 0;
  int32_t owner_ = 0;
  bool mine_ = false;
  std::string resourceName_;
  std::vector<Ref<Component>> observed_;
  SnapshotBuffer snapshots_;
  double nextSendAt_ = 0;
  bool havePrevious_ = false;
  Vec3 previousPosition_;
  double previousAt_ = 0;
  std::string lastError_;
  uint64_t received_ = 0;
  int32_t lastRender_ = 0;
};

}  // namespace g22
