// One running game: its scene, clock, timed calls, sequences, resources, services, store and log.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/AudioClip.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Material.h"

namespace g22 {

class Log;
class PrefStore;
class Settings;

// What a world borrows from the process: the save store, the log, the settings, and the install's files.
struct WorldContext {
  PrefStore* store = nullptr;
  Log* log = nullptr;
  Settings* settings = nullptr;
  std::string dataDir;
  std::string deviceId;
  uint64_t seed = 0;
};

// The physics layer plugs in here; the world calls it once per fixed step, after the components' steps.
class PhysicsHook {
 public:
  virtual ~PhysicsHook() = default;
  virtual void Step(float dt) = 0;
  // The world-space box of a trigger volume on `object` (for tools that move things into it).
  virtual bool VolumeBounds(const GameObject& /*object*/, Vec3& /*center*/, Vec3& /*halfExtents*/) const {
    return false;
  }
};

// Deterministic random numbers of a world (seeded by the console's `seed`).
class Random {
 public:
  explicit Random(uint64_t seed = 1) : gen_(seed) {}
  void Seed(uint64_t s) { gen_.seed(s); }
  uint32_t Next() { return static_cast<uint32_t>(gen_()); }
  // Integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
  int Range(int minInclusive, int maxExclusive);
  // Float in [minInclusive, maxInclusive].
  float Range(float minInclusive, float maxInclusive);
  float Value01() { return static_cast<float>(Next() >> 8) / 16777215.0f; }

 private:
  std::mt19937_64 gen_;
};

struct TriggerEvent {
  bool entered = true;
  ObjectRef collider;
  ObjectRef trigger;
  uint64_t frame = 0;
};

class World {
 public:
  using SceneBuilder = std::function<void(World&)>;
  using TemplateBuilder = std::function<GameObject&(World&)>;

