// What the shop's overlays look like on screen: the pop-up card, question and notice follow the overlay's
// state machine, and the advert, banner and toast mirror the advertising network and the platform toast.
#pragma once

#include "engine/Animator.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ui.h"

namespace g22 {

// Stands in for the overlay's animations: shows the child that the current state and parameters bring in.
class PopUpOverlayAnimation : public Component {
  G22_COMPONENT(PopUpOverlayAnimation)

  ObjectRef titleCard;       // in while "PopDown" is true
  ObjectRef confirmPanel;    // in while "ConfirmPanel" is 1
  ObjectRef buyOrWatchCard;  // in while the state is "BuyOrWatch"
  ObjectRef adsAlert;        // in while the state is "ADSAlert"
  ObjectRef questionShade;   // shown while any of the three cards above that ask for an answer is in

  void Awake() override;
  void Start() override { Apply(); }
  void Update() override { Apply(); }
  void Apply();
};

// The full-screen advert while a video plays, the banner strip at the top, and the toast line.
class AdvertOverlayView : public Component {
  G22_COMPONENT(AdvertOverlayView)

  ObjectRef advertScreen;
  Ref<Text> advertCountdown;
  ObjectRef bannerStrip;
  ObjectRef toastBox;
  Ref<Text> toastText;

  void Start() override { Apply(); }
  void Update() override { Apply(); }
  void Apply();
  // The player's close button on the advert.
  void CloseAdvert();
};

// The player's money as the wallet holds it, "$" and plain digits, on a panel other than the dealership's.
class WalletLabel : public Component {
  G22_COMPONENT(WalletLabel)

  Ref<Text> label;

  void Start() override { Apply(); }
  void Update() override { Apply(); }
  void Apply();
};

}  // namespace g22
