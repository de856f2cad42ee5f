/*
 * Refreshes the stats board on a repeating timer, so a change of car or tuning shows at the next
 * pass, 0.3 s apart. Each pass joins the catalogue's base values with the factors from the current
 * car's CarController and turns the sums into bar lengths.
 */
#include "game/garage/StatsCarScript.h"

#include <cctype>

#include "engine/GameObject.h"
#include "engine/World.h"
#include "game/garage/CarCatalog.h"
#include "game/garage/CarChoose.h"
#include "game/garage/CarController.h"

namespace g22 {

void StatsCarScript::Start() { CallRepeating("GetCarInfo", 0.1f, 0.3f); }

std::array<float, 6> StatsCarScript::FactorLevel(const std::string& CarName, float facTorque, float facSpeed,
                                                 float facDirigibility) const {
  const CarInfo* car = FindCar(CarName);
  if (!car) return {};
  return {car->baseTorque,          car->baseSpeed,          car->baseHandling,
          kTuningShare * facTorque, kTuningShare * facSpeed, kTuningShare * facDirigibility};
}

void StatsCarScript::GetCarInfo() {
  CarChoose* choose = GetWorld().GetInstance<CarChoose>();
  const std::string key = choose ? choose->carChoosed : std::string();
  std::string label = key;
  for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Only the displayed label is replaced; the unchanged key is still needed for the catalogue
  // lookup below.
  if (label == "UNOESCADA") label = "UNO EMPRESAS";
  if (Text* name = carName.Get()) name->text = label;

  // Without a current car or its tuning component the factors stay zero, and the bars show the
  // base values alone.
  std::array<float, 3> values{};
  if (GameObject* car = FindCurrentCar(GetWorld())) {
    if (auto* tuning = car->GetComponent<CarController>()) values = tuning->CollectPerformanceValues();
  }
  const std::array<float, 6> f = FactorLevel(key, values[0], values[1], values[2]);
  auto setBar = [](Ref<Image>& bar, float length) {
    if (Image* image = bar.Get()) image->Object().SetLocalScale({length, 1, 1});
  };
  // A base value and its tuning share sit three slots apart. A base of 0.4 with a factor of 0.5
  // gives 0.4 + 0.35, an x scale of 0.75.
  setBar(torqueStatsBar, f[0] + f[3]);
  setBar(maxSpeedStatsBar, f[1] + f[4]);
  setBar(dirigibilidadeStatsBar, f[2] + f[5]);
}

G22_REFLECT(StatsCarScript) {
  t.Field("carName", &StatsCarScript::carName);
  t.Field("torqueStatsBar", &StatsCarScript::torqueStatsBar);
  t.Field("maxSpeedStatsBar", &StatsCarScript::maxSpeedStatsBar);
  t.Field("dirigibilidadeStatsBar", &StatsCarScript::dirigibilidadeStatsBar);
  t.Op("GetCarInfo", &StatsCarScript::GetCarInfo);
}

}  // namespace g22
