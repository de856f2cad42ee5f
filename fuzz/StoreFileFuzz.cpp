// libFuzzer target for the save file: whatever bytes sit where the preference store (and its WAL) should be,
// opening it must give a working store, setting a damaged file aside rather than crashing.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sqlite3.h>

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

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Real stores as starting points: random bytes alone seldom make a file that SQLite reads past its header.
void MakeSeeds(const std::string& corpus) {
  const std::string dir = WorkDir();
  const char* extras[] = {"", "INSERT INTO prefs VALUES (x'7a', 9, 1, NULL, NULL)",
                          "INSERT INTO prefs VALUES (x'6d', 1, 9000000000, NULL, NULL)", "PRAGMA user_version = 3"};
  int n = 0;
  for (const char* extra : extras) {
    const std::string path = dir + "/seed.db";
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix, ec);
    g22::Log log;
    log.SetEcho(false);
    {
      auto store = g22::PrefStore::Open(path, log);
      store->SetInt("MONEY", 12000);
      store->SetFloat("GOL_R", 0.5f);
      store->SetString("CARCHOOSED", "gol");
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, extra, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::ofstream(corpus + "/seed" + std::to_string(n++), std::ios::binary) << '\0' << ReadBytes(path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* corpus = std::getenv("G22_FUZZ_SEEDS")) MakeSeeds(corpus);
  return 0;
}

// The first byte picks the shape: odd splits the rest in two, the database file and a WAL beside it, so recovery
// is fuzzed too; even makes the rest the database file alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = WorkDir();
  const std::string path = dir + "/prefs.db";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove(entry.path(), ec);

  if (size > 0 && (data[0] & 1) != 0) {
    size_t half = (size - 1) / 2;
    WriteFile(path, data + 1, half);
    WriteFile(path + "-wal", data + 1 + half, size - 1 - half);
  } else if (size > 0) {
    WriteFile(path, data + 1, size - 1);
  }

  g22::Log log;
  log.SetEcho(false);
  bool readOnly = false;
  {
    auto store = g22::PrefStore::Open(path, log);
    for (const std::string& key : store->Keys()) {
      (void)store->GetInt(key);
      (void)store->GetFloat(key);
      (void)store->GetString(key);
    }
    readOnly = store->ReadOnly();
    store->SetInt("fuzz", 1);
    store->SetString("fuzz-text", "written after opening");
  }
  // What the store left behind must open again. Notes about what the file holds (a row of an unknown type, a
  // number clamped) come back at every open and are no fault; a file we wrote that now looks damaged, or a
  // write that was accepted and is gone, is. A save shown read-only (a newer version) keeps no writes.
  size_t before = log.Count();
  auto store = g22::PrefStore::Open(path, log);
  for (const std::string& line : log.LinesSince(before)) {
    bool fault = line.find("is damaged") != std::string::npos || line.find("cannot open") != std::string::npos;
    if (fault && !readOnly) __builtin_trap();
  }
  if (!readOnly && store->GetInt("fuzz") != 1) __builtin_trap();
  if (readOnly != store->ReadOnly()) __builtin_trap();
  return 0;
}
