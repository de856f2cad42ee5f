/*
 * Feeds scripts and single commands to the console of a harness world, then checks the return
 * code, the report text and the state left behind. RunScript gives 0 when the script passes, 1
 * when a line fails while running and 2 when the text is refused before anything runs; the tests
 * lean on that split throughout. The first tests build a toy scene whose Counter sends one number
 * to a field, a preference and a label, so a script can watch it from several sides. The later
 * groups use the harness's default game to check restarts, argument limits, the help text and
 * wall-clock pacing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/GameObject.h"
#include "engine/PrefStore.h"
#include "engine/Ui.h"
#include "engine/World.h"
#include "physics/PhysicsWorld.h"
#include "support/GameHarness.h"

namespace g22 {

// A tiny game for the console to drive: a counter with a label, a button and a trigger.
class Counter : public Component {
  G22_COMPONENT(Counter)
  int count = 0;
  std::string label = "zero";
  Ref<Text> display;
  ObjectRef panel;
  std::vector<ObjectRef> items;
  bool inside = false;

  void Awake() override { GetWorld().SetInstance(*this); }
  // One call shows up in three places: the field, the COUNT preference and the label. The sample
  // script reads all three after a press, and after a restart it finds the field back at 0 while
  // the preference still holds 8. The display may be unset, so it is tested before use.
  void Add(int n) {
    count += n;
    GetWorld().Store().SetInt("COUNT", count);
    if (display) display->text = std::to_string(count);
  }
  void Rename(std::string s) {
    label = std::move(s);
    GetWorld().LogLine("renamed to " + label);
  }
  // Twice and Triple return values so that `expect result` has something to compare: a count of 3
  // gives 6, and the array is written in the script as "1 2.5 3".
  int Twice() { return count * 2; }
  std::array<float, 3> Triple() { return {1.0f, 2.5f, 3.0f}; }
  void Hide() { panel->SetActive(false); }
  // Names the operation by its string, so this must match the name given in the reflection block.
  // The 0.5 second delay sits between the script's `run 0.4`, where the panel is still active, and
  // its `until` with a limit of 1 second.
  void Later() { CallLater("Hide", 0.5f); }
  // The tag decides the flag: an object without "Cars" entering sets it to false, even if a car
  // came in earlier. Leaving clears it whoever leaves.
  void OnTriggerEnter(GameObject& other) override { inside = other.CompareTag("Cars"); }
  void OnTriggerExit(GameObject&) override { inside = false; }
};

// These strings are what scripts and listeners use to reach the members. Renaming one here breaks
// the script lines, the button listeners and the delayed call that spell it, and the compiler
// won't notice.
G22_REFLECT(Counter) {
  t.Op("Add", &Counter::Add);
  t.Op("Rename", &Counter::Rename);
  t.Op("Twice", &Counter::Twice);
  t.Op("Triple", &Counter::Triple);
  t.Op("Hide", &Counter::Hide);
  t.Op("Later", &Counter::Later);
  t.Field("count", &Counter::count);
  t.Field("label", &Counter::label);
  t.Field("display", &Counter::display);
  t.Field("panel", &Counter::panel);
  t.Field("items", &Counter::items);
  t.Field("inside", &Counter::inside);
}

namespace {

// Builds Game with a Counter and a trigger box, a Panel under it holding the text, and two buttons
// under the Panel. The order and nesting matter to the sample script: Panel must be Game's first
// child for `child[0]`, and PlusButton must be the second entry of items for `items[1]`. The car
// stands apart, 50 units along x, until `enter` brings it in.
void BuildToyScene(World& w) {
  PhysicsWorld::Install(w);
  GameObject& root = w.CreateObject("Game");
  auto& counter = root.AddComponent<Counter>();
  root.AddComponent<BoxCollider>().isTrigger = true;
  GameObject& panel = w.CreateObject("Panel", &root);
  panel.SetLocalPosition({0, 1, 0});
  auto& text = panel.AddComponent<Text>();
  text.text = "0";
  counter.display = &text;
  counter.panel = panel.Ref();
  GameObject& button = w.CreateObject("PlusButton", &panel);
  button.AddComponent<Button>().AddListener(counter, "Add", Value::Int(5));
  // This button would add 100, but it is not interactable. If a press got through, the count would
  // be 108 instead of the 8 the script expects.
  GameObject& locked = w.CreateObject("LockedButton", &panel);
  auto& lb = locked.AddComponent<Button>();
  lb.AddListener(counter, "Add", Value::Int(100));
  lb.interactable = false;
  counter.items = {panel.Ref(), button.Ref()};
  GameObject& car = w.CreateObject("Car");
  car.SetTag("Cars");
  car.SetLocalPosition({50, 0, 0});
  car.AddComponent<BoxCollider>();
}

// The numbers build on each other: 0, plus 3 from the call, plus 5 from PlusButton, plus nothing
// from LockedButton, makes 8. Inserting or moving a line that changes the count means adjusting
// the later expectations too.
constexpr const char* kPassing = R"(# a sample script: every kind of command once
seed 42
expect Counter.count 0
call Counter.Add 3
expect Counter.count 3
expect result Counter.Twice 6
expect result Counter.Triple "1 2.5 3"
press PlusButton
press LockedButton
expect @Panel.text "8"
expect Counter.display.text "8"
expect pref int COUNT 8
expect nopref NEVER
call Counter.Rename "dois nomes"
expect log "renamed to dois nomes"
expect Counter.label "dois nomes"
expect Counter.items.count 2
expect Counter.items[1].name "PlusButton"
expect @Game.child[0].position "0 1 0"
expect @Game:Counter.count 8
expect timescale 1
enter Car Counter
expect Counter.inside true
leave Car Counter
expect Counter.inside false
call Counter.Later
run 0.4
expect @Panel.active true
until @Panel.active false 1
restart
expect Counter.count 0
expect pref int COUNT 8
print Counter.count
)";

TEST(Console, SampleScriptPasses) {
  test::GameHarness h("", &BuildToyScene);
  std::string report;
  int rc = h.GetConsole().RunScript(kPassing, "sample.g22", &report);
  EXPECT_EQ(rc, 0) << report;
}

TEST(Console, AWrongExpectationFailsWithItsLineNumber) {
  test::GameHarness h("", &BuildToyScene);
  std::string report;
  int rc = h.GetConsole().RunScript("call Counter.Add 2\n\n# comment\nexpect Counter.count 3\nexpect Counter.count 2\n",
                                    "wrong.g22", &report);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(report.find("wrong.g22:4:"), std::string::npos) << report;
  EXPECT_NE(report.find("got 2"), std::string::npos) << report;
}

TEST(Console, ErrorsNameTheLine) {
  struct Case {
    const char* script;
    int rc;
    const char* where;
  };
  // Text that can't be parsed gives 2, even when the bad line follows a good one. A well-formed
  // line that names something absent, lacks an argument or expects the wrong thing gives 1.
  const Case cases[] = {
      {"run 1\nfly away\n", 2, "s:2: unknown command"},
      {"expect Counter.count\n", 2, "s:1:"},
      {"call Counter.Add \"unterminated\n", 2, "s:1: unterminated"},
      {"run 0.1\ncall Nobody.Add 1\n", 1, "s:2: no component Nobody"},
      {"call Counter.Fly\n", 1, "s:1: Counter has no operation Fly"},
      {"expect Counter.nothing 1\n", 1, "s:1: Counter has no field nothing"},
      {"press NoSuchButton\n", 1, "s:1: no object"},
      {"call Counter.Add\n", 1, "needs an argument"},
      {"expect log \"never said\"\n", 1, "s:1: expected log line"},
  };
  for (const Case& c : cases) {
    // A new world for each case, so a call made by one script can't alter what the next one sees.
    test::GameHarness h("", &BuildToyScene);
    std::string report;
    EXPECT_EQ(h.GetConsole().RunScript(c.script, "s", &report), c.rc) << c.script;
    EXPECT_NE(report.find(c.where), std::string::npos) << c.script << " -> " << report;
  }
}

TEST(Console, ValuesCompareByKind) {
  struct Case {
    Value actual;
    Token expected;
    bool match;
  };
  // Numbers match within a small tolerance: 3 accepts 3.00001, while 0.3202 is too far from 0.32.
  // Text is case-sensitive, and vectors must have the same number of components, so three against
  // four fails. An empty value and an empty object reference both match null.
  const Case cases[] = {
      {Value::Float(0.32f), {"0.32", false}, true},
      {Value::Float(0.3202), {"0.32", false}, false},
      {Value::Int(3), {"3.00001", false}, true},
      {Value::Bool(true), {"true", false}, true},
      {Value::Str("gol"), {"gol", true}, true},
      {Value::Str("gol"), {"Gol", true}, false},
      {Value::Vector({0, 1, 0, 1}), {"0 1 0 1", true}, true},
      {Value::Vector({0, 1, 0}), {"0 1 0 1", true}, false},
      {Value(), {"null", false}, true},
      {Value::Object(ObjectRef()), {"null", false}, true},
  };
  for (const Case& c : cases) {
    Value e;
    Console::ParseValue(c.expected, e);
    EXPECT_EQ(Console::Matches(c.actual, e), c.match) << c.actual.ToString() << " vs " << c.expected.text;
  }
}

}  // namespace
}  // namespace g22

namespace g22 {
namespace {

// A button handle kept by a front end across the console's `restart` read freed memory when handles held
// the world's address; now it reads null and a fresh look-up finds the new world's button.
TEST(ConsoleRestart, AButtonHandleFromTheOldWorldReadsNull) {
  test::GameHarness h;
  h.RunFor(0.1);
  Ref<Button> button = h.W().FindComponent<Button>();
  ASSERT_TRUE(button);
  // Copied before the restart, because the handle reads null afterwards and the name could no
  // longer be fetched through it.
  std::string name = button->Object().Name();
  WorldId before = h.W().Id();
  ASSERT_TRUE(h.Cmd("restart"));
  EXPECT_NE(h.W().Id(), before);
  EXPECT_FALSE(button);
  EXPECT_EQ(button.Get(), nullptr);
  EXPECT_EQ(button.GetWorld(), nullptr);
  h.RunFor(0.1);
  Ref<Button> again = h.W().FindComponent<Button>();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Object().Name(), name);
}

}  // namespace
}  // namespace g22

namespace g22 {
namespace {

// Numbers that would overflow a frame count or an int, and empty names, stop the script before it runs (exit
// 2), with a message that names the line and the word.
TEST(ConsoleArguments, OutOfRangeNumbersAndEmptyNamesDoNotParse) {
  struct Case {
    const char* line;
    const char* message;
  };
  // Several values are picked for what a narrowing conversion would do: 4294967297 would wrap to 1
  // frame in 32 bits, 4294967296 would wrap to button 0, and 1e39 is beyond the largest float.
  const Case cases[] = {
      {"run 1e9", "'1e9' seconds is out of range"},
      {"run nan", "'nan' seconds is out of range"},
      {"run inf", "'inf' seconds is out of range"},
      {"run -1", "'-1' seconds is out of range"},
      {"run soon", "'soon' is not a number"},
      {"until CarChoose.carChoosed gol 1e30", "'1e30' seconds is out of range"},
      {"step 4294967297", "'4294967297' is not a frame count"},
      {"step -1", "'-1' is not a frame count"},
      {"step 99999999999999999999", "is not a frame count"},
      {"press \"\"", "press needs a name"},
      {"axis Vertical nan", "'nan' is not a finite number"},
      {"pointer 1e39 0", "'1e39' is not a finite number"},
      {"mouse 4294967296 down", "mouse takes a button number"},
      {"world 0", "is not a world number"},
      {"world 17", "is not a world number"},
      {"seed 1.5", "'1.5' is not a whole number"},
  };
  // One harness serves all the cases on purpose: the frame count checked after the loop is still 0
  // only if none of the refused scripts advanced the world.
  test::GameHarness h;
  for (const Case& c : cases) {
    std::string report;
    EXPECT_EQ(h.GetConsole().RunScript(c.line, "t.g22", &report), 2) << c.line;
    EXPECT_NE(report.find("t.g22:1: "), std::string::npos) << report;
    EXPECT_NE(report.find(c.message), std::string::npos) << c.line << " -> " << report;
  }
  EXPECT_EQ(h.W().FrameCount(), 0u) << "nothing ran";
}

TEST(ConsoleArguments, IntArgumentsBeyondIntFailTheLine) {
  test::GameHarness h;
  h.RunFor(0.1);
  // The last two are one past each end of a 32-bit int. The result is 1 rather than 2, since the
  // line itself parses and it is the call that fails.
  for (const char* arg : {"1e30", "nan", "2147483648", "-2147483649"}) {
    std::string report;
    std::string line = std::string("call CarController.SetSuspensioLevel ") + arg;
    EXPECT_EQ(h.GetConsole().RunScript(line, "t.g22", &report), 1) << line;
    EXPECT_NE(report.find("needs an integer"), std::string::npos) << report;
  }
}

TEST(ConsoleCommands, HelpListsEveryCommandOfTheTableWithItsArguments) {
  test::GameHarness h;
  // Starts with a newline so that the search for newline, name, space also finds a command printed
  // on the very first line.
  std::string printed = "\n";
  h.GetConsole().output = [&](const std::string& s) { printed += s; };
  h.GetConsole().AddCommand("probe", 0, 1, [](Console&, const std::vector<Token>&) { return Console::Result{}; },
                            "[X]", "a command of a layer above");
  ASSERT_TRUE(h.Cmd("help"));
  for (const char* name : {"seed", "set", "run", "step", "until", "restart", "world", "call", "press", "type",
                           "enter", "leave", "key", "axis", "pointer", "mouse", "print", "expect", "advert", "probe"})
    EXPECT_NE(printed.find(std::string("\n") + name + " "), std::string::npos) << name << " missing from:\n" << printed;
  EXPECT_NE(printed.find("probe [X]"), std::string::npos);
  EXPECT_NE(printed.find("a command of a layer above"), std::string::npos);
  Console::Result one = h.Try("help run");
  EXPECT_TRUE(one.ok);
  // rfind at position 0 is a starts-with test: the message must begin with the usage text.
  EXPECT_EQ(one.message.rfind("run SECONDS", 0), 0u) << one.message;
  EXPECT_FALSE(h.Try("help nothing").ok);
}

}  // namespace
}  // namespace g22

namespace g22 {
namespace {

// A server's script keeps the wall clock's pace: half a second of frames takes at least about that long.
TEST(HostRealtime, FramesWaitForTheWallClock) {
  test::GameHarness h;
  ASSERT_TRUE(h.Cmd("set host_realtime 1"));
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(h.Cmd("run 0.5"));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The lower bound leaves a tenth of slack under 0.5 seconds. There is no upper bound, so a busy
  // machine that runs late still passes.
  EXPECT_GE(seconds, 0.45);
  // Half a second is 30 frames at 60 per second; pacing may stretch the wait but must not change
  // the number of frames.
  EXPECT_EQ(h.W().FrameCount(), 30u);
}

}  // namespace
}  // namespace g22
