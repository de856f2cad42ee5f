/*
 * Builds the shop's share of the garage scene: the dealership carousel, the customization
 * carousel, the pop-up overlay, the advert views and the money labels. BuildShopArea creates the
 * script components first, then passes them to the builder functions, which create the visible
 * objects and store references to them in the scripts' fields. Control comes back the other way: a
 * button is given a target component and the name of an operation on it, so a press ends up in the
 * wallet, customization, advert or pop-up script.
 */
#include <string>

#include "engine/Animator.h"
#include "engine/Settings.h"
#include "game/garage/CarCatalog.h"
#include "game/shop/ADSController.h"
#include "game/shop/ButtonSelectionCar.h"
#include "game/shop/ButtonSelectionCustomization.h"
#include "game/shop/BuyPartScript.h"
#include "game/shop/CustomizeCar.h"
#include "game/shop/LockButtons.h"
#include "game/shop/PopUpAnimController.h"
#include "game/shop/SaveNotice.h"
#include "game/shop/SimpleToast.h"
#include "scene/Areas.h"
#include "scene/SceneKit.h"
#include "scene/garage/GarageUi.h"
#include "scene/shop/ShopViews.h"
#include "services/ads/SimulatedAdNetwork.h"
#include "services/toast/OverlayToast.h"

