/*
 * Owns the objects and components of one running world and advances them frame by frame.
 * Everything lives in slots with generation numbers, so an id kept after its target is freed stops
 * resolving. Tick runs starts, posted callbacks, fixed steps, updates and timers in that order,
 * and only then frees what was destroyed. Destroying therefore has two stages: a mark that takes
 * effect at once and a flush at the end of the frame. Building is staged too: while the build
 * depth is above zero objects are created silently, and activation follows when the tree is
 * complete.
 */
#include "engine/World.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <stdexcept>

#include "engine/Log.h"

namespace g22 {

// An empty or reversed range returns the minimum, so Range(3, 3) is 3. The span is computed in 64
// bits because the difference of two ints can overflow an int.
int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  // Rejection keeps every value equally likely.
  uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
  // For a span of 6 the limit is 2^64 - 4, a multiple of 6; larger draws are thrown away, as they
  // would favour the low remainders.
  uint64_t r;
  do {
    r = gen_();
  } while (r >= limit);
  return static_cast<int>(minInclusive + static_cast<int64_t>(r % span));
}

float Random::Range(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * Value01();
}

// ---------------------------------------------------------------- the process's worlds

namespace {

// Worlds alive at once; a test of two phones needs two, a soak may keep a few dozen.
constexpr size_t kMaxWorlds = 1024;

// Read without the table's lock by ResolveWorld, hence the atomics.
struct WorldSlot {
  std::atomic<World*> world{nullptr};
  std::atomic<uint32_t> generation{0};
};

// The mutex covers handing out and giving back slots, not lookups.
struct WorldTable {
  std::mutex mutex;
  std::array<WorldSlot, kMaxWorlds> slots;
  uint32_t next = 0;  // slots are handed out in turn, so a freed one waits the longest before it comes back
};

WorldTable& Worlds() {
  static WorldTable table;
  return table;
}

WorldId RegisterWorld(World* world) {
  WorldTable& t = Worlds();
  std::lock_guard lock(t.mutex);
  for (size_t tried = 0; tried < kMaxWorlds; ++tried) {
    uint32_t index = t.next;
    t.next = static_cast<uint32_t>((t.next + 1) % kMaxWorlds);
    WorldSlot& slot = t.slots[index];
    if (slot.world.load(std::memory_order_relaxed) != nullptr) continue;
    uint32_t generation = slot.generation.load(std::memory_order_relaxed) + 1;
    // Generation 0 means "no world" in ResolveWorld, so a counter that wraps skips it.
    if (generation == 0) generation = 1;
    slot.world.store(world, std::memory_order_relaxed);
    // Published after the pointer with release order: a lookup that sees the new generation also
    // sees the world stored before it.
    slot.generation.store(generation, std::memory_order_release);
    return {index, generation};
  }
  throw std::runtime_error("more than " + std::to_string(kMaxWorlds) + " worlds alive at once");
}

void UnregisterWorld(WorldId id) {
  WorldTable& t = Worlds();
  std::lock_guard lock(t.mutex);
  WorldSlot& slot = t.slots[id.index];
  // Raising the generation makes old ids fail before the slot is offered again. An id with
  // generation 5 leaves 6 here, and the next world in the slot gets 7.
  slot.generation.store(id.generation + 1 == 0 ? 1 : id.generation + 1, std::memory_order_release);
  slot.world.store(nullptr, std::memory_order_release);
}

}  // namespace

World* ResolveWorld(WorldId id) {
  if (id.generation == 0 || id.index >= kMaxWorlds) return nullptr;
  const WorldSlot& slot = Worlds().slots[id.index];
  if (slot.generation.load(std::memory_order_acquire) != id.generation) return nullptr;
  return slot.world.load(std::memory_order_acquire);
}

// A seed of 0 runs as seed 1.
World::World(WorldContext context)
    : id_(RegisterWorld(this)), context_(std::move(context)), rng_(context_.seed ? context_.seed : 1) {}

World::~World() {
  // Services go first: their worker threads post into this world until they are stopped.
  services_.clear();
  // Tear down without lifecycle callbacks: a world that goes away is like a process that ends.
  for (auto& [id, rec] : sequences_) {
    // Destroying a suspended coroutine runs the destructors of its locals, so this happens while
    // components and objects still exist.
    if (rec.handle) rec.handle.destroy();
  }
  sequences_.clear();
  timers_.clear();
  componentSlots_.clear();
  objectSlots_.clear();
  // Last, so the world's id still resolves during the teardown above.
  UnregisterWorld(id_);
}

void World::LogLine(std::string_view line) const {
  if (context_.log != nullptr) context_.log->Write(line);
}

