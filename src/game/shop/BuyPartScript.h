// The wallet, the owned cars and the dealership's buy / equip / equipped panel.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ui.h"

namespace g22 {

// Awake registers the component as the world's instance, through which the carousel and the advert
// controller reach it.
class BuyPartScript : public Component {
  G22_COMPONENT(BuyPartScript)

  static constexpr int kStartingMoney = 12000;

  // Catalog key of the equipped car, the one ReturnToOldCar restores.
  std::string oldCar;
  // Key of the car on offer, which a purchase or equipping applies to.
  std::string wantedCar;
  Ref<Text> priceInfoButton;
  Ref<Text> priceInfoPopUp;
  Ref<Text> bankRemainingCash;
  ObjectRef option_BuyOrEquipPanel;
  ObjectRef BuyButton;
  ObjectRef EquipButton;
  ObjectRef EquipedButton;
  // Current balance; code that changes it has to call SaveMoney and RefreshWalletText too, as
  // GetMoreMoney does.
  int money = 0;
  // Price of the car last looked up in the catalog, and the amount ButtonWantToBuy takes off.
  int price = 0;
  // Ownership flags, one per car, nonzero when owned. A new one also needs a row in kFlagFields.
  int onGarageFusca = 0;
  int onGarageBrasilia = 0;
  int onGarageGol = 0;
  int onGarageEscort = 0;
  int onGarageOpala = 0;
  int onGarageUno = 0;
  int onGarageSantana = 0;
  int onGarageGolG5 = 0;
  int onGarageFiesta = 0;
  int onGarageSaveiro = 0;
  int onGaragePunto = 0;
  int onGarageGolf = 0;
  int onGarageChevette = 0;
  int onGarageVoyage = 0;
  int onGarageUnoEscada = 0;
  int onGarageAstra = 0;
  int onGarageCelta = 0;
  int onGarageKombi = 0;
  int onGarageCivic = 0;
  int onGarageCamaro = 0;
  int onGarageMaverick = 0;
  int onGaragePassat = 0;

  void Awake() override;
  void Start() override;

  // Adds to the balance, saves it and refreshes the label in one step.
  void GetMoreMoney(int value);
  void SaveMoney();
  int GetRemainingCash() const { return money; }
  void CheckCarAlreadyBought(const std::string& carSelected);
  void ButtonBuyOrEquip(const std::string& opt);
  void ButtonWantToBuy();
  void ButtonIAmNotSure();
  void ReturnToOldCar();

  void CheckGarageCars();
  void GetDefaultCar();
  void ShowBuyButton(bool alreadyBought);
  void TryToBuy(int value);
  void YouCanBuy(int spentValue);
  void YouCantBuy(int missingValue);

  // The ownership flag of a car key, or null for a key outside the catalog.
  int* OwnershipFlag(std::string_view carKey);

 private:
  void ShowEquipped();
  void RefreshWalletText();
};

}  // namespace g22
