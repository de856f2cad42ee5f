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
  // One number for maps: unlike an address, never the same for two objects of one world.
  constexpr uint64_t Key() const { return (static_cast<uint64_t>(index) << 32) | generation; }
};

// Which world of the process: a slot in the process's table of worlds and the generation it had when the
// world was made. A world that is gone (a restart, a second phone closed) leaves its slot with a newer
// generation, so its ids, and every handle into it, read as null even if a new world lands at its address.
struct WorldId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 is never a live generation
  constexpr bool operator==(const WorldId&) const = default;
  constexpr bool IsNull() const { return generation == 0; }
  // One number for maps and logs.
  constexpr uint64_t Key() const { return (static_cast<uint64_t>(index) << 32) | generation; }
};

// The live world with that id, or null once it is gone.
World* ResolveWorld(WorldId id);

class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(const GameObject* object);  // NOLINT(google-explicit-constructor): a pointer converts to its handle
  GameObject* Get() const;
  GameObject* operator->() const { return Get(); }
  GameObject& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const ObjectRef& o) const { return world_ == o.world_ && id_ == o.id_; }
  World* GetWorld() const { return ResolveWorld(world_); }
  WorldId GetWorldId() const { return world_; }
  SlotId Id() const { return id_; }

 private:
  WorldId world_;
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
  World* GetWorld() const { return ResolveWorld(world_); }
  WorldId GetWorldId() const { return world_; }

 protected:
  WorldId world_;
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
