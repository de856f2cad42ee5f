// A scene object: name, tag, own active flag, transform in its parent's space, ordered children and components.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"

namespace g22 {

class World;

// Only World can create one, as the constructor is private and World is a friend. Parent, children
// and components are plain pointers, so destroying an object frees none of them.
class GameObject {
 public:
  // A copy would carry the same id and list the same children, while the parent's list knew only
  // the original.
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  const std::string& Name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string t) { tag_ = std::move(t); }
  bool CompareTag(std::string_view t) const { return tag_ == t; }

  bool ActiveSelf() const { return activeSelf_; }
  // A stored flag, not a walk up the parents: SetActive() and SetParent() tell the world, and
  // World alone can write it.
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  bool IsDestroyed() const { return destroyed_; }

  // Transform. Positions and rotations are local to the parent unless named World.
  Vec3 LocalPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 p);
  Quat LocalRotation() const { return localRotation_; }
  void SetLocalRotation(Quat q);
  Vec3 LocalScale() const { return localScale_; }
  void SetLocalScale(Vec3 s);
  Vec3 WorldPosition() const;
  void SetWorldPosition(Vec3 p);
  Quat WorldRotation() const;
  void SetWorldRotation(Quat q);
  Vec3 LossyScale() const;
  // The three directions come from the world rotation alone, so they ignore scale, and each call
  // walks up the parents.
  Vec3 Forward() const { return WorldRotation() * Vec3::Forward(); }
  Vec3 Right() const { return WorldRotation() * Vec3::Right(); }
  Vec3 Up() const { return WorldRotation() * Vec3::Up(); }
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  // Rotates about the object's own axes by Euler degrees (the platform's turn).
  void RotateLocal(Vec3 eulerDegrees);
  void LookAt(Vec3 worldTarget, Vec3 worldUp = Vec3::Up());
  // Bumped by every transform write, so physics can tell a teleport from its own motion.
  uint64_t TransformVersion() const { return transformVersion_; }
  // Physics writes its simulated pose here without counting as a teleport.
  void SetWorldPoseFromPhysics(Vec3 p, Quat q);

  GameObject* Parent() const { return parent_; }
  GameObject& Root();
  void SetParent(GameObject* parent, bool keepWorldPose = false);
  size_t ChildCount() const { return children_.size(); }
  GameObject* Child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  const std::vector<GameObject*>& Children() const { return children_; }
  // Child by path of names separated by '/', e.g. "Hue/Knob"; null when absent.
  GameObject* FindChild(std::string_view path) const;
  bool IsDescendantOf(const GameObject& ancestor) const;

  // The component is constructed before it is attached, so its constructor can't use Object() or
  // GetWorld(); such work belongs in the lifecycle hooks.
  template <class T, class... Args>
  T& AddComponent(Args&&... args);
  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  Component* GetComponentByName(std::string_view typeName) const;
  const std::vector<Component*>& Components() const { return components_; }

  World& GetWorld() const { return *world_; }
  // Holds the id and not the pointer, so it can be kept past the object's life and then reads as
  // null.
  ObjectRef Ref() const { return ObjectRef(this); }
  SlotId Id() const { return id_; }
  uint64_t Order() const { return order_; }

 private:
  friend class World;
  GameObject() = default;
  void AttachComponent(std::unique_ptr<Component> c);
  void MarkTransformDirty();

  World* world_ = nullptr;
  SlotId id_;
  uint64_t order_ = 0;
  std::string name_;
  std::string tag_ = "Untagged";
  // The object's own switch. A new object has this on but is not active in the hierarchy until the
  // world sets the flag below.
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyed_ = false;
  Vec3 localPosition_;
  Quat localRotation_;
  Vec3 localScale_{1, 1, 1};
  uint64_t transformVersion_ = 0;
  GameObject* parent_ = nullptr;
  // In the order they were attached, which FindChild() and the searches below follow; a child
  // given a new parent goes to the end of that list.
  std::vector<GameObject*> children_;
  std::vector<Component*> components_;
};

// Matches by dynamic_cast, so T may be a base class; the first match in the component list wins.
template <class T>
T* GameObject::GetComponent() const {
  for (Component* c : components_) {
    if (auto* t = dynamic_cast<T*>(c)) return t;
  }
  return nullptr;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  // A hidden object ends the search of its whole branch, since nothing beneath it can be active.
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  // The object itself comes before its children, and each child's whole branch before the next
  // child, so a deep match under the first child beats a direct match on the second.
  if (T* t = GetComponent<T>()) return t;
  for (GameObject* c : children_) {
    if (T* t = c->GetComponentInChildren<T>(includeInactive)) return t;
  }
  return nullptr;
}

// Same order and same rule for hidden branches as GetComponentInChildren(), but it gathers every
// match, several on one object included. The list is empty, never null entries, when nothing
// matches.
template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy_) return out;
  for (Component* c : components_) {
    if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
  }
  for (GameObject* c : children_) {
    auto sub = c->GetComponentsInChildren<T>(includeInactive);
    // Each level copies its children's results into its own list, so a match deep in the tree is
    // copied once per level; better not called every frame on large trees.
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

template <class T, class... Args>
T& GameObject::AddComponent(Args&&... args) {
  auto owned = std::make_unique<T>(std::forward<Args>(args)...);
  // Taken before the move, which leaves `owned` empty. The component belongs to the world
  // afterwards, so callers must not delete it.
  T& ref = *owned;
  AttachComponent(std::move(owned));
  return ref;
}

}  // namespace g22
