/*
 * Ties each catalog car key to its two object references through a compile-time table of member
 * pointers, so choosing a car is one walk over the table that hides the other pairs and shows the
 * chosen one. Start restores the stored key and hands it to SetCar, which updates carChoosed and
 * the store. Tuning and paint code reads carChoosed through the registered instance, and
 * FindCurrentCar turns it into the scene object.
 */
#include "game/garage/CarChoose.h"

#include <array>

#include "engine/Log.h"
#include "engine/PrefStore.h"
#include "engine/World.h"
#include "game/garage/CarCatalog.h"

namespace g22 {

namespace {

struct CarFields {
  std::string_view key;
  std::string_view drivableName;
  ObjectRef CarChoose::*drivable;
  ObjectRef CarChoose::*mockup;
};

// The 44 references in declaration order: each drivable car, then its mock-up.
#define G22_CHOOSE_CARS(X)                                                                                \
  X("saveiro", Saveiro)                                                                                   \
  X("gol", GolGT)                                                                                         \
  X("opala", Opala) X("golf", Golf) X("brasilia", Brasilia) X("fusca", Fusca) X("chevette", Chevette)     \
      X("voyage", Voyage) X("santana", Santana) X("escort", Escort) X("golg5", GolG5) X("fiesta", Fiesta) \
          X("uno", Uno) X("punto", Punto) X("unoescada", UnoEscada) X("astra", Astra) X("celta", Celta)   \
              X("kombi", Kombi) X("civic", Civic) X("camaro", Camaro) X("maverick", Maverick) X("passat", Passat)

// One field token yields the name, the drivable reference and, by pasting Mockup, the display
// reference: X("gol", GolGT) becomes {"gol", "GolGT", &CarChoose::GolGT, &CarChoose::GolGTMockup}.
#define G22_CAR_ROW(key, Field) CarFields{key, #Field, &CarChoose::Field, &CarChoose::Field##Mockup},
constexpr std::array<CarFields, 22> kFields{{G22_CHOOSE_CARS(G22_CAR_ROW)}};
#undef G22_CAR_ROW

constexpr bool FieldsMatchCatalog() {
  // A list shorter than 22 would leave rows with an empty key, for which CarIndex returns -1, so a
  // forgotten car stops the build here.
  for (const CarFields& f : kFields) {
    const int i = CarIndex(f.key);
    if (i < 0 || kCarCatalog[static_cast<size_t>(i)].drivableField != f.drivableName) return false;
  }
  return true;
}
static_assert(FieldsMatchCatalog(), "every car reference must name a catalog car by its field name");

const CarFields* FieldsOf(std::string_view key) {
  for (const CarFields& f : kFields)
    if (f.key == key) return &f;
  return nullptr;
}

void SetActive(ObjectRef& ref, bool active) {
  if (GameObject* o = ref.Get()) o->SetActive(active);
}

}  // namespace

void CarChoose::Awake() {
  GetWorld().SetInstance(*this);
  GetWorld().SetTargetFrameRate(60);
}

void CarChoose::Start() {
  SetActive(cameraCar, true);
  SetActive(garageRoom, true);
  CallLater("setCamCarDisable", 0.2f);
  const std::string stored = GetWorld().Store().GetString("CARCHOOSED");
  if (!stored.empty() && !FieldsOf(stored)) {
    // A hand-edited or foreign save would otherwise start with no car on screen at all.
    GetWorld().LogLine("CARCHOOSED holds '" + PrintableBytes(stored) + "', not a car of the catalog; starting with gol");
  }
  // An empty value goes to gol silently, while an unknown one such as "GolGT", a field name and
  // not a key, has been logged above. SetCar then stores gol over it.
  SetCar(stored.empty() || !FieldsOf(stored) ? std::string("gol") : stored);
}

void CarChoose::setCamCarDisable() { SetActive(cameraCar, false); }

void CarChoose::SetCar(const std::string& carName) {
  // Recorded before the lookup, so an unknown name changes the record but leaves the cars on show
  // as they were.
  carChoosed = carName;
  GetWorld().Store().SetString("CARCHOOSED", carName);
  const CarFields* chosen = FieldsOf(carName);
  if (!chosen) return;
  for (const CarFields& f : kFields) {
    // Skipping the chosen row keeps a car that is picked again from being switched off and on.
    if (&f == chosen) continue;
    SetActive(this->*f.drivable, false);
    SetActive(this->*f.mockup, false);
  }
  SetActive(this->*chosen->drivable, true);
  SetActive(this->*chosen->mockup, true);
  GameObject* car = (this->*chosen->drivable).Get();
  GameObject* spot = pointZero.Get();
  // Only the position is taken from pointZero; the car keeps its rotation, and the mock-up is not
  // moved.
  if (car && spot) car->SetWorldPosition(spot->WorldPosition());
}

void CarChoose::SetGaragePosition() {
  // The new camera goes on before the old one goes off, here and in SetInitialPosition, so the
  // switch has no step with both off.
  SetActive(cameraStore, true);
  SetActive(cameraCar, false);
  SetActive(garageRoom, true);
}

void CarChoose::SetInitialPosition() {
  SetActive(cameraCar, true);
  SetActive(cameraStore, false);
  SetActive(garageRoom, false);
}

// The result points at the field itself, so for a known key it is not null even when the reference
// in it is empty.
ObjectRef* CarChoose::DrivableFor(std::string_view carKey) {
  const CarFields* f = FieldsOf(carKey);
  return f ? &(this->*f->drivable) : nullptr;
}

ObjectRef* CarChoose::MockupFor(std::string_view carKey) {
  const CarFields* f = FieldsOf(carKey);
  return f ? &(this->*f->mockup) : nullptr;
}

GameObject* FindCurrentCar(World& world) {
  CarChoose* choose = world.GetInstance<CarChoose>();
  if (!choose || choose->carChoosed.empty()) return nullptr;
  // This works because a drivable object's name is its catalog key.
  return world.Find(choose->carChoosed);
}

G22_REFLECT(CarChoose) {
  t.Getter("Instance", [](const CarChoose& c) { return Ref<CarChoose>(c.GetWorld().GetInstance<CarChoose>()); });
#define G22_CAR_FIELDS(key, Name)   \
  t.Field(#Name, &CarChoose::Name); \
  t.Field(#Name "Mockup", &CarChoose::Name##Mockup);
  G22_CHOOSE_CARS(G22_CAR_FIELDS)
#undef G22_CAR_FIELDS
  t.Field("carChoosed", &CarChoose::carChoosed);
  t.Field("garageRoom", &CarChoose::garageRoom);
  t.Field("cameraStore", &CarChoose::cameraStore);
  t.Field("cameraCar", &CarChoose::cameraCar);
  t.Field("pointZero", &CarChoose::pointZero);
  t.Op("SetCar", &CarChoose::SetCar);
  t.Op("SetGaragePosition", &CarChoose::SetGaragePosition);
  t.Op("SetInitialPosition", &CarChoose::SetInitialPosition);
  t.Op("GetCarChoose", &CarChoose::GetCarChoose);
  t.Op("setCamCarDisable", &CarChoose::setCamCarDisable);
}

}  // namespace g22
