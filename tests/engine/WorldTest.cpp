/*
 * Checks when a world creates, starts, steps and destroys its objects, largely by comparing a
 * journal of strings with the expected order. A fixture owns the journal, the store and the world.
 * A scene builder given to the world adds probe components that write to the journal, then the
 * world is advanced by frames of fixed length, so times turn into frame counts: 60 to a second at
 * normal speed. Builders hold the test's locals by reference and run again on a reload, so those
 * locals must still be alive then. The last tests use bare worlds and look at handles alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/PrefStore.h"
#include "engine/Render.h"
#include "engine/World.h"
#include "physics/PhysicsWorld.h"
#include "support/GameHarness.h"

namespace g22 {

// A component that writes down every lifecycle call it gets, in order, into a shared journal.
class Probe : public Component {
  G22_COMPONENT(Probe)
  std::vector<std::string>* journal = nullptr;
  std::string tag = "p";
  int ticks = 0;
  int repeats = 0;
  ObjectRef partner;  // set by the template builder to an object inside the same copy

  void Awake() override { Note("created"); }
  void OnEnable() override { Note("enabled"); }
  void Start() override { Note("started"); }
  void FixedUpdate() override {
    // The counter lets through the first step and no later one; otherwise the journal's contents
    // would depend on how many steps a test happens to run.
    if (fixedCount++ == 0) Note("first step");
  }
  void Update() override {
    if (updateCount++ == 0) Note("first frame");
  }
  void OnDisable() override { Note("disabled"); }
  void OnDestroy() override { Note("destroyed"); }
  void Ping() { Note("ping"); }
  void Repeat() { ++repeats; }
  void Note(const std::string& what) {
    // The journal is borrowed, not owned. A probe without one stays silent, so a note made before
    // the pointer is set is lost.
    if (journal) journal->push_back(tag + ":" + what);
  }
  // Never finishes by itself: it counts one tick per 0.1 s of waiting until the world drops it,
  // which makes ticks a measure of how long the sequence was alive.
  Sequence Ticker() {
    for (;;) {
      co_await Wait(0.1f);
      ++ticks;
    }
  }

 private:
  int fixedCount = 0;
  int updateCount = 0;
};

// CallLater, CallRepeating and CancelCalls name their target by string, so the names here must
// match the ones the tests pass.
G22_REFLECT(Probe) {
  t.Op("Ping", &Probe::Ping);
  t.Op("Repeat", &Probe::Repeat);
  t.Field("ticks", &Probe::ticks);
  t.Field("repeats", &Probe::repeats);
  t.Field("partner", &Probe::partner);
}

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Member order matters. The world is built last, from pointers to the store and the log, and is
// destroyed first, while the journal its probes write to still exists.
struct Fixture {
  std::unique_ptr<PrefStore> store = PrefStore::InMemory();
  Log log;
  std::vector<std::string> journal;
  World world;
  Fixture() : world(Context()) { log.SetEcho(false); }
  WorldContext Context() {
    WorldContext c;
    c.store = store.get();
    c.log = &log;
    return c;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Tick(kFrame);
  }
  // The journal is attached after AddComponent returns, yet "created" is still recorded: inside a
  // scene builder the lifecycle calls wait until the builder is done. A call made within
  // AddComponent would find a null journal and leave no trace.
  Probe& AddProbe(GameObject& o, std::string tag) {
    auto& p = o.AddComponent<Probe>();
    p.journal = &journal;
    p.tag = std::move(tag);
    return p;
  }
};

TEST(WorldLifecycle, InactiveObjectStartsOnlyWhenFirstShownAndStartsBeforeItsFirstStep) {
  Fixture f;
  GameObject* hidden = nullptr;
  f.world.SetSceneBuilder([&](World& w) {
    GameObject& a = w.CreateObject("A");
    f.AddProbe(a, "a");
    GameObject& h = w.CreateObject("Hidden");
    h.SetActive(false);
    f.AddProbe(h, "h");
    hidden = &h;
  });
  f.world.LoadScene();
  // The hidden object has not even been created as far as its component can tell; its first
  // lifecycle call waits until it is shown.
  EXPECT_EQ(f.journal, (std::vector<std::string>{"a:created", "a:enabled"}));
  f.Frames(2);
  // The first frame is shorter than a physics step: the first step comes on the second frame.
  EXPECT_EQ(f.journal,
            (std::vector<std::string>{"a:created", "a:enabled", "a:started", "a:first frame", "a:first step"}));
  f.journal.clear();

  hidden->SetActive(true);
  EXPECT_EQ(f.journal, (std::vector<std::string>{"h:created", "h:enabled"}));
  // Hiding it here, before any frame has run, must not lose the pending start, and showing it
  // again must not repeat "created".
  hidden->SetActive(false);
  hidden->SetActive(true);  // hidden again before its start: started when shown next
  f.Frames(2);
  // Here the step precedes the first frame, unlike for "a" above: time left over from the earlier
  // frames already completes a step in the next one, and steps run before Update.
  EXPECT_EQ(f.journal, (std::vector<std::string>{"h:created", "h:enabled", "h:disabled", "h:enabled", "h:started",
                                                 "h:first step", "h:first frame"}));
  f.journal.clear();
  hidden->SetActive(false);
  hidden->SetActive(true);
  EXPECT_EQ(f.journal, (std::vector<std::string>{"h:disabled", "h:enabled"}));
}

TEST(WorldLifecycle, ComponentsRunInSceneOrderAndChildrenFollowTheirParent) {
  Fixture f;
  f.world.SetSceneBuilder([&](World& w) {
    GameObject& root = w.CreateObject("Root");
    f.AddProbe(root, "root");
    GameObject& child = w.CreateObject("Child", &root);
    f.AddProbe(child, "child");
    GameObject& other = w.CreateObject("Other");
    f.AddProbe(other, "other");
    // Added last, after Other exists, yet expected right after "root": the order goes object by
    // object, not by when a component was added.
    f.AddProbe(root, "root2");
  });
  f.world.LoadScene();
  EXPECT_EQ(f.journal, (std::vector<std::string>{"root:created", "root:enabled", "root2:created", "root2:enabled",
                                                 "child:created", "child:enabled", "other:created", "other:enabled"}));
}

TEST(WorldTime, TimedCallsFollowGameTimeUnderTimeScale) {
  Fixture f;
  Probe* p = nullptr;
  f.world.SetSceneBuilder([&](World& w) { p = &f.AddProbe(w.CreateObject("A"), "a"); });
  f.world.LoadScene();
  // Lets the start, first frame and first step notes pass, so that clearing the journal leaves
  // nothing but the timed call to be seen.
  f.Frames(3);
  f.journal.clear();
  f.world.SetTimeScale(0.03f);
  p->CallLater("Ping", 0.03f);  // 1 s of real time at 3 % speed
  // 59 frames are 0.983 s of real time, or 0.0295 s of game time, just short of the 0.03 s delay.
  // Two more give 0.0305 s, past it with a frame to spare for rounding.
  f.Frames(59);
  EXPECT_TRUE(f.journal.empty());
  f.Frames(2);
  EXPECT_EQ(f.journal, (std::vector<std::string>{"a:ping"}));
}

TEST(WorldTime, RepeatingCallsAndCancelByName) {
  Fixture f;
  Probe* p = nullptr;
  f.world.SetSceneBuilder([&](World& w) { p = &f.AddProbe(w.CreateObject("A"), "a"); });
  f.world.LoadScene();
  // First call after 0.1 s, then one every 0.3 s: due at 0.1, 0.4 and 0.7 s, which are frames 6,
  // 24 and 42. The checks sit on those very frames, so a call arriving one frame late fails.
  p->CallRepeating("Repeat", 0.1f, 0.3f);
  f.Frames(5);  // 0.083 s
  EXPECT_EQ(p->repeats, 0);
  f.Frames(1);  // 0.1 s
  EXPECT_EQ(p->repeats, 1);
  f.Frames(18);  // 0.4 s
  EXPECT_EQ(p->repeats, 2);
  f.Frames(18);  // 0.7 s
  EXPECT_EQ(p->repeats, 3);

  p->CallLater("Ping", 1.0f);
  p->CallLater("Ping", 2.0f);
  EXPECT_TRUE(p->IsCallPending("Ping"));
  // One cancel takes out both pending calls of that name and leaves the repeating one alone.
  p->CancelCalls("Ping");
  EXPECT_FALSE(p->IsCallPending("Ping"));
  EXPECT_TRUE(p->IsCallPending("Repeat"));
  f.journal.clear();
  // Three seconds, beyond both cancelled delays. Repeat goes on meanwhile but writes no note, so
  // the journal can still be expected empty.
  f.Frames(180);
  EXPECT_TRUE(f.journal.empty());
}

TEST(WorldTime, SequencesStopWhenHiddenWhileTimedCallsGoOn) {
  Fixture f;
  Probe* p = nullptr;
  GameObject* obj = nullptr;
  f.world.SetSceneBuilder([&](World& w) {
    obj = &w.CreateObject("A");
    p = &f.AddProbe(*obj, "a");
  });
  f.world.LoadScene();
  f.Frames(1);
  p->StartSequence(p->Ticker());
  // 13 frames are 0.217 s, enough for the ticks at 0.1 and 0.2 s but not for a third.
  f.Frames(13);  // a little over 0.2 s
  EXPECT_EQ(p->ticks, 2);
  p->CallLater("Ping", 0.5f);
  obj->SetActive(false);
  // Cleared after hiding, so the "disabled" note is gone and the ping, due half a second later on
  // a hidden object, stands alone.
  f.journal.clear();
  f.Frames(60);
  EXPECT_EQ(p->ticks, 2);
  EXPECT_EQ(f.journal, (std::vector<std::string>{"a:ping"}));
  obj->SetActive(true);
  f.Frames(60);
  EXPECT_EQ(p->ticks, 2) << "a stopped sequence does not come back when the object is shown again";
}

TEST(WorldTime, ShortWaitResumesOnTheSecondFrame) {
  Fixture f;
  Probe* p = nullptr;
  f.world.SetSceneBuilder([&](World& w) { p = &f.AddProbe(w.CreateObject("A"), "a"); });
  f.world.LoadScene();
  f.Frames(1);
  int resumed = 0;
  struct Local {
    // The counter is a reference parameter, kept in the coroutine's frame, so the variable behind
    // it must live for as long as the sequence can still resume.
    static Sequence Once(int& counter) {
      co_await Wait(0.02f);
      ++counter;
    }
  };
  p->StartSequence(Local::Once(resumed));
  // One frame is 0.0167 s, less than the 0.02 s wait; two make 0.033 s.
  f.Frames(1);
  EXPECT_EQ(resumed, 0);
  f.Frames(1);
  EXPECT_EQ(resumed, 1);
}

TEST(WorldTime, ChainedWaitsKeepTheirPaceAndRepeatsDoNotDrift) {
  Fixture f;
  Probe* p = nullptr;
  f.world.SetSceneBuilder([&](World& w) { p = &f.AddProbe(w.CreateObject("A"), "a"); });
  f.world.LoadScene();
  f.Frames(1);
  int steps = 0;
  struct Local {
    static Sequence Fade(int& counter) {
      for (int i = 0; i < 100; ++i) {
        co_await Wait(0.02f);
        ++counter;
      }
    }
  };
  p->StartSequence(Local::Fade(steps));
  // Each wait has to count from the moment the last one was due, not from the frame that resumed
  // it. The first is due at 0.02 s and resumes on frame 2 (0.033 s); the second is due at 0.04 s
  // and resumes on frame 3 (0.05 s). A hundred are due at 2 s, frame 120, which the two checks
  // bracket at 119 and 121.
  f.Frames(119);  // just under two seconds
  EXPECT_LT(steps, 100);
  f.Frames(2);
  EXPECT_EQ(steps, 100) << "a hundred 0.02 s waits take two seconds, not a hundred pairs of frames";
}

TEST(WorldObjects, FindSeesActiveObjectsOnlyAndHandlesReadNullAfterDestroy) {
  Fixture f;
  f.world.SetSceneBuilder([&](World& w) {
    GameObject& a = w.CreateObject("Thing");
    a.SetTag("T");
    a.SetActive(false);
    GameObject& b = w.CreateObject("Thing");
    b.SetTag("T");
    w.CreateObject("Other").SetTag("T");
  });
  f.world.LoadScene();
  GameObject* found = f.world.Find("Thing");
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->ActiveInHierarchy());
  // The active Thing and Other; the hidden Thing has the same tag but is not counted.
  EXPECT_EQ(f.world.FindAllWithTag("T").size(), 2u);
  ObjectRef ref(found);
  f.world.Destroy(found);
  // The handle reads null at once, before another frame has run.
  EXPECT_FALSE(ref);
  f.world.Destroy(ref.Get());  // destroying what is gone does nothing
  f.Frames(1);
  EXPECT_FALSE(ref);
  // The hidden Thing still exists here, so this also shows that Find does not fall back on an
  // inactive object.
  EXPECT_EQ(f.world.Find("Thing"), nullptr);
  GameObject* other = f.world.Find("Other");
  f.world.Destroy(other, 0.5f);
  // Half a second is 30 frames: still there after 29, gone after 31.
  f.Frames(29);
  EXPECT_NE(f.world.Find("Other"), nullptr);
  f.Frames(2);
  EXPECT_EQ(f.world.Find("Other"), nullptr);
}

TEST(WorldObjects, CloneReferencesPointIntoTheCopy) {
  Fixture f;
  GameObject* original = nullptr;
  f.world.SetSceneBuilder([&](World& w) {
    original = &w.BuildTemplateObject([&](World& ww) -> GameObject& {
      GameObject& car = ww.CreateObject("Car");
      GameObject& detector = ww.CreateObject("Detector", &car);
      f.AddProbe(car, "car").partner = detector.Ref();
      return car;
    });
    original->SetActive(false);
  });
  f.world.LoadScene();
  GameObject* copy = f.world.Instantiate(*original);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), "Car(Clone)");
  EXPECT_FALSE(copy->ActiveSelf()) << "a copy takes the template's active flag";
  copy->SetActive(true);
  Probe* p = copy->GetComponent<Probe>();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->partner);
  // A reference copied as it stood would lead to the template's detector, whose parent is the
  // template and not the copy.
  EXPECT_EQ(p->partner->Parent(), copy);
  EXPECT_EQ(copy->FindChild("Detector"), p->partner.Get());
}

TEST(WorldObjects, ChildByIndexAndPathAndWorldTransforms) {
  Fixture f;
  f.world.SetSceneBuilder([&](World& w) {
    GameObject& picker = w.CreateObject("Picker");
    picker.SetLocalPosition({10, 0, 0});
    GameObject& hue = w.CreateObject("Hue", &picker);
    GameObject& knob = w.CreateObject("Knob", &hue);
    knob.SetLocalPosition({0, 2, 0});
    hue.SetLocalRotation(Quat::Euler(0, 90, 0));
  });
  f.world.LoadScene();
  GameObject* picker = f.world.Find("Picker");
  ASSERT_EQ(picker->Child(0)->Name(), "Hue");
  GameObject* knob = picker->FindChild("Hue/Knob");
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(picker->FindChild("Hue/Nope"), nullptr);
  // The knob lies on the axis its parent turns about, so the quarter turn does not move it: (10,
  // 0, 0) plus (0, 2, 0) gives (10, 2, 0).
  Vec3 wp = knob->WorldPosition();
  EXPECT_NEAR(wp.x, 10, 1e-5);
  EXPECT_NEAR(wp.y, 2, 1e-5);
  // Setting a world position has to work back through the parents' offset and rotation to a local
  // one, hence the wider tolerance on reading it back.
  knob->SetWorldPosition({0, 0, 0});
  EXPECT_NEAR(knob->WorldPosition().x, 0, 1e-4);
  Vec3 e = f.world.Find("Hue")->LocalRotation().EulerAngles();
  EXPECT_NEAR(e.y, 90, 1e-3);
}

TEST(WorldScene, ReloadRebuildsEveryComponentAndKeepsTheStore) {
  Fixture f;
  int builds = 0;
  f.world.SetSceneBuilder([&](World& w) {
    ++builds;
    f.AddProbe(w.CreateObject("A"), "a");
  });
  f.world.LoadScene();
  f.Frames(3);
  f.store->SetInt("KEEP", 7);
  ObjectRef before(f.world.Find("A"));
  f.journal.clear();
  f.world.ReloadScene();
  f.Frames(1);
  EXPECT_EQ(builds, 2);
  EXPECT_FALSE(before);
  EXPECT_NE(f.world.Find("A"), nullptr);
  EXPECT_EQ(f.store->GetInt("KEEP"), 7);
  // No "started" follows although a frame has run: the reload takes place in that frame after its
  // starts are done, so the new component starts with the next one.
  EXPECT_EQ(f.journal, (std::vector<std::string>{"a:disabled", "a:destroyed", "a:created", "a:enabled"}));
}

TEST(WorldTriggers, EnterAndLeaveReachBothSides) {
  Fixture f;
  f.world.SetSceneBuilder([&](World& w) {
    PhysicsWorld::Install(w);
    GameObject& zone = w.CreateObject("Zone");
    auto& box = zone.AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = {4, 4, 4};
    f.AddProbe(zone, "zone");
    GameObject& car = w.CreateObject("Car");
    car.SetLocalPosition({20, 0, 0});
    car.AddComponent<BoxCollider>();
    f.AddProbe(car, "car");
  });
  f.world.LoadScene();
  f.Frames(2);
  GameObject* car = f.world.Find("Car");
  GameObject* zone = f.world.Find("Zone");
  car->SetWorldPosition({0, 0, 0});
  // A physics step is longer than one frame but not than two, so two frames are sure to contain a
  // step that notices the move.
  f.Frames(2);
  EXPECT_TRUE(f.world.IsOverlapping(*car, *zone));
  car->SetWorldPosition({20, 0, 0});
  f.Frames(2);
  EXPECT_FALSE(f.world.IsOverlapping(*car, *zone));
  int enters = 0, exits = 0;
  // The list still holds the entry from before the car left, and an overlap adds one event for the
  // pair, not one for each side.
  for (const TriggerEvent& e : f.world.TriggerEvents()) (e.entered ? enters : exits)++;
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(exits, 1);
}

}  // namespace
}  // namespace g22

namespace g22 {
namespace {

// A world made where the last one stood (the allocator hands the same block back) must not answer for the
// handles of the one before.
TEST(WorldIds, HandlesIntoAGoneWorldReadNullEvenAtTheSameAddress) {
  struct Held {
    ObjectRef object;
    Ref<Component> component;
    WorldId world;
  };
  std::vector<Held> held;
  for (int round = 0; round < 4; ++round) {
    auto w = std::make_unique<World>();
    GameObject& o = w->CreateObject("Thing");
    Component& c = o.AddComponent<Camera>();
    // Checked after the new world has filled the same slots, so an old handle's object number
    // matches a live object again and the world's identity has to tell them apart.
    for (const Held& h : held) {
      EXPECT_FALSE(h.object) << "round " << round;
      EXPECT_FALSE(h.component) << "round " << round;
      EXPECT_EQ(ResolveWorld(h.world), nullptr);
    }
    held.push_back({&o, &c, w->Id()});
    EXPECT_EQ(held.back().object.Get(), &o);
    EXPECT_EQ(held.back().component.Get(), &c);
    EXPECT_EQ(held.back().object.GetWorld(), w.get());
  }
  EXPECT_EQ(ResolveWorld(WorldId{}), nullptr);
  // An id that no world was given, with a first number far beyond the few worlds made here, must
  // also resolve to null.
  EXPECT_EQ(ResolveWorld(WorldId{1u << 30, 1}), nullptr);
}

TEST(WorldIds, TwoLiveWorldsKeepTheirOwnHandles) {
  World a, b;
  EXPECT_NE(a.Id(), b.Id());
  GameObject& oa = a.CreateObject("Same");
  GameObject& ob = b.CreateObject("Same");
  // Object ids are numbered per world, so equal ids are expected here; comparing handles must take
  // the world into account as well.
  ASSERT_EQ(oa.Id(), ob.Id());  // the same slot in each world
  ObjectRef ra(&oa), rb(&ob);
  EXPECT_FALSE(ra == rb);
  EXPECT_EQ(ra.Get(), &oa);
  EXPECT_EQ(rb.Get(), &ob);
}

}  // namespace
}  // namespace g22