int64_t World::ToNs(double seconds) const { return static_cast<int64_t>(std::llround(seconds * 1e9)); }

namespace {
// Delays come as floats (0.3f is 0.300000012): rounding them to whole microseconds makes a call due after
// 0.3 s fire on the frame that reaches 0.3 s, as the number says.
int64_t DelayNs(float seconds) {
  // 0.3f becomes 300000 microseconds and then exactly 300000000 ns. Zero, negative and NaN delays
  // all give 0.
  return seconds > 0 ? static_cast<int64_t>(std::llround(static_cast<double>(seconds) * 1e6)) * 1000 : 0;
}
}  // namespace

// ---------------------------------------------------------------- slot maps

GameObject* World::ResolveObject(SlotId id) const {
  // Unlike ResolveComponent, this also returns an object that is marked destroyed but not yet
  // freed; FlushDestroyed needs that to find its queue entries.
  if (id.generation == 0 || id.index >= objectSlots_.size()) return nullptr;
  const ObjectSlot& s = objectSlots_[id.index];
  return (s.generation == id.generation) ? s.object.get() : nullptr;
}

Component* World::ResolveComponent(SlotId id) const {
  if (id.generation == 0 || id.index >= componentSlots_.size()) return nullptr;
  const ComponentSlot& s = componentSlots_[id.index];
  if (s.generation != id.generation || !s.component) return nullptr;
  Component* c = s.component.get();
  // A component marked destroyed is hidden from lookups even though its memory lasts until the
  // next flush.
  return c->destroyed_ ? nullptr : c;
}

GameObject& World::CreateObject(std::string name, GameObject* parent) {
  uint32_t index;
  if (!freeObjectSlots_.empty()) {
    // The slot's generation was raised when it was freed, so ids of the previous occupant do not
    // match the new one.
    index = freeObjectSlots_.back();
    freeObjectSlots_.pop_back();
  } else {
    index = static_cast<uint32_t>(objectSlots_.size());
    objectSlots_.emplace_back();
  }
  ObjectSlot& slot = objectSlots_[index];
  slot.object.reset(new GameObject());  // GameObject's constructor is private to the world
  GameObject& o = *slot.object;
  o.world_ = this;
  o.id_ = {index, slot.generation};
  // Order numbers are not reused, unlike slots, which makes them fit as keys for objectTemplates_.
  o.order_ = nextOrder_++;
  o.name_ = std::move(name);
  o.parent_ = parent;
  (parent ? parent->children_ : roots_).push_back(&o);
  orderDirty_ = true;
  // During a build the flag is left alone; LoadScene or Instantiate settles it once the tree is
  // complete.
  if (buildDepth_ == 0) {
    o.activeInHierarchy_ = parent == nullptr || parent->activeInHierarchy_;
  }
  return o;
}

void World::AttachComponent(GameObject& obj, std::unique_ptr<Component> c) {
  uint32_t index;
  if (!freeComponentSlots_.empty()) {
    index = freeComponentSlots_.back();
    freeComponentSlots_.pop_back();
  } else {
    index = static_cast<uint32_t>(componentSlots_.size());
    componentSlots_.emplace_back();
  }
  ComponentSlot& slot = componentSlots_[index];
  Component* raw = c.get();
  // The slot takes ownership; the object's own list holds plain pointers.
  slot.component = std::move(c);
  raw->world_ = this;
  raw->object_ = &obj;
  raw->id_ = {index, slot.generation};
  raw->order_ = nextOrder_++;
  obj.components_.push_back(raw);
  orderDirty_ = true;
  // A component added to an object that is already shown is created and enabled at once.
  if (buildDepth_ == 0 && obj.activeInHierarchy_) EnableComponent(*raw);
}

// ---------------------------------------------------------------- activation

void World::CollectPreorder(GameObject* o, std::vector<GameObject*>& out) const {
  // A destroyed object hides its whole subtree, so callers that need the subtree must collect it
  // before marking.
  if (o->destroyed_) return;
  out.push_back(o);
  for (GameObject* c : o->children_) CollectPreorder(c, out);
}

// Hidden objects are included; parents come before their children.
std::vector<GameObject*> World::AllObjects() const {
  std::vector<GameObject*> out;
  out.reserve(objectSlots_.size());
  for (GameObject* r : roots_) CollectPreorder(r, out);
  return out;
}

