// The game's music and interface sounds, synthesized at start-up so no audio files ship with the game.
#pragma once

#include <functional>
#include <string>

#include <memory>
#include <string>

#include "engine/AudioClip.h"

namespace g22 {

// Every clip the menus, the race countdown and the engine need; all mono int16.
struct GameClips {
  std::shared_ptr<const AudioClip> themeMenu01;  // menu theme, 30–60 s, ends on a cadence so it can restart
  std::shared_ptr<const AudioClip> clickButton;  // short UI click
  std::shared_ptr<const AudioClip> backButton;   // short "back" blip, lower than click
  std::shared_ptr<const AudioClip> numberBip;    // countdown number beep (~0.2 s)
  std::shared_ptr<const AudioClip> startBip;     // start beep, higher/longer (~0.5 s)
  std::shared_ptr<const AudioClip> startSound;   // "start game" engine rev with a whoosh (~1 s)
  std::shared_ptr<const AudioClip> engineLoop;   // seamless idle-engine loop (1 s) that the front end pitches with revs
};

inline constexpr int kMinClipRate = 8000;
inline constexpr int kMaxClipRate = 96000;

// Where MakeGameClips keeps the music between runs, so a start maps it instead of spending tens of
// milliseconds rendering it; empty (the default) renders it every time. Set before the first MakeGameClips.
void SetClipCacheDir(std::string dir);

// Renders every clip; the same sample rate always gives the same bytes. Rates outside
// [kMinClipRate, kMaxClipRate] are clamped into it (each clip reports the rate it was made at).
// Problems with the music cache go to `warn` (the game's log); the sound is never lost to them.
GameClips MakeGameClips(int sampleRate = 22050, const std::function<void(const std::string&)>& warn = {});

}  // namespace g22
