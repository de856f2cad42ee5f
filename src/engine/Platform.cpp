/*
 * Finds the game's data and cache directories from the environment and keeps one random device id
 * in a file. An existing id is read first; otherwise a new one goes to a synced temp file that is
 * then renamed into place, so a reader never meets a half-written id. Failures on the way are
 * logged and the caller still gets an id, though one that lasts only for the run.
 */
#include "engine/Platform.h"

#include "engine/Settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/Log.h"

namespace g22 {

namespace {

constexpr const char* kAppDirName = "garagem22";
// Four 32-bit words at 8 hex digits each, as NewDeviceId writes them.
constexpr size_t kDeviceIdLength = 32;

// HOME wins when set and not empty, then the user's passwd entry, then the current directory.
std::string HomeDir() {
  std::optional<std::string> home = Settings::Environment("HOME");
  if (home && !home->empty()) return *home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return ".";
}

bool IsDeviceId(std::string_view text) {
  if (text.size() != kDeviceIdLength) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string NewDeviceId() {
  std::random_device rd;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(kDeviceIdLength);
  for (int word = 0; word < 4; ++word) {
    uint32_t bits = rd();
    // Highest nibble first, so leading zeros are kept: 0x00ab12cd becomes "00ab12cd".
    for (int nibble = 7; nibble >= 0; --nibble) id.push_back(kHex[(bits >> (nibble * 4)) & 0xF]);
  }
  return id;
}

// A single write may take only part of the data, so this loops until nothing is left. On failure
// errno still holds the cause for the caller.
bool WriteAll(int fd, const std::string& data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      // A signal interrupted the call before any byte was written; the same range is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// A rename survives a power loss only once its directory is synced too. This is best effort: the
// id is already in place, so failure is not reported.
void SyncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes content to a fresh temp file in dir and fsyncs it; returns its path, or "" with error set.
std::string WriteTempFile(const std::string& dir, const std::string& content, std::string* error) {
  std::string pattern = dir + "/.device-id.XXXXXX";
  // mkstemp replaces the Xs in place, so from here on pattern is the real file name. The file sits
  // in the target directory because a rename cannot cross filesystems.
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    *error = "cannot create a temp file in " + dir + ": " + std::strerror(errno);
    return {};
  }
  bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
  // Saved now because close and unlink may overwrite errno.
  int err = errno;
  ::close(fd);
  if (!ok) {
    ::unlink(pattern.c_str());
    *error = "cannot write " + pattern + ": " + std::strerror(err);
    return {};
  }
  return pattern;
}

enum class ReadResult { Missing, Malformed, Ok };

// Sets *id only on Ok, so a caller's own id survives a failed read. *content is filled for a
// malformed file as well, which lets the caller log what was there. A file that cannot be opened
// counts as Missing, whatever the cause.
ReadResult ReadDeviceId(const std::string& path, std::string* id, std::string* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return ReadResult::Missing;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *content = buffer.str();
  std::string_view text = *content;
  // Drops the one newline that is written after the id; any other extra character makes the file
  // malformed.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!IsDeviceId(text)) return ReadResult::Malformed;
  *id = std::string(text);
  return ReadResult::Ok;
}

}  // namespace

std::string DefaultDataDir() {
  // The XDG rules say a relative XDG_DATA_HOME is to be ignored.
  std::optional<std::string> xdg = Settings::Environment("XDG_DATA_HOME");
  if (xdg && !xdg->empty() && (*xdg)[0] == '/') return *xdg + "/" + kAppDirName;
  return HomeDir() + "/.local/share/" + kAppDirName;
}

std::string DefaultCacheDir() {
  std::optional<std::string> xdg = Settings::Environment("XDG_CACHE_HOME");
  if (xdg && !xdg->empty() && (*xdg)[0] == '/') return *xdg + "/" + kAppDirName;
  return HomeDir() + "/.cache/" + kAppDirName;
}

bool EnsureDir(const std::string& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The directory is tested itself because create_directories also returns false when it already
  // existed.
  if (!ec && std::filesystem::is_directory(dir, ec)) return true;
  if (error != nullptr) {
    *error = "cannot create directory " + dir + ": " + (ec ? ec.message() : std::string("not a directory"));
  }
  return false;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL and ENOSYS mean the flag or the call is unsupported here; any other error, EEXIST
  // included, is the real answer.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // Filesystems without renameat2 flags: a hard link also refuses an existing name.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

std::string LoadOrCreateDeviceId(const std::string& dataDir, Log& log) {
  const std::string path = dataDir + "/device-id";
  std::string id;
  std::string content;
  ReadResult found = ReadDeviceId(path, &id, &content);
  if (found == ReadResult::Ok) return id;

  // Made before anything can fail, so each early return below has an id to give.
  id = NewDeviceId();
  std::string error;
  if (!EnsureDir(dataDir, &error)) {
    log.Write("device id: " + error + "; using a new id for this run only");
    return id;
  }
  std::string temp = WriteTempFile(dataDir, id + "\n", &error);
  if (temp.empty()) {
    log.Write("device id: " + error + "; using a new id for this run only");
    return id;
  }
  // The name is already taken by the bad file, so this case needs a plain rename that overwrites;
  // RenameNoReplace would stop with EEXIST.
  if (found == ReadResult::Malformed) {
    log.Write("device id: " + path + " is malformed (\"" + PrintableBytes(content) + "\"); replacing it with a new id");
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      log.Write("device id: cannot replace " + path + ": " + std::strerror(errno) +
                "; using a new id for this run only");
      ::unlink(temp.c_str());
      return id;
    }
  } else if (int err = RenameNoReplace(temp, path); err != 0) {
    ::unlink(temp.c_str());
    // Another process made the id between our read and our rename: theirs is the install's id.
    if (err == EEXIST && ReadDeviceId(path, &id, &content) == ReadResult::Ok) return id;
    log.Write("device id: cannot create " + path + ": " + std::strerror(err) + "; using a new id for this run only");
    return id;
  }
  SyncDir(dataDir);
  return id;
}

}  // namespace g22
