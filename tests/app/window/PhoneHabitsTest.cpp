// What a phone game does and the desktop window does too: stop and fall silent when put away, and keep its
// buttons on screen and under the finger whatever size the window takes.
#include <chrono>
#include <vector>

#include "app/window/WindowGame.h"
#include "game/shop/BuyPartScript.h"

namespace g22::app::test {
namespace {

class PhoneHabits : public WindowGame {
 protected:
  // The window event SDL sends when the window manager (or, on a phone, the system) acts on the window.
  void WindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }

  // Escape as the keyboard (or the phone's back button) sends it, handled by the next frame.
  void PressBack() {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event e{};
      e.type = type;
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
      e.key.keysym.sym = SDLK_ESCAPE;
      e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
      ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
      Run(kFrame);
    }
  }

  // The buttons the player can press now, each found by a name that is its own.
  std::vector<GameObject*> PressableButtons() {
    std::vector<GameObject*> out;
    for (GameObject* o : W().AllObjects()) {
      Button* b = o->GetComponent<Button>();
      if (b == nullptr || !b->interactable || !o->ActiveInHierarchy() || o->GetComponent<UiRect>() == nullptr) continue;
      if (o->GetComponent<UiRect>()->FindCanvas() == nullptr || W().FindAny(o->Name()) != o) continue;
      out.push_back(o);
    }
    return out;
  }
};

TEST_F(PhoneHabits, MinimisedOnTheStreetTheGameStopsFallsSilentAndComesBackPaused) {
  Cmd("call GameController.ButtonExitGarage");
  Run(0.5);
  ASSERT_FALSE(Read("GameController.onGarage").AsBool());
  ASSERT_FALSE(Read("GameController.isPaused").AsBool());
  ASSERT_FALSE(Front().AudioPaused());
  // Money that only the wallet holds so far: the game saves it on quitting, and now on being put away.
  BuyPartScript* wallet = W().GetInstance<BuyPartScript>();
  ASSERT_NE(wallet, nullptr);
  wallet->money += 345;
  ASSERT_NE(W().Store().GetInt("MONEY"), wallet->money);

  WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  Run(kFrame);
  ASSERT_TRUE(Front().InBackground());
  const double before = W().GameTime();
  Run(1.0);
  EXPECT_EQ(W().GameTime(), before) << "the world moved on while minimised";
  EXPECT_TRUE(Front().AudioPaused()) << "the sound goes on while minimised";
  EXPECT_TRUE(Read("GameController.isPaused").AsBool());
  // The wallet was saved on the way out, as it is on quitting.
  EXPECT_EQ(W().Store().GetInt("MONEY"), wallet->money);

  WindowEvent(SDL_WINDOWEVENT_RESTORED);
  Run(0.5);
  EXPECT_FALSE(Front().InBackground());
  EXPECT_FALSE(Front().AudioPaused());
  // Back at the pause menu, with the world crawling at the paused time scale until the player resumes.
  EXPECT_TRUE(Read("GameController.pauseMenu.active").AsBool());
  EXPECT_GT(W().GameTime(), before);
  EXPECT_NEAR(W().TimeScale(), 0.03f, 1e-6);
}

TEST_F(PhoneHabits, MinimisedInTheGarageTheGameWaitsUnpaused) {
  WindowEvent(SDL_WINDOWEVENT_HIDDEN);
  Run(kFrame);
  const double before = W().GameTime();
  Run(0.5);
  EXPECT_EQ(W().GameTime(), before);
  EXPECT_TRUE(Front().AudioPaused());
  WindowEvent(SDL_WINDOWEVENT_SHOWN);
  Run(0.5);
  EXPECT_FALSE(Read("GameController.isPaused").AsBool()) << "the garage has no pause menu to come back to";
  EXPECT_GT(W().GameTime(), before);
  EXPECT_FALSE(Front().AudioPaused());
}