// Awake runs once in a component's life, OnEnable on each showing, and Start is queued for
// RunStarts.
void World::EnableComponent(Component& c) {
  if (c.destroyed_ || c.enabled_) return;
  if (!c.created_) {
    c.created_ = true;
    c.Awake();
    // Awake may have destroyed this component or hidden its object; it then stays created but not
    // enabled, and a later showing goes straight to OnEnable.
    if (c.destroyed_ || !c.object_->activeInHierarchy_) return;
  }
  c.enabled_ = true;
  c.UpdateRunnable();
  c.OnEnable();
  // The queued flag prevents a second entry when a component is hidden and shown again before its
  // start.
  if (!c.started_ && !c.startQueued_) {
    c.startQueued_ = true;
    startQueue_.emplace_back(&c);
  }
}

// Stops the component's sequences but not its scheduled calls, which still fire while it is
// hidden. The flag falls before OnDisable, so a nested call returns at once.
void World::DisableComponent(Component& c) {
  if (!c.enabled_) return;
  c.enabled_ = false;
  c.UpdateRunnable();
  c.StopAllSequences();
  c.OnDisable();
}

void World::OnActiveChanged(GameObject& obj) {
  if (buildDepth_ > 0) return;  // the build pass settles activation once the scene is complete
  bool parentActive = obj.parent_ == nullptr || obj.parent_->activeInHierarchy_;
  bool nowActive = parentActive && obj.activeSelf_ && !obj.destroyed_;
  if (nowActive == obj.activeInHierarchy_) return;
  if (nowActive)
    ActivateSubtree(obj);
  else
    DeactivateSubtree(obj);
}

void World::ActivateSubtree(GameObject& root) {
  // Flags first, so every callback sees the whole subtree in its new state; callbacks in scene order.
  std::vector<GameObject*> changed;
  std::vector<GameObject*> order;
  CollectPreorder(&root, order);
  for (GameObject* o : order) {
    // Parents precede children in this order, so the parent's flag is already the new one.
    bool parentActive = o->parent_ == nullptr || o->parent_->activeInHierarchy_;
    bool active = parentActive && o->activeSelf_ && !o->destroyed_;
    if (active && !o->activeInHierarchy_) {
      o->activeInHierarchy_ = true;
      changed.push_back(o);
    } else if (!active) {
      o->activeInHierarchy_ = false;
    }
  }
  for (GameObject* o : changed) {
    // A copy, because a callback may add components to the object. The pointers stay valid because
    // freeing waits for FlushDestroyed.
    std::vector<Component*> comps = o->components_;
    for (Component* c : comps) {
      // A callback may hide the object again; its remaining components are then left disabled.
      if (!o->activeInHierarchy_) break;
      EnableComponent(*c);
    }
  }
}

void World::DeactivateSubtree(GameObject& root) {
  std::vector<GameObject*> order;
  CollectPreorder(&root, order);
  std::vector<GameObject*> changed;
  for (GameObject* o : order) {
    // Objects that were already hidden get no second round of callbacks.
    if (o->activeInHierarchy_) {
      o->activeInHierarchy_ = false;
      changed.push_back(o);
    }
  }
  for (GameObject* o : changed) {
    std::vector<Component*> comps = o->components_;
    for (Component* c : comps) DisableComponent(*c);
  }
}

// ---------------------------------------------------------------- scene

void World::LoadScene() {
  // Raised around the builder so that components are not woken while the objects they look for may
  // not exist yet.
  ++buildDepth_;
  if (sceneBuilder_) sceneBuilder_(*this);
  --buildDepth_;
  ++sceneLoads_;
  std::vector<GameObject*> roots = roots_;
  for (GameObject* r : roots) {
    // ActivateSubtree only wakes objects whose flag is down, so all flags are cleared first.
    r->activeInHierarchy_ = false;
    std::vector<GameObject*> order;
    CollectPreorder(r, order);
    for (GameObject* o : order) o->activeInHierarchy_ = false;
  }
  for (GameObject* r : roots) {
    // Callbacks of an earlier root may have destroyed this one.
    if (!r->destroyed_) ActivateSubtree(*r);
  }
}

// Returns the root without activating it, so the caller can name and place it before its
// components wake.
GameObject* World::BuildDeferred(const TemplateBuilder& builder) {
  ++buildDepth_;
  GameObject& root = builder(*this);
  --buildDepth_;
  return &root;
}

// Registering a name again replaces its builder.
void World::RegisterTemplate(std::string name, TemplateBuilder builder) {
  templates_[std::move(name)] = std::move(builder);
}

GameObject& World::BuildTemplateObject(const TemplateBuilder& builder) {
  GameObject& root = builder(*this);
  // Remembering the builder is what lets Instantiate clone this object later; objects created any
  // other way cannot be cloned.
  objectTemplates_[root.order_] = builder;
  return root;
}

