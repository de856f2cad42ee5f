/*
 * Keeps the shop's overlays in step with state that is held elsewhere: the overlay's animator, the
 * advert and toast services, and the wallet script. Each component's Apply reads its source afresh
 * and switches objects or rewrites text; it runs at Start and on every Update, so a missed change
 * is made good on the next one.
 */
#include "scene/shop/ShopViews.h"

#include <cmath>

#include "engine/World.h"
#include "game/shop/BuyPartScript.h"
#include "services/ads/SimulatedAdNetwork.h"
#include "services/toast/OverlayToast.h"

namespace g22 {

namespace {

// Calls SetActive only on a real change, since this runs every frame. An unset reference is
// ignored.
void Show(const ObjectRef& o, bool shown) {
  GameObject* g = o.Get();
  if (g && g->ActiveSelf() != shown) g->SetActive(shown);
}

}  // namespace

void PopUpOverlayAnimation::Awake() {
  // The cards follow the state machine at once, so a card's buttons can be pressed right after it opens.
  if (Animator* a = Object().GetComponent<Animator>()) {
    // The callback is stored in the animator, so it holds a Ref and checks it on each call instead
    // of relying on `this` still being alive.
    Ref<PopUpOverlayAnimation> self(this);
    a->onChange = [self] {
      if (PopUpOverlayAnimation* v = self.Get(); v != nullptr && v->Object().ActiveInHierarchy()) v->Apply();
    };
  }
}

void PopUpOverlayAnimation::Apply() {
  Animator* a = Object().GetComponent<Animator>();
  if (!a) return;
  Show(titleCard, a->GetBool("PopDown"));
  Show(confirmPanel, a->GetInteger("ConfirmPanel") == 1);
  Show(buyOrWatchCard, a->state == "BuyOrWatch");
  Show(adsAlert, a->state == "ADSAlert");
  // "PopDown" is left out: the title card asks nothing, so it brings no dim.
  const bool asking = a->GetInteger("ConfirmPanel") == 1 || a->state == "BuyOrWatch" || a->state == "ADSAlert";
  Show(questionShade, asking);
}

G22_REFLECT(PopUpOverlayAnimation) {
  t.Field("titleCard", &PopUpOverlayAnimation::titleCard);
  t.Field("confirmPanel", &PopUpOverlayAnimation::confirmPanel);
  t.Field("buyOrWatchCard", &PopUpOverlayAnimation::buyOrWatchCard);
  t.Field("adsAlert", &PopUpOverlayAnimation::adsAlert);
  t.Field("questionShade", &PopUpOverlayAnimation::questionShade);
}

void AdvertOverlayView::Apply() {
  // With no advert service, or one of another class, the cast gives null and both advert and
  // banner are hidden.
  auto* ads = dynamic_cast<SimulatedAdNetwork*>(GetWorld().GetService<AdNetwork>());
  bool showing = ads && ads->AdvertShowing();
  Show(advertScreen, showing);
  if (showing) {
    if (Text* t = advertCountdown.Get()) {
      // Rounded up, so 4.2 seconds left reads "5 s" and 0 appears only once no time remains.
      t->text = "Anúncio: " + std::to_string(static_cast<int>(std::ceil(ads->AdvertSecondsLeft()))) + " s";
    }
  }
  Show(bannerStrip, ads && ads->BannerShown());
  auto* toast = dynamic_cast<OverlayToast*>(GetWorld().GetService<PlatformToast>());
  bool toastShown = toast && toast->Visible();
  Show(toastBox, toastShown);
  if (toastShown) {
    if (Text* t = toastText.Get()) t->text = toast->CurrentText();
  }
}

void AdvertOverlayView::CloseAdvert() {
  if (auto* ads = dynamic_cast<SimulatedAdNetwork*>(GetWorld().GetService<AdNetwork>())) ads->CloseAdvert();
}

G22_REFLECT(AdvertOverlayView) {
  t.Op("CloseAdvert", &AdvertOverlayView::CloseAdvert);
  t.Field("advertScreen", &AdvertOverlayView::advertScreen);
  t.Field("advertCountdown", &AdvertOverlayView::advertCountdown);
  t.Field("bannerStrip", &AdvertOverlayView::bannerStrip);
  t.Field("toastBox", &AdvertOverlayView::toastBox);
  t.Field("toastText", &AdvertOverlayView::toastText);
  // Reports the screen object's own active flag, not the network's state, so it changes only when
  // Apply has run.
  t.Getter("advertShowing", [](const AdvertOverlayView& v) {
    GameObject* g = v.advertScreen.Get();
    return g && g->ActiveSelf();
  });
}

void WalletLabel::Apply() {
  Text* t = label.Get();
  const auto* wallet = GetWorld().GetInstance<BuyPartScript>();
  if (t == nullptr || wallet == nullptr) return;
  std::string shown = "$" + std::to_string(wallet->GetRemainingCash());
  // Assigned only when different, so an unchanged amount leaves the text untouched from frame to
  // frame.
  if (t->text != shown) t->text = std::move(shown);
}

G22_REFLECT(WalletLabel) { t.Field("label", &WalletLabel::label); }

}  // namespace g22
