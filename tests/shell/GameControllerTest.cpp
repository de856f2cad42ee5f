/*
 * Runs the game controller's operations, by name or through the screen's buttons, and checks what
 * they leave behind in the scene. Panel switching is checked from a table: for each row the test
 * prepares the scene, puts the switched objects into a known state, runs one operation and
 * compares. The remaining tests cover the pause, the muting of sounds, leaving an online game,
 * clearing computer cars, quitting and the garage entrance. Panels, pause flag and time scale live
 * in the same world for a whole test, so the order of calls within a test matters.
 */
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "engine/Ui.h"
#include "game/garage/CarChoose.h"
#include "game/shop/BuyPartScript.h"
#include "game/shop/PopUpAnimController.h"
#include "services/multiplayer/Multiplayer.h"

namespace g22::test {
namespace {

// Every object the game controller switches, by its field name (also the scene object's name).
const std::vector<std::string> kSwitched = {
    "uIControllers",     "buttonEnterGarage",    "menuGarage",    "showMainMenu",  "showCarsPanel",
    "showMecaninaPanel", "showPinturaPanel",     "buttonsMotor",  "buttonsCambio", "buttonsSuspension",
    "buttonsTurbo",      "buttonsNOS",           "buttonsWheels", "colorPicker",   "statsBoard",
    "buttonExitGame",    "buttonReturnMainMenu", "pauseMenu",     "startTypeMenu", "GarageButtons",
    "mobileButton"};

// Pins the state that the other tests start from: in the garage, main menu up, not paused, nothing
// muted and time at full speed.
TEST_F(ShellTest, FreshStartOpensTheGarageWithLoudMusic) {
  EXPECT_TRUE(Game().onGarage);
  EXPECT_TRUE(Shown("menuGarage"));
  EXPECT_TRUE(Shown("showMainMenu"));
  EXPECT_TRUE(Shown("buttonExitGame"));
  for (const char* off :
       {"uIControllers", "pauseMenu", "showCarsPanel", "colorPicker", "statsBoard", "startTypeMenu",
        "buttonEnterGarage", "buttonReturnMainMenu", "showMecaninaPanel", "showPinturaPanel", "buttonsMotor"}) {
    EXPECT_FALSE(Shown(off)) << off;
  }
  EXPECT_FALSE(Game().isPaused);
  EXPECT_FALSE(Game().isMutedMusic);
  EXPECT_FALSE(Game().isMutedGame);
  EXPECT_FALSE(Game().CheckIsDev());
  EXPECT_FLOAT_EQ(h.W().TimeScale(), 1.0f);
  EXPECT_TRUE(Music().IsPlaying());
  // The expected clip name is read from the audio controller itself, so the test does not depend
  // on what the clip is called.
  EXPECT_EQ(Music().LastClipName(), h.Str("AudioController.themeMenu01"));
  EXPECT_FLOAT_EQ(Music().volume, 1.0f);
  EXPECT_EQ(h.Str("@musicStatusTXT.text"), "Sem Musica");
}

// The table's rows hold lambdas and free functions that are not members of the fixture, so the
// using declarations make the inherited harness and object lookup public for them.
class PanelTableTest : public ShellTest {
 public:
  using ShellTest::h;
  using ShellTest::Object;