GameObject* World::Instantiate(std::string_view templateName) {
  auto it = templates_.find(std::string(templateName));
  if (it == templates_.end()) {
    LogLine("Instantiate: no template named \"" + std::string(templateName) + "\"");
    return nullptr;
  }
  // Copied so that a builder that registers templates cannot replace the function while it runs.
  TemplateBuilder builder = it->second;
  GameObject* root = BuildDeferred(builder);
  objectTemplates_[root->order_] = builder;
  root->SetName(std::string(templateName) + "(Clone)");
  if (root->parent_ != nullptr) root->SetParent(nullptr, true);
  // With the flag down, OnActiveChanged sees a change and wakes the clone. Inside an outer build
  // it does nothing, and the activation falls to that build.
  root->activeInHierarchy_ = false;
  OnActiveChanged(*root);
  return root;
}

GameObject* World::Instantiate(GameObject& original) {
  return Instantiate(original, original.WorldPosition(), original.WorldRotation());
}

// Runs the original's builder again instead of copying its state. Only the name, own active flag
// and local scale are carried over, so other changes made since the original was built are missing
// from the clone. Cloning "Car(Clone)" gives "Car(Clone)(Clone)".
GameObject* World::Instantiate(GameObject& original, Vec3 position, Quat rotation) {
  auto it = objectTemplates_.find(original.order_);
  if (it == objectTemplates_.end()) {
    LogLine("Instantiate: object \"" + original.Name() + "\" was not built from a template");
    return nullptr;
  }
  TemplateBuilder builder = it->second;
  std::string name = original.Name() + "(Clone)";
  bool active = original.ActiveSelf();
  Vec3 scale = original.LocalScale();
  GameObject* root = BuildDeferred(builder);
  objectTemplates_[root->order_] = builder;
  if (root->parent_ != nullptr) {
    // Detached before the pose is set, so the given position and rotation apply to a root object.
    auto& siblings = root->parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), root), siblings.end());
    root->parent_ = nullptr;
    roots_.push_back(root);
  }
  root->SetName(std::move(name));
  root->activeSelf_ = active;
  root->localScale_ = scale;
  root->SetWorldPosition(position);
  root->SetWorldRotation(rotation);
  root->activeInHierarchy_ = false;
  OnActiveChanged(*root);
  return root;
}

// Returns the first active match in scene order; FindAny also considers hidden objects. Each
// search collects the whole tree, so its cost grows with the scene.
GameObject* World::Find(std::string_view name) const {
  for (GameObject* o : AllObjects()) {
    if (o->activeInHierarchy_ && o->name_ == name) return o;
  }
  return nullptr;
}

GameObject* World::FindAny(std::string_view name) const {
  for (GameObject* o : AllObjects()) {
    if (o->name_ == name) return o;
  }
  return nullptr;
}

GameObject* World::FindWithTag(std::string_view tag) const {
  for (GameObject* o : AllObjects()) {
    if (o->activeInHierarchy_ && o->tag_ == tag) return o;
  }
  return nullptr;
}

std::vector<GameObject*> World::FindAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (GameObject* o : AllObjects()) {
    if (o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o);
  }
  return out;
}

// ---------------------------------------------------------------- destruction

void World::MarkDestroyed(GameObject& o) {
  // Collected first, since the walk skips objects once they are marked.
  std::vector<GameObject*> order;
  CollectPreorder(&o, order);
  // Disable while the subtree still reads as alive, then mark everything gone.
  if (o.activeInHierarchy_) {
    o.activeSelf_ = false;
    DeactivateSubtree(o);
  }
  for (GameObject* x : order) {
    x->destroyed_ = true;
    for (Component* c : x->components_) {
      // Also reaches sequences of components on hidden objects, which the deactivation above
      // passes over.
      c->StopAllSequences();
      c->destroyed_ = true;
      c->UpdateRunnable();
    }
  }
}

// The object vanishes from lookups now, but its memory stays until FlushDestroyed, so pointers
// held by code further up the call stack survive the rest of the frame.
void World::Destroy(GameObject* object) {
  if (object == nullptr || object->destroyed_) return;
  MarkDestroyed(*object);
  destroyQueue_.emplace_back(object);  // ObjectRef reads null now; the queue keeps the raw id
  orderDirty_ = true;
}

void World::Destroy(GameObject* object, float delaySeconds) {
  if (object == nullptr || object->destroyed_) return;
  if (delaySeconds <= 0) {
    Destroy(object);
    return;
  }
  Timer t;
  t.kind = TimerKind::DestroyObject;
  // The timer keeps a reference, so an object destroyed earlier by other means resolves to null
  // and the timer does nothing.
  t.object = object;
  timers_.emplace(TimerKey{ScheduleBaseNs() + DelayNs(delaySeconds), timerOrder_++}, std::move(t));
}

