// The preference store where the machine works against it: a full volume, a store that cannot be written,
// a file from another version, values no game of ours wrote, and groups of writes cut short by a kill.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "engine/Log.h"
#include "engine/PrefStore.h"

namespace g22 {
namespace {

namespace fs = std::filesystem;

constexpr int kSkipped = 77;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void ExecSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Runs body in a forked child; its failures are reported on stderr and in the exit code.
int RunInChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  return 1;
}

// A volume of a fixed size, by way of SQLite itself: every file opened through this VFS counts against one
// budget, and a write that would grow past it fails as a full disk does.
class QuotaVfs {
 public:
  static void Install() {
    static sqlite3_vfs vfs;
    real_ = sqlite3_vfs_find(nullptr);
    vfs = *real_;
    vfs.zName = "quota";
    vfs.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs.xOpen = Open;
    sqlite3_vfs_register(&vfs, 1);
  }
  static void SetBudget(sqlite3_int64 bytes) { budget_ = bytes; }
  static sqlite3_int64 Used() {
    sqlite3_int64 sum = 0;
    for (File* f : open_) sum += Size(f);
    return sum;
  }

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
  };
  static sqlite3_int64 Size(File* f) {
    sqlite3_int64 size = 0;
    f->real->pMethods->xFileSize(f->real, &size);
    return size;
  }
  static File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

  static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    File* f = Of(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->base.pMethods = nullptr;
    int rc = real_->xOpen(real_, name, f->real, flags, outFlags);
    if (f->real->pMethods == nullptr) return rc;
    static sqlite3_io_methods methods = [] {
      sqlite3_io_methods m{};
      m.iVersion = 3;
      m.xClose = [](sqlite3_file* p) {
        open_.erase(Of(p));
        return Of(p)->real->pMethods->xClose(Of(p)->real);
      };
      m.xRead = [](sqlite3_file* p, void* b, int n, sqlite3_int64 o) {
        return Of(p)->real->pMethods->xRead(Of(p)->real, b, n, o);
      };
      m.xWrite = [](sqlite3_file* p, const void* b, int n, sqlite3_int64 o) {
        sqlite3_int64 size = Size(Of(p));
        if (o + n > size && Used() + (o + n - size) > budget_) return SQLITE_FULL;
        return Of(p)->real->pMethods->xWrite(Of(p)->real, b, n, o);
      };
      m.xTruncate = [](sqlite3_file* p, sqlite3_int64 s) { return Of(p)->real->pMethods->xTruncate(Of(p)->real, s); };
      m.xSync = [](sqlite3_file* p, int f) { return Of(p)->real->pMethods->xSync(Of(p)->real, f); };
      m.xFileSize = [](sqlite3_file* p, sqlite3_int64* s) { return Of(p)->real->pMethods->xFileSize(Of(p)->real, s); };
      m.xLock = [](sqlite3_file* p, int l) { return Of(p)->real->pMethods->xLock(Of(p)->real, l); };
      m.xUnlock = [](sqlite3_file* p, int l) { return Of(p)->real->pMethods->xUnlock(Of(p)->real, l); };
      m.xCheckReservedLock = [](sqlite3_file* p, int* r) {
        return Of(p)->real->pMethods->xCheckReservedLock(Of(p)->real, r);
      };
      m.xFileControl = [](sqlite3_file* p, int op, void* a) {
        return Of(p)->real->pMethods->xFileControl(Of(p)->real, op, a);
      };
      m.xSectorSize = [](sqlite3_file* p) { return Of(p)->real->pMethods->xSectorSize(Of(p)->real); };
      m.xDeviceCharacteristics = [](sqlite3_file* p) {
        return Of(p)->real->pMethods->xDeviceCharacteristics(Of(p)->real);
      };
      m.xShmMap = [](sqlite3_file* p, int pg, int sz, int ext, void volatile** out) {
        return Of(p)->real->pMethods->xShmMap(Of(p)->real, pg, sz, ext, out);
      };
      m.xShmLock = [](sqlite3_file* p, int o, int n, int f) {
        return Of(p)->real->pMethods->xShmLock(Of(p)->real, o, n, f);
      };
      m.xShmBarrier = [](sqlite3_file* p) { Of(p)->real->pMethods->xShmBarrier(Of(p)->real); };
      m.xShmUnmap = [](sqlite3_file* p, int d) { return Of(p)->real->pMethods->xShmUnmap(Of(p)->real, d); };
      m.xFetch = [](sqlite3_file* p, sqlite3_int64 o, int n, void** out) {
        return Of(p)->real->pMethods->xFetch(Of(p)->real, o, n, out);
      };
      m.xUnfetch = [](sqlite3_file* p, sqlite3_int64 o, void* b) {
        return Of(p)->real->pMethods->xUnfetch(Of(p)->real, o, b);
      };
      return m;
    }();
    f->base.pMethods = &methods;
    open_.insert(f);
    return rc;
  }

