// The garage's layout once the banner is up: the banner covers nothing the player reads, and the money is on
// the main panel as well as in the dealership.
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Ui.h"
#include "support/GameHarness.h"

namespace g22::test {
namespace {

bool Overlap(const UiRect::Box& a, const UiRect::Box& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Every text with something written in it that is on screen now, with its rectangle.
std::vector<std::pair<std::string, UiRect::Box>> ShownTexts(World& w, const GameObject* except) {
  std::vector<std::pair<std::string, UiRect::Box>> out;
  for (GameObject* o : w.AllObjects()) {
    if (!o->ActiveInHierarchy() || (except != nullptr && (o == except || o->IsDescendantOf(*except)))) continue;
    const Text* t = o->GetComponent<Text>();
    const UiRect* r = o->GetComponent<UiRect>();
    if (t == nullptr || r == nullptr || t->text.empty()) continue;
    out.emplace_back(o->Name() + " \"" + t->text + "\"", r->CanvasBox());
  }
  return out;
}

TEST(GarageLayout, TheBannerCoversNoTextOfTheGaragePanels) {
  GameHarness h;
  h.RunFor(12.0);  // the banner comes 11 s after start
  GameObject* banner = h.W().FindAny("bannerView");
  ASSERT_NE(banner, nullptr);
  ASSERT_TRUE(banner->ActiveInHierarchy()) << "the banner is not up";
  const UiRect::Box strip = banner->GetComponent<UiRect>()->CanvasBox();
  for (const char* panel : {"", "press buttonShowCarsPanel", "press buttonShowMecanicaPanel"}) {
    SCOPED_TRACE(panel);
    if (*panel) {
      h.Cmd(panel);
      h.RunFor(3.0);  // the panel's title card has gone back up
    }
    for (const auto& [what, box] : ShownTexts(h.W(), banner)) EXPECT_FALSE(Overlap(box, strip)) << what;
    h.Cmd("call GameController.ShowMainPanel");
  }
}

TEST(GarageLayout, TheMainPanelShowsTheMoneyAsItChanges) {
  GameHarness h;
  h.RunFor(1.0);
  h.Cmd("expect @walletMainPanel.active true");
  h.Cmd("expect @walletMainPanel.child[0].text \"$12000\"");
  h.Cmd("call BuyPartScript.GetMoreMoney 5000");
  h.Step();
  h.Cmd("expect @walletMainPanel.child[0].text \"$17000\"");
  h.Cmd("press buttonShowCarsPanel");
  h.Cmd("expect @showMainMenu.active false");
  h.Cmd("expect BuyPartScript.bankRemainingCash.text \"$17000\"");
}

}  // namespace
}  // namespace g22::test
