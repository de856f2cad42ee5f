// Keeps rendered clips in files, so later starts map them from disk instead of rendering them again.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/AudioClip.h"

namespace g22 {

// The clip stored at `path` by StoreClip, mapped read-only (its pages load as it plays and stay clean, so the
// system can drop them); null when the file is missing, damaged or of another format.
std::shared_ptr<const AudioClip> LoadClip(const std::string& path, const std::string& name);

// Writes the clip's PCM to `path` at once (a temporary file renamed over it, so a reader never sees half a
// file). False with a message when it cannot.
bool StoreClip(const std::string& path, const AudioClip& clip, std::string* error);

// The clip from `dir` when an earlier run stored it under `key`; else rendered, stored (files of the same name
// under older keys are removed) and, when storing worked, mapped back so the rendered copy is freed. An empty
// `dir` only renders. Problems with the cache are reported through `warn` and never lose the clip.
std::shared_ptr<const AudioClip> CachedClip(const std::string& dir, const std::string& name, const std::string& key,
                                            const std::function<std::shared_ptr<const AudioClip>()>& render,
                                            const std::function<void(const std::string&)>& warn);

}  // namespace g22
