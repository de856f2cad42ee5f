// The preference store and the other player files in the data directory: values survive restarts and kills,
// damaged files are set aside, and the device id is made once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>

#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/PrefStore.h"

namespace g22 {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A missing file and an empty one both come back as an empty string, so a test that cares about
// the difference must check for existence first.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// when this returns. It doesn't create directories; the parent must exist already.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Comparing floats with == would accept -0.0 for 0.0 and reject a NaN against itself. Comparing
// the bits catches a lost sign and lets a NaN be checked, payload included.
uint32_t Bits(float f) {
  uint32_t b = 0;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Runs body in a forked child and returns its exit code; body reports its own failures on stderr.
int RunInChild(const std::function<int()>& body) {
  // The child leaves through _exit, so it never returns into the test runner or runs the parent's
  // exit handlers. A gtest failure recorded in the child would not reach the parent, so the
  // returned code is the only verdict. A death by signal is mapped above 128: SIGKILL, number 9,
  // gives 137.
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Gives each test its own temporary directory and log. The store's path lies in a "save"
// subdirectory that isn't created here, so tests that simply call Open also check that the store
// makes its directory. Stores are locals of the test bodies, so they are closed before TearDown
// deletes the files and before log_ is destroyed.
class PrefStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable string rather than a
    // literal.
    std::string pattern = (fs::temp_directory_path() / "g22-prefs-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    path_ = dir_ + "/save/prefs.db";
    log_.SetEcho(false);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<PrefStore> Open() { return PrefStore::Open(path_, log_); }

  // Lists the main files that were set aside, skipping their "-wal" companions so that each
  // damaged store counts once. Directory order is unspecified, hence the sort. The save directory
  // must exist, or the iterator throws.
  std::vector<std::string> DamagedFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
      std::string name = entry.path().string();
      if (name.find(".damaged-") != std::string::npos && name.find("-wal") == std::string::npos) {
        names.push_back(name);
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
  std::string path_;
  Log log_;
};

TEST_F(PrefStoreTest, MissingAndOtherTypedKeysReadAsZero) {
  auto store = PrefStore::InMemory();
  store->SetInt("coins", 250);
  store->SetFloat("volume", 0.5f);
  store->SetString("name", "Rita");

  EXPECT_EQ(store->GetInt("coins"), 250);
  EXPECT_EQ(store->GetFloat("volume"), 0.5f);
  EXPECT_EQ(store->GetString("name"), "Rita");
  // Each key is read through the getters of the types it does not have. A stored 250 reads as 0
  // when asked for as a float: a type mismatch is treated like an absent key, not converted.
  // "Coins" differs from a stored key only in case and must count as absent.
  for (const char* key : {"coins", "volume", "name", "absent", "Coins"}) {
    SCOPED_TRACE(key);
    PrefType type = store->TypeOf(key);
    if (type != PrefType::Int) {
      EXPECT_EQ(store->GetInt(key), 0);
    }
    if (type != PrefType::Float) {
      // The bits must be zero, which rules out -0.0 as well as other values.
      EXPECT_EQ(Bits(store->GetFloat(key)), 0u);
    }
    if (type != PrefType::String) {
      EXPECT_EQ(store->GetString(key), "");
    }
  }
  EXPECT_EQ(store->TypeOf("absent"), PrefType::None);
  EXPECT_FALSE(store->Has("absent"));
  EXPECT_FALSE(store->Has("Coins"));
  EXPECT_EQ(store->Size(), 3u);
  // The keys come back in sorted order, not in the order they were written.
  EXPECT_EQ(store->Keys(), (std::vector<std::string>{"coins", "name", "volume"}));
  EXPECT_EQ(store->Path(), "");
}

TEST_F(PrefStoreTest, WriteOfAnotherTypeReplacesTheValueAndSurvivesReopen) {
  {
    // The inner scope closes the store, so the checks after it read what reached the file rather
    // than what was in memory.
    auto store = Open();
    store->SetString("car", "M2");
    store->SetInt("car", 2);
    EXPECT_EQ(store->TypeOf("car"), PrefType::Int);
    EXPECT_EQ(store->GetString("car"), "");
    store->SetFloat("car", 2.5f);
    store->SetString("lap", "1:02.5");
    store->SetInt("lap", 62);
  }
  auto store = Open();
  EXPECT_EQ(store->TypeOf("car"), PrefType::Float);
  EXPECT_EQ(store->GetFloat("car"), 2.5f);
  // The last write was 2.5 as a float, so an int read gives 0, not a truncated 2 and not the int 2
  // written earlier.
  EXPECT_EQ(store->GetInt("car"), 0);
  EXPECT_EQ(store->TypeOf("lap"), PrefType::Int);
  EXPECT_EQ(store->GetInt("lap"), 62);
  EXPECT_EQ(store->GetString("lap"), "");
  // Five writes went to two names, so two entries show that a change of type replaces the old row
  // instead of adding one beside it.
  EXPECT_EQ(store->Size(), 2u);
  EXPECT_EQ(log_.Count(), 0u);
}

TEST_F(PrefStoreTest, KeysAndValuesRoundTripByteForByte) {
  // 200,000 characters cycling through the alphabet, long enough to expose a length limit on keys.
  const std::string longKey = [] {
    std::string k;
    for (int i = 0; i < 200000; ++i) k.push_back(static_cast<char>('a' + i % 26));
    return k;
  }();
  // The s suffix makes a std::string that keeps the embedded and trailing NUL bytes; a plain
  // literal would be cut at the first one.
  const std::string binaryKey = "\xff\xfe\0key\x80\0"s;
  const std::string binaryValue = "\0\x01\xc3\x28 not utf-8 \xf0\x28\x8c"s;
  // The NaN is built from its bits so that its payload is known exactly and can be looked for
  // after the reload.
  const float nanWithPayload = [] {
    uint32_t bits = 0x7fc12345u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }();
  // Each value is fragile in some way: the sign of zero, a fraction with no exact binary form, the
  // smallest denormal, an infinity, the largest float. The literal 16777217 is already rounded to
  // 16777216 as a float, and that is what must come back.
  const float floats[] = {
      -0.0f,          0.1f,        1e-45f,   -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
      nanWithPayload, 16777217.0f, -123.456f};
  {
    auto store = Open();
    store->SetString(longKey, "long");
    store->SetInt(binaryKey, -7);
    store->SetString("value", binaryValue);
    store->SetString("", "empty key");
    store->SetString("empty value", "");
    store->SetInt("Case", std::numeric_limits<int32_t>::min());
    store->SetInt("case", std::numeric_limits<int32_t>::max());
    store->SetString("carro do mês", "Fusca 1972 — azul");
    for (size_t i = 0; i < std::size(floats); ++i) store->SetFloat("f" + std::to_string(i), floats[i]);
  }
  auto store = Open();
  EXPECT_EQ(log_.Count(), 0u) << log_.Line(0);
  EXPECT_EQ(store->GetString(longKey), "long");
  // One character shorter than the stored key. Finding it would mean that long keys are cut or
  // matched by prefix.
  EXPECT_FALSE(store->Has(longKey.substr(0, longKey.size() - 1)));
  EXPECT_EQ(store->GetInt(binaryKey), -7);
  EXPECT_FALSE(store->Has("\xff\xfe"s));  // the embedded NUL is part of the key
  EXPECT_EQ(store->GetString("value"), binaryValue);
  EXPECT_EQ(store->GetString(""), "empty key");
  EXPECT_EQ(store->TypeOf("empty value"), PrefType::String);
  EXPECT_EQ(store->GetInt("Case"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(store->GetInt("case"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(store->GetString("carro do mês"), "Fusca 1972 — azul");
  for (size_t i = 0; i < std::size(floats); ++i) {
    EXPECT_EQ(Bits(store->GetFloat("f" + std::to_string(i))), Bits(floats[i])) << "float " << i;
  }
  // Eight keys are written by name and eight more come from the floats array, so 16 in total. A
  // smaller number would mean that two keys were merged, such as "Case" with "case".
  EXPECT_EQ(store->Size(), 8u + std::size(floats));
  EXPECT_EQ(store->Path(), path_);
}

// A child writes as fast as it can and reports each write that returned; it is killed mid-burst. Three rounds
// on one file, killed at different points, so some kills land inside a WAL checkpoint.
TEST_F(PrefStoreTest, KilledWriterLosesNoWriteThatReturned) {
  // Counted in reports received by the parent, not in time, so each round is known to have at
  // least that many finished writes behind it.
  const int killAfter[] = {30, 700, 2500};
  std::vector<std::pair<int, int>> reported;  // (round, write)
  for (int round = 0; round < 3; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Without its copy of the read end, the child depends on the parent alone to drain the pipe.
      close(fds[0]);
      Log log;
      log.SetEcho(false);
      auto store = PrefStore::Open(path_, log);
      for (int i = 0;; ++i) {
        std::string key = "r" + std::to_string(round) + "-" + std::to_string(i);
        // The value follows from i alone, so the parent can rebuild it without having it sent:
        // write 305 is 5 characters long and made of 't', since 305 % 26 is 19.
        store->SetString(key, std::string(static_cast<size_t>(i % 300), static_cast<char>('a' + i % 26)));
        store->SetInt("last", i);
        // Sent only after both sets have returned, so a report is proof that the store had
        // accepted the write. Eight bytes are far below the size up to which pipe writes are
        // atomic, so the kill can't leave half a report.
        int32_t message[2] = {round, i};
        if (write(fds[1], message, sizeof message) != sizeof message) _exit(3);
      }
    }
    // The parent must drop its own write end, or the read loop would never see end of file once
    // the child is dead.
    close(fds[1]);
    int32_t message[2];
    int received = 0;
    while (read(fds[0], message, sizeof message) == sizeof message) {
      reported.emplace_back(message[0], message[1]);
      // Equality makes the kill happen once. The loop then goes on reading, because reports
      // already in the pipe also stand for finished writes and have to be checked.
      if (++received == killAfter[round]) kill(pid, SIGKILL);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Any other ending, such as the exit code 3 for a failed pipe write, would mean that the round
    // did not test a kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended on its own: " << status;
    ASSERT_GE(received, killAfter[round]);
  }

  auto store = Open();
  EXPECT_EQ(log_.Count(), 0u) << log_.Line(0);
  int missing = 0;
  for (auto [round, i] : reported) {
    std::string key = "r" + std::to_string(round) + "-" + std::to_string(i);
    // The type is checked as well because some values are empty: write 0 and write 300 have length
    // 0, and a lost key would also read as an empty string.
    if (store->GetString(key) != std::string(static_cast<size_t>(i % 300), static_cast<char>('a' + i % 26)) ||
        store->TypeOf(key) != PrefType::String) {
      ++missing;
    }
  }
  EXPECT_EQ(missing, 0) << "of " << reported.size() << " reported writes";
  // At least, not equal: the child may have been killed after storing a newer "last" but before
  // reporting it.
  EXPECT_GE(store->GetInt("last"), reported.back().second);
}

// One way of spoiling the file. make receives the store's path and must leave the damaged file
// there, with the directory already in place.
struct Damage {
  const char* what;
  const char* logged;  // part of the log line saying what failed
  std::function<void(const std::string& path)> make;
};

// Makes a database without going through PrefStore; sqlite3_open creates the file if it is absent.
// The ASSERT macros need a void function and end only this helper, not the calling test.
void ExecSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST_F(PrefStoreTest, DamagedFileIsSetAsideAndAFreshStoreStarts) {
  const Damage damages[] = {
      {"garbage bytes", "file is not a database",
       [](const std::string& path) { WriteBytes(path, std::string(10000, '\x5a') + "not a database"); }},
      {"another shape", "table prefs has the wrong shape (name TEXT PRIMARY KEY, value TEXT)",
       [](const std::string& path) {
         ExecSql(path, "CREATE TABLE prefs(name TEXT PRIMARY KEY, value TEXT); INSERT INTO prefs VALUES('a', 'b');");
       }},
      {"someone else's database", "no prefs table",
       [](const std::string& path) { ExecSql(path, "CREATE TABLE scores(v INTEGER);"); }},
      {"file format from the future", "unsupported file format",
       [this](const std::string& path) {
         // The store is a temporary that closes at the end of the statement, so the main file is
         // complete before its bytes are read and patched. Byte 47 is the low byte of a big-endian
         // number that starts at offset 44.
         PrefStore::Open(path, log_)->SetInt("coins", 5);
         std::string bytes = ReadBytes(path);
         bytes[47] = 9;  // the schema format number, 4 at most today
         WriteBytes(path, bytes);
       }},
      {"torn pages", "integrity check",
       [this](const std::string& path) {
         {
           // 2000 values of 100 characters spread the table over many pages. The inner scope
           // closes the store so that they are in the main file, not left in the WAL.
           auto store = PrefStore::Open(path, log_);
           for (int i = 0; i < 2000; ++i) store->SetString("key" + std::to_string(i), std::string(100, 'v'));
         }
         std::string bytes = ReadBytes(path);
         ASSERT_GT(bytes.size(), 40000u);
         // Overwrites bytes 20580 up to 28672, inside the 40000 checked above. The start of the
         // file stays intact, so it still opens as a database and the damage has to be found by
         // the integrity check.
         std::fill(bytes.begin() + 4096L * 5 + 100, bytes.begin() + 4096L * 7, '\x77');
         WriteBytes(path, bytes);
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    // Starting from an empty directory keeps the expected number of set-aside files at one for
    // each case.
    fs::remove_all(dir_ + "/save");
    fs::create_directories(dir_ + "/save");
    damage.make(path_);
    std::string original = ReadBytes(path_);
    // The log is shared by all the cases, and making the damage uses it too, so the new line is
    // found relative to this count.
    size_t firstLine = log_.Count();

    auto store = Open();
    std::vector<std::string> aside = DamagedFiles();
    ASSERT_EQ(aside.size(), 1u);
    // Compared inside EXPECT_TRUE so that a failure prints the message instead of two large binary
    // strings.
    EXPECT_TRUE(ReadBytes(aside[0]) == original) << "the damaged file was changed before it was set aside";
    std::vector<std::string> lines = log_.LinesSince(firstLine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(path_ + " is damaged"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(damage.logged), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("moved it aside to " + aside[0]), std::string::npos) << lines[0];
    EXPECT_EQ(aside[0].rfind(path_ + ".damaged-", 0), 0u);

    EXPECT_EQ(store->Size(), 0u);
    store->SetInt("coins", 42);
    // Closed before the next Open, so the 42 is read from the fresh file. The log count after it
    // shows that this file opens without another complaint.
    store.reset();
    EXPECT_EQ(Open()->GetInt("coins"), 42);
    EXPECT_EQ(log_.Count(), firstLine + 1);
  }
}

// A process that died with the store open leaves a WAL holding its last writes. When the main file is then
// found damaged, that WAL goes aside with it: replayed into the fresh file it would bring back old pages.
TEST_F(PrefStoreTest, DamagedFileTakesItsWalAside) {
  // The child exits inside the lambda, so the store's destructor never runs. Doing this in the
  // test process itself would close the store normally and leave no WAL to test with.
  ASSERT_EQ(RunInChild([this]() -> int {
              auto store = Open();
              for (int i = 0; i < 50; ++i) store->SetInt("old" + std::to_string(i), i);
              _exit(0);  // no close, so no checkpoint: the writes stay in the WAL
            }),
            0);
  ASSERT_TRUE(fs::exists(path_ + "-wal"));
  std::string wal = ReadBytes(path_ + "-wal");
  ASSERT_GT(wal.size(), 0u);
  std::string bytes = ReadBytes(path_);
  // Only the first 100 bytes, the database header, are spoiled. The WAL is untouched and still
  // holds the 50 old writes.
  std::fill(bytes.begin(), bytes.begin() + 100, '\x13');
  WriteBytes(path_, bytes);

  auto store = Open();
  std::vector<std::string> aside = DamagedFiles();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(ReadBytes(aside[0]) == bytes);
  // The WAL must follow the new name of its main file, so that the pair stays together and can
  // still be matched up later.
  EXPECT_TRUE(ReadBytes(aside[0] + "-wal") == wal);
  EXPECT_EQ(store->Size(), 0u);
  store->SetInt("new", 1);
  store.reset();
  store = Open();
  // A single key: had the old WAL stayed next to the fresh file, keys such as "old0" might have
  // come back.
  EXPECT_EQ(store->Keys(), std::vector<std::string>{"new"});
  EXPECT_EQ(log_.Count(), 1u);
}

TEST_F(PrefStoreTest, SecondDamageNeverOverwritesTheFirst) {
  fs::create_directories(dir_ + "/save");
  WriteBytes(path_, "first damaged file, long enough to be a header? no: it is plain text");
  // Opening is enough to move the damaged file away; resetting at once closes the fresh store so
  // that the next line can spoil its file.
  Open().reset();
  WriteBytes(path_, "second damaged file, plain text as well, and just as broken for a db");
  Open().reset();
  std::vector<std::string> aside = DamagedFiles();
  ASSERT_EQ(aside.size(), 2u);
  std::vector<std::string> contents = {ReadBytes(aside[0]), ReadBytes(aside[1])};
  // The names of the set-aside files don't have to sort in the order the damage happened, so the
  // contents are sorted instead before being compared.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents[0], "first damaged file, long enough to be a header? no: it is plain text");
  EXPECT_EQ(contents[1], "second damaged file, plain text as well, and just as broken for a db");
}

TEST_F(PrefStoreTest, UnopenablePathKeepsPreferencesInMemory) {
  // A path that can't be opened is handled differently from a damaged file: it stays where it is,
  // one line is logged, and the returned store works without a file.
  fs::create_directories(path_);  // a directory where the file should be
  auto store = Open();
  ASSERT_EQ(log_.Count(), 1u);
  EXPECT_NE(log_.Line(0).find("cannot open " + path_), std::string::npos) << log_.Line(0);
  EXPECT_TRUE(fs::is_directory(path_));  // nothing was moved aside
  EXPECT_TRUE(DamagedFiles().empty());
  store->SetInt("coins", 3);
  EXPECT_EQ(store->GetInt("coins"), 3);
}

// The file size limit makes the disk refuse writes: the failure is logged once, the value stays readable, and
// once writes work again the refused value reaches the file too.
TEST_F(PrefStoreTest, RefusedWriteIsLoggedKeptAndWrittenLater) {
  // The size limit and the signal setting belong to the whole process, so the work is done in a
  // child where they can't affect other tests. Failures come back as exit code 1 with a line on
  // stderr.
  int code = RunInChild([this] {
    auto fail = [](const char* what) {
      std::fprintf(stderr, "%s\n", what);
      return 1;
    };
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it turns
    // into a failed write that the store can see.
    signal(SIGXFSZ, SIG_IGN);
    const std::string big(2'000'000, 'b');
    {
      auto store = Open();
      // Written while the disk still accepts data, so the store is known to have started on a
      // working file.
      store->SetInt("before", 1);
      rlimit original{};
      getrlimit(RLIMIT_FSIZE, &original);
      rlimit tight = original;
      // Only the soft limit is lowered, so the process may raise it again without privileges. Each
      // big value is 2,000,000 bytes against a limit of 262,144, so neither can fit.
      tight.rlim_cur = rlim_t{256} * 1024;
      setrlimit(RLIMIT_FSIZE, &tight);
      store->SetString("big", big);
      store->SetString("big2", big);
      if (store->GetString("big") != big || store->GetString("big2") != big) return fail("value lost in memory");
      // Two writes have failed but one line is expected, naming the first key: repeated failures
      // stay quiet until the state changes.
      if (log_.Count() != 1 || log_.Line(0).find("writing key 'big' to " + path_ + " failed") == std::string::npos) {
        return fail(("expected one failure line, got: " + log_.Line(0) + " / " + log_.Line(1)).c_str());
      }
      setrlimit(RLIMIT_FSIZE, &original);
      // A small write is enough to bring the refused values along, and the log line it causes
      // counts both of them.
      store->SetInt("after", 2);
      if (log_.Count() != 2 || log_.Line(1).find("work again after 2 failed") == std::string::npos) {
        return fail(("expected a recovery line, got: " + log_.Line(1)).c_str());
      }
    }
    // The first store is closed by now, so these reads come from the file and not from values kept
    // in memory.
    auto store = Open();
    if (store->GetString("big") != big || store->GetString("big2") != big || store->GetInt("after") != 2) {
      return fail("refused values did not reach the file later");
    }
    return 0;
  });
  EXPECT_EQ(code, 0);
}

// Adds nothing to the fixture; it borrows the temporary directory and the log under another test
// name.
class DeviceIdTest : public PrefStoreTest {};

TEST_F(DeviceIdTest, MadeOnceAndReadBack) {
  // Neither level of this directory exists yet, so the first call has to create both before it can
  // write the id.
  std::string dataDir = dir_ + "/data/garagem22";
  std::string id = LoadOrCreateDeviceId(dataDir, log_);
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_EQ(LoadOrCreateDeviceId(dataDir, log_), id);
  EXPECT_EQ(ReadBytes(dataDir + "/device-id"), id + "\n");
  // A second data directory gets a different id, so the value can't be derived from the machine
  // alone.
  EXPECT_NE(LoadOrCreateDeviceId(dir_ + "/other-install", log_), id);
  EXPECT_EQ(log_.Count(), 0u);
  for (const auto& entry : fs::directory_iterator(dataDir)) {
    EXPECT_EQ(entry.path().filename(), "device-id");  // no temp file left behind
  }
}

TEST_F(DeviceIdTest, MalformedFileIsReplaced) {
  // Each text breaks one rule: empty, too short, upper-case digits, a 'g' in the last place, and
  // 33 digits instead of 32.
  for (const char* bad : {"", "1234", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcdeg",
                          "0123456789abcdef0123456789abcdef0"}) {
    SCOPED_TRACE(bad);
    fs::create_directories(dir_ + "/data");
    WriteBytes(dir_ + "/data/device-id", bad);
    size_t lines = log_.Count();
    std::string id = LoadOrCreateDeviceId(dir_ + "/data", log_);
    EXPECT_EQ(id.size(), 32u);
    EXPECT_NE(id, bad);
    // Exactly one line for each replacement, unlike a missing file, which gets its first id
    // without a log entry.
    ASSERT_EQ(log_.Count(), lines + 1);
    EXPECT_NE(log_.Line(lines).find("malformed"), std::string::npos) << log_.Line(lines);
    EXPECT_EQ(LoadOrCreateDeviceId(dir_ + "/data", log_), id);
  }
}

TEST(DataDirTest, FollowsXdgDataHomeThenHome) {
  // Copies the value into a string, because the pointer from getenv may stop being valid once the
  // variable is changed below. nullopt keeps "not set" apart from "set but empty".
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = getenv(name);
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  };
  std::optional<std::string> xdg = saved("XDG_DATA_HOME");
  std::optional<std::string> home = saved("HOME");
  setenv("HOME", "/home/rita", 1);
  setenv("XDG_DATA_HOME", "/data/xdg", 1);
  EXPECT_EQ(DefaultDataDir(), "/data/xdg/garagem22");
  // A relative path in XDG_DATA_HOME is treated as if the variable were not set, so the result
  // falls back to HOME.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(DefaultDataDir(), "/home/rita/.local/share/garagem22");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(DefaultDataDir(), "/home/rita/.local/share/garagem22");
  // The environment is shared by the whole process, so both variables are put back, or removed
  // again if they were absent, for the tests that run after this one.
  xdg ? (void)setenv("XDG_DATA_HOME", xdg->c_str(), 1) : (void)unsetenv("XDG_DATA_HOME");
  home ? (void)setenv("HOME", home->c_str(), 1) : (void)unsetenv("HOME");
}

}  // namespace
}  // namespace g22