  explicit World(WorldContext context = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // This world's place in the process; handles keep it instead of the world's address.
  WorldId Id() const { return id_; }

  // --- Scene ---
  void SetSceneBuilder(SceneBuilder builder) { sceneBuilder_ = std::move(builder); }
  // Builds the scene: objects first, then the components of the active ones are created and enabled in scene order.
  void LoadScene();
  // At the end of the current frame: every object goes, the scene is built again; only the store survives.
  void ReloadScene() { reloadRequested_ = true; }
  bool ReloadPending() const { return reloadRequested_; }
  uint64_t SceneLoads() const { return sceneLoads_; }

  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
  // First active object with that name / tag; null when none.
  GameObject* Find(std::string_view name) const;
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindAllWithTag(std::string_view tag) const;
  // First object with that name, active or not (tools and the console).
  GameObject* FindAny(std::string_view name) const;
  // Every live object, in scene order (depth first, roots in creation order).
  std::vector<GameObject*> AllObjects() const;
  const std::vector<GameObject*>& Roots() const { return roots_; }
  template <class T>
  T* FindComponent(bool activeOnly = true) const;

  // Copies: a template is rebuilt by its builder so the copy's references point into the copy.
  void RegisterTemplate(std::string name, TemplateBuilder builder);
  bool HasTemplate(std::string_view name) const { return templates_.count(std::string(name)) > 0; }
  // Builds an object with `builder` and remembers it, so Instantiate of that object rebuilds it.
  GameObject& BuildTemplateObject(const TemplateBuilder& builder);
  GameObject* Instantiate(std::string_view templateName);
  GameObject* Instantiate(GameObject& original);
  GameObject* Instantiate(GameObject& original, Vec3 position, Quat rotation);

  // Destroy marks at once (handles read null, the object leaves every search) and frees at the end of the frame.
  void Destroy(GameObject* object);
  void Destroy(GameObject* object, float delaySeconds);
  void Destroy(Component* component);
  // Frees what was marked (the frame does this at its end; the console after each command).
  void FlushDestroyed();

  // --- Resources by name ---
  Material& GetMaterial(std::string_view name);  // made on first use
  Material* FindMaterial(std::string_view name) const;
  void AddClip(std::shared_ptr<const AudioClip> clip);
  std::shared_ptr<const AudioClip> FindClip(std::string_view name) const;

  // --- Single instances per world ---
  void SetInstance(Component& c);
  Component* GetInstanceByName(std::string_view typeName) const;
  template <class T>
  T* GetInstance() const {
    return dynamic_cast<T*>(GetInstanceByName(T::kTypeName));
  }

  // --- Time ---
  // Advances one frame of `realSeconds` of real time (capped at 1/3 s).
  void Tick(double realSeconds);
  double GameTime() const { return static_cast<double>(gameTimeNs_) * 1e-9; }
  double RealTime() const { return static_cast<double>(realTimeNs_) * 1e-9; }
  // The step of the phase that is running: 0.02 inside a physics step, else the frame's game time.
  float DeltaTime() const { return inFixedStep_ ? kFixedStep : frameDelta_; }
  float UnscaledDeltaTime() const { return unscaledFrameDelta_; }
  static constexpr float kFixedStep = 0.02f;
  float TimeScale() const { return timeScale_; }
  void SetTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
  int TargetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  uint64_t FrameCount() const { return frame_; }
  bool InFixedStep() const { return inFixedStep_; }

  // --- Timed calls and sequences (components use their own wrappers) ---
  void ScheduleCall(Component& c, std::string_view op, float delay, float period);
  void CancelCalls(const Component& c, std::string_view op);
  bool IsCallPending(const Component& c, std::string_view op) const;
  void ScheduleResume(uint64_t sequenceId, float delay);
  void ScheduleNextFrame(uint64_t sequenceId);
  uint64_t AdoptSequence(Component& owner, Sequence::Handle h);
  void StopSequence(uint64_t id);
  size_t PendingTimerCount() const { return timers_.size(); }

  // --- Triggers (the physics layer reports, the world delivers to both sides) ---
  void ReportTriggerEnter(GameObject& collider, GameObject& trigger);
  void ReportTriggerExit(GameObject& collider, GameObject& trigger);
  // A pair that stopped overlapping without an exit event (a collider switched off).
  void ForgetOverlap(GameObject& collider, GameObject& trigger);
  bool IsOverlapping(const GameObject& colliderOrAncestor, const GameObject& trigger) const;
  const std::vector<TriggerEvent>& TriggerEvents() const { return triggerEvents_; }
  void SetPhysics(std::unique_ptr<PhysicsHook> physics) { physics_ = std::move(physics); }
  PhysicsHook* Physics() const { return physics_.get(); }

  // --- Threads: service callbacks are queued here and run at the start of the next frame ---
  void Post(std::function<void()> fn);

  // --- Services, by type ---
  template <class T>
  void SetService(std::shared_ptr<T> s) {
    services_[std::type_index(typeid(T))] = std::move(s);
  }
  template <class T>
  T* GetService() const {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // --- Process facilities ---
  PrefStore& Store() const { return *context_.store; }
  Log& GetLog() const { return *context_.log; }
  void LogLine(std::string_view line) const;
  Settings* GetSettings() const { return context_.settings; }
  const WorldContext& Context() const { return context_; }
  const std::string& DeviceUniqueIdentifier() const { return context_.deviceId; }
  Input& GetInput() { return input_; }
  const Input& GetInput() const { return input_; }
  Random& Rng() { return rng_; }
  void Quit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }

  // --- Internal: slot maps behind the handles ---
  GameObject* ResolveObject(SlotId id) const;
  Component* ResolveComponent(SlotId id) const;
  void AttachComponent(GameObject& obj, std::unique_ptr<Component> c);
  void OnActiveChanged(GameObject& obj);
  void MarkOrderDirty() { orderDirty_ = true; }

 private:
  friend class GameObject;
  struct ObjectSlot {
    std::unique_ptr<GameObject> object;
    uint32_t generation = 1;
  };
  struct ComponentSlot {
    std::unique_ptr<Component> component;
    uint32_t generation = 1;
  };
  enum class TimerKind { Call, Resume, DestroyObject };
  struct Timer {
    TimerKind kind = TimerKind::Call;
    Ref<Component> component;
    std::string op;
    int64_t periodNs = 0;
    uint64_t sequenceId = 0;
    ObjectRef object;
    uint64_t minFrame = 0;  // a next-frame resumption waits for a later frame
  };
  struct TimerKey {
    int64_t due;
    uint64_t order;
    bool operator<(const TimerKey& o) const { return due != o.due ? due < o.due : order < o.order; }
  };
  struct SequenceRecord {
    Sequence::Handle handle;
    Ref<Component> owner;
    bool cancelled = false;
  };

  void CollectPreorder(GameObject* o, std::vector<GameObject*>& out) const;
  void ActivateSubtree(GameObject& root);
  void DeactivateSubtree(GameObject& root);
  void EnableComponent(Component& c);
  void DisableComponent(Component& c);
  void RebuildFrameList();
  void RunStarts();
  void RunTimers();
  void ResumeSequence(uint64_t id);
  void DeliverPosted();
  void DestroyAllNow();
  void FreeObject(GameObject& o);
  void MarkDestroyed(GameObject& o);
  GameObject* BuildDeferred(const TemplateBuilder& builder);
  int64_t ToNs(double seconds) const;
  int64_t ScheduleBaseNs() const { return runningDueNs_ >= 0 ? runningDueNs_ : gameTimeNs_; }

  WorldId id_;
  WorldContext context_;
  SceneBuilder sceneBuilder_;
  std::vector<ObjectSlot> objectSlots_;
  std::vector<uint32_t> freeObjectSlots_;
  std::vector<ComponentSlot> componentSlots_;
  std::vector<uint32_t> freeComponentSlots_;
  std::vector<GameObject*> roots_;
  std::vector<Component*> frameList_;
  bool orderDirty_ = true;
  std::vector<Ref<Component>> startQueue_;
  std::vector<ObjectRef> destroyQueue_;
  std::vector<Ref<Component>> componentDestroyQueue_;
  int buildDepth_ = 0;
  uint64_t nextOrder_ = 1;

  std::unordered_map<std::string, TemplateBuilder> templates_;
  std::unordered_map<uint64_t, TemplateBuilder> objectTemplates_;  // keyed by object order
  std::unordered_map<std::string, std::unique_ptr<Material>> materials_;
  std::unordered_map<std::string, std::shared_ptr<const AudioClip>> clips_;
  std::unordered_map<std::string, Ref<Component>> instances_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;

  std::map<TimerKey, Timer> timers_;
  uint64_t timerOrder_ = 1;
  std::unordered_map<uint64_t, SequenceRecord> sequences_;
  uint64_t nextSequenceId_ = 1;
  uint64_t runningSequence_ = 0;

  std::vector<TriggerEvent> triggerEvents_;
  std::vector<std::pair<ObjectRef, ObjectRef>> overlaps_;
  std::unique_ptr<PhysicsHook> physics_;

  std::mutex postMutex_;
  std::vector<std::function<void()>> posted_;

  Input input_;
  Random rng_;
  int64_t gameTimeNs_ = 0;
  int64_t realTimeNs_ = 0;
  int64_t fixedTimeNs_ = 0;
  int64_t runningDueNs_ = -1;  // due time of the timed call or resumption being run, else -1
  float frameDelta_ = 0;
  float unscaledFrameDelta_ = 0;
  float timeScale_ = 1.0f;
  int targetFrameRate_ = -1;
  uint64_t frame_ = 0;
  bool inFixedStep_ = false;
  bool reloadRequested_ = false;
  bool quitRequested_ = false;
  uint64_t sceneLoads_ = 0;
};

template <class T>
T* World::FindComponent(bool activeOnly) const {
  for (GameObject* o : AllObjects()) {
    if (activeOnly && !o->ActiveInHierarchy()) continue;
    if (T* t = o->GetComponent<T>()) return t;
  }
  return nullptr;
}

}  // namespace g22
