// Weak, generation-checked handles to scene objects and components: they read null once the target is gone.
#pragma once

#include <cstdint>

namespace g22 {

class World;
class GameObject;
class Component;

struct SlotId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 is never a live generation, so a default id is null
  constexpr bool operator==(const SlotId&) const = default;
};

class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(const GameObject* object);  // NOLINT(google-explicit-constructor): a pointer converts to its handle
  GameObject* Get() const;
  GameObject* operator->() const { return Get(); }
  GameObject& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const ObjectRef& o) const { return world_ == o.world_ && id_ == o.id_; }
  World* GetWorld() const { return world_; }
  SlotId Id() const { return id_; }

 private:
  World* world_ = nullptr;
  SlotId id_;
};

class ComponentRefBase {
 public:
  ComponentRefBase() = default;
  ComponentRefBase(const Component* component);  // NOLINT(google-explicit-constructor)
  Component* GetBase() const;
  explicit operator bool() const { return GetBase() != nullptr; }
  bool operator==(const ComponentRefBase& o) const { return world_ == o.world_ && id_ == o.id_; }
  SlotId Id() const { return id_; }
  World* GetWorld() const { return world_; }

 protected:
  World* world_ = nullptr;
  SlotId id_;
};

template <class T>
class Ref : public ComponentRefBase {
 public:
  Ref() = default;
  Ref(const T* component) : ComponentRefBase(component) {}  // NOLINT(google-explicit-constructor)
  T* Get() const { return static_cast<T*>(GetBase()); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
};

}  // namespace g22
