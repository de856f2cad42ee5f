// Tuning levels: the engine and turbo torque, the load counter, gearbox, suspension, nitrous and level buttons.
#include <gtest/gtest.h>

#include "engine/PrefStore.h"
#include "game/garage/CarCustomParts.h"
#include "game/garage/TuningLevelButtons.h"
#include "garage/GarageTestSupport.h"
#include "scene/garage/GarageScene.h"

namespace g22::test {
namespace {

// One saved engine level on one car, with the top speed expected once the car has loaded.
struct TopSpeedCase {
  const char* car;
  int engine;
  float maxSpeed;
};

TEST(Tuning, TopSpeedIsTheEngineRowTimesTheCarsFactor) {
  // Two cars at level 0 give 165 and 153, which shows the car's own factor; the gol going from 165
  // at level 0 to 242 at level 2 shows the engine row.
  const TopSpeedCase cases[] = {{"gol", 0, 165}, {"camaro", 3, 416}, {"chevette", 0, 153}, {"gol", 2, 242}};
  for (const TopSpeedCase& c : cases) {
    GameHarness h;
    // Both keys are written before the first frame of a new harness, so the level comes in through
    // the load and not through a purchase.
    h.Store().SetInt(std::string("TORQUELEVEL") + c.car, c.engine);
    h.Store().SetString("CARCHOOSED", c.car);
    h.RunFor(0.5);
    EXPECT_NEAR(Vehicle(h, c.car).maxSpeed, c.maxSpeed, 1e-3) << c.car << " engine " << c.engine;
    // Flames start at engine level 2: the camaro at 3 and the gol at 2 have them, the two stock
    // cars do not.
    EXPECT_EQ(Vehicle(h, c.car).useExhaustFlames, c.engine >= 2) << c.car;
  }
}

// One turbo purchase followed through three moments, each with the engine torque expected at that
// point.
struct TorqueCase {
  int engine;
  int turboStored;
  int turboBought;
  float loaded;       // after the start's loads
  float afterBuying;  // after the turbo purchase in the garage
  float nextRun;      // after a restart's loads
};

// The turbo steps are relative, so where the engine table is not linear the garage and the next load disagree.
TEST(Tuning, TurboPurchaseAddsToTheEngineTorqueAndTheNextLoadRecomputesIt) {
  // Buying moves the torque by 500 for each level of difference. From engine 1 without turbo,
  // level 2 gives 3000 + 2 * 500 = 4000, and the next load agrees. From engine 3 with turbo 3,
  // going down to 1 gives 6500 - 2 * 500 = 5500. On the stock engine the bought 3000 falls back to
  // 2000 at the next load, because the load takes its value from the table and not from the last
  // torque.
  const TorqueCase cases[] = {
      {1, 0, 2, 3000, 4000, 4000},  // table and steps agree
      {0, 0, 2, 2000, 3000, 2000},  // flat stock engine
      {2, 2, 3, 5000, 5500, 5000},  // capped level-2 row
      {3, 3, 1, 6500, 5500, 5500},  // a lower turbo takes torque away
      {1, 0, 3, 3000, 4500, 4500},
  };
  for (const TorqueCase& c : cases) {
    SCOPED_TRACE("engine " + std::to_string(c.engine) + " turbo " + std::to_string(c.turboStored) + "->" +
                 std::to_string(c.turboBought));
    // The store needs a directory here, since the bought level has to be read back after the
    // restart. It is declared before the harness, so it is destroyed after it.
    TempDir dir;
    GameHarness h(dir.Path());
    h.Store().SetInt("TORQUELEVELgol", c.engine);
    h.Store().SetInt("TURBOLEVELgol", c.turboStored);
    h.RunFor(0.5);
    EXPECT_EQ(Vehicle(h, "gol").engineTorque, c.loaded);
    h.Call("CarController.SetTurboLevel", std::to_string(c.turboBought));
    EXPECT_EQ(Vehicle(h, "gol").engineTorque, c.afterBuying);
    h.Cmd("expect pref int TURBOLEVELgol " + std::to_string(c.turboBought));
    EXPECT_TRUE(Vehicle(h, "gol").useTurbo);
    h.Restart();
    h.RunFor(0.5);
    EXPECT_EQ(Vehicle(h, "gol").engineTorque, c.nextRun);
  }
}

// The counter goes up by one for each engine or turbo call, so one load adds 2. That gives 2 after
// the enable path, 4 after the start path, and later 4 + 1 + 2 = 7.
TEST(Tuning, FirstShowingLoadsTwiceButEngineAndTurboApplyOnce) {
  GameHarness h;
  h.RunFor(0.1);  // the enable path: 0.03 s after the car is shown
  EXPECT_EQ(h.Num("gol:CarController.initializingCar"), 2);
  h.RunFor(0.4);  // the start path: 0.2 s after its first frame
  EXPECT_EQ(h.Num("gol:CarController.initializingCar"), 4);

  // Past the first load, the engine's current level is not applied or saved again; the gearbox's is.
  h.Store().SetInt("TORQUELEVELgol", 3);
  // The saved 3s and the top speed of 1 are markers. A skipped call leaves them alone, an applied
  // one overwrites them. The engine call is skipped although the store says 3, so the level it
  // compares with is the one the car holds, not the saved one.
  h.Store().SetInt("SHIFTLEVELgol", 3);
  Vehicle(h, "gol").maxSpeed = 1;
  h.Call("CarController.SetMotorLevel", "0");
  h.Call("CarController.SetShiftLevel", "0");
  EXPECT_EQ(Vehicle(h, "gol").maxSpeed, 1);
  h.Cmd("expect pref int TORQUELEVELgol 3");
  h.Cmd("expect pref int SHIFTLEVELgol 0");

  // Shown again later: one load through the enable path only.
  ShowCar(h, "fusca");
  // Puts the stock level back before the gol is shown again, because that load reads the store.
  h.Store().SetInt("TORQUELEVELgol", 0);
  ShowCar(h, "gol");
  EXPECT_EQ(h.Num("gol:CarController.initializingCar"), 7);  // the direct engine call + one load
}

// The two runs bracket the one-second limit: nitrous is still on after 0.9 s and off after 1.1 s.
TEST(Tuning, ATurboOnACarWithoutNitrousShowsNitrousForOneSecond) {
  GameHarness h;
  h.RunFor(2.0);
  EXPECT_FALSE(Vehicle(h, "gol").useNitrous);
  h.Call("CarController.SetTurboLevel", "1");
  EXPECT_TRUE(Vehicle(h, "gol").useNitrous);
  h.RunFor(0.9);
  EXPECT_TRUE(Vehicle(h, "gol").useNitrous);
  h.Cmd("run 0.2");
  h.Cmd("expect log \"0\"");
  EXPECT_FALSE(Vehicle(h, "gol").useNitrous);

  h.Call("CarController.SetNOSLevel", "2");
  EXPECT_TRUE(Vehicle(h, "gol").useNitrous);
  EXPECT_EQ(Vehicle(h, "gol").nitrousConsumption, 20);
  EXPECT_EQ(Vehicle(h, "gol").nitrousAmount, 100);
  // Once the car owns nitrous, a turbo purchase must not take it away. Running 1.5 s goes past the
  // moment at which the temporary nitrous would have ended.
  h.Call("CarController.SetTurboLevel", "2");
  h.RunFor(1.5);
  EXPECT_TRUE(Vehicle(h, "gol").useNitrous);
}

struct GearboxCase {
  const char* car;
  int level;
  float clutch, delay, fac;  // clutch and delay < 0: the car keeps its own
};

TEST(Tuning, GearboxLevelOneOnlyHelpsFourAndFiveSpeedCars) {
  // The last column follows 0.05 + 0.025 * level: 0.075, 0.1 and 0.125. The camaro at level 1 gets
  // this factor but keeps its own clutch and delay; from level 2 on it gets those too.
  const GearboxCase cases[] = {{"camaro", 1, -1, -1, 0.075f},
                               {"gol", 1, 0.2f, 0.4f, 0.075f},
                               {"fusca", 1, 0.2f, 0.4f, 0.075f},
                               {"camaro", 2, 0.15f, 0.25f, 0.1f},
                               {"civic", 3, 0.05f, 0.05f, 0.125f}};
  for (const GearboxCase& c : cases) {
    SCOPED_TRACE(std::string(c.car) + " gearbox " + std::to_string(c.level));
    GameHarness h;
    h.Store().SetString("CARCHOOSED", c.car);
    h.RunFor(0.5);
    VehicleController& v = Vehicle(h, c.car);
    // Read before the purchase, because the call may overwrite both values and the stock ones
    // would then be lost.
    const float stockClutch = v.clutchInertia, stockDelay = v.gearShiftingDelay;
    h.Call("CarController.SetShiftLevel", std::to_string(c.level));
    EXPECT_FLOAT_EQ(v.clutchInertia, c.clutch < 0 ? stockClutch : c.clutch);
    EXPECT_FLOAT_EQ(v.gearShiftingDelay, c.delay < 0 ? stockDelay : c.delay);
    EXPECT_FLOAT_EQ(Tuning(h, c.car).facShiftXtoque, c.fac);
  }
}

TEST(Tuning, SuspensionSetsBothDistancesHandlingAndTheMockupsRideHeight) {
  GameHarness h;
  h.RunFor(0.5);
  h.Call("CarController.SetSuspensioLevel", "3");
  EXPECT_FLOAT_EQ(Vehicle(h, "gol").frontSuspensionDistance, 0.01f);
  EXPECT_FLOAT_EQ(Vehicle(h, "gol").rearSuspensionDistance, 0.01f);
  EXPECT_FLOAT_EQ(Tuning(h, "gol").facDirigibility, 1.0f);
  GameObject* mockup = h.W().FindAny("MOCKUP-GOLGT");
  EXPECT_FLOAT_EQ(mockup->Child(0)->LocalPosition().y, -0.075f);
  EXPECT_FLOAT_EQ(mockup->Child(1)->LocalPosition().y, 0.075f);
  // Each level lowers the mock-up's first child by 0.025 and raises the second by the same amount.
  // Going from 3 to 2 must give -0.05: the offset is set from the level, not added to the one
  // already there.
  h.Call("CarController.SetSuspensioLevel", "2");
  EXPECT_FLOAT_EQ(mockup->Child(0)->LocalPosition().y, -0.05f);
  EXPECT_FLOAT_EQ(mockup->Child(1)->LocalPosition().y, 0.05f);
  h.Cmd("expect pref int SUSPENSIONLEVELgol 2");
}

TEST(Tuning, AnotherPlayersRideHeightAndWheelsLeaveTheLocalCarAndSaveAlone) {
  GameHarness h;
  h.RunFor(0.5);
  GameObject* other = BuildCarObject(h.W(), "kombi", Driver::Remote, false, h.W().GetMaterial("M2"));
  ASSERT_NE(other, nullptr);
  // The local kombi has the same name, so the copy is renamed to keep lookups by name pointing at
  // one object.
  other->SetName("kombi(Clone)");
  h.RunFor(0.1);
  // Called on the copy's own components, because h.Call in these tests reaches the current car,
  // which is the gol.
  other->GetComponent<CarController>()->ApplySuspensionLook(3);
  other->GetComponent<CarCustomParts>()->SetWheelOptions(2);
  EXPECT_FLOAT_EQ(other->GetComponent<VehicleController>()->frontSuspensionDistance, 0.01f);
  EXPECT_FLOAT_EQ(other->GetComponent<VehicleController>()->rearSuspensionDistance, 0.01f);
  EXPECT_TRUE(other->FindChild("Wheels/WheelRR/Wheel2")->ActiveInHierarchy());
  // The local car must keep its distance, wheels and level, and no key may appear for the kombi: a
  // remote car's look is never saved as the player's own.
  EXPECT_NE(Vehicle(h, "gol").frontSuspensionDistance, 0.01f);
  EXPECT_TRUE(Car(h, "gol")->FindChild("Wheels/WheelRR/Wheel0")->ActiveInHierarchy());
  EXPECT_EQ(Tuning(h, "gol").suspensionLevel, 0);
  h.Cmd("expect pref int SUSPENSIONLEVELgol 0");
  h.Cmd("expect nopref SUSPENSIONLEVELkombi");
}

TEST(Tuning, PerformanceValuesAndBarsOfAFullyTunedCamaro) {
  GameHarness h;
  h.Store().SetString("CARCHOOSED", "camaro");
  for (const char* k : {"TORQUELEVEL", "TURBOLEVEL", "SHIFTLEVEL", "SUSPENSIONLEVEL", "NOSLEVEL"})
    h.Store().SetInt(std::string(k) + "camaro", 3);
  h.RunFor(1.0);
  const auto values = Tuning(h, "camaro").CollectPerformanceValues();
  // The torque value goes past 1 and its bar reaches 1.0035, so neither is capped at full width.
  // The bar's scale is not the value itself.
  EXPECT_NEAR(values[0], 1.005, 1e-5);
  EXPECT_NEAR(values[1], 1.0, 1e-5);
  EXPECT_NEAR(values[2], 1.0, 1e-5);
  EXPECT_NEAR(h.W().FindAny("torqueStatsBar")->LocalScale().x, 1.0035, 1e-5);
  EXPECT_NEAR(h.W().FindAny("maxSpeedStatsBar")->LocalScale().x, 1.0, 1e-5);
  EXPECT_NEAR(h.W().FindAny("dirigibilidadeStatsBar")->LocalScale().x, 1.0, 1e-5);
  EXPECT_EQ(h.Str("StatsCarScript.carName.text"), "CAMARO");
}

TEST(Tuning, LevelButtonsCloseWhatTheCurrentCarAlreadyHas) {
  GameHarness h;
  h.RunFor(0.5);
  auto* buttons = h.W().GetInstance<TuningLevelButtons>();
  ASSERT_NE(buttons, nullptr);
  // Writes a row as one letter per button, o for open and x for closed, so a mismatch shows which
  // level is wrong.
  auto row = [](const std::vector<Ref<Button>>& r) {
    std::string s;
    for (const auto& b : r) s += b->interactable ? 'o' : 'x';
    return s;
  };
  EXPECT_EQ(row(buttons->MotorLevel) + row(buttons->TurboLevel) + row(buttons->WheelOpt), "oooooooooo");

  h.Call("CarController.SetMotorLevel", "2");
  h.Call("CarController.SetTurboLevel", "3");
  h.Call("CarController.WheelOptions", "3");
  // A level closes its own button and the ones below it: engine 2 gives xxo, turbo 3 gives xxx.
  // Wheel options stay open even when one is fitted, since they are choices and not steps.
  EXPECT_EQ(row(buttons->MotorLevel), "xxo");
  EXPECT_EQ(row(buttons->TurboLevel), "xxx");
  EXPECT_EQ(row(buttons->ShiftLevel) + row(buttons->SuspensionLevel) + row(buttons->NOSLevel), "ooooooooo");
  EXPECT_EQ(row(buttons->WheelOpt), "oooo");

  // The rows follow the new car at the next refresh.
  ShowCar(h, "fusca");
  // The rows hold no link to the car, so after a switch they need this call before they can be
  // compared.
  h.Call("TuningLevelButtons.SetButtonLevels");
  EXPECT_EQ(row(buttons->MotorLevel) + row(buttons->TurboLevel), "oooooo");
  h.Cmd("expect pref int TORQUELEVELgol 2");
  h.Cmd("expect pref int TORQUELEVELfusca 0");
}

}  // namespace
}  // namespace g22::test

namespace g22::test {
namespace {

TEST(Tuning, LevelButtonsPassTheirPartAndLevelToThePartPurchase) {
  const struct {
    const char* button;
    const char* part;
    int level;
  } cases[] = {{"MotorLevel2", "MOTOR", 2}, {"ShiftLevel3", "CAMBIO", 3}, {"SuspensionLevel1", "SUSPENSAO", 1},
               {"TurboLevel1", "TURBO", 1}, {"NOSLevel2", "NITRO", 2},    {"WheelOpt3", "RODAS", 3}};
  GameHarness h;
  h.RunFor(0.5);
  // One harness serves all cases. Each case names a different part, so a press that did nothing
  // would leave the previous part behind and fail.
  for (const auto& c : cases) {
    // Open the sub-panel the way the garage menu would.
    for (GameObject* o = h.W().FindAny(c.button); o; o = o->Parent()) o->SetActive(true);
    h.Press(c.button);
    EXPECT_EQ(h.Str("CustomizeCar.funcName"), c.part) << c.button;
    EXPECT_EQ(h.Num("CustomizeCar.funcLevel"), c.level) << c.button;
  }
}

}  // namespace
}  // namespace g22::test