// OnDisable runs here at once; OnDestroy waits for the flush and runs only if the component was
// ever awake.
void World::Destroy(Component* component) {
  if (component == nullptr || component->destroyed_) return;
  DisableComponent(*component);
  component->StopAllSequences();
  component->destroyed_ = true;
  component->UpdateRunnable();
  componentDestroyQueue_.emplace_back(component);
  orderDirty_ = true;
}

// Children are freed before their parent. All components of an object get OnDestroy before the
// first of them is freed, so they can still reach each other in it.
void World::FreeObject(GameObject& o) {
  std::vector<GameObject*> children = o.children_;
  for (GameObject* c : children) FreeObject(*c);
  for (Component* c : o.components_) {
    if (c->created_) c->OnDestroy();
  }
  for (Component* c : o.components_) {
    uint32_t index = c->id_.index;
    ComponentSlot& cs = componentSlots_[index];
    cs.component.reset();
    // A stale id with generation 3 fails once the slot moves to 4; 0 is skipped because it marks
    // an empty id.
    if (++cs.generation == 0) cs.generation = 1;
    freeComponentSlots_.push_back(index);
  }
  o.components_.clear();
  objectTemplates_.erase(o.order_);
  ObjectSlot& s = objectSlots_[o.id_.index];
  // Read before the reset below, which deletes the object that o refers to.
  uint32_t index = o.id_.index;
  if (++s.generation == 0) s.generation = 1;
  s.object.reset();
  freeObjectSlots_.push_back(index);
}

void World::FlushDestroyed() {
  // Components removed on their own.
  std::vector<Ref<Component>> comps;
  // Swapping the queue out lets OnDestroy destroy more components; those wait for the next flush.
  comps.swap(componentDestroyQueue_);
  for (auto& ref : comps) {
    SlotId id = ref.Id();
    // Checked on the raw slot, because ResolveComponent returns null for anything already marked
    // destroyed.
    if (id.index >= componentSlots_.size() || componentSlots_[id.index].generation != id.generation) continue;
    Component* c = componentSlots_[id.index].component.get();
    if (c == nullptr) continue;
    if (c->created_) c->OnDestroy();
    auto& list = c->object_->components_;
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    ComponentSlot& cs = componentSlots_[id.index];
    cs.component.reset();
    if (++cs.generation == 0) cs.generation = 1;
    freeComponentSlots_.push_back(id.index);
  }
  std::vector<ObjectRef> objs;
  objs.swap(destroyQueue_);
  for (auto& ref : objs) {
    GameObject* o = ResolveObject(ref.Id());
    // Already freed together with a parent earlier in this batch.
    if (o == nullptr) continue;
    auto& siblings = o->parent_ ? o->parent_->children_ : roots_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), o), siblings.end());
    FreeObject(*o);
  }
  if (!objs.empty() || !comps.empty()) orderDirty_ = true;
}

// Empties the scene at once but keeps templates, materials, clips and the clocks, so LoadScene can
// follow directly.
void World::DestroyAllNow() {
  std::vector<GameObject*> roots = roots_;
  for (GameObject* r : roots) {
    if (!r->destroyed_) MarkDestroyed(*r);
  }
  for (auto& [id, rec] : sequences_) {
    if (rec.handle) rec.handle.destroy();
  }
  sequences_.clear();
  timers_.clear();
  startQueue_.clear();
  // The copied list also holds roots that were destroyed but not yet flushed, so they are freed
  // here and the queues can simply be cleared.
  for (GameObject* r : roots) FreeObject(*r);
  destroyQueue_.clear();
  componentDestroyQueue_.clear();
  roots_.clear();
  instances_.clear();
  overlaps_.clear();
  frameList_.clear();
  orderDirty_ = true;
}

// ---------------------------------------------------------------- resources and instances

Material& World::GetMaterial(std::string_view name) {
  auto& slot = materials_[std::string(name)];
  if (!slot) {
    // Created on first request. Each material has its own allocation, so the returned reference
    // survives growth of the map.
    slot = std::make_unique<Material>();
    slot->name = std::string(name);
  }
  return *slot;
}

Material* World::FindMaterial(std::string_view name) const {
  auto it = materials_.find(std::string(name));
  return it == materials_.end() ? nullptr : it->second.get();
}

void World::AddClip(std::shared_ptr<const AudioClip> clip) {
  if (clip) clips_[clip->name] = std::move(clip);
}

std::shared_ptr<const AudioClip> World::FindClip(std::string_view name) const {
  auto it = clips_.find(std::string(name));
  return it == clips_.end() ? nullptr : it->second;
}

// The latest component of a type wins; after it is destroyed the lookup gives null.
void World::SetInstance(Component& c) { instances_[c.Type().name] = Ref<Component>(&c); }

