/*
 * Keeps one paint colour per car in the store, as three floats, and puts the current car's colour
 * on the material mainMaterialCars. SetColorStart loads and paints, SaveColor stores and paints,
 * and GetColorChoosed only reads the stored colour back into separate fields.
 */
#include "game/garage/ColorController.h"

#include "engine/PrefStore.h"
#include "engine/World.h"
#include "game/garage/CarCatalog.h"
#include "game/garage/CarChoose.h"

namespace g22 {

namespace {
std::string CurrentKey(World& w) {
  CarChoose* choose = w.GetInstance<CarChoose>();
  return choose ? choose->carChoosed : std::string();
}
}  // namespace

void ColorController::Start() {
  // Registered in Start, so a CarController::CallColor that runs earlier may find no instance and
  // skip the paint; the timer below still loads it.
  GetWorld().SetInstance(*this);
  CallLater("SetColorStart", 0.2f);
}

void ColorController::SetColorStart() {
  const std::string k = CurrentKey(GetWorld());
  if (k.empty()) return;
  carChoosed = k;
  // For a key outside the catalog R, G and B keep their last values, and the material is painted
  // with those.
  if (FindCar(k)) {
    PrefStore& store = GetWorld().Store();
    // The keys use the capital form of the name, so fusca reads FUSCA_R, FUSCA_G and FUSCA_B.
    R = store.GetFloat(ColorKey(k, 'R'));
    G = store.GetFloat(ColorKey(k, 'G'));
    B = store.GetFloat(ColorKey(k, 'B'));
  }
  mainColor = Color{R, G, B, 1};
  if (mainMaterialCars) mainMaterialCars->color = mainColor;
}

void ColorController::SaveColor(Color colorChoosed) {
  const std::string k = CurrentKey(GetWorld());
  if (FindCar(k)) {
    PrefStore& store = GetWorld().Store();
    PrefStore::Group one(store);  // the three components are one colour
    store.SetFloat(ColorKey(k, 'R'), colorChoosed.r);
    store.SetFloat(ColorKey(k, 'G'), colorChoosed.g);
    store.SetFloat(ColorKey(k, 'B'), colorChoosed.b);
  }
  R = colorChoosed.r;
  G = colorChoosed.g;
  B = colorChoosed.b;
  // Alpha is fixed at 1; the one in colorChoosed is neither stored nor used.
  mainColor = Color{R, G, B, 1};
  if (mainMaterialCars) mainMaterialCars->color = mainColor;
}

Color ColorController::GetColorChoosed() {
  carChoosed = CurrentKey(GetWorld());
  if (FindCar(carChoosed)) {
    PrefStore& store = GetWorld().Store();
    retR = store.GetFloat(ColorKey(carChoosed, 'R'));
    retG = store.GetFloat(ColorKey(carChoosed, 'G'));
    retB = store.GetFloat(ColorKey(carChoosed, 'B'));
  }
  // With no catalog car this returns the colour of the previous successful read.
  colorReturn = Color{retR, retG, retB, 1};
  return colorReturn;
}

G22_REFLECT(ColorController) {
  t.Getter("Instance",
           [](const ColorController& c) { return Ref<ColorController>(c.GetWorld().GetInstance<ColorController>()); });
  t.Field("mainMaterialCars", &ColorController::mainMaterialCars);
  t.Field("mainColor", &ColorController::mainColor);
  t.Field("colorReturn", &ColorController::colorReturn);
  t.Field("carChoosed", &ColorController::carChoosed);
  t.Field("R", &ColorController::R);
  t.Field("G", &ColorController::G);
  t.Field("B", &ColorController::B);
  t.Field("retR", &ColorController::retR);
  t.Field("retG", &ColorController::retG);
  t.Field("retB", &ColorController::retB);
  t.Op("SetColorStart", &ColorController::SetColorStart);
  t.Op("SaveColor", &ColorController::SaveColor);
  t.Op("GetColorChoosed", &ColorController::GetColorChoosed);
}

}  // namespace g22
