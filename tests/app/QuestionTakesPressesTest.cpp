// A card that asks the player something takes every press until it is answered: nothing behind it is hit.
#include <gtest/gtest.h>

#include "app/UiRenderer.h"
#include "engine/GameObject.h"
#include "engine/Ui.h"
#include "support/GameHarness.h"

namespace g22::app {
namespace {

constexpr int kWidth = 1280, kHeight = 720;

// The centre of an element in window pixels (origin bottom-left), the canvas fitted to the window.
Vec3 PixelOf(World& w, const std::string& name) {
  GameObject* o = w.FindAny(name);
  EXPECT_NE(o, nullptr) << name;
  if (o == nullptr) return {};
  const UiRect* r = o->GetComponent<UiRect>();
  const Canvas* c = r->FindCanvas();
  const UiRect::Box b = r->CanvasBox();
  const float s = std::min(kWidth / c->referenceWidth, kHeight / c->referenceHeight);
  const float tx = (kWidth - c->referenceWidth * s) * 0.5f, ty = (kHeight - c->referenceHeight * s) * 0.5f;
  return {(b.x + b.w * 0.5f) * s + tx, (b.y + b.h * 0.5f) * s + ty, 0};
}

struct Question {
  const char* what;
  // Console lines that bring the question up, the last one opening it. The mechanic's first opening in a run
  // shows the advert notice by itself.
  std::vector<std::string> open;
  const char* behind;  // a button of the panel behind it
  const char* answer;  // a button on the card
  const char* close;   // the console line that answers it
};

TEST(QuestionTakesPresses, NothingBehindAnOpenQuestionCanBePressed) {
  const Question questions[] = {
      {"car purchase",
       {"press buttonShowCarsPanel", "press carRightArrow", "press BuyButton"},
       "carRightArrow",
       "buttonYes",
       "press buttonNo"},
      {"part purchase",
       {"press buttonShowMecanicaPanel", "press buttonCloseAdsAlert", "call CustomizeCar.ReceiveLevelRequested 1"},
       "customRightArrow",
       "buttonBuyPart",
       "press buttonCloseBuyOrWatch"},
      {"advert notice",
       {"press buttonShowMecanicaPanel"},
       "customRightArrow",
       "buttonCloseAdsAlert",
       "press buttonCloseAdsAlert"},
      {"race offer",
       {"press ButtonExitGarage", "enter gol tag:zona_racha"},
       "mobileButton",
       "IWannaRacha",
       "press IDontWannaRacha"},
  };
  for (const Question& q : questions) {
    SCOPED_TRACE(q.what);
    test::GameHarness h;
    h.RunFor(1.0);
    UiRenderer ui;
    for (size_t i = 0; i + 1 < q.open.size(); ++i) h.Cmd(q.open[i]);
    h.RunFor(3.0);  // the panel's title card has gone back up
    const Vec3 behind = PixelOf(h.W(), q.behind);
    Button* behindButton = h.W().FindAny(q.behind)->GetComponent<Button>();
    if (q.open.size() > 1) {
      ASSERT_EQ(ui.HitTest(h.W(), behind, kWidth, kHeight).button, behindButton) << "reachable before the question";
    }

    h.Cmd(q.open.back());
    h.RunFor(3.0);
    UiRenderer::Hit hit = ui.HitTest(h.W(), behind, kWidth, kHeight);
    EXPECT_EQ(hit.button, nullptr) << "the question lets a press through to " << q.behind;
    EXPECT_TRUE(hit.blocked);
    // The corners of the window are covered too.
    for (Vec3 corner : {Vec3{2, 2, 0}, Vec3{kWidth - 2.0f, kHeight - 2.0f, 0}}) {
      EXPECT_TRUE(ui.HitTest(h.W(), corner, kWidth, kHeight).blocked);
    }
    Button* answer = h.W().FindAny(q.answer)->GetComponent<Button>();
    EXPECT_EQ(ui.HitTest(h.W(), PixelOf(h.W(), q.answer), kWidth, kHeight).button, answer);

    h.Cmd(q.close);
    h.RunFor(0.5);
    EXPECT_EQ(ui.HitTest(h.W(), behind, kWidth, kHeight).button, behindButton) << "reachable again once answered";
  }
}

}  // namespace
}  // namespace g22::app