Component* World::GetInstanceByName(std::string_view typeName) const {
  auto it = instances_.find(std::string(typeName));
  return it == instances_.end() ? nullptr : it->second.Get();
}

// ---------------------------------------------------------------- timers and sequences

void World::ScheduleCall(Component& c, std::string_view op, float delay, float period) {
  if (c.destroyed_) return;
  // Checked when scheduling, so a wrong name is logged by the caller's frame and not when the call
  // falls due.
  if (c.Type().FindOperation(op) == nullptr) {
    LogLine("CallLater: " + std::string(c.Type().name) + " has no operation " + std::string(op));
    return;
  }
  Timer t;
  t.kind = TimerKind::Call;
  t.component = Ref<Component>(&c);
  t.op = std::string(op);
  // A period of zero or less becomes 0, which means the call fires once.
  t.periodNs = DelayNs(period);
  int64_t d = DelayNs(delay);
  timers_.emplace(TimerKey{ScheduleBaseNs() + d, timerOrder_++}, std::move(t));
}

void World::CancelCalls(const Component& c, std::string_view op) {
  for (auto it = timers_.begin(); it != timers_.end();) {
    const Timer& t = it->second;
    // Compares ids, not pointers, and leaves resumptions and delayed destructions alone.
    if (t.kind == TimerKind::Call && t.component.Id() == c.id_ && t.op == op)
      it = timers_.erase(it);
    else
      ++it;
  }
}

bool World::IsCallPending(const Component& c, std::string_view op) const {
  for (const auto& [key, t] : timers_) {
    if (t.kind == TimerKind::Call && t.component.Id() == c.id_ && t.op == op) return true;
  }
  return false;
}

// The sequence is recorded before its first resume and runs at once up to its first suspension. It
// may finish there, in which case the returned id is already unknown; StopSequence ignores such
// ids.
uint64_t World::AdoptSequence(Component& owner, Sequence::Handle h) {
  uint64_t id = nextSequenceId_++;
  h.promise().world = this;
  h.promise().id = id;
  sequences_[id] = SequenceRecord{h, Ref<Component>(&owner), false};
  owner.sequences_.push_back(id);
  ResumeSequence(id);
  return id;
}

void World::ScheduleResume(uint64_t sequenceId, float delay) {
  Timer t;
  t.kind = TimerKind::Resume;
  t.sequenceId = sequenceId;
  int64_t d = DelayNs(delay);
  timers_.emplace(TimerKey{ScheduleBaseNs() + d, timerOrder_++}, std::move(t));
}

void World::ScheduleNextFrame(uint64_t sequenceId) {
  Timer t;
  t.kind = TimerKind::Resume;
  t.sequenceId = sequenceId;
  // Due immediately but held back by frame number, so it resumes next frame even at time scale 0,
  // when game time stands still.
  t.minFrame = frame_ + 1;
  timers_.emplace(TimerKey{gameTimeNs_, timerOrder_++}, std::move(t));
}

void World::StopSequence(uint64_t id) {
  auto it = sequences_.find(id);
  if (it == sequences_.end()) return;
  if (id == runningSequence_) {
    it->second.cancelled = true;  // destroyed once it yields; it is running right now
    return;
  }
  if (it->second.handle) it->second.handle.destroy();
  // Its pending timer may remain; ResumeSequence finds no record for the id and returns.
  sequences_.erase(it);
}

void World::ResumeSequence(uint64_t id) {
  auto it = sequences_.find(id);
  if (it == sequences_.end() || it->second.cancelled) return;
  Sequence::Handle h = it->second.handle;
  // Resumptions nest when a running sequence starts another, so the outer id is restored
  // afterwards.
  uint64_t previous = runningSequence_;
  runningSequence_ = id;
  h.resume();
  runningSequence_ = previous;
  // Looked up again because the resumed code may have added or removed sequences.
  it = sequences_.find(id);
  if (it == sequences_.end()) return;
  if (h.done() || it->second.cancelled) {
    if (Component* owner = it->second.owner.Get()) {
      auto& v = owner->sequences_;
      // A finished or cancelled sequence is also taken off its owner's list; the branch below does
      // this for an owner that is destroyed but not yet freed.
      v.erase(std::remove(v.begin(), v.end(), id), v.end());
    } else if (SlotId cid = it->second.owner.Id(); cid.index < componentSlots_.size()) {
      if (Component* c = componentSlots_[cid.index].component.get()) {
        auto& v = c->sequences_;
        v.erase(std::remove(v.begin(), v.end(), id), v.end());
      }
    }
    h.destroy();
    sequences_.erase(id);
  }
}

