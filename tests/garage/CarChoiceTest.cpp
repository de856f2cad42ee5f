// The car choice at start and on change, the saved keys of a fresh start, and the camera positions.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/PrefStore.h"
#include "garage/GarageTestSupport.h"

namespace g22::test {
namespace {

// Picks out the keys the garage owns, so the fresh-start check can ignore whatever else the store
// holds. The choice key and the colour keys must match in full; level and wheel keys match by
// prefix, with the car's key as the ending.
bool IsGarageKey(const std::string& k) {
  static const char* kPrefixes[] = {"TORQUELEVEL",     "TURBOLEVEL", "SHIFTLEVEL",
                                    "SUSPENSIONLEVEL", "NOSLEVEL",   "WHEELCHOOSED"};
  if (k == "CARCHOOSED") return true;
  // With a start position of 0, rfind can match only at index 0, so this is a plain "starts with"
  // test: TORQUELEVELgol passes, a key with the word further in does not.
  for (const char* p : kPrefixes)
    if (k.rfind(p, 0) == 0) return true;
  for (const CarInfo& car : kCarCatalog)
    for (char c : {'R', 'G', 'B'})
      if (k == ColorKey(car.key, c)) return true;
  return false;
}

TEST(CarChoice, FreshStoreStartsOnTheBlackStockGolOnPointZero) {
  GameHarness h;
  h.RunFor(1.0);

  EXPECT_EQ(h.Str("CarChoose.carChoosed"), "gol");
  // The helper walks the catalog in order and lists the drivable car before its mock-up, so
  // comparing the whole vector also proves that no third car object is switched on.
  EXPECT_EQ(ActiveCarObjects(h), (std::vector<std::string>{"gol", "MOCKUP-GOLGT"}));
  EXPECT_TRUE(h.Bool("@gol.active"));
  EXPECT_TRUE(h.W().FindAny("MOCKUP-GOLGT")->ActiveInHierarchy());
  const Vec3 car = Car(h, "gol")->WorldPosition();
  const Vec3 spot = h.W().FindAny("pointZero")->WorldPosition();
  EXPECT_NEAR(car.x, spot.x, 0.05);
  EXPECT_NEAR(car.z, spot.z, 0.05);
  // The vehicle rides on its springs, so the body settles a little above the spot.
  EXPECT_NEAR(car.y, spot.y, 1.0);

  std::vector<std::string> garageKeys;
  for (const std::string& k : h.Store().Keys())
    if (IsGarageKey(k)) garageKeys.push_back(k);
  // The names are in alphabetical order and compared as a whole list. They all end in gol, so no
  // other car has saved a level yet, and the missing colour keys show that the black paint below
  // is a default that was not written.
  EXPECT_EQ(garageKeys, (std::vector<std::string>{"CARCHOOSED", "NOSLEVELgol", "SHIFTLEVELgol", "SUSPENSIONLEVELgol",
                                                  "TORQUELEVELgol", "TURBOLEVELgol", "WHEELCHOOSEDgol"}));
  h.Cmd("expect pref string CARCHOOSED gol");
  for (const char* k :
       {"TORQUELEVELgol", "TURBOLEVELgol", "SHIFTLEVELgol", "SUSPENSIONLEVELgol", "NOSLEVELgol", "WHEELCHOOSEDgol"})
    h.Cmd(std::string("expect pref int ") + k + " 0");

  const Color paint = h.W().GetMaterial("CarPaint").color;
  EXPECT_EQ(paint.r, 0);
  EXPECT_EQ(paint.g, 0);
  EXPECT_EQ(paint.b, 0);
  EXPECT_EQ(paint.a, 1);

  GameObject* board = h.W().FindAny("statsBoard");
  // Each bar sits under a track named after it, for example torqueStatsBarTrack/torqueStatsBar,
  // and its fill is the x scale.
  auto bar = [&](const char* name) { return board->FindChild(std::string(name) + "Track/" + name)->LocalScale().x; };
  EXPECT_NEAR(bar("torqueStatsBar"), 0.32, 1e-5);
  EXPECT_NEAR(bar("maxSpeedStatsBar"), 0.28, 1e-5);
  EXPECT_NEAR(bar("dirigibilidadeStatsBar"), 0.16, 1e-5);
  EXPECT_EQ(h.Str("StatsCarScript.carName.text"), "GOL");
}

TEST(CarChoice, SetCarShowsExactlyTheChosenPairAndPutsTheCarOnPointZero) {
  GameHarness h;
  h.RunFor(0.5);
  // Moved away first, so the position check below proves that choosing the car brings it back.
  Car(h, "kombi")->SetWorldPosition({5, 5, 5});
  ShowCar(h, "kombi");
  EXPECT_EQ(ActiveCarObjects(h), (std::vector<std::string>{"kombi", "MOCKUP-KOMBI"}));
  h.Cmd("expect pref string CARCHOOSED kombi");
  EXPECT_NEAR(Car(h, "kombi")->WorldPosition().x, h.W().FindAny("pointZero")->WorldPosition().x, 0.05);

  // Choosing the current car again keeps the pair and puts the car back on its spot.
  Car(h, "kombi")->SetWorldPosition({5, 5, 5});
  // Called without running any frames afterwards, unlike ShowCar, so the checks below hold only if
  // SetCar moves the car within the call.
  h.Call("CarChoose.SetCar", "kombi");
  EXPECT_EQ(ActiveCarObjects(h), (std::vector<std::string>{"kombi", "MOCKUP-KOMBI"}));
  EXPECT_NEAR(Car(h, "kombi")->WorldPosition().z, h.W().FindAny("pointZero")->WorldPosition().z, 0.05);
}

TEST(CarChoice, AStringOutsideTheCatalogIsStoredButShowsNothing) {
  GameHarness h;
  h.RunFor(0.5);
  h.Call("CarChoose.SetCar", "tesla");
  h.RunFor(0.5);
  EXPECT_EQ(h.Str("CarChoose.carChoosed"), "tesla");
  h.Cmd("expect pref string CARCHOOSED tesla");
  // The choice and its saved key have already changed to the unknown name, while the pair shown
  // before stays on. The current name and the visible car can therefore differ.
  EXPECT_EQ(ActiveCarObjects(h), (std::vector<std::string>{"gol", "MOCKUP-GOLGT"}));
  // No car of that name: the board names it and draws no bars.
  EXPECT_EQ(h.Str("StatsCarScript.carName.text"), "TESLA");
  EXPECT_EQ(h.W().FindAny("torqueStatsBar")->LocalScale().x, 0);
}

TEST(CarChoice, AStoredCarIsTheFirstShownAndTheStreetCameraOnlyLivesFor02Seconds) {
  GameHarness h;
  // Stored before the first frames run, so the start reads this key and not the default gol.
  h.Store().SetString("CARCHOOSED", "unoescada");
  h.RunFor(0.1);
  EXPECT_TRUE(h.Bool("@cameraCar.active"));
  EXPECT_TRUE(h.Bool("@garageRoom.active"));
  h.RunFor(0.4);
  EXPECT_FALSE(h.W().FindAny("cameraCar")->ActiveSelf());
  EXPECT_EQ(ActiveCarObjects(h), (std::vector<std::string>{"unoescada", "MOCKUP-UNOESCADA"}));
  EXPECT_EQ(h.Str("StatsCarScript.carName.text"), "UNO EMPRESAS");

  // The order matters: the second call must undo the garage view, leaving the street camera on and
  // the store camera and room off.
  h.Call("CarChoose.SetGaragePosition");
  h.Call("CarChoose.SetInitialPosition");
  EXPECT_TRUE(h.W().FindAny("cameraCar")->ActiveSelf());
  EXPECT_FALSE(h.W().FindAny("cameraStore")->ActiveSelf());
  EXPECT_FALSE(h.W().FindAny("garageRoom")->ActiveSelf());
}

TEST(CarChoice, EveryDrivableCarCarriesItsPartsInTheExpectedPlaces) {
  GameHarness h;
  std::vector<int> gears;
  for (const CarInfo& info : kCarCatalog) {
    GameObject* car = Car(h, info.key);
    ASSERT_NE(car, nullptr) << info.key;
    EXPECT_EQ(car->Tag(), "Cars");
    // Children are checked by index here, so inserting one ahead of these breaks the test even
    // where a lookup by path would still succeed.
    EXPECT_EQ(car->Child(0)->Name(), "Body");
    EXPECT_EQ(car->Child(1)->Name(), "Wheels");
    EXPECT_EQ(car->Child(3)->Name(), "Sound");
    EXPECT_TRUE(car->GetComponent<CarController>()->isOfflineMode);
    gears.push_back(car->GetComponent<VehicleController>()->totalGears);
    for (const char* holder : {"Wheels/WheelFL", "Wheels/WheelFR", "Wheels/WheelRL", "Wheels/WheelRR"}) {
      // Four models are the minimum because wheel options run from 0 to 3, and the mock-up needs
      // the same set to mirror the car.
      EXPECT_GE(car->FindChild(holder)->ChildCount(), 4u) << info.key;
      EXPECT_GE(h.W().FindAny(info.mockupName)->FindChild(holder)->ChildCount(), 4u) << info.key;
    }
  }
  // At least one car of each gear count must exist; the catalog as a whole is checked, not a
  // particular car.
  for (int n : {4, 5, 6}) EXPECT_NE(std::find(gears.begin(), gears.end(), n), gears.end()) << n;
}

}  // namespace
}  // namespace g22::test
