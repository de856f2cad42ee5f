// Wheel sets on the drivable car and the mock-up, damaged wheel options, and what a restart keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/PrefStore.h"
#include "engine/console/Console.h"
#include "garage/GarageTestSupport.h"

namespace g22::test {
namespace {

// This order fixes the order of the fields in the strings that Shown returns.
constexpr const char* kHolders[] = {"Wheels/WheelFL", "Wheels/WheelFR", "Wheels/WheelRL", "Wheels/WheelRR"};

// Which wheel models are shown on each holder of an object, as "0|0|0|0".
std::string Shown(GameObject* o) {
  std::string out;
  for (const char* path : kHolders) {
    GameObject* holder = o->FindChild(path);
    if (!out.empty()) out += '|';
    // Every visible model adds its index, so two models left on together read as 02 and fail the
    // comparison. Visibility counts the parents too: a car that is switched off shows no wheels at
    // all.
    for (size_t i = 0; i < holder->ChildCount(); ++i)
      if (holder->Child(i)->ActiveInHierarchy()) out += std::to_string(i);
  }
  return out;
}

TEST(Wheels, OptionShowsOneModelOnEveryWheelOfCarAndMockup) {
  GameHarness h;
  h.RunFor(0.5);
  EXPECT_EQ(Shown(Car(h, "gol")), "0|0|0|0");
  h.Call("CarController.WheelOptions", "2");
  EXPECT_EQ(Shown(Car(h, "gol")), "2|2|2|2");
  EXPECT_EQ(Shown(h.W().FindAny("MOCKUP-GOLGT")), "2|2|2|2");
  h.Cmd("expect pref int WHEELCHOOSEDgol 2");
  // Going back to 0 proves that the old model is switched off and not just covered by the new one.
  h.Call("CarController.WheelOptions", "0");
  EXPECT_EQ(Shown(Car(h, "gol")), "0|0|0|0");
  EXPECT_EQ(Shown(h.W().FindAny("MOCKUP-GOLGT")), "0|0|0|0");
}

TEST(Wheels, DoNotDisableSubObjectsKeepTheirStateOthersStaySwitchedOff) {
  GameHarness h;
  h.RunFor(0.5);
  GameObject* model = Car(h, "gol")->FindChild("Wheels/WheelFL/Wheel1");
  GameObject* caliper = model->FindChild("BrakeCaliper");
  ASSERT_NE(caliper, nullptr);
  EXPECT_EQ(caliper->Tag(), "DoNotDisable");
  GameObject& sticker = h.W().CreateObject("Sticker", model);  // an untagged part of the rim
  // Wheel3 is never chosen in this test, so its sticker shows whether hiding reaches into models
  // that were not on display.
  GameObject* otherSticker = &h.W().CreateObject("Sticker", Car(h, "gol")->FindChild("Wheels/WheelFL/Wheel3"));

  h.Call("CarController.WheelOptions", "1");
  EXPECT_TRUE(caliper->ActiveInHierarchy());
  EXPECT_TRUE(sticker.ActiveInHierarchy());
  // Hiding a model switches off the model and its untagged children one by one, while the tagged
  // caliper keeps its own flag.
  h.Call("CarController.WheelOptions", "0");
  EXPECT_FALSE(model->ActiveSelf());
  EXPECT_TRUE(caliper->ActiveSelf());
  EXPECT_FALSE(sticker.ActiveSelf());
  EXPECT_TRUE(otherSticker->ActiveSelf()) << "parts of a model that was not shown are not touched";
  // Showing the model again switches on only the model itself. The caliper returns with it, but
  // the sticker's own flag is still off, so it stays hidden.
  h.Call("CarController.WheelOptions", "1");
  EXPECT_TRUE(caliper->ActiveInHierarchy());
  EXPECT_FALSE(sticker.ActiveInHierarchy());
}

TEST(Wheels, AStoredOptionOutsideTheModelsShowsTheNearestModelAndIsLogged) {
  // Options are clamped to the models present: 9 becomes 3 and -1 becomes 0, on the car and the
  // mock-up alike.
  const struct {
    int stored;
    const char* shown;
    const char* log;
  } cases[] = {{9, "3|3|3|3", "wheel option 9 does not exist on gol, showing option 3"},
               {-1, "0|0|0|0", "wheel option -1 does not exist on gol, showing option 0"}};
  for (const auto& c : cases) {
    GameHarness h;
    h.Store().SetInt("WHEELCHOOSEDgol", c.stored);
    h.RunFor(0.5);
    EXPECT_EQ(Shown(Car(h, "gol")), c.shown) << c.stored;
    EXPECT_EQ(Shown(h.W().FindAny("MOCKUP-GOLGT")), c.shown) << c.stored;
    h.Cmd(std::string("expect log \"") + c.log + "\"");
  }
}

TEST(Wheels, ARestartKeepsEachCarsLevelsWheelsAndPaint) {
  TempDir dir;
  GameHarness h(dir.Path());
  h.RunFor(0.5);
  h.Call("CarController.SetMotorLevel", "2");
  h.Call("CarController.SetSuspensioLevel", "1");
  h.Call("CarController.WheelOptions", "3");
  ShowCar(h, "civic");
  h.Call("CarController.SetNOSLevel", "3");
  h.Call("CarController.WheelOptions", "1");
  // The gol is made current again so that the restart opens on it.
  ShowCar(h, "gol");

  h.Restart();
  h.RunFor(1.0);
  // Of the six slots, the first is the engine, the third suspension, the fifth nitrous and the
  // last wheels.
  EXPECT_EQ(Tuning(h, "gol").CollectLevels(), (std::array<int, 6>{2, 0, 1, 0, 0, 3}));
  EXPECT_EQ(Shown(Car(h, "gol")), "3|3|3|3");
  EXPECT_FLOAT_EQ(h.W().FindAny("MOCKUP-GOLGT")->Child(0)->LocalPosition().y, -0.025f);
  EXPECT_NEAR(Vehicle(h, "gol").maxSpeed, 242, 1e-3);
  // The civic's levels are read only after it is shown, since that is when a car loads its saved
  // keys.
  ShowCar(h, "civic");
  EXPECT_EQ(Tuning(h, "civic").CollectLevels(), (std::array<int, 6>{0, 0, 0, 0, 3, 1}));
  EXPECT_EQ(Shown(Car(h, "civic")), "1|1|1|1");
  EXPECT_EQ(Vehicle(h, "civic").nitrousConsumption, 10);
}

// The console script that tunes the gol's engine, restarts and reads the levels back.
TEST(Wheels, ConsoleScriptTunesRestartsAndReadsTheLevelsBack) {
  ExpectScriptHolds(ScriptsDir() / "garage_engine_restart.g22");
}

}  // namespace
}  // namespace g22::test