void World::RunTimers() {
  const uint64_t limit = timerOrder_;  // what this phase itself schedules waits for the next frame
  // Resets the due time on every way out, including an exception from a callback.
  struct ClearDue {
    int64_t& due;
    ~ClearDue() { due = -1; }
  } clear{runningDueNs_};
  for (;;) {
    // Starts over from the front on each round, since the call just made may have added or
    // cancelled timers.
    auto it = timers_.begin();
    while (it != timers_.end() && it->first.due <= gameTimeNs_ &&
           (it->first.order >= limit || it->second.minFrame > frame_)) {
      ++it;
    }
    if (it == timers_.end() || it->first.due > gameTimeNs_) break;
    TimerKey key = it->first;
    Timer t = std::move(it->second);
    // Removed before it runs, so the callback is free to change the timer table.
    timers_.erase(it);
    // What this call or resumption schedules counts from the moment it was due, so chains of short waits
    // keep their pace (a hundred 0.02 s waits take two seconds) instead of each losing part of a frame.
    runningDueNs_ = key.due;
    switch (t.kind) {
      case TimerKind::Call: {
        Component* c = t.component.Get();
        if (c == nullptr) break;  // its component is gone, and its calls with it
        if (t.periodNs > 0) {
          Timer again = t;
          // Re-armed before the call, so an operation that cancels itself finds the new entry.
          // Counting from the due time avoids drift: a 0.5 s call due at 10.0 and run at 10.1 is
          // next due at 10.5. It fires at most once a frame.
          timers_.emplace(TimerKey{key.due + t.periodNs, timerOrder_++}, std::move(again));
        }
        c->Invoke(t.op);
        break;
      }
      case TimerKind::Resume:
        ResumeSequence(t.sequenceId);
        break;
      case TimerKind::DestroyObject:
        Destroy(t.object.Get());
        break;
    }
  }
}

// ---------------------------------------------------------------- triggers

void World::ReportTriggerEnter(GameObject& collider, GameObject& trigger) {
  // Recorded before the callbacks, so IsOverlapping already holds inside OnTriggerEnter.
  overlaps_.emplace_back(ObjectRef(&collider), ObjectRef(&trigger));
  triggerEvents_.push_back({true, &collider, &trigger, frame_});
  // Bounds the event log: the 4097th entry drops the oldest 2048 and leaves 2049.
  if (triggerEvents_.size() > 4096) triggerEvents_.erase(triggerEvents_.begin(), triggerEvents_.begin() + 2048);
  ObjectRef colliderRef(&collider), triggerRef(&trigger);
  // The trigger's components hear first, then the collider's. The copies and references guard
  // against callbacks that add components or destroy either object.
  std::vector<Component*> a = trigger.components_;
  for (Component* c : a) {
    GameObject* other = colliderRef.Get();
    if (other == nullptr || !triggerRef) break;
    if (c->enabled_ && !c->destroyed_) c->OnTriggerEnter(*other);
  }
  std::vector<Component*> b = collider.components_;
  for (Component* c : b) {
    GameObject* other = triggerRef.Get();
    if (other == nullptr || !colliderRef) break;
    if (c->enabled_ && !c->destroyed_) c->OnTriggerEnter(*other);
  }
}

void World::ReportTriggerExit(GameObject& collider, GameObject& trigger) {
  ObjectRef colliderRef(&collider), triggerRef(&trigger);
  // Removed before the callbacks, so they no longer see this pair as overlapping.
  overlaps_.erase(std::remove_if(overlaps_.begin(), overlaps_.end(),
                                 [&](const auto& p) { return p.first == colliderRef && p.second == triggerRef; }),
                  overlaps_.end());
  triggerEvents_.push_back({false, &collider, &trigger, frame_});
  std::vector<Component*> a = trigger.components_;
  for (Component* c : a) {
    GameObject* other = colliderRef.Get();
    if (other == nullptr || !triggerRef) break;
    if (c->enabled_ && !c->destroyed_) c->OnTriggerExit(*other);
  }
  std::vector<Component*> b = collider.components_;
  for (Component* c : b) {
    GameObject* other = triggerRef.Get();
    if (other == nullptr || !colliderRef) break;
    if (c->enabled_ && !c->destroyed_) c->OnTriggerExit(*other);
  }
}

// Drops the pair silently, without callbacks or an event.
void World::ForgetOverlap(GameObject& collider, GameObject& trigger) {
  ObjectRef colliderRef(&collider), triggerRef(&trigger);
  overlaps_.erase(std::remove_if(overlaps_.begin(), overlaps_.end(),
                                 [&](const auto& p) { return p.first == colliderRef && p.second == triggerRef; }),
                  overlaps_.end());
}

