/*
 * Drives the garage's notices through one Animator. The store and purchase cards go through
 * ShowTitleCard, which fills in the shared background, icon and text, raises PopDown and schedules
 * SetPopUpBack to clear it all again. The car purchase question runs on the ConfirmPanel integer,
 * while the advert notice and the buy-or-watch question play animation states directly. Awake has
 * to run first, since it fetches the Animator.
 */
#include "game/shop/PopUpAnimController.h"

#include <cmath>

#include "engine/World.h"
#include "game/shop/CustomizeCar.h"

namespace g22 {

namespace {

// Colour channels run from 0 to 1, hence the division: 235 / 255 is about 0.92.
const Color kYellow{1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};
const Color kGreen{0.0f, 1.0f, 0.0f, 1.0f};

}  // namespace

void PopUpAnimController::Awake() {
  GetWorld().SetInstance(*this);
  animController = Object().GetComponent<Animator>();
  // Starts with no icon visible, so the first card shows only its own.
  HideIcons();
}

void PopUpAnimController::HideIcons() {
  for (const ObjectRef& icon : {imageStoreParts, imageStoreBrush, imageStoreCars, imageMoney, imageNoMoney}) {
    if (GameObject* g = icon.Get()) g->SetActive(false);
  }
}

// Each target is checked separately, so a card lacking an image or icon still shows its text and
// still goes away on time.
void PopUpAnimController::ShowTitleCard(const std::string& background, ObjectRef icon, const std::string& title,
                                        Color titleColor) {
  if (Image* bk = Bk.Get()) bk->sprite = background;
  if (GameObject* g = icon.Get()) g->SetActive(true);
  if (Text* t = storeInfo.Get()) {
    t->text = title;
    t->color = titleColor;
  }
  if (Animator* a = animController.Get()) a->SetBool("PopDown", true);
  // The method is given by name, so renaming SetPopUpBack means changing this string and the ones
  // in BuyConfirmed and BuyNotConfirmed.
  CallLater("SetPopUpBack", kTitleCardSeconds);
}

void PopUpAnimController::ShowCarStorePopUp() { ShowTitleCard(blueImageBk, imageStoreCars, "Concessionária", kYellow); }

void PopUpAnimController::ShowPartStorePopUp() {
  // The part store card stays away until ShowADSAlert has set the flag.
  if (!adsAlertSend) return;
  ShowTitleCard(blueImageBk, imageStoreParts, "Ofinica Mecanica", kYellow);
}

void PopUpAnimController::ShowBrushStorePopUp() {
  ShowTitleCard(blueImageBk, imageStoreBrush, "Oficina de Pintura", kYellow);
}

void PopUpAnimController::BoughtSuccessfully() { ShowTitleCard(greenImageBk, imageMoney, "Compra efetuada", kGreen); }

void PopUpAnimController::ShowNoMoneyPopUp() {
  ShowTitleCard(redImageBk, imageNoMoney, "Sem Dinheiro Suficiente", kYellow);
}

void PopUpAnimController::ShowADSAlert() {
  if (adsAlertSend) return;
  // Set before the Animator is looked up, so the notice counts as given even without one.
  // ADSAlertBack leaves the flag set, which keeps the notice to a single showing.
  adsAlertSend = true;
  if (Animator* a = animController.Get()) a->Play("ADSAlert");
}

void PopUpAnimController::ADSAlertBack() {
  if (Animator* a = animController.Get()) a->Play("ADSAlertBack");
}

void PopUpAnimController::BuyOrWatch() {
  if (Animator* a = animController.Get()) a->Play("BuyOrWatch");
  float price = 0;
  if (auto* cc = GetWorld().GetInstance<CustomizeCar>()) price = cc->partPrice;
  if (Text* t = pricePartInfo.Get()) {
    t->text = "COMPRAR peça por $" + std::to_string(static_cast<long long>(std::trunc(price))) +
              " ou GANHAR assistindo o vídeo promocional?";
  }
}

void PopUpAnimController::BuyOrWatchReturn() {
  if (Animator* a = animController.Get()) a->Play("BuyOrWatchOff");
}

// ConfirmPanel is 1 while the question is open and 2 once it is answered either way; SetPopUpBack
// returns it to 0.
void PopUpAnimController::AreYouSureThisBuy() {
  if (Animator* a = animController.Get()) a->SetInteger("ConfirmPanel", 1);
}

// The reset comes at 0.5 s and the card at 0.6 s. The other way round, the reset would hide the
// card's icon and drop PopDown. The card then schedules its own reset, at about 0.6 + 2.3 = 2.9 s.
void PopUpAnimController::BuyConfirmed() {
  if (Animator* a = animController.Get()) a->SetInteger("ConfirmPanel", 2);
  CallLater("SetPopUpBack", kConfirmedBackSeconds);
  CallLater("BoughtSuccessfully", kConfirmedCardSeconds);
}

void PopUpAnimController::BuyNotConfirmed() {
  if (Animator* a = animController.Get()) a->SetInteger("ConfirmPanel", 2);
  // A refusal gets the same reset, but no card follows it.
  CallLater("SetPopUpBack", kRefusedBackSeconds);
}

// The common way back to rest for cards and for the car question. Calling it with nothing on show
// just sets the resting values again.
void PopUpAnimController::SetPopUpBack() {
  if (Animator* a = animController.Get()) {
    a->Play("Initial");
    a->SetBool("PopDown", false);
  }
  HideIcons();
  if (Animator* a = animController.Get()) a->SetInteger("ConfirmPanel", 0);
}

G22_REFLECT(PopUpAnimController) {
  t.Getter("Instance", [](const PopUpAnimController& p) {
    return Ref<PopUpAnimController>(p.GetWorld().GetInstance<PopUpAnimController>());
  });
  t.Op("ShowCarStorePopUp", &PopUpAnimController::ShowCarStorePopUp);
  t.Op("ShowPartStorePopUp", &PopUpAnimController::ShowPartStorePopUp);
  t.Op("ShowBrushStorePopUp", &PopUpAnimController::ShowBrushStorePopUp);
  t.Op("BoughtSuccessfully", &PopUpAnimController::BoughtSuccessfully);
  t.Op("ShowNoMoneyPopUp", &PopUpAnimController::ShowNoMoneyPopUp);
  t.Op("ShowADSAlert", &PopUpAnimController::ShowADSAlert);
  t.Op("ADSAlertBack", &PopUpAnimController::ADSAlertBack);
  t.Op("BuyOrWatch", &PopUpAnimController::BuyOrWatch);
  t.Op("BuyOrWatchReturn", &PopUpAnimController::BuyOrWatchReturn);
  t.Op("AreYouSureThisBuy", &PopUpAnimController::AreYouSureThisBuy);
  t.Op("BuyConfirmed", &PopUpAnimController::BuyConfirmed);
  t.Op("BuyNotConfirmed", &PopUpAnimController::BuyNotConfirmed);
  t.Op("SetPopUpBack", &PopUpAnimController::SetPopUpBack);
  t.Field("animController", &PopUpAnimController::animController);
  t.Field("storeInfo", &PopUpAnimController::storeInfo);
  t.Field("Bk", &PopUpAnimController::Bk);
  t.Field("redImageBk", &PopUpAnimController::redImageBk);
  t.Field("blueImageBk", &PopUpAnimController::blueImageBk);
  t.Field("greenImageBk", &PopUpAnimController::greenImageBk);
  t.Field("imageStoreParts", &PopUpAnimController::imageStoreParts);
  t.Field("imageStoreBrush", &PopUpAnimController::imageStoreBrush);
  t.Field("imageStoreCars", &PopUpAnimController::imageStoreCars);
  t.Field("imageMoney", &PopUpAnimController::imageMoney);
  t.Field("imageNoMoney", &PopUpAnimController::imageNoMoney);
  t.Field("pricePartInfo", &PopUpAnimController::pricePartInfo);
  t.Field("adsAlertSend", &PopUpAnimController::adsAlertSend);
}

}  // namespace g22