namespace g22 {

namespace {

// The pop-up overlay's cards come in with a short slide each time their state shows them.
void PopIn(GameObject& card, Vec3 slide, float startScale, double seconds) {
  // `slide` is the offset the card starts from, so {0, 260, 0} begins above its resting place. A
  // zero slide with a `startScale` of 1 leaves neither movement nor growth.
  auto& p = card.AddComponent<PopInCard>();
  p.slide = slide;
  p.startScale = startScale;
  p.seconds = seconds;
}

using namespace kit;

const Color kPanel{0.08f, 0.09f, 0.13f, 0.94f};
const Color kCard{0.16f, 0.2f, 0.3f, 1.0f};
// Written as byte fractions: 235 / 255 is about 0.92 and 4 / 255 about 0.016.
const Color kYellow{1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};
// Where the money is shown on the garage's panels, below the banner strip (anchors, min and max).
const Vec3 kWalletTop[2] = {{0.38f, 0.83f, 0}, {0.62f, 0.915f, 0}};

// The dealership: the car carousel, the buy / equip / equipped buttons with the price, and the wallet.
void BuildDealership(World& w, BuyPartScript& wallet) {
  // The panel is looked up, not created, so it must already be in the world when this runs.
  GameObject& panel = Need(w, "showCarsPanel");

  // The banner strip takes the top 7 % of the screen once it loads: the money sits just below it.
  GameObject& walletBox = Rect(w, &panel, "bankRemainingCash", kWalletTop[0], kWalletTop[1]);
  wallet.bankRemainingCash = &AddText(walletBox, "", 44, kYellow, TextAlign::Center);

  GameObject& carousel = Box(w, &panel, "carSelection", {0, -250, 0}, {760, 180, 0});
  auto& cars = carousel.AddComponent<ButtonSelectionCar>();
  // One card for each catalogue entry, all filling the same carousel box and so lying on top of
  // each other. References are pushed in catalogue order, which makes an index into buttonCars
  // also an index into kCarCatalog.
  for (const CarInfo& car : kCarCatalog) {
    GameObject& card = Fill(w, &carousel, "carCard_" + std::string(car.key));
    AddImage(card, kCard, "panel");
    GameObject& name = Box(w, &card, "Name", {0, 30, 0}, {700, 70, 0});
    AddText(name, std::string(car.upperKey), 48);
    GameObject& cost = Box(w, &card, "Price", {0, -45, 0}, {700, 50, 0});
    AddText(cost, "$" + std::to_string(car.price), 34, kYellow);
    cars.buttonCars.push_back(card.Ref());
  }
  // The arrows belong to the panel, outside the carousel box. That box reaches 380 to each side
  // and an arrow starts at 480 - 60 = 420, which leaves a gap of 40.
  AddButton(w, &panel, "carLeftArrow", "<", {-480, -250, 0}, {120, 160, 0}, &cars, "LeftButton");
  AddButton(w, &panel, "carRightArrow", ">", {480, -250, 0}, {120, 160, 0}, &cars, "RightButton");

  GameObject& options = Box(w, &panel, "option_BuyOrEquipPanel", {0, -420, 0}, {760, 110, 0});
  wallet.option_BuyOrEquipPanel = options.Ref();
  // Buying and equipping share one operation and differ just in the string argument, so "buy" and
  // "equip" must stay in step with what ButtonBuyOrEquip compares against. The three buttons of
  // this group also share one position and size; none is hidden here, and the wallet script
  // receives a reference to each.
  Button& buy = AddButton(w, &options, "BuyButton", "COMPRAR", {-160, 0, 0}, {360, 100, 0}, &wallet, "ButtonBuyOrEquip",
                          Value::Str("buy"));
  Button& equip = AddButton(w, &options, "EquipButton", "EQUIPAR", {-160, 0, 0}, {360, 100, 0}, &wallet,
                            "ButtonBuyOrEquip", Value::Str("equip"));
  // Has no target and cannot be pressed: it serves as a label that looks like its two neighbours.
  Button& equipped = AddButton(w, &options, "EquipedButton", "EQUIPADO", {-160, 0, 0}, {360, 100, 0});
  equipped.interactable = false;
  wallet.BuyButton = buy.Object().Ref();
  wallet.EquipButton = equip.Object().Ref();
  wallet.EquipedButton = equipped.Object().Ref();
  // Spans x from 40 to 360, clear of the buttons, which end at -160 + 180 = 20.
  GameObject& priceBox = Box(w, &options, "priceInfoButton", {200, 0, 0}, {320, 100, 0});
  wallet.priceInfoButton = &AddText(priceBox, "", 44, kYellow);

  // The dealership is closed until the garage menu opens it; its carousel offers the first car on opening.
  panel.SetActive(false);
}

// The six garage entries of the customization carousel.
void BuildCustomizationCarousel(World& w) {
  GameObject& panel = Need(w, "showMecaninaPanel");
  GameObject& carousel = Box(w, &panel, "customizationSelection", {0, 380, 0}, {560, 90, 0});
  auto& entries = carousel.AddComponent<ButtonSelectionCustomization>();
  // The order matters: it fixes both the object names, customEntry0 for "MOTOR" up to customEntry5
  // for "RODAS", and the indexes in buttonCustomizations.
  const char* labels[] = {"MOTOR", "TURBO", "CÂMBIO", "SUSPENSÃO", "NITRO", "RODAS"};
  int i = 0;
  for (const char* label : labels) {
    GameObject& entry = Fill(w, &carousel, "customEntry" + std::to_string(i++));
    AddImage(entry, kCard, "panel");
    GameObject& text = Fill(w, &entry, "Text");
    AddText(text, label, 40);
    entries.buttonCustomizations.push_back(entry.Ref());
  }
  AddButton(w, &panel, "customLeftArrow", "<", {-360, 380, 0}, {100, 90, 0}, &entries, "LeftButton");
  AddButton(w, &panel, "customRightArrow", ">", {360, 380, 0}, {100, 90, 0}, &entries, "RightButton");
}

// The overlay of title cards, the car purchase question, the buy-or-watch card and the advert notice.
void BuildPopUps(World& w, GameObject& canvas, PopUpAnimController*& popOut, CustomizeCar& customize,
                 BuyPartScript& wallet) {
  GameObject& overlay = Fill(w, &canvas, "PopUpAnim");
  auto& anim = overlay.AddComponent<Animator>();
  // PopUpOverlayAnimation shows a card for "ADSAlert" and "BuyOrWatch" alone, so entering
  // "Initial", "ADSAlertBack" or "BuyOrWatchOff" takes both of those cards away.
  for (const char* state : {"Initial", "ADSAlert", "ADSAlertBack", "BuyOrWatch", "BuyOrWatchOff"}) {
    anim.AddState(state);
  }
  // With these starting values the first Apply of the view hides the title card and the confirm
  // panel, which this function leaves switched on.
  anim.SetBool("PopDown", false);
  anim.SetInteger("ConfirmPanel", 0);
  anim.state = "Initial";
  auto& pop = overlay.AddComponent<PopUpAnimController>();
  // Added after the Animator, because its Awake looks for one on the same object and installs the
  // change callback just when it finds it.
  auto& view = overlay.AddComponent<PopUpOverlayAnimation>();
  // Set before the card is made, since the card's image takes blueImageBk as its first sprite.
  pop.redImageBk = "card_red";
  pop.blueImageBk = "card_blue";
  pop.greenImageBk = "card_green";

  GameObject& card = Box(w, &overlay, "popUpCard", {0, 380, 0}, {900, 220, 0});
  pop.Bk = &AddImage(card, Color::White(), pop.blueImageBk);
  GameObject& title = Box(w, &card, "storeInfo", {70, 0, 0}, {700, 120, 0});
  pop.storeInfo = &AddText(title, "", 54, kYellow);
  // A table row: the object's name, its sprite, and the controller field that receives the
  // reference. A new icon needs a field in PopUpAnimController and a row here.
  struct Icon {
    const char* name;
    const char* sprite;
    ObjectRef PopUpAnimController::*field;
  };
  const Icon icons[] = {{"imageStoreParts", "icon_parts", &PopUpAnimController::imageStoreParts},
                        {"imageStoreBrush", "icon_brush", &PopUpAnimController::imageStoreBrush},
                        {"imageStoreCars", "icon_cars", &PopUpAnimController::imageStoreCars},
                        {"imageMoney", "icon_money", &PopUpAnimController::imageMoney},
                        {"imageNoMoney", "icon_nomoney", &PopUpAnimController::imageNoMoney}};
  // The icons share one spot at the left of the card, and the controller holds a separate
  // reference to each.
  for (const Icon& icon : icons) {
    GameObject& o = Box(w, &card, icon.name, {-350, 0, 0}, {160, 160, 0});
    AddImage(o, Color::White(), icon.sprite);
    // `.` binds tighter than `.*`, so this reads as pop.*(icon.field): the row picks which member
    // of `pop` is assigned.
    pop.*icon.field = o.Ref();
  }
  view.titleCard = card.Ref();
  PopIn(card, {0, 260, 0}, 1, 0.3);  // drops in from above

  // Behind the cards that ask for an answer: a dim over the whole screen that takes every press, so nothing
  // behind a question (the carousel's arrows, the menus) can be pressed until it is answered.
  GameObject& shade = Fill(w, &overlay, "questionShade");
  AddImage(shade, Color{0, 0, 0, 0.45f}, "");
  // Hidden at first because no question is open in the starting state;
  // PopUpOverlayAnimation::Apply switches it on together with a question.
  shade.SetActive(false);
  view.questionShade = shade.Ref();
  PopIn(shade, {0, 0, 0}, 1, 0.2);  // the dim behind a question: fades in and out

  GameObject& confirm = Box(w, &overlay, "confirmPanel", {0, 0, 0}, {1000, 420, 0});
  AddImage(confirm, kPanel, "panel");
  GameObject& question = Box(w, &confirm, "priceInfoPopUp", {0, 80, 0}, {920, 200, 0});
  wallet.priceInfoPopUp = &AddText(question, "", 40);
  // Both answers go to the wallet script, which also holds the question's text, and not to the
  // pop-up controller.
  AddButton(w, &confirm, "buttonYes", "SIM", {-200, -130, 0}, {300, 100, 0}, &wallet, "ButtonWantToBuy");
  AddButton(w, &confirm, "buttonNo", "NÃO", {200, -130, 0}, {300, 100, 0}, &wallet, "ButtonIAmNotSure");
  view.confirmPanel = confirm.Ref();
  PopIn(confirm, {0, 0, 0}, 0.85f, 0.2);  // grows into place

  // Two switches guard the buy-or-watch card: CustomizeCar holds this outer layer, while the
  // overlay view holds the card inside it. The card is visible only while both are active, so the
  // "BuyOrWatch" state alone does not bring it up.
  GameObject& buyPart = Fill(w, &overlay, "BuyPartPanel");
  customize.BuyPartPanel = buyPart.Ref();
  GameObject& buyOrWatch = Box(w, &buyPart, "buyOrWatchCard", {0, 0, 0}, {1100, 460, 0});
  AddImage(buyOrWatch, kPanel, "panel");
  GameObject& partQuestion = Box(w, &buyOrWatch, "pricePartInfo", {0, 90, 0}, {1020, 200, 0});
  pop.pricePartInfo = &AddText(partQuestion, "", 40);
  AddButton(w, &buyOrWatch, "buttonBuyPart", "COMPRAR", {-250, -130, 0}, {400, 100, 0}, &customize, "BuyThisPart");
  AddButton(w, &buyOrWatch, "buttonWatchVideo", "ASSISTIR VÍDEO", {250, -130, 0}, {400, 100, 0}, &customize,
            "PartForFree");
  // Closing goes to the pop-up controller, unlike the two choices above, which go to CustomizeCar.
  // The button's outer edges, 540 and 220, stay 10 inside the card's corner at 550 and 230.
  AddButton(w, &buyOrWatch, "buttonCloseBuyOrWatch", "X", {500, 180, 0}, {80, 80, 0}, &pop, "BuyOrWatchReturn");
  view.buyOrWatchCard = buyOrWatch.Ref();
  PopIn(buyOrWatch, {0, -320, 0}, 1, 0.3);  // rises from below
  buyPart.SetActive(false);

  GameObject& alert = Box(w, &overlay, "adsAlert", {0, 0, 0}, {1100, 420, 0});
  AddImage(alert, kPanel, "panel");
  GameObject& alertText = Box(w, &alert, "Text", {0, 60, 0}, {1020, 240, 0});
  // The $5000 is wording only and sets no amount. The garage's RequestMoney button repeats it in
  // its own label, so the two texts have to be changed together.
  AddText(alertText,
          "Sem dinheiro para a peça? Assista um vídeo promocional e ganhe o nível de graça, ou ganhe $5000 "
          "no botão de vídeo da garagem.",
          36);
  AddButton(w, &alert, "buttonCloseAdsAlert", "OK", {0, -140, 0}, {300, 100, 0}, &pop, "ADSAlertBack");
  view.adsAlert = alert.Ref();
  PopIn(alert, {420, 0, 0}, 1, 0.3);  // slides in from the right

  popOut = &pop;
}

// The advert on screen, the banner strip and the toast line, mirrored from their services.
void BuildAdvertViews(World& w, GameObject& canvas) {
  GameObject& root = Fill(w, &canvas, "advertViews");
  auto& view = root.AddComponent<AdvertOverlayView>();

  // Starts at 0.93 of the height, while the money boxes end at 0.915 of their panels.
  GameObject& banner = Rect(w, &root, "bannerView", {0.3f, 0.93f, 0}, {0.7f, 1.0f, 0});
  AddImage(banner, Color{0.95f, 0.95f, 0.95f, 1}, "banner");
  GameObject& bannerText = Fill(w, &banner, "Text");
  AddText(bannerText, "Anúncio", 28, Color{0.1f, 0.1f, 0.1f, 1});
  view.bannerStrip = banner.Ref();

  GameObject& toast = Rect(w, &root, "toastView", {0.3f, 0.08f, 0}, {0.7f, 0.16f, 0});
  AddImage(toast, Color{0.2f, 0.2f, 0.2f, 0.9f}, "panel");
  GameObject& toastText = Fill(w, &toast, "Text");
  view.toastText = &AddText(toastText, "", 32);
  view.toastBox = toast.Ref();

  GameObject& screen = Fill(w, &root, "advertScreen");
  AddImage(screen, Color{0, 0, 0, 1}, "panel");
  GameObject& countdown = Box(w, &screen, "advertCountdown", {0, 0, 0}, {900, 120, 0});
  // Left empty because AdvertOverlayView::Apply writes the remaining seconds while an advert is
  // showing.
  view.advertCountdown = &AddText(countdown, "", 60);
  // "CloseAdvert" must match the operation name that AdvertOverlayView registers in its reflection
  // block.
  AddButton(w, &screen, "buttonCloseAdvert", "X", {880, 460, 0}, {100, 100, 0}, &view, "CloseAdvert");
  view.advertScreen = screen.Ref();
}

}  // namespace

// Needs "Canvas", "showCarsPanel", "showMecaninaPanel", "showMainMenu" and "menuGarage" to exist
// already. The references to the scripts made here are used across many later CreateObject and
// AddComponent calls, so components must keep their address once created.
void BuildShopArea(World& w) {
  InstallSimulatedAdNetwork(w);
  InstallOverlayToast(w);
  GameObject& canvas = Need(w, "Canvas");
  const Settings* settings = w.GetSettings();

  GameObject& walletObject = w.CreateObject("BuyPartScript");
  auto& wallet = walletObject.AddComponent<BuyPartScript>();
  GameObject& customizeObject = w.CreateObject("CustomizeCar");
  auto& customize = customizeObject.AddComponent<CustomizeCar>();
  GameObject& adsObject = w.CreateObject("ADSController");
  auto& ads = adsObject.AddComponent<ADSController>();
  // Without settings the advert ids keep whatever ADSController gives them by default.
  if (settings) {
    ads.appId = settings->GetString("ads_appId");
    ads.bannerID = settings->GetString("ads_bannerId");
    ads.rewardedID = settings->GetString("ads_rewardedId");
  }
  w.CreateObject("SimpleToast").AddComponent<SimpleToast>();
  w.CreateObject("SaveNotice").AddComponent<SaveNotice>();

  BuildDealership(w, wallet);
  BuildCustomizationCarousel(w);

  // The money on the garage's main panel too, where a player decides what to do next.
  GameObject& mainWallet = Rect(w, &Need(w, "showMainMenu"), "walletMainPanel", kWalletTop[0], kWalletTop[1]);
  AddImage(mainWallet, kPanel, "panel");
  // The wallet script's bankRemainingCash field is taken by the dealership's text, so this second
  // display reads the amount from the script by itself instead of being written to.
  auto& mainWalletLabel = mainWallet.AddComponent<WalletLabel>();
  mainWalletLabel.label = &AddText(Fill(w, &mainWallet, "Text"), "", 44, kYellow, TextAlign::Center);

  GameObject& menu = Need(w, "menuGarage");
  AddButton(w, &menu, "RequestMoney", "+$5000 VÍDEO", {760, 470, 0}, {340, 100, 0}, &ads, "RequestMoney");

  // The panel is not switched off here; ADSController is given the reference to it.
  GameObject& noInternet = Box(w, &canvas, "noInternetAccessPanel", {0, 0, 0}, {900, 300, 0});
  AddImage(noInternet, kPanel, "panel");
  GameObject& noInternetText = Fill(w, &noInternet, "Text");
  AddText(noInternetText, "Sem conexão com a internet: os vídeos promocionais não estão disponíveis.", 36);
  ads.noInternetAccessPanel = noInternet.Ref();

  // Runs before the loop below, which collects just those level objects that have a Button at that
  // moment.
  WireLevelButtons(w);
  GameObject& lockObject = w.CreateObject("LockButtons");
  auto& lock = lockObject.AddComponent<LockButtons>();
  // Tries 5 x 3 = 15 names, from "MotorLevel1" to "NOSLevel3". An object that is absent or has no
  // Button is passed over silently, so a renamed button would drop out of the lock list without
  // any error.
  for (const char* part : {"MotorLevel", "ShiftLevel", "SuspensionLevel", "TurboLevel", "NOSLevel"}) {
    for (int level = 1; level <= 3; ++level) {
      if (GameObject* o = w.FindAny(part + std::to_string(level))) {
        if (Button* b = o->GetComponent<Button>()) lock.buttonsToLock.push_back(b);
      }
    }
  }

  PopUpAnimController* pop = nullptr;
  BuildPopUps(w, canvas, pop, customize, wallet);
  BuildAdvertViews(w, canvas);
}

}  // namespace g22
