// Where the player's files live, and the install's device identifier.
#pragma once

#include <string>

namespace g22 {

class Log;

// $XDG_DATA_HOME/garagem22, else $HOME/.local/share/garagem22.
std::string DefaultDataDir();

// $XDG_CACHE_HOME/garagem22, else $HOME/.cache/garagem22: files the game can make again when they are gone.
std::string DefaultCacheDir();

// Creates dir and its parents; false with a message when it cannot, or when a non-directory is in the way.
bool EnsureDir(const std::string& dir, std::string* error);

// Renames from to to unless to already exists. Returns 0 or the errno (EEXIST when to is taken).
int RenameNoReplace(const std::string& from, const std::string& to);

// A random 128-bit id (32 lower-case hex chars) made once per install and kept in <dataDir>/device-id.
// Never derived from hardware. A malformed file is replaced with a new id; when the file cannot be written
// the id lasts for this run only. Both are logged.
std::string LoadOrCreateDeviceId(const std::string& dataDir, Log& log);

}  // namespace g22