  PopUpAnimController& PopUps() { return *h.W().GetInstance<PopUpAnimController>(); }
  std::string PopUpTitle() { return PopUps().storeInfo->text; }
  // Empties the title so that one left by an earlier row cannot pass for the title the operation
  // under test should set.
  void ClearPopUpTitle() { PopUps().storeInfo->text.clear(); }
  Button& MotorLevel1() { return *Object("MotorLevel1").GetComponent<Button>(); }
  CarChoose& Choose() { return *h.W().GetInstance<CarChoose>(); }
  GameObject* CarCamera() { return Choose().cameraCar.Get(); }
  GameObject* GarageCamera() { return Choose().cameraStore.Get(); }
};

// One row of the panel table: what an operation shows and hides, and a check of the calls it makes first
// (`arrange` puts the scene where those calls leave a trace, `calledFirst` looks for it).
struct PanelRow {
  // The method name without its "GameController." prefix, which the test adds when it makes the
  // call.
  std::string operation;
  std::vector<std::string> shows;
  std::vector<std::string> hides;
  // The empty default lets a row leave this out while the test still calls it unconditionally;
  // calling an empty std::function would throw.
  std::function<void(PanelTableTest&)> arrange = [](PanelTableTest&) {};
  std::function<void(PanelTableTest&)> calledFirst = [](PanelTableTest&) {};
};

// A gol with no engine levels: the refresh of the level buttons makes engine level 1 pressable again.
void BlockLevelButton(PanelTableTest& p) { p.MotorLevel1().interactable = false; }
// Goes with BlockLevelButton: the button was made unpressable beforehand, so finding it pressable
// proves that the refresh ran.
void LevelButtonsRefreshed(PanelTableTest& p) { EXPECT_TRUE(p.MotorLevel1().interactable); }

// Builds the rows in the order in which they run. They share one world, so a row can start from
// where the one before it ended: ButtonExitGarage needs no preparation because ButtonEnterGarage
// has just left the game in the garage.
std::vector<PanelRow> Rows() {
  const std::vector<std::string> subPanels = {"buttonsMotor", "buttonsCambio", "buttonsSuspension",
                                              "buttonsTurbo", "buttonsNOS",    "buttonsWheels"};
  std::vector<PanelRow> rows = {
      {"ButtonEnterGarage",
       {"menuGarage", "buttonExitGame"},
       {"buttonEnterGarage", "buttonReturnMainMenu", "pauseMenu", "uIControllers"},
       [](PanelTableTest& p) {
         // A fresh scene starts in the garage, so it is left first; otherwise the flag and the
         // cameras would already be as expected before the call.
         p.h.Call("GameController.ButtonExitGarage");
         ASSERT_FALSE(p.GarageCamera()->ActiveSelf());
       },
       [](PanelTableTest& p) {
         // Entering sets the garage flag and swaps the car camera for the garage camera; the next
         // row checks the reverse.
         EXPECT_TRUE(p.h.Bool("GameController.onGarage"));
         EXPECT_TRUE(p.GarageCamera()->ActiveSelf());
         EXPECT_FALSE(p.CarCamera()->ActiveSelf());
       }},
      {"ButtonExitGarage",
       {"GarageButtons", "uIControllers"},
       {"menuGarage", "buttonExitGame", "buttonReturnMainMenu", "startTypeMenu"},
       [](PanelTableTest&) {},
       [](PanelTableTest& p) {
         EXPECT_FALSE(p.h.Bool("GameController.onGarage"));
         EXPECT_TRUE(p.CarCamera()->ActiveSelf());
         EXPECT_FALSE(p.GarageCamera()->ActiveSelf());
       }},
      {"SelectTypeGame", {"startTypeMenu"}, {"GarageButtons"}},
      {"ShowMainPanel",
       {"showMainMenu", "buttonExitGame"},
       {"showCarsPanel", "showMecaninaPanel", "showPinturaPanel", "colorPicker", "statsBoard", "buttonReturnMainMenu"},
       // Browsing the dealership has put the fusca on show; the gol was the car before.
       [](PanelTableTest& p) {
         // Sets up two different cars so that the return to the earlier one shows: without it the
         // chosen car would still be the fusca after the call.
         p.h.W().GetInstance<BuyPartScript>()->oldCar = "gol";
         p.Choose().SetCar("fusca");
       },
       [](PanelTableTest& p) { EXPECT_EQ(p.h.Str("CarChoose.carChoosed"), "gol"); }},
      {"ShowCarsPanel",
       {"showCarsPanel", "statsBoard", "buttonReturnMainMenu"},
       {"showMainMenu", "showMecaninaPanel", "showPinturaPanel", "colorPicker", "buttonExitGame"},
       [](PanelTableTest& p) { p.ClearPopUpTitle(); },
       [](PanelTableTest& p) { EXPECT_EQ(p.PopUpTitle(), "Concessionária"); }},
      // The mechanics card is shown only once the advert notice has been; the notice comes after the card
      // on the first visit, so the first visit shows the notice and no card.
      {"ShowMecanicaPanel",
       {"showMecaninaPanel", "statsBoard", "buttonReturnMainMenu"},
       {"showMainMenu", "showCarsPanel", "showPinturaPanel", "colorPicker", "buttonExitGame"},
       [](PanelTableTest& p) {
         // Clearing the flag stages a first visit, whatever earlier rows have done.
         p.PopUps().adsAlertSend = false;
         p.ClearPopUpTitle();
         BlockLevelButton(p);
       },
       [](PanelTableTest& p) {
         EXPECT_EQ(p.PopUpTitle(), "");
         EXPECT_TRUE(p.PopUps().adsAlertSend);
         // The animator's state shows that the advert notice was really played, and not merely
         // marked as sent.
         EXPECT_EQ(p.h.Str("PopUpAnimController.animController.state"), "ADSAlert");
         LevelButtonsRefreshed(p);
       }},
      {"ShowPinturaPanel",
       {"showPinturaPanel", "colorPicker"},
       {"showMainMenu", "showCarsPanel", "showMecaninaPanel", "statsBoard", "buttonExitGame"},
       [](PanelTableTest& p) { p.ClearPopUpTitle(); },
       [](PanelTableTest& p) { EXPECT_EQ(p.PopUpTitle(), "Oficina de Pintura"); }},
      {"BackToMecanincaMenu",
       {"showMecaninaPanel", "buttonReturnMainMenu"},
       {"buttonsMotor", "buttonsCambio", "buttonsSuspension", "buttonsTurbo", "buttonsNOS", "buttonsWheels",
        "buttonExitGame"}},
  };
  // The tuning operations differ only in the sub-panel they open, so their rows are generated from
  // these pairs.
  const std::vector<std::pair<std::string, std::string>> tuning = {{"ShowMotorCustomize", "buttonsMotor"},
                                                                   {"ShowCambioCustomize", "buttonsCambio"},
                                                                   {"ShowSuspensionCustomize", "buttonsSuspension"},
                                                                   {"ShowTurboCustomize", "buttonsTurbo"},
                                                                   {"ShowNOSCustomize", "buttonsNOS"},
                                                                   {"ShowWheelCustomize", "buttonsWheels"}};
  for (const auto& [op, panel] : tuning) {
    PanelRow row{op,
                 {panel},
                 {"showMecaninaPanel", "buttonExitGame", "buttonReturnMainMenu"},
                 BlockLevelButton,
                 LevelButtonsRefreshed};
    // A tuning screen must close its siblings. ShowNOSCustomize, for example, hides the three
    // common objects plus the five other sub-panels, eight in all.
    for (const std::string& other : subPanels) {
      if (other != panel) row.hides.push_back(other);
    }
    rows.push_back(row);
  }
  return rows;
}

// Checks both sides of each row: the named objects must change, and the other objects of kSwitched
// must keep their state.
TEST_F(PanelTableTest, EachOperationShowsAndHidesItsPanelsAndLeavesTheRest) {
  for (const PanelRow& row : Rows()) {
    SCOPED_TRACE(row.operation);
    // Has to run before the panels are set, since some preparations call controller operations
    // that switch panels themselves.
    row.arrange(*this);
    // An ASSERT inside a lambda leaves just that lambda, so a failed preparation has to be caught
    // here to stop the test.
    if (HasFatalFailure()) return;
    // Everything the row names starts the other way round; the rest alternates, and must stay as it is.
    std::map<std::string, bool> before;
    bool flip = false;
    for (const std::string& name : kSwitched) {
      // Flips first and then stores, so the names get true, false, true and so on. With both
      // values present, an operation that showed or hid everything would be caught.
      before[name] = flip = !flip;
    }
    // Starting from the opposite state means that an operation which does nothing fails, instead
    // of passing because the panel was already right.
    for (const std::string& name : row.shows) before[name] = false;
    for (const std::string& name : row.hides) before[name] = true;
    for (const auto& [name, shown] : before) Object(name).SetActive(shown);

    h.Call("GameController." + row.operation);

    for (const std::string& name : row.shows) EXPECT_TRUE(Shown(name)) << name << " shown";
    for (const std::string& name : row.hides) EXPECT_FALSE(Shown(name)) << name << " hidden";
    for (const auto& [name, shown] : before) {
      // Objects the row does not name must still have the state they were given before the call.
      bool named = std::find(row.shows.begin(), row.shows.end(), name) != row.shows.end() ||
                   std::find(row.hides.begin(), row.hides.end(), name) != row.hides.end();
      if (!named) {
        EXPECT_EQ(Shown(name), shown) << name << " untouched";
      }
    }
    row.calledFirst(*this);
    // Lets work that the operation left for later frames happen before the next row prepares its
    // scene.
    h.Step(2);
  }
}

// Presses the real buttons in one continuous walk, from the garage panels out to the street and
// through a pause. The table calls the operations by name and would not notice a button wired to
// the wrong one.
TEST_F(ShellTest, ScreenButtonsRunTheirOperations) {
  h.Press("buttonShowMecanicaPanel");
  EXPECT_TRUE(Shown("showMecaninaPanel"));
  h.Press("buttonNOSCustomize");
  EXPECT_TRUE(Shown("buttonsNOS"));
  h.Press("backFrom_buttonsNOS");
  EXPECT_TRUE(Shown("showMecaninaPanel"));
  EXPECT_FALSE(Shown("buttonsNOS"));
  h.Press("buttonReturnMainMenu");
  EXPECT_TRUE(Shown("showMainMenu"));
  h.Press("buttonShowPinturaPanel");
  EXPECT_TRUE(Shown("colorPicker"));
  h.Press("backFromPintura");
  EXPECT_TRUE(Shown("showMainMenu"));
  h.Press("ButtonExitGarage");
  EXPECT_FALSE(Game().onGarage);
  EXPECT_TRUE(Shown("uIControllers"));
  h.Press("buttonSelectTypeGame");
  EXPECT_TRUE(Shown("startTypeMenu"));
  h.Press("mobileButton");
  EXPECT_TRUE(Game().isPaused);
  h.Press("buttonResume");
  EXPECT_FALSE(Game().isPaused);
}

// Makes the same exit and entry twice, offline and then connected, so the connection is the one
// thing that can account for the loading indicator.
TEST_F(ShellTest, EnteringTheGarageWhileConnectedLeavesTheOnlineGameFirst) {
  class Connected : public MultiplayerService {
   public:
    // Overrides the connection query alone; whatever else the service is asked is answered by the
    // base class.
    bool IsConnected() const override { return true; }
  };
  h.Call("GameController.ButtonExitGarage");
  EXPECT_FALSE(Shown("loadingIndicatorGame"));
  h.Call("GameController.ButtonEnterGarage");
  EXPECT_FALSE(Shown("loadingIndicatorGame")) << "offline: nothing to leave";

  // Replaces the service after the offline half, in the same world and with the controller already
  // running.
  h.W().SetService<MultiplayerService>(std::make_shared<Connected>());
  h.Call("GameController.ButtonExitGarage");
  h.Call("GameController.ButtonEnterGarage");
  EXPECT_TRUE(Shown("loadingIndicatorGame"));
  EXPECT_TRUE(Game().onGarage);
}

// PauseGame is a toggle: the first call pauses and the second resumes, and both are checked on the
// same set of values.
TEST_F(ShellTest, PauseSlowsTheWorldAndSilencesTheCarTwoPressesRestore) {
  h.Call("GameController.ButtonExitGarage");
  GameObject& sound = CarSound();
  ASSERT_TRUE(sound.ActiveSelf());

  h.Call("GameController.PauseGame");
  EXPECT_TRUE(Game().isPaused);
  // Time is slowed and not stopped: at 0.03, one second at normal speed becomes 0.03 s of game
  // time.
  EXPECT_FLOAT_EQ(h.W().TimeScale(), 0.03f);
  EXPECT_TRUE(Shown("pauseMenu"));
  EXPECT_FALSE(Shown("mobileButton"));
  EXPECT_FALSE(sound.ActiveSelf());
  EXPECT_TRUE(h.Bool("AudioController.isPaused"));

  h.Call("GameController.PauseGame");
  EXPECT_FALSE(Game().isPaused);
  EXPECT_FLOAT_EQ(h.W().TimeScale(), 1.0f);
  EXPECT_FALSE(Shown("pauseMenu"));
  EXPECT_TRUE(Shown("mobileButton"));
  EXPECT_TRUE(sound.ActiveSelf());
  EXPECT_FALSE(h.Bool("AudioController.isPaused"));
}

// Despite its name, IsMutedGame is a toggle that mutes on the first call and unmutes on the
// second. The car's sound follows it at once when muting but comes back only with a later resume.
TEST_F(ShellTest, MutedGameSoundsKeepTheCarSilentUntilAResumeAfterUnmuting) {
  h.Call("GameController.ButtonExitGarage");
  GameObject& sound = CarSound();

  h.Call("GameController.IsMutedGame");
  EXPECT_FALSE(sound.ActiveSelf());
  EXPECT_FALSE(Shown("SoundController"));
  // Tries an effect while its sound object is switched off; the source must not start playing.
  h.Call("SFXScript.ClickButton");
  EXPECT_FALSE(h.Bool("@SoundController:AudioSource.playing")) << "effects are part of the game sounds";

  // A pause and a resume. The resume would normally switch the car's sound back on, but the mute
  // has to win.
  h.Call("GameController.PauseGame");
  h.Call("GameController.PauseGame");
  EXPECT_FALSE(sound.ActiveSelf()) << "resuming while muted";

  h.Call("GameController.IsMutedGame");
  EXPECT_TRUE(Shown("SoundController"));
  // Unmuting brings back the effects object but leaves the car silent; the pause and resume that
  // follow restore it.
  EXPECT_FALSE(sound.ActiveSelf()) << "unmuting alone";
  h.Call("GameController.PauseGame");
  h.Call("GameController.PauseGame");
  EXPECT_TRUE(sound.ActiveSelf());
}

// Entering the garage takes the pause menu off the screen without undoing the pause, so the flag
// and the slow time scale both remain.
TEST_F(ShellTest, EnteringTheGarageFromThePauseMenuKeepsThePause) {
  h.Call("GameController.ButtonExitGarage");
  h.Call("GameController.PauseGame");
  h.Call("GameController.ButtonEnterGarage");
  EXPECT_FALSE(Shown("pauseMenu"));
  EXPECT_TRUE(Game().isPaused);
  EXPECT_FLOAT_EQ(h.W().TimeScale(), 0.03f);
}

// Two tagged cars are used because removing just the first one found would pass with a single car.
TEST_F(ShellTest, AbortAnyRaceRemovesEveryComputerCarAndNothingElse) {
  h.Call("GameController.AbortAnyRace");  // none on the street: nothing happens
  GameObject& a = h.W().CreateObject("opponentA");
  a.SetTag("AI Car");
  GameObject& b = h.W().CreateObject("opponentB");
  b.SetTag("AI Car");
  // These become null when the objects are destroyed; the plain references a and b must not be
  // used after the call.
  ObjectRef ra = a.Ref(), rb = b.Ref();
  h.Call("GameController.AbortAnyRace");
  EXPECT_EQ(ra.Get(), nullptr);
  EXPECT_EQ(rb.Get(), nullptr);
  EXPECT_TRUE(h.W().FindWithTag("AI Car") == nullptr);
  EXPECT_TRUE(Game().onGarage);
}

// The amount is put straight into the wallet, so finding 4321 in the store shows that the exit
// button saved it before the quit request is checked.
TEST_F(ShellTest, ExitGameSavesTheWalletAndQuits) {
  h.W().GetInstance<BuyPartScript>()->money = 4321;
  EXPECT_FALSE(h.W().QuitRequested());
  h.Press("buttonExitGame");
  h.Cmd("expect pref int MONEY 4321");
  EXPECT_TRUE(h.W().QuitRequested());
}

// The button needs two things, a game that is on the street and the player's own car in the zone;
// each is taken away in turn.
TEST_F(ShellTest, GarageEntranceOffersTheGarageOnlyOnTheStreet) {
  GameObject* car = FindCurrentCar(h.W());
  ASSERT_NE(car, nullptr);
  const std::string name = car->Name();

  h.Enter(name, "Concessionaria");
  EXPECT_FALSE(Shown("buttonEnterGarage")) << "in the garage";
  // Takes the car out again so that the entry below is a fresh one, made with the garage flag
  // cleared.
  h.Leave(name, "Concessionaria");

  h.Call("GameController.ButtonExitGarage");
  h.Enter(name, "Concessionaria");
  EXPECT_TRUE(Shown("buttonEnterGarage"));
  h.Leave(name, "Concessionaria");
  EXPECT_FALSE(Shown("buttonEnterGarage"));

  // Leaving hides the button whatever the garage flag says.
  h.Enter(name, "Concessionaria");
  // Flipped while the car is inside, so that leaving is handled with the flag set; the button must
  // go all the same.
  Game().onGarage = true;
  h.Leave(name, "Concessionaria");
  EXPECT_FALSE(Shown("buttonEnterGarage"));

  // Only the player's car counts.
  Game().onGarage = false;
  GameObject* opponent = h.W().FindAny("AICarOpala");
  ASSERT_NE(opponent, nullptr);
  // Works on an activated copy, as a race does, and leaves the template as it is.
  GameObject* copy = h.W().Instantiate(*opponent);
  copy->SetActive(true);
  // The game is on the street again here, so the car not being the player's is what must keep the
  // button hidden.
  h.Enter(copy->Name(), "Concessionaria");
  EXPECT_FALSE(Shown("buttonEnterGarage"));
}

}  // namespace
}  // namespace g22::test
