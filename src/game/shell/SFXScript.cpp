/*
 * Plays sound effects once each through the AudioSource that Start finds on its own object. Play
 * drops a request, without queueing it, when there is no source or the source's object is hidden.
 */
#include "game/shell/SFXScript.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/World.h"

namespace g22 {

namespace {

// An unset clip gives an empty name instead of a null dereference, so the getters below work
// before the clips are assigned.
std::string ClipName(const std::shared_ptr<const AudioClip>& clip) { return clip ? clip->name : std::string(); }

}  // namespace

void SFXScript::Awake() { GetWorld().SetInstance(*this); }

void SFXScript::Start() { audioEngine = Object().GetComponent<AudioSource>(); }

void SFXScript::Play(const std::shared_ptr<const AudioClip>& clip) {
  // A source on a hidden object is silent: muting the game sounds hides the object that holds it.
  AudioSource* source = audioEngine.Get();
  // The hierarchy test also covers a hidden parent, which the object's own active flag would miss.
  if (source != nullptr && source->Object().ActiveInHierarchy()) source->PlayOneShot(clip);
}

G22_REFLECT(SFXScript) {
  t.Getter("Instance", [](const SFXScript& c) { return Ref<SFXScript>(c.GetWorld().GetInstance<SFXScript>()); });
  t.Op("NumbersBip", &SFXScript::NumbersBip);
  t.Op("StartBip", &SFXScript::StartBip);
  t.Op("StartGame", &SFXScript::StartGame);
  t.Op("ClickButton", &SFXScript::ClickButton);
  t.Op("ClickBack", &SFXScript::ClickBack);
  t.Getter("startSound", [](const SFXScript& s) { return ClipName(s.startSound); });
  t.Getter("clickButton", [](const SFXScript& s) { return ClipName(s.clickButton); });
  t.Getter("backButton", [](const SFXScript& s) { return ClipName(s.backButton); });
  t.Getter("numberBip", [](const SFXScript& s) { return ClipName(s.numberBip); });
  t.Getter("startBip", [](const SFXScript& s) { return ClipName(s.startBip); });
  t.Field("audioEngine", &SFXScript::audioEngine);
}

}  // namespace g22