  static inline sqlite3_vfs* real_ = nullptr;
  static inline sqlite3_int64 budget_ = 1LL << 40;
  static inline std::set<File*> open_;
};

class StoreFaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "g22-faults-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    path_ = dir_ + "/prefs.sqlite";
    log_.SetEcho(false);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string dir_;
  std::string path_;
  Log log_;
};

// A new mount namespace of the child's own, so what it mounts is gone with it.
bool PrivateMounts() {
  return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The same story on two kinds of full volume: the failure is logged once and the player told once; values
// stay readable; once room comes back the refused writes reach the file, whole groups and all.
struct FullVolume {
  const char* name;
  std::function<bool(const std::string& dir)> prepare;  // false: this machine cannot make it
  std::function<void(const std::string& dir)> fill;     // leaves the volume with almost no room
  std::function<void(const std::string& dir)> free;     // gives room back
};

TEST_F(StoreFaultsTest, FullVolumeIsToldOnceAndEveryWriteLandsWhenRoomReturns) {
  const FullVolume volumes[] = {
      {"a 2 MB tmpfs",
       [](const std::string& dir) {
         return PrivateMounts() && mount("g22test", dir.c_str(), "tmpfs", 0, "size=2m") == 0;
       },
       [](const std::string& dir) {
         std::ofstream ballast(dir + "/ballast", std::ios::binary);
         const std::string block(4096, 'x');
         while (ballast.write(block.data(), block.size())) ballast.flush();
       },
       [](const std::string& dir) { fs::remove(dir + "/ballast"); }},
      {"a size-limited VFS", [](const std::string&) { return QuotaVfs::Install(), QuotaVfs::SetBudget(2 << 20), true; },
       // Room for the file as it is and a little more, none for its WAL.
       [this](const std::string&) { QuotaVfs::SetBudget(static_cast<sqlite3_int64>(fs::file_size(path_)) + 2048); },
       [](const std::string&) { QuotaVfs::SetBudget(2 << 20); }},
  };
  int ran = 0;
  for (const FullVolume& volume : volumes) {
    SCOPED_TRACE(volume.name);
    int code = RunInChild([&] {
      if (!volume.prepare(dir_)) return kSkipped;
      int told = 0;
      {
        auto store = PrefStore::Open(path_, log_);
        store->SetTroubleListener([&told](SaveTrouble t) { told += t == SaveTrouble::Failing ? 1 : 0; });
        store->SetInt("MONEY", 1);
        // A thousand changes on an otherwise empty 2 MB volume: the WAL alone must never fill it.
        for (int i = 0; i < 1000; ++i) {
          PrefStore::Group one(*store);
          store->SetInt("MONEY", i);
          store->SetString("note", std::string(2000, static_cast<char>('a' + i % 26)));
        }
        if (log_.Count() != 0) return Fail("the WAL filled the volume: " + log_.Line(0));
        volume.fill(dir_);
        // New keys make the file grow; the WAL already there takes a few before the first refusal.
        for (int i = 0; i < 300; ++i) {
          PrefStore::Group one(*store);
          store->SetInt("MONEY", 100 + i);
          store->SetString("note" + std::to_string(i), std::string(400, static_cast<char>('a' + i % 26)));
        }
        if (store->GetInt("MONEY") != 399) return Fail("the value in memory was lost");
        if (store->Trouble() != SaveTrouble::Failing) return Fail("the store does not say it is failing");
        if (told != 1) return Fail("the player was told " + std::to_string(told) + " times");
        // Writes that fit in what a checkpoint frees may still land in between; the first failure is logged.
        if (log_.Count() == 0 || log_.Line(0).find("failed") == std::string::npos) {
          return Fail("expected a failure line, got: " + log_.Line(0));
        }
        volume.free(dir_);
        store->SetInt("after", 7);
        if (store->Trouble() != SaveTrouble::None) return Fail("writes did not recover");
        if (log_.Line(log_.Count() - 1).find("work again") == std::string::npos) {
          return Fail("no recovery line: " + log_.Line(log_.Count() - 1));
        }
      }
      Log again;
      again.SetEcho(false);
      auto store = PrefStore::Open(path_, again);
      if (again.Count() != 0) return Fail("reopening: " + again.Line(0));
      if (store->GetInt("MONEY") != 399 || store->GetInt("after") != 7) return Fail("the wallet did not reach the file");
      for (int i = 0; i < 300; ++i) {
        if (store->GetString("note" + std::to_string(i)) != std::string(400, static_cast<char>('a' + i % 26))) {
          return Fail("note" + std::to_string(i) + " did not reach the file");
        }
      }
      return 0;
    });
    if (code == kSkipped) continue;
    ++ran;
    EXPECT_EQ(code, 0);
  }
  EXPECT_GE(ran, 1);
}

// The store's keys: a group is all or nothing in the file, even when it is written late after a failure, and
// a later write can never reach the file without the group before it.
TEST_F(StoreFaultsTest, GroupIsWholeInTheFileOrAbsent) {
  int code = RunInChild([&] {
    QuotaVfs::Install();
    auto store = PrefStore::Open(path_, log_);
    store->SetInt("MONEY", 12000);
    {
      PrefStore::Group purchase(*store);
      store->SetInt("MONEY", 9000);
      store->SetInt("ONG_FUSCA", 1);
      // Inside the group nothing has reached the file yet.
      Log peek;
      peek.SetEcho(false);
      if (PrefStore::Open(path_, peek)->GetInt("MONEY") != 12000) return Fail("a group was written before its end");
    }
    QuotaVfs::SetBudget(QuotaVfs::Used());  // the next group is refused
    {
      PrefStore::Group purchase(*store);
      store->SetInt("MONEY", 5500);
      store->SetInt("ONG_BRASILIA", 1);
    }
    QuotaVfs::SetBudget(QuotaVfs::Used() + 8192);  // room for a little, not for the refused group and more
    store->SetInt("MONEY", 5000);
    QuotaVfs::SetBudget(1LL << 40);
    Log peek;
    peek.SetEcho(false);
    auto seen = PrefStore::Open(path_, peek);
    bool paidFor = seen->GetInt("ONG_BRASILIA") == 1;
    int money = seen->GetInt("MONEY");
    if (!(money == 9000 && !paidFor) && !((money == 5500 || money == 5000) && paidFor)) {
      return Fail("the file holds " + std::to_string(money) + " with the brasilia " + (paidFor ? "owned" : "not owned"));
    }
    return 0;
  });
  EXPECT_EQ(code, 0);

  // A kill inside a group leaves none of it.
  code = RunInChild([&] {
    auto store = PrefStore::Open(path_, log_);
    PrefStore::Group colour(*store);
    store->SetFloat("GOL_R", 0.5f);
    store->SetFloat("GOL_G", 0.5f);
    raise(SIGKILL);
    return 0;
  });
  EXPECT_EQ(code, 128 + SIGKILL);
  auto store = PrefStore::Open(path_, log_);
  EXPECT_FALSE(store->Has("GOL_R"));
  EXPECT_FALSE(store->Has("GOL_G"));
}

// A save the game may not write is still the player's: shown as it is, changes kept in memory, the file
// untouched, the player told. A save from a newer game is treated the same way.
TEST_F(StoreFaultsTest, UnwritableSaveIsShownReadOnlyAndLeftUntouched) {
  struct Case {
    const char* name;
    std::function<bool()> make;  // false: not possible on this machine
  };
  const Case cases[] = {
      {"a newer version", [&] { return ExecSql(path_, "PRAGMA user_version = 9;"), true; }},
      {"a read-only mount",
       [&] {
         return PrivateMounts() &&
                mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                mount(nullptr, dir_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
       }},
  };
  int ran = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    {
      auto store = PrefStore::Open(path_, log_);
      store->SetInt("MONEY", 4321);
      store->SetString("CARCHOOSED", "opala");
    }
    int code = RunInChild([&] {
      if (!c.make()) return kSkipped;
      const std::string before = ReadBytes(path_);
      Log log;
      log.SetEcho(false);
      {
        auto store = PrefStore::Open(path_, log);
        if (store->GetInt("MONEY") != 4321 || store->GetString("CARCHOOSED") != "opala") {
          return Fail("the player's save is not shown");
        }
        if (!store->ReadOnly() || store->Trouble() != SaveTrouble::ReadOnly) return Fail("not read-only");
        if (log.Count() == 0 || log.Line(0).find("read-only") == std::string::npos) {
          return Fail("no clear log line: " + log.Line(0));
        }
        store->SetInt("MONEY", 1);
        if (store->GetInt("MONEY") != 1) return Fail("a change is not kept in memory");
      }
      if (ReadBytes(path_) != before) return Fail("the file was changed");
      for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        if (fs::exists(path_ + suffix) && fs::file_size(path_ + suffix) > 0 && std::string(suffix) != "-shm") {
          return Fail(std::string("a ") + suffix + " file was left");
        }
      }
      for (const auto& entry : fs::directory_iterator(dir_)) {
        if (entry.path().string().find(".damaged-") != std::string::npos) return Fail("the save was set aside");
      }
      return 0;
    });
    if (code == kSkipped) continue;
    ++ran;
    EXPECT_EQ(code, 0);
  }
  EXPECT_GE(ran, 1);
}

