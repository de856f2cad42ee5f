/*
 * Checks the shell's music and sound effects in a running scene. The music tests work the garage,
 * pause and mute controls, let time pass, then read volume, playing state and play count from the
 * theme's audio source. Time has to run between a garage or pause change and the volume reading
 * that follows it. The effect tests fire operations or press buttons and compare the source's last
 * clip name with the clip held by the script.
 */
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "game/shell/SFXScript.h"

namespace g22::test {
namespace {

// A paused world runs a physics step only every 0.02 / 0.03 s of real time.
constexpr double kPausedStep = 0.7;

TEST_F(ShellTest, MusicIsQuietOnlyWhileDrivingUnpaused) {
  EXPECT_FLOAT_EQ(Music().volume, 1.0f);
  h.Call("GameController.ButtonExitGarage");
  h.RunFor(0.05);
  EXPECT_FLOAT_EQ(Music().volume, 0.2f);
  h.Call("GameController.PauseGame");
  // 0.02 / 0.03 is about 0.667 s, so 0.7 s of real time is sure to contain a physics step. The
  // 0.05 s used elsewhere would be too short while paused.
  h.RunFor(kPausedStep);
  EXPECT_FLOAT_EQ(Music().volume, 1.0f);
  h.Call("GameController.PauseGame");
  h.RunFor(0.05);
  EXPECT_FLOAT_EQ(Music().volume, 0.2f);
  h.Call("GameController.ButtonEnterGarage");
  h.RunFor(0.05);
  EXPECT_FLOAT_EQ(Music().volume, 1.0f);
  EXPECT_TRUE(Music().IsPlaying());
}

TEST_F(ShellTest, MutingStopsTheThemeUntilUnmutedAndTheLabelNamesTheNextAction) {
  h.Call("GameController.PauseGame");
  h.Press("buttonMuteMusic");
  EXPECT_EQ(h.Str("@musicStatusTXT.text"), "Ligar Musica");
  EXPECT_TRUE(h.Bool("AudioController.isMuted"));
  EXPECT_FALSE(Music().IsPlaying());
  // Counted after muting, so the single extra play expected further down can come from unmuting
  // alone.
  const int plays = Music().PlayCount();
  h.RunFor(3 * kPausedStep);
  EXPECT_FALSE(Music().IsPlaying()) << "a muted theme does not restart by itself";

  h.Press("buttonMuteMusic");
  EXPECT_EQ(h.Str("@musicStatusTXT.text"), "Sem Musica");
  EXPECT_FALSE(h.Bool("AudioController.isMuted"));
  EXPECT_TRUE(Music().IsPlaying());
  EXPECT_EQ(Music().PlayCount(), plays + 1);
  EXPECT_FALSE(Game().isMutedMusic);
}

TEST_F(ShellTest, ThemeStartsAgainWithinOnePhysicsStepOfItsEnd) {
  auto* music = h.W().GetInstance<AudioController>();
  ASSERT_TRUE(music->themeMenu01);
  const double length = music->themeMenu01->Length();
  ASSERT_GE(length, 30.0);
  ASSERT_LE(length, 60.0);

  // Start it afresh at a known moment.
  music->IsMutedMusic(true);
  // Unmuting starts the clip from its beginning, so the end falls one clip length from here. The
  // count below already includes this start.
  music->IsMutedMusic(false);
  const int plays = Music().PlayCount();
  h.RunFor(length - 0.05);
  EXPECT_TRUE(Music().IsPlaying());
  EXPECT_EQ(Music().PlayCount(), plays);
  // Covers the 0.05 s left of the clip, one physics step in which the end is noticed, and one 60
  // Hz frame of slack. A second restart in that time would break the exact count.
  h.RunFor(0.05 + World::kFixedStep + 1.0 / 60.0);
  EXPECT_EQ(Music().PlayCount(), plays + 1);
  EXPECT_EQ(Music().Voices().size(), 1u) << "the ended play is gone, only the new one sounds";
}

struct Effect {
  const char* operation;
  // A pointer to member, so the table can be built before the script instance is looked up. The
  // clip is read later with sfx->*e.clip.
  std::shared_ptr<const AudioClip> SFXScript::*clip;
};

TEST_F(ShellTest, EachEffectPlaysItsClipOnce) {
  const std::vector<Effect> effects = {{"NumbersBip", &SFXScript::numberBip},
                                       {"StartBip", &SFXScript::startBip},
                                       {"StartGame", &SFXScript::startSound},
                                       {"ClickButton", &SFXScript::clickButton},
                                       {"ClickBack", &SFXScript::backButton}};
  auto* sfx = h.W().GetInstance<SFXScript>();
  ASSERT_NE(sfx, nullptr);
  AudioSource& source = *sfx->audioEngine.Get();
  for (const Effect& e : effects) {
    SCOPED_TRACE(e.operation);
    ASSERT_TRUE(sfx->*e.clip);
    const int plays = source.PlayCount();
    h.Call(std::string("SFXScript.") + e.operation);
    EXPECT_EQ(source.PlayCount(), plays + 1);
    EXPECT_EQ(source.LastClipName(), (sfx->*e.clip)->name);
  }
}

TEST_F(ShellTest, ButtonsClickAndBackButtonsSoundDifferent) {
  auto* sfx = h.W().GetInstance<SFXScript>();
  AudioSource& source = *sfx->audioEngine.Get();
  h.Press("buttonShowCarsPanel");
  EXPECT_EQ(source.LastClipName(), sfx->clickButton->name);
  h.Press("buttonReturnMainMenu");
  EXPECT_EQ(source.LastClipName(), sfx->backButton->name);
}

}  // namespace
}  // namespace g22::test
