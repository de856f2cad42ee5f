// The engine's UI and input models that a front end only feeds and draws: the driving pads, the pop-up cards
// the scene marks, and the named actions the game binds.
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Ui.h"
#include "engine/UiLayout.h"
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

// A 1920x1080 canvas fitted to a window: scaled to the narrower side and centred, rectangles placed by anchor
// and pivot, a scaled panel growing about its pivot; and what a pointer finds there.
TEST(UiLayoutModel, CanvasesFitTheWindowAndThePointerFindsTheTopmostTarget) {
  World world;
  GameObject& canvas = world.CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  auto rect = [&](const char* name, GameObject& parent, Vec3 pos, Vec3 size) -> GameObject& {
    GameObject& o = world.CreateObject(name, &parent);
    auto& r = o.AddComponent<UiRect>();
    r.anchoredPosition = pos;
    r.sizeDelta = size;
    return o;
  };
  GameObject& panel = rect("panel", canvas, {0, 0, 0}, {400, 200, 0});
  panel.AddComponent<Image>();
  GameObject& button = rect("button", panel, {100, 0, 0}, {100, 100, 0});
  button.AddComponent<Image>();
  button.AddComponent<Button>();
  GameObject& label = rect("label", button, {0, 0, 0}, {50, 50, 0});
  label.AddComponent<Text>();
  GameObject& hidden = rect("hidden", panel, {-100, 0, 0}, {100, 100, 0});
  hidden.AddComponent<Button>();
  hidden.SetActive(false);

  struct Case {
    int width, height;
    float x0, y0, x1, y1;  // the panel's pixels
  };
  const Case cases[] = {
      {1280, 720, 506.6667f, 293.3333f, 773.3333f, 426.6667f},  // 2/3 of a canvas unit a pixel
      {1280, 960, 506.6667f, 413.3333f, 773.3333f, 546.6667f},  // the same scale, bands above and below
      {3840, 2160, 1520, 880, 2320, 1280},                       // twice
  };
  for (const Case& c : cases) {
    std::vector<UiElement> out;
    LayOutUi(world, c.width, c.height, out);
    ASSERT_EQ(out.size(), 4u) << "panel, button, label and the hidden mark; not the canvas";
    EXPECT_EQ(out[0].object, &panel);
    EXPECT_NEAR(out[0].x0, c.x0, 1e-3);
    EXPECT_NEAR(out[0].y0, c.y0, 1e-3);
    EXPECT_NEAR(out[0].x1, c.x1, 1e-3);
    EXPECT_NEAR(out[0].y1, c.y1, 1e-3);
    EXPECT_TRUE(out[3].hidden);
    EXPECT_EQ(out[3].object, &hidden);
  }

  std::vector<UiElement> out;
  LayOutUi(world, 1280, 720, out);
  Vec3 onButton{(out[1].x0 + out[1].x1) / 2, (out[1].y0 + out[1].y1) / 2, 0};
  UiHit hit = HitTestUi(out, onButton);
  EXPECT_EQ(hit.button, button.GetComponent<Button>()) << "the label passes the click to its button";
  Vec3 onHidden{out[0].x0 + 10, (out[0].y0 + out[0].y1) / 2, 0};
  hit = HitTestUi(out, onHidden);
  EXPECT_TRUE(hit.blocked) << "the panel under the hidden button takes the pointer";
  EXPECT_EQ(hit.button, nullptr);
  EXPECT_FALSE(HitTestUi(out, {5, 5, 0}).blocked);

  // Scaled to half about its centre pivot, the panel shrinks in place and its children with it.
  panel.SetLocalScale({0.5f, 0.5f, 1});
  out.clear();
  LayOutUi(world, 1280, 720, out);
  EXPECT_NEAR(out[0].x0, 573.3333f, 1e-3);
  EXPECT_NEAR(out[0].x1, 706.6667f, 1e-3);
  EXPECT_NEAR(out[1].x1 - out[1].x0, 100 * 2.0f / 3 * 0.5f, 1e-3);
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