TEST_F(StoreFaultsTest, OlderSchemaIsMigratedAndNumbersOutside32BitsAreClamped) {
  {
    auto store = PrefStore::Open(path_, log_);
    store->SetInt("MONEY", 1);
  }
  // A file from before the version number, and numbers no game of ours wrote.
  ExecSql(path_,
          "PRAGMA user_version = 0;"
          "INSERT INTO prefs VALUES ('big', 1, 2147483648, NULL, NULL), ('low', 1, -9000000000, NULL, NULL),"
          " ('max', 1, 2147483647, NULL, NULL);");
  size_t first = log_.Count();
  auto store = PrefStore::Open(path_, log_);
  EXPECT_FALSE(store->ReadOnly());
  EXPECT_EQ(store->GetInt("MONEY"), 1);
  EXPECT_EQ(store->GetInt("big"), 2147483647);
  EXPECT_EQ(store->GetInt("low"), -2147483647 - 1);
  EXPECT_EQ(store->GetInt("max"), 2147483647);
  std::string lines;
  for (const std::string& l : log_.LinesSince(first)) lines += l + "\n";
  EXPECT_NE(lines.find("migrated from schema version 0"), std::string::npos) << lines;
  EXPECT_NE(lines.find("'big' holds 2147483648, outside 32 bits"), std::string::npos) << lines;
  EXPECT_NE(lines.find("'low' holds -9000000000"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("'max'"), std::string::npos) << lines;
  store.reset();
  first = log_.Count();
  PrefStore::Open(path_, log_);
  EXPECT_EQ(log_.LinesSince(first).size(), 2u) << "the migration is done once; the clamps are told each time";
}

}  // namespace
}  // namespace g22
