// libFuzzer target for the save file: whatever bytes sit where the preference store (and its WAL) should be,
// opening it must give a working store, setting a damaged file aside rather than crashing.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Log.h"
#include "engine/PrefStore.h"

namespace {

const std::string& WorkDir() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "g22-storefuzz-XXXXXX").string();
    return std::string(mkdtemp(pattern.data()));
  }();
  return dir;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

// An odd first byte splits the rest in two: the database file and a WAL beside it, so recovery is fuzzed too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = WorkDir();
  const std::string path = dir + "/prefs.db";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove(entry.path(), ec);

  if (size > 0 && (data[0] & 1) != 0) {
    size_t half = (size - 1) / 2;
    WriteFile(path, data + 1, half);
    WriteFile(path + "-wal", data + 1 + half, size - 1 - half);
  } else {
    WriteFile(path, data, size);
  }

  g22::Log log;
  log.SetEcho(false);
  {
    auto store = g22::PrefStore::Open(path, log);
    for (const std::string& key : store->Keys()) {
      (void)store->GetInt(key);
      (void)store->GetFloat(key);
      (void)store->GetString(key);
    }
    store->SetInt("fuzz", 1);
    store->SetString("fuzz-text", "written after opening");
  }
  // The file the store left behind must open clean and keep what was written.
  size_t before = log.Count();
  auto store = g22::PrefStore::Open(path, log);
  if (store->GetInt("fuzz") != 1 || log.Count() != before) __builtin_trap();
  return 0;
}
