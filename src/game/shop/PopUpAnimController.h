// The garage's animated notices: title cards, purchase cards, the car purchase question and the advert notice.
#pragma once

#include <string>

#include "engine/Animator.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ui.h"

namespace g22 {

// Backgrounds are strings assigned to one shared Image, whereas each icon is an object of its own
// that is switched on and off.
class PopUpAnimController : public Component {
  G22_COMPONENT(PopUpAnimController)

  static constexpr float kTitleCardSeconds = 2.3f;
  static constexpr float kConfirmedBackSeconds = 0.5f;
  // Must stay above kConfirmedBackSeconds, or the reset would wipe the card. The present gap is
  // 0.1 s.
  static constexpr float kConfirmedCardSeconds = 0.6f;
  static constexpr float kRefusedBackSeconds = 1.0f;

  // Overwritten in Awake with the Animator on the component's own object.
  Ref<Animator> animController;
  Ref<Text> storeInfo;
  Ref<Image> Bk;
  std::string redImageBk;
  std::string blueImageBk;
  std::string greenImageBk;
  ObjectRef imageStoreParts;
  ObjectRef imageStoreBrush;
  ObjectRef imageStoreCars;
  ObjectRef imageMoney;
  ObjectRef imageNoMoney;
  Ref<Text> pricePartInfo;
  // Turned on by the first ShowADSAlert; it blocks later alerts and lets ShowPartStorePopUp
  // through.
  bool adsAlertSend = false;

  void Awake() override;

  void ShowCarStorePopUp();
  void ShowPartStorePopUp();
  void ShowBrushStorePopUp();
  void BoughtSuccessfully();
  void ShowNoMoneyPopUp();
  void ShowADSAlert();
  void ADSAlertBack();
  void BuyOrWatch();
  void BuyOrWatchReturn();
  void AreYouSureThisBuy();
  void BuyConfirmed();
  void BuyNotConfirmed();
  void SetPopUpBack();

 private:
  void ShowTitleCard(const std::string& background, ObjectRef icon, const std::string& title, Color titleColor);
  void HideIcons();
};

}  // namespace g22
