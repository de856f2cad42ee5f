// The 22 cars of the game, in carousel order, with every per-car fact the garage and the shop read.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace g22 {

struct CarInfo {
  std::string_view key;            // lower case: level keys, the drivable object's name, the network template
  std::string_view upperKey;       // capitals: colour keys and the stats board's label
  std::string_view drivableField;  // CarChoose's field holding the drivable car
  std::string_view mockupField;    // CarChoose's field holding the garage mock-up
  std::string_view mockupName;     // the garage mock-up object's name
  float speedFactor;               // scales the engine's top speed
  float baseTorque, baseSpeed, baseHandling;  // stats board bars of the stock car
  int price;                                  // dealership price in dollars
  int partBasePrice;                          // price of tuning level 1; level n costs n times this
  std::string_view ownershipKey;              // store key of the owned flag; empty for the car everybody owns
};

inline constexpr std::array<CarInfo, 22> kCarCatalog{{
    {"fusca", "FUSCA", "Fusca", "FuscaMockup", "MOCKUP-FUSCA", 1.05f, 0.15f, 0.162f, 0.12f, 3000, 800, "ONG_FUSCA"},
    {"brasilia", "BRASILIA", "Brasilia", "BrasiliaMockup", "MOCKUP-BRASILIA", 1.05f, 0.145f, 0.16f, 0.12f, 3500, 810,
     "ONG_BRASILIA"},
    {"gol", "GOL", "GolGT", "GolGTMockup", "MOCKUP-GOLGT", 1.1f, 0.18f, 0.175f, 0.16f, 5500, 1100, ""},
    {"chevette", "CHEVETTE", "Chevette", "ChevetteMockup", "MOCKUP-CHEVETTE", 1.02f, 0.19f, 0.18f, 0.165f, 3800, 1200,
     "ONG_CHEVETTE"},
    {"opala", "OPALA", "Opala", "OpalaMockup", "MOCKUP-OPALA", 1.3f, 0.235f, 0.21f, 0.21f, 8500, 1300, "ONG_OPALA"},
    {"uno", "UNO", "Uno", "UnoMockup", "MOCKUP-UNO", 1.15f, 0.185f, 0.18f, 0.16f, 9000, 1250, "ONG_UNO"},
    {"escort", "ESCORT", "Escort", "EscortMockup", "MOCKUP-ESCORT", 1.25f, 0.2f, 0.2f, 0.19f, 6100, 1050, "ONG_ESCORT"},
    {"santana", "SANTANA", "Santana", "SantanaMockup", "MOCKUP-SANTANA", 1.3f, 0.215f, 0.21f, 0.22f, 9200, 1350,
     "ONG_SANTANA"},
    {"golg5", "GOLG5", "GolG5", "GolG5Mockup", "MOCKUP-GOLG5", 1.15f, 0.185f, 0.185f, 0.168f, 14000, 1400, "ONG_GOLG5"},
    {"voyage", "VOYAGE", "Voyage", "VoyageMockup", "MOCKUP-VOYAGE", 1.15f, 0.183f, 0.18f, 0.165f, 16000, 1430,
     "ONG_VOYAGE"},
    {"fiesta", "FIESTA", "Fiesta", "FiestaMockup", "MOCKUP-FIESTA", 1.2f, 0.2f, 0.21f, 0.205f, 22100, 1500,
     "ONG_FIESTA"},
    {"saveiro", "SAVEIRO", "Saveiro", "SaveiroMockup", "MOCKUP-SAVEIRO", 1.2f, 0.2f, 0.19f, 0.185f, 31400, 1600,
     "ONG_SAVEIRO"},
    {"punto", "PUNTO", "Punto", "PuntoMockup", "MOCKUP-PUNTO", 1.35f, 0.2f, 0.22f, 0.213f, 34100, 1650, "ONG_PUNTO"},
    {"golf", "GOLF", "Golf", "GolfMockup", "MOCKUP-GOLF", 1.4f, 0.235f, 0.22f, 0.23f, 42900, 2100, "ONG_GOLF"},
    {"unoescada", "UNOESCADA", "UnoEscada", "UnoEscadaMockup", "MOCKUP-UNOESCADA", 1.3f, 0.215f, 0.21f, 0.2f, 12000,
     1400, "ONG_UNOESCADA"},
    {"astra", "ASTRA", "Astra", "AstraMockup", "MOCKUP-ASTRA", 1.37f, 0.22f, 0.23f, 0.23f, 15000, 2000, "ONG_ASTRA"},
    {"celta", "CELTA", "Celta", "CeltaMockup", "MOCKUP-CELTA", 1.15f, 0.18f, 0.19f, 0.175f, 12800, 1200, "ONG_CELTA"},
    {"kombi", "KOMBI", "Kombi", "KombiMockup", "MOCKUP-KOMBI", 1.12f, 0.16f, 0.17f, 0.13f, 7200, 900, "ONG_KOMBI"},
    {"civic", "CIVIC", "Civic", "CivicMockup", "MOCKUP-CIVIC", 1.42f, 0.245f, 0.255f, 0.26f, 45000, 2300, "ONG_CIVIC"},
    {"camaro", "CAMARO", "Camaro", "CamaroMockup", "MOCKUP-CAMARO", 1.6f, 0.3f, 0.3f, 0.3f, 80000, 4000, "ONG_CAMARO"},
    {"maverick", "MAVERICK", "Maverick", "MaverickMockup", "MOCKUP-MAVERICK", 1.43f, 0.28f, 0.28f, 0.25f, 35000, 3800,
     "ONG_MAVERICK"},
    {"passat", "PASSAT", "Passat", "PassatMockup", "MOCKUP-PASSAT", 1.22f, 0.22f, 0.23f, 0.225f, 8900, 1400,
     "ONG_PASSAT"},
}};

