#include "game/shop/ButtonSelectionCar.h"

#include "engine/World.h"
#include "game/garage/CarCatalog.h"
#include "game/shop/BuyPartScript.h"

namespace g22 {

namespace {

constexpr int kLastCar = static_cast<int>(kCarCatalog.size()) - 1;

}  // namespace

// Every enabling starts the carousel over, the first one included, which comes before the component's start;
// starting over again at the start, a frame later, would throw away a press made in between.
void ButtonSelectionCar::OnEnable() { InitializeScript(); }

void ButtonSelectionCar::ShowCard(int index, bool shown) {
  if (index < 0 || index >= static_cast<int>(buttonCars.size())) return;
  if (GameObject* g = buttonCars[static_cast<size_t>(index)].Get()) g->SetActive(shown);
}

void ButtonSelectionCar::Offer() {
  if (auto* wallet = GetWorld().GetInstance<BuyPartScript>())
    wallet->CheckCarAlreadyBought(GetCarNameByIndex(indexCar));
}

void ButtonSelectionCar::InitializeScript() {
  indexCar = 0;
  for (const ObjectRef& card : buttonCars) {
    if (GameObject* g = card.Get()) g->SetActive(false);
  }
  ShowCard(0, true);
  Offer();
}

void ButtonSelectionCar::RightButton() {
  if (indexCar > kLastCar - 1) return;
  ShowCard(indexCar, false);
  ++indexCar;
  ShowCard(indexCar, true);
  Offer();
}

void ButtonSelectionCar::LeftButton() {
  if (indexCar < 1) return;
  ShowCard(indexCar, false);
  --indexCar;
  ShowCard(indexCar, true);
  Offer();
}

std::string ButtonSelectionCar::GetCarNameByIndex(int index) const {
  if (index < 0 || index > kLastCar) return {};
  return std::string(kCarCatalog[static_cast<size_t>(index)].key);
}

G22_REFLECT(ButtonSelectionCar) {
  t.Op("InitializeScript", &ButtonSelectionCar::InitializeScript);
  t.Op("RightButton", &ButtonSelectionCar::RightButton);
  t.Op("LeftButton", &ButtonSelectionCar::LeftButton);
  t.Op("GetCarNameByIndex", &ButtonSelectionCar::GetCarNameByIndex);
  t.Field("buttonCars", &ButtonSelectionCar::buttonCars);
  t.Field("indexCar", &ButtonSelectionCar::indexCar);
}

}  // namespace g22
