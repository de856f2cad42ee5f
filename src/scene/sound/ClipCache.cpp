/*
 * Stores rendered sound clips as files and maps them back into memory. A file is a 24-byte header
 * followed by raw 16-bit samples; StoreClip writes it and LoadClip accepts it only if header and
 * file size agree. CachedClip joins the two: it tries the file, renders on a miss, stores the
 * result and falls back to the rendered clip when the cache fails.
 */
#include "scene/sound/ClipCache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/Platform.h"

namespace g22 {

namespace {

// A change to the file layout needs a different value here, so that LoadClip turns old files away.
constexpr char kMagic[8] = {'G', '2', '2', 'P', 'C', 'M', '1', '\0'};

// Native byte order: the cache is only read by the machine that wrote it.
struct Header {
  char magic[8];
  uint32_t sampleRate;
  // Fills bytes 12 to 15, so `count` sits at offset 16 with no hidden padding: 8 + 4 + 4 + 8 = 24.
  uint32_t reserved;
  uint64_t count;  // samples after the header
};
static_assert(sizeof(Header) == 24);

// Unmaps when the last owner lets go. `base` stays null until mmap succeeds, so a failed load
// unmaps nothing.
struct Mapping {
  void* base = nullptr;
  size_t size = 0;
  ~Mapping() {
    if (base != nullptr) munmap(base, size);
  }
};

}  // namespace

std::shared_ptr<const AudioClip> LoadClip(const std::string& path, const std::string& name) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  Header h{};
  // The size test comes first, so a file with no samples is refused before its header is read. For
  // 10 samples the file must be 24 + 20 = 44 bytes; at 45 the remainder check fails.
  bool ok = fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) > sizeof h &&
            pread(fd, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) &&
            std::memcmp(h.magic, kMagic, sizeof kMagic) == 0 && h.sampleRate > 0 && h.count > 0 &&
            // Compared by division: count * 2 wraps for a count near 2^63 and could match a short file.
            (static_cast<uint64_t>(st.st_size) - sizeof h) % sizeof(int16_t) == 0 &&
            h.count == (static_cast<uint64_t>(st.st_size) - sizeof h) / sizeof(int16_t);
  auto mapping = std::make_shared<Mapping>();
  if (ok) {
    mapping->size = static_cast<size_t>(st.st_size);
    void* base = mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (base == MAP_FAILED)
      ok = false;
    else
      mapping->base = base;
  }
  // The mapping outlives the descriptor, so closing here is right on both paths.
  close(fd);
  if (!ok) return nullptr;
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->sampleRate = static_cast<int>(h.sampleRate);
  clip->external = {reinterpret_cast<const int16_t*>(static_cast<const char*>(mapping->base) + sizeof h),
                    static_cast<size_t>(h.count)};
  // `external` is a bare view into the mapping; this shared ownership keeps the pages valid as
  // long as the clip lives.
  clip->storage = mapping;
  clip->lengthSeconds = clip->Length();
  return clip;
}

bool StoreClip(const std::string& path, const AudioClip& clip, std::string* error) {
  const std::span<const int16_t> pcm = clip.Pcm();
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what + " " + path + ": " + std::strerror(errno);
    return false;
  };
  if (pcm.empty() || clip.sampleRate <= 0) {
    if (error != nullptr) *error = "nothing to store for " + clip.name;
    return false;
  }
  // Placed beside the target so the rename stays within one file system; the process id keeps two
  // processes off the same temporary file.
  const std::string tmp = path + ".tmp" + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot create");
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.sampleRate = static_cast<uint32_t>(clip.sampleRate);
  h.count = pcm.size();
  auto writeAll = [fd](const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t n = write(fd, p, size);
      // An interrupted write is retried, and a partial one continues from where it stopped.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  };
  // Flushed before the rename, so the final name is not given to data still waiting to reach the
  // disk.
  bool ok = writeAll(&h, sizeof h) && writeAll(pcm.data(), pcm.size_bytes()) && fsync(fd) == 0;
  // Saved because close and unlink can overwrite errno, which `fail` turns into the message.
  int savedErrno = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    errno = savedErrno;
    return fail("cannot write");
  }
  return true;
}

std::shared_ptr<const AudioClip> CachedClip(const std::string& dir, const std::string& name, const std::string& key,
                                            const std::function<std::shared_ptr<const AudioClip>()>& render,
                                            const std::function<void(const std::string&)>& warn) {
  if (dir.empty()) return render();
  // The key is the sole test of freshness, so it has to change whenever the rendered sound would.
  const std::string file = name + "-" + key + ".pcm";
  const std::string path = dir + "/" + file;
  if (auto cached = LoadClip(path, name)) return cached;
  std::shared_ptr<const AudioClip> clip = render();
  std::string error;
  // A failed render returns null without a warning; a failed store still returns the rendered clip
  // and leaves older files alone.
  if (!clip || !EnsureDir(dir, &error) || !StoreClip(path, *clip, &error)) {
    if (clip && warn) warn("sound cache: " + error);
    return clip;
  }
  // Renders under earlier keys are of no more use.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string other = entry.path().filename().string();
    // For "horn-b.pcm" this removes "horn-a.pcm" but keeps "horns-a.pcm", because the prefix
    // includes the dash.
    if (other != file && other.rfind(name + "-", 0) == 0 && entry.path().extension() == ".pcm")
      std::filesystem::remove(entry.path(), ec);
  }
  if (auto mapped = LoadClip(path, name)) return mapped;
  return clip;
}

}  // namespace g22