bool World::IsOverlapping(const GameObject& colliderOrAncestor, const GameObject& trigger) const {
  for (const auto& [c, t] : overlaps_) {
    GameObject* co = c.Get();
    GameObject* to = t.Get();
    // Matching through descendants lets a caller ask about a whole object when a child carries the
    // collider.
    if (co != nullptr && to == &trigger && co->IsDescendantOf(colliderOrAncestor)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- the frame

void World::Post(std::function<void()> fn) {
  // Services post from their worker threads; the function itself runs in a later Tick.
  std::lock_guard<std::mutex> lock(postMutex_);
  posted_.push_back(std::move(fn));
}

void World::DeliverPosted() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(postMutex_);
    // Run outside the lock, so a callback may call Post without deadlock; what it posts waits for
    // the next Tick.
    batch.swap(posted_);
  }
  for (auto& fn : batch) fn();
}

void World::RebuildFrameList() {
  frameList_.clear();
  for (GameObject* o : AllObjects()) {
    // Hidden components are listed too; the frame passes skip them by their runnable flag.
    for (Component* c : o->components_) frameList_.push_back(c);
  }
  orderDirty_ = false;
}

void World::RunStarts() {
  // Starting can enable more components; those start in the same pass.
  while (!startQueue_.empty()) {
    std::vector<Ref<Component>> due;
    // Swapped out because Start may enable components and so append to the queue.
    due.swap(startQueue_);
    std::vector<Ref<Component>> waiting;
    for (auto& ref : due) {
      Component* c = ref.Get();
      if (c == nullptr) continue;
      if (c->started_) {
        c->startQueued_ = false;
        continue;
      }
      if (!c->enabled_) {
        waiting.push_back(ref);  // hidden again before its start: it starts when next shown
        continue;
      }
      c->startQueued_ = false;
      c->started_ = true;
      c->UpdateRunnable();
      c->Start();
    }
    for (auto& ref : waiting) {
      if (Component* c = ref.Get()) c->startQueued_ = false;
    }
  }
}

void World::Tick(double realSeconds) {
  ++frame_;
  // Starts see the moment the frame begins, so a delay scheduled by a start counts from the frame its
  // component was shown on (a scene's first starts schedule from time zero). Service callbacks then see the
  // frame's own time, as the services measured it.
  if (orderDirty_) RebuildFrameList();
  RunStarts();

  // A two-second stall advances the world by only a third of a second, which also bounds the fixed
  // steps at normal time scale; negative times count as zero.
  double real = std::clamp(realSeconds, 0.0, 1.0 / 3.0);
  int64_t realNs = ToNs(real);
  // The scale affects game time only: 0.02 s at scale 0.5 adds 20 ms of real time and 10 ms of
  // game time.
  int64_t gameNs = ToNs(real * static_cast<double>(timeScale_));
  realTimeNs_ += realNs;
  gameTimeNs_ += gameNs;
  frameDelta_ = static_cast<float>(static_cast<double>(gameNs) * 1e-9);
  unscaledFrameDelta_ = static_cast<float>(real);

  DeliverPosted();
  // Posted callbacks may have created or destroyed objects.
  if (orderDirty_) RebuildFrameList();

  const int64_t stepNs = ToNs(kFixedStep);
  // Runs as many whole steps as game time has gained and carries the rest over: 2.5 steps' worth
  // runs two and leaves half a step.
  while (fixedTimeNs_ + stepNs <= gameTimeNs_) {
    fixedTimeNs_ += stepNs;
    inFixedStep_ = true;
    // The list is not changed while a pass runs (new components join at the next frame).
    for (Component *const *it = frameList_.data(), *const *end = it + frameList_.size(); it != end; ++it) {
      Component* c = *it;
      // Tested just before each call, since an earlier component in the pass may have hidden or
      // destroyed this one.
      if (c->runnable_) [[likely]]
        c->FixedUpdate();
    }
    if (physics_) physics_->Step(kFixedStep);
    inFixedStep_ = false;
  }

  for (Component *const *it = frameList_.data(), *const *end = it + frameList_.size(); it != end; ++it) {
    Component* c = *it;
    if (c->runnable_) [[likely]]
      c->Update();
  }

  RunTimers();
  // Comes after the last use of the frame list, whose plain pointers may refer to what is freed
  // here; the list is rebuilt before the next pass.
  FlushDestroyed();
  input_.EndFrame();

  if (reloadRequested_) {
    // Cleared first, so a reload requested while the new scene loads is kept for the next Tick.
    // Reloading here means no component callback of the old scene is still running.
    reloadRequested_ = false;
    DestroyAllNow();
    LoadScene();
  }
}

}  // namespace g22
