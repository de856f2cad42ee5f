/*
 * Handles buying and equipping cars with the player's wallet. CheckCarAlreadyBought picks a car
 * and shows one of three buttons; ButtonBuyOrEquip then either equips it or goes through TryToBuy
 * to a pop-up, and ButtonWantToBuy takes the money once the player confirms. wantedCar is the car
 * on display and oldCar the equipped one that ReturnToOldCar goes back to. The money field is the
 * working copy of the saved MONEY value, so a change to it has to be followed by SaveMoney and
 * RefreshWalletText.
 */
#include "game/shop/BuyPartScript.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/PrefStore.h"
#include "engine/World.h"
#include "game/garage/CarCatalog.h"
#include "game/garage/CarChoose.h"
#include "game/shop/PopUpAnimController.h"

namespace g22 {

namespace {

// Pairs a car key with a pointer to the member that holds its flag, so one table serves both the
// bulk load in CheckGarageCars and the single lookup in OwnershipFlag.
struct FlagField {
  std::string_view carKey;
  int BuyPartScript::*flag;
};

// Which field holds which car's flag; prices and keys come from the catalog.
constexpr FlagField kFlagFields[] = {
    {"fusca", &BuyPartScript::onGarageFusca},
    {"brasilia", &BuyPartScript::onGarageBrasilia},
    {"gol", &BuyPartScript::onGarageGol},
    {"chevette", &BuyPartScript::onGarageChevette},
    {"opala", &BuyPartScript::onGarageOpala},
    {"uno", &BuyPartScript::onGarageUno},
    {"escort", &BuyPartScript::onGarageEscort},
    {"santana", &BuyPartScript::onGarageSantana},
    {"golg5", &BuyPartScript::onGarageGolG5},
    {"voyage", &BuyPartScript::onGarageVoyage},
    {"fiesta", &BuyPartScript::onGarageFiesta},
    {"saveiro", &BuyPartScript::onGarageSaveiro},
    {"punto", &BuyPartScript::onGaragePunto},
    {"golf", &BuyPartScript::onGarageGolf},
    {"unoescada", &BuyPartScript::onGarageUnoEscada},
    {"astra", &BuyPartScript::onGarageAstra},
    {"celta", &BuyPartScript::onGarageCelta},
    {"kombi", &BuyPartScript::onGarageKombi},
    {"civic", &BuyPartScript::onGarageCivic},
    {"camaro", &BuyPartScript::onGarageCamaro},
    {"maverick", &BuyPartScript::onGarageMaverick},
    {"passat", &BuyPartScript::onGaragePassat},
};

// Runs at compile time: a car added to the catalog without a row here changes the count, and a
// misspelled key gives a negative index, so either mistake stops the build.
constexpr bool EveryCatalogCarHasAFlag() {
  if (std::size(kFlagFields) != kCarCatalog.size()) return false;
  for (const FlagField& f : kFlagFields) {
    if (CarIndex(f.carKey) < 0) return false;
  }
  return true;
}
static_assert(EveryCatalogCarHasAFlag());

// A reference that resolves to no object is skipped, so the buttons and the panel may be left
// unassigned.
void SetShown(const ObjectRef& o, bool shown) {
  if (GameObject* g = o.Get()) g->SetActive(shown);
}

void SetText(const Ref<Text>& t, std::string value) {
  if (Text* text = t.Get()) text->text = std::move(value);
}

}  // namespace

void BuyPartScript::Awake() {
  CheckGarageCars();
  GetWorld().SetInstance(*this);
  int stored = GetWorld().Store().GetInt("MONEY");
  if (stored < 0) {
    // Only a hand-edited save holds this; no charge ever takes the wallet below 0.
    GetWorld().LogLine("MONEY holds " + std::to_string(stored) + ", below 0; the wallet starts at 0");
    stored = 0;
    money = 0;
  } else {
    money = stored != 0 ? stored : kStartingMoney;
  }
  // oldCar is read from CarChoose half a second later, not here; until then it keeps the value it
  // already had.
  CallLater("GetDefaultCar", 0.5f);
  SetShown(option_BuyOrEquipPanel, false);
}

void BuyPartScript::Start() { RefreshWalletText(); }

// Returns a pointer into this component, so it must not outlive it, or nullptr when no row has the
// key. The first match wins, so keys in the table have to stay distinct.
int* BuyPartScript::OwnershipFlag(std::string_view carKey) {
  for (const FlagField& f : kFlagFields) {
    if (f.carKey == carKey) return &(this->*f.flag);
  }
  return nullptr;
}

// Reloads every flag from the save. Ownership is written to the store, not to these fields, so
// this has to run before a flag is relied on after a purchase.
void BuyPartScript::CheckGarageCars() {
  PrefStore& store = GetWorld().Store();
  for (const FlagField& f : kFlagFields) {
    const CarInfo* car = FindCar(f.carKey);
    // A car without an ownership key in the catalog keeps whatever its flag already held.
    if (car && !car->ownershipKey.empty()) this->*f.flag = store.GetInt(std::string(car->ownershipKey));
  }
  // The gol counts as owned whatever the save says. This has to come after the loop, which could
  // otherwise overwrite it with the stored value.
  onGarageGol = 1;
}

void BuyPartScript::GetDefaultCar() {
  if (CarChoose* cc = GetWorld().GetInstance<CarChoose>()) oldCar = cc->carChoosed;
}

// Also used for charges: CustomizeCar passes a negative value to pay for a part. The balance is
// not compared here, so a caller that charges checks first that the wallet covers it.
void BuyPartScript::GetMoreMoney(int value) {
  // A prize or reward on top of a nearly full wallet stops at the largest amount instead of wrapping.
  int64_t sum = static_cast<int64_t>(money) + value;
  // With 2147483600 in the wallet, adding 100 gives 2147483700 in 64 bits, which is cut to
  // 2147483647. The same sum in int would overflow, which is undefined.
  sum = std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  money = static_cast<int>(sum);
  RefreshWalletText();
  SaveMoney();
}

void BuyPartScript::SaveMoney() { GetWorld().Store().SetInt("MONEY", money); }

// Entry point for a newly shown card. The flags are reloaded first so that a car bought a moment
// ago shows the equip button instead of a price.
void BuyPartScript::CheckCarAlreadyBought(const std::string& carSelected) {
  CheckGarageCars();
  SetShown(option_BuyOrEquipPanel, true);
  wantedCar = carSelected;
  // The equipped car needs no price or ownership check, so it goes straight to the equipped state
  // and back onto display.
  if (carSelected == oldCar) {
    ShowEquipped();
    if (CarChoose* cc = GetWorld().GetInstance<CarChoose>()) cc->SetCar(carSelected);
    return;
  }
  const CarInfo* car = FindCar(carSelected);
  if (!car) return;
  price = car->price;
  int* flag = OwnershipFlag(carSelected);
  // A car with no flag row counts as not bought.
  ShowBuyButton(flag && *flag != 0);
}

// Puts wantedCar on display and leaves exactly one of the three buttons visible. Both branches set
// all three, because the previous card may have left any of them on.
void BuyPartScript::ShowBuyButton(bool alreadyBought) {
  if (CarChoose* cc = GetWorld().GetInstance<CarChoose>()) cc->SetCar(wantedCar);
  SetText(priceInfoButton, std::to_string(price));
  if (alreadyBought) {
    SetShown(BuyButton, false);
    SetShown(EquipButton, true);
    SetShown(EquipedButton, false);
    // An owned car has nothing to pay, so this replaces the price written above.
    SetText(priceInfoButton, "");
  } else {
    SetShown(BuyButton, true);
    SetShown(EquipButton, false);
    SetShown(EquipedButton, false);
  }
}

void BuyPartScript::ButtonBuyOrEquip(const std::string& opt) {
  if (opt == "equip") {
    // Equipping only moves oldCar: ShowBuyButton has already handed this car to CarChoose, and
    // ReturnToOldCar will now come back to it.
    oldCar = wantedCar;
    ShowEquipped();
  } else if (opt == "buy") {
    TryToBuy(price);
  }
}

// Only decides which pop-up opens; no money moves here. A wallet equal to the price is enough:
// 5000 against 5000 asks for confirmation, while 4999 opens the no-money pop-up.
void BuyPartScript::TryToBuy(int value) {
  if (CarChoose* cc = GetWorld().GetInstance<CarChoose>()) cc->SetCar(wantedCar);
  if (money < value) {
    YouCantBuy(value - money);
  } else {
    YouCanBuy(value);
  }
}

// The question quotes the price field, the same one ButtonWantToBuy later subtracts, so the amount
// shown and the amount charged agree.
void BuyPartScript::YouCanBuy(int /*spentValue*/) {
  SetText(priceInfoPopUp, "Você irá gastar $" + std::to_string(price) + " nessa transação, continuar?");
  if (auto* pop = GetWorld().GetInstance<PopUpAnimController>()) pop->AreYouSureThisBuy();
}

void BuyPartScript::YouCantBuy(int /*missingValue*/) {
  if (auto* pop = GetWorld().GetInstance<PopUpAnimController>()) pop->ShowNoMoneyPopUp();
}

// The player's yes to the question from YouCanBuy. It charges without comparing again, so it
// relies on TryToBuy having checked the wallet for the current price.
void BuyPartScript::ButtonWantToBuy() {
  if (auto* pop = GetWorld().GetInstance<PopUpAnimController>()) pop->BuyConfirmed();
  // The new car becomes the equipped one at once, so leaving through ReturnToOldCar keeps it on
  // display.
  oldCar = wantedCar;
  // The charge and the ownership reach the save together: a kill in between must not keep the money for a car
  // that is not owned.
  PrefStore::Group purchase(GetWorld().Store());
  money = money - price;
  SaveMoney();
  GetWorld().LogLine("Remainning Cash:" + std::to_string(money));
  RefreshWalletText();
  ShowEquipped();
  const CarInfo* car = FindCar(wantedCar);
  // Must stay in the scope of the purchase group, which ends when the function returns. The
  // matching flag field is left alone and picks up the 1 at the next CheckGarageCars.
  if (car && !car->ownershipKey.empty()) GetWorld().Store().SetInt(std::string(car->ownershipKey), 1);
}

void BuyPartScript::ButtonIAmNotSure() {
  if (auto* pop = GetWorld().GetInstance<PopUpAnimController>()) pop->BuyNotConfirmed();
}

// Drops the preview: the equipped car goes back on display and wantedCar follows it, so a later
// equip or buy does not act on the abandoned choice.
void BuyPartScript::ReturnToOldCar() {
  if (CarChoose* cc = GetWorld().GetInstance<CarChoose>()) cc->SetCar(oldCar);
  wantedCar = oldCar;
  SetShown(option_BuyOrEquipPanel, false);
}

void BuyPartScript::ShowEquipped() {
  SetShown(BuyButton, false);
  SetShown(EquipButton, false);
  SetShown(EquipedButton, true);
  SetText(priceInfoButton, "");
}

void BuyPartScript::RefreshWalletText() { SetText(bankRemainingCash, "$" + std::to_string(money)); }

G22_REFLECT(BuyPartScript) {
  // Answers with the instance registered in the world, which need not be the object it is asked
  // on.
  t.Getter("Instance",
           [](const BuyPartScript& s) { return Ref<BuyPartScript>(s.GetWorld().GetInstance<BuyPartScript>()); });
  t.Op("GetMoreMoney", &BuyPartScript::GetMoreMoney);
  t.Op("SaveMoney", &BuyPartScript::SaveMoney);
  t.Op("GetRemainingCash", &BuyPartScript::GetRemainingCash);
  t.Op("CheckCarAlreadyBought", &BuyPartScript::CheckCarAlreadyBought);
  t.Op("ButtonBuyOrEquip", &BuyPartScript::ButtonBuyOrEquip);
  t.Op("ButtonWantToBuy", &BuyPartScript::ButtonWantToBuy);
  t.Op("ButtonIAmNotSure", &BuyPartScript::ButtonIAmNotSure);
  t.Op("ReturnToOldCar", &BuyPartScript::ReturnToOldCar);
  t.Op("CheckGarageCars", &BuyPartScript::CheckGarageCars);
  t.Op("GetDefaultCar", &BuyPartScript::GetDefaultCar);
  t.Op("ShowBuyButton", &BuyPartScript::ShowBuyButton);
  t.Op("TryToBuy", &BuyPartScript::TryToBuy);
  t.Op("YouCanBuy", &BuyPartScript::YouCanBuy);
  t.Op("YouCantBuy", &BuyPartScript::YouCantBuy);
  t.Field("oldCar", &BuyPartScript::oldCar);
  t.Field("wantedCar", &BuyPartScript::wantedCar);
  t.Field("priceInfoButton", &BuyPartScript::priceInfoButton);
  t.Field("priceInfoPopUp", &BuyPartScript::priceInfoPopUp);
  t.Field("bankRemainingCash", &BuyPartScript::bankRemainingCash);
  t.Field("option_BuyOrEquipPanel", &BuyPartScript::option_BuyOrEquipPanel);
  t.Field("BuyButton", &BuyPartScript::BuyButton);
  t.Field("EquipButton", &BuyPartScript::EquipButton);
  t.Field("EquipedButton", &BuyPartScript::EquipedButton);
  t.Field("money", &BuyPartScript::money);
  t.Field("price", &BuyPartScript::price);
  t.Field("onGarageFusca", &BuyPartScript::onGarageFusca);
  t.Field("onGarageBrasilia", &BuyPartScript::onGarageBrasilia);
  t.Field("onGarageGol", &BuyPartScript::onGarageGol);
  t.Field("onGarageEscort", &BuyPartScript::onGarageEscort);
  t.Field("onGarageOpala", &BuyPartScript::onGarageOpala);
  t.Field("onGarageUno", &BuyPartScript::onGarageUno);
  t.Field("onGarageSantana", &BuyPartScript::onGarageSantana);
  t.Field("onGarageGolG5", &BuyPartScript::onGarageGolG5);
  t.Field("onGarageFiesta", &BuyPartScript::onGarageFiesta);
  t.Field("onGarageSaveiro", &BuyPartScript::onGarageSaveiro);
  t.Field("onGaragePunto", &BuyPartScript::onGaragePunto);
  t.Field("onGarageGolf", &BuyPartScript::onGarageGolf);
  t.Field("onGarageChevette", &BuyPartScript::onGarageChevette);
  t.Field("onGarageVoyage", &BuyPartScript::onGarageVoyage);
  t.Field("onGarageUnoEscada", &BuyPartScript::onGarageUnoEscada);
  t.Field("onGarageAstra", &BuyPartScript::onGarageAstra);
  t.Field("onGarageCelta", &BuyPartScript::onGarageCelta);
  t.Field("onGarageKombi", &BuyPartScript::onGarageKombi);
  t.Field("onGarageCivic", &BuyPartScript::onGarageCivic);
  t.Field("onGarageCamaro", &BuyPartScript::onGarageCamaro);
  t.Field("onGarageMaverick", &BuyPartScript::onGarageMaverick);
  t.Field("onGaragePassat", &BuyPartScript::onGaragePassat);
}

}  // namespace g22