// Back goes one step up the garage's menu tree, and on the street in and out of the pause menu.
TEST_F(PhoneHabits, BackStepsOutOfEachScreen) {
  struct Case {
    std::vector<const char*> open;  // GameController operations that reach the screen
    const char* shownAfter;         // the GameController panel that back leads to
    const char* hiddenAfter;        // the panel that back leaves
  };
  const Case cases[] = {
      {{"ShowMecanicaPanel", "ShowMotorCustomize"}, "showMecaninaPanel", "buttonsMotor"},
      {{"ShowMecanicaPanel", "ShowWheelCustomize"}, "showMecaninaPanel", "buttonsWheels"},
      {{"ShowMecanicaPanel"}, "showMainMenu", "showMecaninaPanel"},
      {{"ShowCarsPanel"}, "showMainMenu", "showCarsPanel"},
      {{"ShowPinturaPanel"}, "showMainMenu", "showPinturaPanel"},
      // The garage's main panel is the root: back leaves it as it is on the desktop.
      {{}, "showMainMenu", "pauseMenu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("from ") + (c.open.empty() ? "the main panel" : c.open.back()));
    Cmd("call GameController.ShowMainPanel");
    for (const char* op : c.open) Cmd(std::string("call GameController.") + op);
    Run(0.2);
    ASSERT_NO_FATAL_FAILURE(PressBack());
    Run(0.2);
    EXPECT_TRUE(Read(std::string("GameController.") + c.shownAfter + ".active").AsBool());
    EXPECT_FALSE(Read(std::string("GameController.") + c.hiddenAfter + ".active").AsBool());
    EXPECT_FALSE(Read("GameController.isPaused").AsBool());
  }
  Cmd("call GameController.ButtonExitGarage");
  Run(0.3);
  ASSERT_NO_FATAL_FAILURE(PressBack());
  EXPECT_TRUE(Read("GameController.isPaused").AsBool());
  EXPECT_TRUE(Read("GameController.pauseMenu.active").AsBool());
  ASSERT_NO_FATAL_FAILURE(PressBack());
  EXPECT_FALSE(Read("GameController.isPaused").AsBool());
  EXPECT_FALSE(Read("GameController.pauseMenu.active").AsBool());
}

// From the desktop's default to a small phone's screen, a wide one and a large monitor: every button the
// garage shows is inside the window and big enough for a finger, and taps reach them.
TEST_F(PhoneHabits, ResizedWindowKeepsEveryButtonOnScreenAndPressable) {
  struct Size {
    int w, h;
  };
  for (Size size : {Size{800, 480}, Size{2400, 1080}, Size{1920, 1080}, Size{600, 800}, Size{1280, 720}}) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    ASSERT_NO_FATAL_FAILURE(ResizeTo(size.w, size.h));
    const std::vector<GameObject*> buttons = PressableButtons();
    ASSERT_GE(buttons.size(), 4u) << "the garage's main screen should offer its buttons";
    for (GameObject* o : buttons) {
      ScreenBox b = OnScreen(*o->GetComponent<UiRect>());
      EXPECT_TRUE(b.x0 >= -0.5f && b.y0 >= -0.5f && b.x1 <= width_ + 0.5f && b.y1 <= height_ + 0.5f)
          << o->Name() << " reaches out of the window: " << b.x0 << "," << b.y0 << " - " << b.x1 << "," << b.y1;
      EXPECT_GE(b.y1 - b.y0, 20.0f) << o->Name() << " is too small to press";
    }
    // The frame at this size, for a look by eye (in the build tree's window_shots).
    const std::string shot = ShotPath("phone_habits_" + std::to_string(size.w) + "x" + std::to_string(size.h) + ".png");
    std::string error;
    EXPECT_TRUE(Front().Screenshot(shot, &error)) << error;
    // A real tap on the dealership's button opens it, and one on its way back returns to the garage.
    Tap(0, CentreOf("buttonShowCarsPanel"));
    Run(0.3);
    EXPECT_TRUE(Read("GameController.showCarsPanel.active").AsBool())
        << "the tap did not reach the dealership's button";
    Tap(0, CentreOf("buttonReturnMainMenu"));
    Run(0.3);
    EXPECT_FALSE(Read("GameController.showCarsPanel.active").AsBool()) << "the tap did not reach the way back";
  }
}

// A window the player has resized keeps its size when some other setting changes from the console; only a
// change to r_width, r_height or r_fullscreen resizes it.
TEST_F(PhoneHabits, ChangingAnotherSettingLeavesAResizedWindowAlone) {
  ASSERT_NO_FATAL_FAILURE(ResizeTo(1000, 600));
  Set("r_vsync", "0");
  Set("ui_density", "1");
  Run(0.5);
  SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &width_, &height_);
  EXPECT_EQ(width_, 1000);
  EXPECT_EQ(height_, 600);
}

}  // namespace
}  // namespace g22::app::test
