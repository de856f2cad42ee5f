/*
 * Resolves weak handles to live objects and keeps the tree of objects, whose position, rotation
 * and scale are stored relative to the parent. World-space values are not cached: reading one
 * walks up parent_, and writing one first converts it into the parent's space. The ordinary
 * setters raise transformVersion_, while changes of activity or parent are also passed on to the
 * world, which holds the list of roots.
 */
#include "engine/GameObject.h"

#include <algorithm>

#include "engine/World.h"

namespace g22 {

ObjectRef::ObjectRef(const GameObject* object) {
  if (object != nullptr) {
    world_ = object->GetWorld().Id();
    id_ = object->Id();
  }
}

GameObject* ObjectRef::Get() const {
  World* w = ResolveWorld(world_);
  if (w == nullptr) return nullptr;
  GameObject* o = w->ResolveObject(id_);
  // An object marked destroyed can still resolve in its world, so the flag is checked here to make
  // the handle read null from that moment.
  return (o != nullptr && !o->IsDestroyed()) ? o : nullptr;
}

ComponentRefBase::ComponentRefBase(const Component* component) {
  if (component != nullptr) {
    world_ = component->GetWorld().Id();
    id_ = component->Id();
  }
}

Component* ComponentRefBase::GetBase() const {
  World* w = ResolveWorld(world_);
  return w == nullptr ? nullptr : w->ResolveComponent(id_);
}

GameObject::~GameObject() = default;

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active || destroyed_) return;
  activeSelf_ = active;
  world_->OnActiveChanged(*this);
}

void GameObject::MarkTransformDirty() { ++transformVersion_; }

void GameObject::SetLocalPosition(Vec3 p) {
  localPosition_ = p;
  MarkTransformDirty();
}
void GameObject::SetLocalRotation(Quat q) {
  // Normalizing here keeps rounding errors from building up when rotations are multiplied in again
  // and again, as RotateLocal does.
  localRotation_ = q.Normalized();
  MarkTransformDirty();
}
void GameObject::SetLocalScale(Vec3 s) {
  localScale_ = s;
  MarkTransformDirty();
}

Vec3 GameObject::TransformPoint(Vec3 local) const {
  // Scale, then rotate, then translate: with scale 2, no rotation and position (5,0,0), the local
  // point (1,0,0) becomes (7,0,0) in the parent's space.
  Vec3 p = localRotation_ * Scale(local, localScale_) + localPosition_;
  return parent_ ? parent_->TransformPoint(p) : p;
}

Vec3 GameObject::InverseTransformPoint(Vec3 world) const {
  // Undoes TransformPoint in reverse, so the outermost parent comes first: 7 - 5 = 2, then 2 / 2 =
  // 1.
  Vec3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
  Vec3 d = localRotation_.Inverse() * (p - localPosition_);
  // An axis scaled to 0 has no inverse; it yields 0 instead of infinity or NaN.
  auto safeDiv = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
  return {safeDiv(d.x, localScale_.x), safeDiv(d.y, localScale_.y), safeDiv(d.z, localScale_.z)};
}

Vec3 GameObject::WorldPosition() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

void GameObject::SetWorldPosition(Vec3 p) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  MarkTransformDirty();
}

Quat GameObject::WorldRotation() const { return parent_ ? parent_->WorldRotation() * localRotation_ : localRotation_; }

void GameObject::SetWorldRotation(Quat q) {
  // World rotation is parent * local, so the parent's inverse has to be multiplied on the left.
  localRotation_ = (parent_ ? parent_->WorldRotation().Inverse() * q : q).Normalized();
  MarkTransformDirty();
}

// Does the work of both world setters but leaves transformVersion_ alone, so a pose written
// through here does not show up as a changed version.
void GameObject::SetWorldPoseFromPhysics(Vec3 p, Quat q) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  localRotation_ = (parent_ ? parent_->WorldRotation().Inverse() * q : q).Normalized();
}

Vec3 GameObject::LossyScale() const { return parent_ ? Scale(parent_->LossyScale(), localScale_) : localScale_; }

void GameObject::RotateLocal(Vec3 eulerDegrees) { SetLocalRotation(localRotation_ * Quat::Euler(eulerDegrees)); }

void GameObject::LookAt(Vec3 worldTarget, Vec3 worldUp) {
  Vec3 dir = worldTarget - WorldPosition();
  if (dir.Length() < 1e-6f) return;
  SetWorldRotation(Quat::LookRotation(dir, worldUp));
}

GameObject& GameObject::Root() {
  GameObject* o = this;
  while (o->parent_ != nullptr) o = o->parent_;
  return *o;
}

void GameObject::SetParent(GameObject* parent, bool keepWorldPose) {
  if (parent == parent_ || parent == this) return;
  // The world pose must be read before parent_ changes, because it is computed through the old
  // parent.
  Vec3 wp = WorldPosition();
  Quat wr = WorldRotation();
  // An object without a parent is listed in the world's roots_, so moving to or from null swaps
  // between that list and a children_ list.
  auto& siblings = parent_ ? parent_->children_ : world_->roots_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_ = parent;
  (parent_ ? parent_->children_ : world_->roots_).push_back(this);
  if (keepWorldPose) {
    SetWorldPosition(wp);
    SetWorldRotation(wr);
  }
  MarkTransformDirty();
  world_->MarkOrderDirty();
  world_->OnActiveChanged(*this);
}

// Walks one name per step: "a/b" finds child a, then its child b. An empty path returns this
// object, and the first live child with a matching name is taken at each level.
GameObject* GameObject::FindChild(std::string_view path) const {
  const GameObject* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (GameObject* c : cur->children_) {
      if (!c->destroyed_ && c->name_ == part) {
        next = c;
        break;
      }
    }
    if (next == nullptr) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<GameObject*>(cur);
}

// An object counts as its own descendant, since the walk starts at this.
bool GameObject::IsDescendantOf(const GameObject& ancestor) const {
  for (const GameObject* o = this; o != nullptr; o = o->parent_) {
    if (o == &ancestor) return true;
  }
  return false;
}

Component* GameObject::GetComponentByName(std::string_view typeName) const {
  for (Component* c : components_) {
    if (c->Type().name == typeName) return c;
  }
  return nullptr;
}

void GameObject::AttachComponent(std::unique_ptr<Component> c) { world_->AttachComponent(*this, std::move(c)); }

}  // namespace g22