// Carousel position of a car key, or -1 for a string that names no car.
constexpr int CarIndex(std::string_view key) {
  for (size_t i = 0; i < kCarCatalog.size(); ++i)
    if (kCarCatalog[i].key == key) return static_cast<int>(i);
  return -1;
}

// The row of a car key, or null.
constexpr const CarInfo* FindCar(std::string_view key) {
  const int i = CarIndex(key);
  return i < 0 ? nullptr : &kCarCatalog[static_cast<size_t>(i)];
}

// The garage mock-up's object name, empty for a string that names no car.
constexpr std::string_view MockupNameOf(std::string_view key) {
  const CarInfo* c = FindCar(key);
  return c ? c->mockupName : std::string_view{};
}

// The speed factor of a car key; 1 for anything else.
constexpr float SpeedFactorOf(std::string_view key) {
  const CarInfo* c = FindCar(key);
  return c ? c->speedFactor : 1.0f;
}

// A paint colour key of a car ('R', 'G' or 'B'), or empty for a string that names no car.
inline std::string ColorKey(std::string_view key, char channel) {
  const CarInfo* c = FindCar(key);
  if (!c) return {};
  return std::string(c->upperKey) + '_' + channel;
}

namespace catalog_checks {
constexpr bool UpperKeysMatch() {
  for (const CarInfo& c : kCarCatalog) {
    if (c.key.size() != c.upperKey.size()) return false;
    for (size_t i = 0; i < c.key.size(); ++i) {
      const char k = c.key[i];
      const char up = (k >= 'a' && k <= 'z') ? static_cast<char>(k - 'a' + 'A') : k;
      if (c.upperKey[i] != up) return false;
    }
  }
  return true;
}
constexpr bool KeysUnique() {
  for (size_t i = 0; i < kCarCatalog.size(); ++i)
    for (size_t j = i + 1; j < kCarCatalog.size(); ++j)
      if (kCarCatalog[i].key == kCarCatalog[j].key) return false;
  return true;
}
constexpr bool MockupNamesFollowTheRule() {
  constexpr std::string_view kPrefix = "MOCKUP-";
  for (const CarInfo& c : kCarCatalog) {
    if (c.mockupName.substr(0, kPrefix.size()) != kPrefix) return false;
    const std::string_view rest = c.mockupName.substr(kPrefix.size());
    // The gol's display model keeps the name of its GT trim.
    if (c.key == "gol" ? rest != "GOLGT" : rest != c.upperKey) return false;
  }
  return true;
}
static_assert(UpperKeysMatch());
static_assert(KeysUnique());
static_assert(MockupNamesFollowTheRule());
static_assert(CarIndex("fusca") == 0 && CarIndex("gol") == 2 && CarIndex("passat") == 21);
static_assert(FindCar("gol")->ownershipKey.empty());
}  // namespace catalog_checks

}  // namespace g22
