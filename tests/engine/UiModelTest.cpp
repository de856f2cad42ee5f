// The engine's UI and input models that a front end only feeds and draws: the driving pads, the pop-up cards
// the scene marks, and the named actions the game binds.
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Ui.h"
#include "engine/World.h"
#include "support/GameHarness.h"

namespace g22 {
namespace {

struct PadsFixture : ::testing::Test {
  World world;
  GameObject* holder = nullptr;
  TouchPads* pads = nullptr;
  void SetUp() override {
    holder = &world.CreateObject("pads");
    pads = &holder->AddComponent<TouchPads>();
    pads->AddDrivingPads();
    pads->LayOut(1280, 720);
  }
  Vec3 Centre(int i) const {
    const TouchPads::Pad& p = pads->pads[static_cast<size_t>(i)];
    return {(p.x0 + p.x1) * 0.5f, (p.y0 + p.y1) * 0.5f, 0};
  }
  std::pair<float, float> Axes() const {
    float h = 0, v = 0;
    pads->AddAxes(h, v);
    return {h, v};
  }
};

TEST_F(PadsFixture, ThumbSizedPadsSitInTheBottomCornersSteeringLeftPedalsRight) {
  ASSERT_EQ(pads->pads.size(), 4u);
  const float u = 720 * 0.16f, m = u * 0.3f;
  const float x0s[] = {m, 2 * m + u, 1280 - 2 * m - 2 * u, 1280 - m - u};
  const char* labels[] = {"<", ">", "FREIO", "ACELERAR"};
  for (int i = 0; i < 4; ++i) {
    const TouchPads::Pad& p = pads->pads[static_cast<size_t>(i)];
    EXPECT_EQ(p.label, labels[i]);
    EXPECT_FLOAT_EQ(p.x0, x0s[i]) << labels[i];
    EXPECT_NEAR(p.x1 - p.x0, u, 1e-3);
    EXPECT_FLOAT_EQ(p.y0, m);
    EXPECT_FLOAT_EQ(p.y1, m + u);
  }
  pads->LayOut(320, 240);  // a small window keeps 64-pixel pads
  EXPECT_FLOAT_EQ(pads->pads[0].x1 - pads->pads[0].x0, 64);
}

TEST_F(PadsFixture, FingersHoldAxesSlideBetweenPadsAndLetGo) {
  EXPECT_FALSE(pads->PointerDown(7, {640, 360, 0})) << "between the pads the finger is the mouse";
  ASSERT_TRUE(pads->PointerDown(1, Centre(0)));  // steer left
  ASSERT_TRUE(pads->PointerDown(2, Centre(3)));  // throttle
  EXPECT_EQ(Axes(), std::make_pair(-1.0f, 1.0f));
  EXPECT_TRUE(pads->PointerMoved(1, Centre(1))) << "the thumb slides to the right pad";
  EXPECT_TRUE(pads->IsHeld(1));
  EXPECT_FALSE(pads->IsHeld(0));
  EXPECT_EQ(Axes(), std::make_pair(1.0f, 1.0f));
  EXPECT_TRUE(pads->PointerMoved(1, {640, 360, 0})) << "off every pad the hold stays, holding nothing";
  EXPECT_EQ(Axes(), std::make_pair(0.0f, 1.0f));
  EXPECT_TRUE(pads->AnyHeld());
  EXPECT_FALSE(pads->PointerMoved(9, Centre(0))) << "a pointer that holds nothing is not the pads'";
  EXPECT_TRUE(pads->PointerUp(2));
  EXPECT_TRUE(pads->PointerUp(1));
  EXPECT_FALSE(pads->PointerUp(1));
  EXPECT_FALSE(pads->AnyHeld());

  pads->PointerDown(3, Centre(2));
  holder->SetActive(false);
  EXPECT_FALSE(pads->Shown());
  EXPECT_EQ(pads->PadAt(Centre(2)), -1) << "hidden pads take no finger";
  EXPECT_FALSE(pads->PointerDown(4, Centre(2)));
  pads->LayOut(1280, 720);
  EXPECT_FALSE(pads->AnyHeld()) << "a new layout lets every hold go";
}

// The actions a platform reports reach what the game bound, in the world they were bound in.
TEST(InputActions, TheGameBindsPauseAndQuit) {
  test::GameHarness h;
  h.RunFor(0.5);
  Input& in = h.W().GetInput();
  EXPECT_FALSE(in.TriggerAction("Jump")) << "nothing is bound to it";
  ASSERT_TRUE(in.TriggerAction("Pause"));
  h.Step();
  EXPECT_TRUE(h.Bool("@pauseMenu.active"));
  ASSERT_TRUE(h.Cmd("restart"));
  EXPECT_TRUE(h.W().GetInput().TriggerAction("Pause")) << "the new world binds its own";
}

// The scene marks the overlay's cards with how they come in; the front end reads only that.
TEST(PopInCards, TheShopsCardsComeInTheirOwnWays) {
  test::GameHarness h;
  struct Case {
    const char* card;
    Vec3 slide;
    float startScale;
    double seconds;
  };
  const Case cases[] = {{"popUpCard", {0, 260, 0}, 1, 0.3},
                        {"confirmPanel", {0, 0, 0}, 0.85f, 0.2},
                        {"buyOrWatchCard", {0, -320, 0}, 1, 0.3},
                        {"adsAlert", {420, 0, 0}, 1, 0.3},
                        {"questionShade", {0, 0, 0}, 1, 0.2}};
  for (const Case& c : cases) {
    GameObject* o = h.W().FindAny(c.card);
    ASSERT_NE(o, nullptr) << c.card;
    auto* p = o->GetComponent<PopInCard>();
    ASSERT_NE(p, nullptr) << c.card;
    EXPECT_EQ(p->slide, c.slide) << c.card;
    EXPECT_FLOAT_EQ(p->startScale, c.startScale) << c.card;
    EXPECT_DOUBLE_EQ(p->seconds, c.seconds) << c.card;
  }
}

}  // namespace
}  // namespace g22
