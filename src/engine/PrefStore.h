// The player's preference store: int32, float and string values by key, kept in memory, written through to SQLite.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace g22 {

class Log;

enum class PrefType { None, Int, Float, String };

// What the player should be told about saving: nothing, that the file cannot be written at all this run (a
// read-only file system, someone else's file, a save from a newer game), or that writes are failing now
// (a full disk) and will be tried again.
enum class SaveTrouble { None, ReadOnly, Failing };

// Reads are served from memory. Every write is one transaction on a WAL file, so a write that has returned
// survives the process being killed; a Group makes several writes one transaction. Single-threaded, like the
// world that owns it.
class PrefStore {
  struct Token {
    explicit Token() = default;
  };

 public:
  // Every write made while a Group lives reaches the file in one transaction when the outermost Group ends:
  // after a kill the file holds all of them or none.
  class Group {
   public:
    explicit Group(PrefStore& store);
    ~Group();
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

   private:
    PrefStore& store_;
  };

  // Opens or creates the file. A damaged file (not SQLite, failing its integrity check, or of another shape)
  // is moved aside to "<path>.damaged-<UTC yyyymmddThhmmss>[-n]" and a fresh store is started; a file that
  // cannot be opened at all leaves a store that lives in memory for this run. Both are logged.
  static std::unique_ptr<PrefStore> Open(const std::string& path, Log& log);
  static std::unique_ptr<PrefStore> InMemory();
  // A store for a save that could not be reached at all (its directory cannot be made): it lives in memory and
  // says so through Trouble().
  static std::unique_ptr<PrefStore> Unreachable(const std::string& path);

  PrefStore(Token, std::string path, Log* log);
  ~PrefStore();
  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;

  // A missing key, or a key holding another type, reads as 0, 0.0f or "".
  int32_t GetInt(std::string_view key) const;
  float GetFloat(std::string_view key) const;
  std::string GetString(std::string_view key) const;

  // A write replaces whatever type the key had. A write the file refuses is logged and kept in memory; it is
  // written again, in the same transaction as the next write (after a WAL checkpoint when the disk is full),
  // and once more when the store closes.
  void SetInt(std::string_view key, int32_t v);
  void SetFloat(std::string_view key, float v);
  void SetString(std::string_view key, std::string_view v);

  PrefType TypeOf(std::string_view key) const;
  bool Has(std::string_view key) const;
  size_t Size() const;
  std::vector<std::string> Keys() const;  // sorted
  const std::string& Path() const;        // "" for a store in memory

  bool ReadOnly() const { return readOnly_; }
  SaveTrouble Trouble() const;
  // Called on the first failed write of a run of failures, and once at the first write when the store is
  // read-only; the game shows the player a notice.
  void SetTroubleListener(std::function<void(SaveTrouble)> listener);

 private:
  struct Entry {
    PrefType type = PrefType::None;
    int32_t i = 0;
    float f = 0.0f;
    std::string s;
  };
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  using Table = std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>>;
  struct DbCloser {
    void operator()(sqlite3* db) const;
  };
  struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const;
  };
  using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
  using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;
  struct Opened;

  static constexpr int kReadWrite = 0, kReadOnly = 1, kImmutable = 2;
  static Opened OpenFile(const std::string& path, int mode);
  static std::string SetAside(const std::string& path, std::string* error);

  const Entry* Find(std::string_view key) const;
  Entry& Slot(std::string_view key);
  void Persist(std::string_view key);
  int WriteRow(std::string_view key, const Entry& entry);
  int CommitPending();
  void Flush();
  void Report(SaveTrouble trouble);

  std::string path_;
  Log* log_ = nullptr;
  DbPtr db_;
  StmtPtr upsert_;
  Table table_;
  // Keys changed in memory and not yet in the file: the open Group's, and those of refused writes.
  std::unordered_set<std::string, KeyHash, std::equal_to<>> unsaved_;
  int groupDepth_ = 0;
  size_t failedWrites_ = 0;
  std::string writeError_;
  bool readOnly_ = false;
  bool readOnlyReported_ = false;
  bool failureReported_ = false;
  std::function<void(SaveTrouble)> troubleListener_;
};

}  // namespace g22
