/*
 * Keeps a list of voices stamped with their real start time and works out which still sound only
 * when asked. Nothing here runs per frame: Voices() drops the finished ones, and IsPlaying()
 * relies on it.
 */
#include "engine/AudioSource.h"

#include <algorithm>

#include "engine/World.h"

namespace g22 {

G22_REFLECT(AudioSource) {
  t.Field("volume", &AudioSource::volume);
  t.Getter("playing", [](const AudioSource& a) { return a.IsPlaying(); });
  t.Getter("playCount", [](const AudioSource& a) { return a.PlayCount(); });
  t.Getter("lastClip", [](const AudioSource& a) { return a.LastClipName(); });
  t.Op("Stop", &AudioSource::Stop);
}

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> c) {
  if (!c) return;
  lastClip_ = c->name;
  ++playCount_;
  voices_.push_back({std::move(c), GetWorld().RealTime(), ++serial_});
}

void AudioSource::Play() {
  // Cuts off one-shots as well, and leaves silence when `clip` is null.
  voices_.clear();
  if (clip) PlayOneShot(clip);
}

void AudioSource::Stop() { voices_.clear(); }

const std::vector<AudioSource::Voice>& AudioSource::Voices() const {
  double now = GetWorld().RealTime();
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                               [&](const Voice& v) {
                                 bool looping = loop && v.clip == clip;
                                 // A 2-second clip started at 10.0 is dropped from 12.0 on. `loop`
                                 // is read at each call, so clearing it lets an old voice expire
                                 // at the next one.
                                 return !looping && now - v.startRealTime >= static_cast<double>(v.clip->Length());
                               }),
                voices_.end());
  return voices_;
}

bool AudioSource::IsPlaying() const { return !Voices().empty(); }

}  // namespace g22
