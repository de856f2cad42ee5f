// Base of every behaviour placed on a scene object, with its lifecycle hooks, timed calls and sequences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Handle.h"
#include "engine/Reflect.h"
#include "engine/Sequence.h"

namespace g22 {

class GameObject;
class World;

class Component {
 public:
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual const TypeInfo& Type() const = 0;

  GameObject& Object() const { return *object_; }
  World& GetWorld() const { return *world_; }
  bool IsCreated() const { return created_; }
  bool IsStarted() const { return started_; }
  bool IsEnabled() const { return enabled_; }

  // Lifecycle, in this order: created, enabled, started, per physics step / per frame, trigger, disabled, destroyed.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void OnTriggerEnter(GameObject& /*other*/) {}
  virtual void OnTriggerExit(GameObject& /*other*/) {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // Timed calls of this component's registered operations, by name, counted in game time.
  void CallLater(std::string_view operation, float delaySeconds);
  void CallRepeating(std::string_view operation, float firstDelaySeconds, float periodSeconds);
  void CancelCalls(std::string_view operation);
  bool IsCallPending(std::string_view operation) const;

  // Starts a sequence owned by this component: it runs at once up to its first wait, and stops for good when
  // the object is hidden or the component destroyed.
  void StartSequence(Sequence sequence);
  void StopAllSequences();

  // Runs a registered operation by name; false when this class has none of that name.
  bool Invoke(std::string_view operation, const Value& arg = {});

  SlotId Id() const { return id_; }

 protected:
  Component() = default;

 private:
  friend class World;
  friend class GameObject;
  World* world_ = nullptr;
  GameObject* object_ = nullptr;
  SlotId id_;
  uint64_t order_ = 0;  // creation order, for deterministic passes
  bool created_ = false;
  bool enabled_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool destroyed_ = false;
  bool runnable_ = false;  // enabled, started and alive: what the frame passes test, in one load
  void UpdateRunnable() { runnable_ = enabled_ && started_ && !destroyed_; }
  std::vector<uint64_t> sequences_;
};

}  // namespace g22
