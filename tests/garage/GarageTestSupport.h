// Small helpers shared by the garage tests: the car choice, the current car's components, the 44 car objects.
#pragma once

#include <string>
#include <vector>

#include "engine/World.h"
#include "game/garage/CarCatalog.h"
#include "game/garage/CarChoose.h"
#include "game/garage/CarController.h"
#include "physics/VehicleController.h"
#include "support/GameHarness.h"

namespace g22::test {

inline CarChoose& Choose(GameHarness& h) {
  CarChoose* c = h.W().GetInstance<CarChoose>();
  EXPECT_NE(c, nullptr);
  return *c;
}

inline GameObject* Car(GameHarness& h, std::string_view key) { return h.W().FindAny(key); }

inline CarController& Tuning(GameHarness& h, std::string_view key) {
  return *Car(h, key)->GetComponent<CarController>();
}
inline VehicleController& Vehicle(GameHarness& h, std::string_view key) {
  return *Car(h, key)->GetComponent<VehicleController>();
}

// Names of the car objects (drivable and mock-up) that are switched on.
inline std::vector<std::string> ActiveCarObjects(GameHarness& h) {
  std::vector<std::string> out;
  for (const CarInfo& car : kCarCatalog) {
    for (std::string_view name : {car.key, car.mockupName}) {
      GameObject* o = h.W().FindAny(name);
      if (o && o->ActiveSelf()) out.emplace_back(name);
    }
  }
  return out;
}

// Makes `key` current and lets both loads of its first showing run.
inline void ShowCar(GameHarness& h, const std::string& key) {
  h.Call("CarChoose.SetCar", key);
  h.RunFor(0.5);
}

}  // namespace g22::test
