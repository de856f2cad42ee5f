#include "engine/PrefStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "engine/Log.h"
#include "engine/Platform.h"

namespace g22 {

namespace {

constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 1000;
// The WAL is folded back into the file every 256 pages (1 MiB) and cut back to that size, so it never grows
// into the room the next write needs on a small or nearly full volume.
constexpr int kAutoCheckpointPages = 256;
constexpr const char* kJournalSizeLimit = "PRAGMA journal_size_limit = 1048576";

constexpr const char* kCreateSchema =
    "BEGIN;"
    "CREATE TABLE prefs(key BLOB PRIMARY KEY NOT NULL, type INTEGER NOT NULL, ival INTEGER, fval REAL, sval BLOB)"
    " WITHOUT ROWID;"
    "PRAGMA user_version = 1;"
    "COMMIT;";

// Floats are kept as their bit pattern in ival: a REAL column turns NaN into NULL and -0.0 into 0. fval holds
// the same number for anyone reading the file by hand.
constexpr const char* kUpsert =
    "INSERT INTO prefs(key, type, ival, fval, sval) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, ival = excluded.ival, fval = excluded.fval, "
    "sval = excluded.sval";

struct Column {
  const char* name;
  const char* type;
  int pk;
};
// CheckSchema compares by position, so the order here must follow the CREATE TABLE statement.
constexpr Column kColumns[] = {
    {"key", "BLOB", 1}, {"type", "INTEGER", 0}, {"ival", "INTEGER", 0}, {"fval", "REAL", 0}, {"sval", "BLOB", 0}};

// Failures that come from the machine (permissions, locks, the disk) rather than from what the file holds.
// Anything else while opening means the content is wrong, down to "unsupported file format".
bool IsDamage(int rc) {
  // The low byte is the primary code. An extended code such as SQLITE_IOERR_READ, 266, masks to
  // 10, which is SQLITE_IOERR, so one case covers the whole family.
  switch (rc & 0xFF) {
    case SQLITE_CANTOPEN:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_FULL:
    case SQLITE_AUTH:
    case SQLITE_INTERRUPT:
      return false;
    default:
      return true;
  }
}

// Call it before anything else uses the connection, since the message and the OS error belong to
// the latest call. Without a connection, only the generic text for rc is available.
std::string ErrorText(sqlite3* db, int rc) {
  std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  text += " (code " + std::to_string(rc);
  if (int err = db != nullptr ? sqlite3_system_errno(db) : 0; err != 0) text += ", " + std::string(std::strerror(err));
  return text + ")";
}

std::string ColumnText(sqlite3_stmt* st, int col) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  // The text is fetched before its size, because the fetch may convert the value and the size must
  // be that of the converted form. Passing the length keeps embedded zero bytes.
  return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(st, col))) : std::string();
}

// The view points into memory owned by the statement and dies at the next step or finalize, so
// copy whatever must outlive the row. SQLite returns null for an empty blob, which becomes an
// empty view.
std::string_view ColumnBytes(sqlite3_stmt* st, int col) {
  const void* data = sqlite3_column_blob(st, col);
  int size = sqlite3_column_bytes(st, col);
  return data != nullptr ? std::string_view(static_cast<const char*>(data), static_cast<size_t>(size))
                         : std::string_view();
}

// Runs a statement and collects the first column of every row as text.
int Query(sqlite3* db, const char* sql, std::vector<std::string>* rows) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  // A failed prepare leaves st null, so there is nothing to finalize on this path.
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) rows->push_back(ColumnText(st, 0));
  sqlite3_finalize(st);
  // SQLITE_DONE is turned into SQLITE_OK so that callers have a single success value to test. Rows
  // read before an error stay in the vector.
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int BindBytes(sqlite3_stmt* st, int index, std::string_view bytes) {
  // A null pointer would bind SQL NULL; an empty key or string must stay an empty blob.
  if (bytes.empty()) return sqlite3_bind_zeroblob(st, index, 0);
  // SQLITE_STATIC makes no copy, so the bytes must stay alive until the statement has been
  // stepped. WriteRow does both within one call.
  return sqlite3_bind_blob64(st, index, bytes.data(), bytes.size(), SQLITE_STATIC);
}

// Resolution is one second, so two calls can return the same stamp; SetAside adds a counter when
// the name is taken.
std::string UtcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
  return text;
}

}  // namespace

struct PrefStore::Opened {
  DbPtr db;
  StmtPtr upsert;
  Table table;
  std::vector<std::string> notes;  // things worth a log line that did not stop the open
  std::string failure;             // empty when the store opened
  bool damaged = false;
  bool readOnly = false;  // opened for reading only: the file stays exactly as it was found
  bool newer = false;     // written by a newer game (a schema version above ours)
  bool exists = false;    // there was a file to open
};

// sqlite3_close_v2 accepts a connection with live statements and finishes closing when the last is
// finalized. That lets an Opened be reset even though its db member is replaced before upsert.
void PrefStore::DbCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void PrefStore::StmtFinalizer::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

PrefStore::PrefStore(Token, std::string path, Log* log) : path_(std::move(path)), log_(log) {}

PrefStore::~PrefStore() {
  // Writes the disk refused get one more try: the space may be back by now.
  if (db_ && !unsaved_.empty()) Flush();
}

PrefStore::Group::Group(PrefStore& store) : store_(store) { ++store_.groupDepth_; }

PrefStore::Group::~Group() {
  if (--store_.groupDepth_ == 0 && !store_.unsaved_.empty()) store_.Flush();
}

// With no connection, Persist returns before it touches the log, so the null log pointer is not
// used.
std::unique_ptr<PrefStore> PrefStore::InMemory() { return std::make_unique<PrefStore>(Token{}, "", nullptr); }

std::unique_ptr<PrefStore> PrefStore::Unreachable(const std::string& path) {
  auto store = std::make_unique<PrefStore>(Token{}, path, nullptr);
  store->readOnly_ = true;
  return store;
}

namespace {

// Checks that the file holds our table and schema version, creates them in an empty file, and brings an older
// version up to ours. A newer version sets *newer and is left as it is. Returns "" when fine, else what is
// wrong with the file.
std::string CheckSchema(sqlite3* db, bool readOnly, int* rc, bool* newer, std::vector<std::string>* notes) {
  std::vector<std::string> version;
  if ((*rc = Query(db, "PRAGMA user_version", &version)) != SQLITE_OK) return ErrorText(db, *rc);
  std::vector<std::string> objects;
  if ((*rc = Query(db, "SELECT name FROM sqlite_master", &objects)) != SQLITE_OK) return ErrorText(db, *rc);

  sqlite3_stmt* st = nullptr;
  if ((*rc = sqlite3_prepare_v2(db, "PRAGMA table_info(prefs)", -1, &st, nullptr)) != SQLITE_OK) {
    return ErrorText(db, *rc);
  }
  std::string shape;
  bool matches = true;
  size_t count = 0;
  while ((*rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::string name = ColumnText(st, 1);
    std::string type = ColumnText(st, 2);
    int pk = sqlite3_column_int(st, 5);
    if (count > 0) shape += ", ";
    shape.append(name).append(" ").append(type).append(pk != 0 ? " PRIMARY KEY" : "");
    matches = matches && count < std::size(kColumns) && name == kColumns[count].name &&
              sqlite3_stricmp(type.c_str(), kColumns[count].type) == 0 && pk == kColumns[count].pk;
    ++count;
  }
  sqlite3_finalize(st);
  if (*rc != SQLITE_DONE) return ErrorText(db, *rc);
  *rc = SQLITE_OK;

  int userVersion = version.empty() ? 0 : std::atoi(version[0].c_str());
  if (userVersion > kSchemaVersion) {
    // A later game may have changed the table: nothing here may touch it. Its values are shown when the table
    // still has the shape we know.
    *newer = true;
    if (count != std::size(kColumns) || !matches) {
      *rc = SQLITE_CORRUPT;
      return "schema version " + std::to_string(userVersion) + " with a table we cannot read (" + shape + ")";
    }
    return "";
  }
  if (count == 0) {
    if (objects.empty() && userVersion == 0) {
      if (readOnly) return "";  // an empty file that cannot be written: an empty store
      char* message = nullptr;
      *rc = sqlite3_exec(db, kCreateSchema, nullptr, nullptr, &message);
      std::string error = message != nullptr ? message : "";
      sqlite3_free(message);
      return *rc == SQLITE_OK ? "" : "cannot create the prefs table: " + error + " (code " + std::to_string(*rc) + ")";
    }
    *rc = SQLITE_CORRUPT;
    return "no prefs table among " + std::to_string(objects.size()) + " schema objects";
  }
  if (!matches || count != std::size(kColumns)) {
    *rc = SQLITE_CORRUPT;
    return "table prefs has the wrong shape (" + shape + ")";
  }
  if (userVersion < kSchemaVersion && !readOnly) {
    // Version 0 is the same table from before the file carried a version: only the number changes.
    if ((*rc = sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, nullptr)) != SQLITE_OK) {
      return "cannot migrate from schema version " + std::to_string(userVersion) + ": " + ErrorText(db, *rc);
    }
    notes->push_back("migrated from schema version " + std::to_string(userVersion) + " to " +
                     std::to_string(kSchemaVersion));
  }
  return "";
}

}  // namespace

namespace {

std::string UriPath(const std::string& path) {
  // Only the characters a URI gives a meaning to are escaped; everything else goes through as it is.
  std::string out = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

PrefStore::Opened PrefStore::OpenFile(const std::string& path, int mode) {
  Opened out;
  auto fail = [&out](int rc, std::string what) {
    out.failure = std::move(what);
    out.damaged = IsDamage(rc);
    return std::move(out);
  };
  std::error_code ec;
  out.exists = std::filesystem::exists(path, ec);
  out.readOnly = mode != kReadWrite;

  sqlite3* raw = nullptr;
  int rc = SQLITE_OK;
  if (mode == kReadWrite) {
    rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                         nullptr);
  } else {
    // "mode=ro" still reads a WAL left by a crash, but needs its shared-memory index; where that cannot be
    // made either, the file is read as it stands on disk.
    std::string uri = UriPath(path) + (mode == kReadOnly ? "?mode=ro" : "?mode=ro&immutable=1");
    rc = sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  }
  out.db.reset(raw);
  sqlite3* db = out.db.get();
  if (rc != SQLITE_OK) return fail(rc, ErrorText(db, rc));
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // SQLite opens a file it may not write for reading without saying so; the caller then opens it read-only.
  if (mode == kReadWrite && sqlite3_db_readonly(db, "main") == 1) return fail(SQLITE_READONLY, "the file is read-only");
  // Closing checkpoints the WAL into the main file and deletes it; a file that turns out damaged must be
  // set aside untouched, WAL and all. Checkpoints on close come back once the file has passed its checks.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

  // Everything up to the schema check only reads, so a damaged file is set aside as it was found.
  std::vector<std::string> rows;
  if ((rc = Query(db, "PRAGMA integrity_check(3)", &rows)) != SQLITE_OK) {
    return fail(rc, "integrity check: " + ErrorText(db, rc));
  }
  if (rows.size() != 1 || rows[0] != "ok") {
    std::string report;
    for (const std::string& row : rows) report.append(report.empty() ? "" : "; ").append(row);
    return fail(SQLITE_CORRUPT, "integrity check failed: " + report);
  }
  if (std::string problem = CheckSchema(db, out.readOnly, &rc, &out.newer, &out.notes); !problem.empty()) {
    return fail(out.newer ? SQLITE_READONLY : rc, problem);  // a newer game's file is never set aside
  }
  if (out.newer && !out.readOnly) return fail(SQLITE_READONLY, "the file was written by a newer version");

  if (!out.readOnly) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    rows.clear();
    if ((rc = Query(db, "PRAGMA journal_mode = WAL", &rows)) != SQLITE_OK) {
      return fail(rc, "journal mode: " + ErrorText(db, rc));
    }
    if (rows.empty() || rows[0] != "wal") {
      out.notes.push_back("journal mode is " + (rows.empty() ? std::string("unknown") : rows[0]) + ", not wal");
    }
    if ((rc = sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr)) != SQLITE_OK) {
      return fail(rc, ErrorText(db, rc));
    }
    sqlite3_exec(db, kJournalSizeLimit, nullptr, nullptr, nullptr);
    sqlite3_wal_autocheckpoint(db, kAutoCheckpointPages);

    sqlite3_stmt* st = nullptr;
    if ((rc = sqlite3_prepare_v3(db, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr)) != SQLITE_OK) {
      return fail(rc, ErrorText(db, rc));
    }
    out.upsert.reset(st);
  }

  std::vector<std::string> objects;
  if (Query(db, "SELECT name FROM sqlite_master WHERE name = 'prefs'", &objects) != SQLITE_OK || objects.empty()) {
    return out;  // an empty file opened read-only
  }
  sqlite3_stmt* st = nullptr;
  if ((rc = sqlite3_prepare_v2(db, "SELECT key, type, ival, fval, sval FROM prefs", -1, &st, nullptr)) != SQLITE_OK) {
    return fail(rc, ErrorText(db, rc));
  }
  StmtPtr select(st);
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::string_view key = ColumnBytes(st, 0);
    Entry entry;
    sqlite3_int64 ival = sqlite3_column_int64(st, 2);
    switch (sqlite3_column_int(st, 1)) {
      case static_cast<int>(PrefType::Int):
        entry.type = PrefType::Int;
        if (ival < INT32_MIN || ival > INT32_MAX) {
          // Only a hand-edited or foreign file holds these: the nearest value we can hold, not a wrapped one.
          entry.i = ival < 0 ? INT32_MIN : INT32_MAX;
          out.notes.push_back("key '" + PrintableBytes(key) + "' holds " + std::to_string(ival) +
                              ", outside 32 bits; read as " + std::to_string(entry.i));
        } else {
          entry.i = static_cast<int32_t>(ival);
        }
        break;
      case static_cast<int>(PrefType::Float):
        entry.type = PrefType::Float;
        if (sqlite3_column_type(st, 2) == SQLITE_INTEGER) {
          auto bits = static_cast<uint32_t>(ival);
          std::memcpy(&entry.f, &bits, sizeof bits);
        } else {
          entry.f = static_cast<float>(sqlite3_column_double(st, 3));
        }
        break;
      case static_cast<int>(PrefType::String):
        entry.type = PrefType::String;
        entry.s = std::string(ColumnBytes(st, 4));
        break;
      default:
        out.notes.push_back("key '" + PrintableBytes(key) + "' has unknown type " +
                            std::to_string(sqlite3_column_int(st, 1)) + "; ignored");
        continue;
    }
    out.table.insert_or_assign(std::string(key), std::move(entry));
  }
  if (rc != SQLITE_DONE) return fail(rc, ErrorText(db, rc));
  return out;
}

// Tries the stamped name first, then the same name with -1, -2 and so on while names are taken.
// Any other error ends the search and returns "" with the file still in place.
std::string PrefStore::SetAside(const std::string& path, std::string* error) {
  const std::string base = path + ".damaged-" + UtcStamp();
  std::string target = base;
  for (int n = 1;; ++n) {
    int err = RenameNoReplace(path, target);
    if (err == 0) break;
    if (err != EEXIST) {
      *error = std::strerror(err);
      return "";
    }
    target = base + "-" + std::to_string(n);
  }
  // A journal left beside the damaged file belongs to it; a fresh database must never replay it.
  std::error_code ec;
  for (const char* suffix : {"-wal", "-journal"}) {
    // The suffix is kept on the new name so SQLite can still match the journal to the moved
    // database. If it can't be moved it is deleted.
    if (std::filesystem::exists(path + suffix, ec) && RenameNoReplace(path + suffix, target + suffix) != 0) {
      std::filesystem::remove(path + suffix, ec);
    }
  }
  // This file is just an index over the WAL that SQLite rebuilds, so nothing is lost by deleting
  // it.
  std::filesystem::remove(path + "-shm", ec);
  return target;
}

std::unique_ptr<PrefStore> PrefStore::Open(const std::string& path, Log& log) {
  auto store = std::make_unique<PrefStore>(Token{}, path, &log);
  std::string error;
  std::string dir = std::filesystem::path(path).parent_path().string();
  if (!dir.empty() && !EnsureDir(dir, &error)) log.Write("preference store: " + error);

  Opened opened = OpenFile(path, kReadWrite);
  if (opened.damaged) {
    std::string reason = opened.failure;
    opened = Opened{};  // the file must be closed before it is moved
    std::string aside = SetAside(path, &error);
    if (aside.empty()) {
      log.Write("preference store: " + path + " is damaged (" + reason + ") and cannot be moved aside: " + error +
                "; preferences are kept in memory for this run only");
      store->readOnly_ = true;
      return store;
    }
    log.Write("preference store: " + path + " is damaged (" + reason + "); moved it aside to " + aside +
              " and started a fresh store");
    opened = OpenFile(path, kReadWrite);
  } else if (!opened.failure.empty() && opened.exists) {
    // A save that cannot be written is still the player's: show it, and leave the file as it is.
    std::string reason = opened.failure;
    opened = OpenFile(path, kReadOnly);
    if (!opened.failure.empty() && !opened.damaged) opened = OpenFile(path, kImmutable);
    if (opened.failure.empty()) {
      log.Write("preference store: cannot write " + path + " (" + reason +
                "); the saved game is shown read-only and changes are kept in memory for this run only");
    } else {
      opened.failure = reason + "; read-only: " + opened.failure;
    }
  }
  const std::string prefix = "preference store: " + path + ": ";
  for (const std::string& note : opened.notes) log.Write(prefix + note);
  if (!opened.failure.empty()) {
    log.Write("preference store: cannot open " + path + ": " + opened.failure +
              "; preferences are kept in memory for this run only");
    store->readOnly_ = true;
    return store;
  }
  store->readOnly_ = opened.readOnly;
  store->db_ = std::move(opened.db);
  store->upsert_ = std::move(opened.upsert);
  store->table_ = std::move(opened.table);
  return store;
}

const PrefStore::Entry* PrefStore::Find(std::string_view key) const {
  auto it = table_.find(key);
  return it != table_.end() ? &it->second : nullptr;
}

// Adds an entry when the key is new, so call it only to write. The setters fill in the type and
// value straight away.
PrefStore::Entry& PrefStore::Slot(std::string_view key) {
  auto it = table_.find(key);
  if (it == table_.end()) it = table_.emplace(std::string(key), Entry{}).first;
  return it->second;
}

// Types are not converted: a key stored with SetFloat(2.5) reads as 0 here, the same as a missing
// key. TypeOf tells the two apart.
int32_t PrefStore::GetInt(std::string_view key) const {
  const Entry* e = Find(key);
  return e != nullptr && e->type == PrefType::Int ? e->i : 0;
}

float PrefStore::GetFloat(std::string_view key) const {
  const Entry* e = Find(key);
  return e != nullptr && e->type == PrefType::Float ? e->f : 0.0f;
}

std::string PrefStore::GetString(std::string_view key) const {
  const Entry* e = Find(key);
  return e != nullptr && e->type == PrefType::String ? e->s : std::string();
}

void PrefStore::SetInt(std::string_view key, int32_t v) {
  Entry& e = Slot(key);
  e.type = PrefType::Int;
  e.i = v;
  e.s.clear();
  Persist(key);
}

void PrefStore::SetFloat(std::string_view key, float v) {
  Entry& e = Slot(key);
  e.type = PrefType::Float;
  e.f = v;
  e.s.clear();
  Persist(key);
}

void PrefStore::SetString(std::string_view key, std::string_view v) {
  Entry& e = Slot(key);
  e.type = PrefType::String;
  e.s.assign(v);
  Persist(key);
}

PrefType PrefStore::TypeOf(std::string_view key) const {
  const Entry* e = Find(key);
  return e != nullptr ? e->type : PrefType::None;
}

bool PrefStore::Has(std::string_view key) const { return Find(key) != nullptr; }

size_t PrefStore::Size() const { return table_.size(); }

std::vector<std::string> PrefStore::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(table_.size());
  for (const auto& [key, entry] : table_) keys.push_back(key);
  // Sorting gives callers a stable order that doesn't depend on how the table stores its keys.
  std::sort(keys.begin(), keys.end());
  return keys;
}

const std::string& PrefStore::Path() const { return path_; }

int PrefStore::WriteRow(std::string_view key, const Entry& entry) {
  sqlite3_stmt* st = upsert_.get();
  BindBytes(st, 1, key);
  sqlite3_bind_int(st, 2, static_cast<int>(entry.type));
  // Bindings survive sqlite3_reset, so each case has to set all of parameters 3 to 5. One left out
  // would carry the previous row's value, or a pointer to bytes already gone.
  switch (entry.type) {
    case PrefType::Int:
      sqlite3_bind_int(st, 3, entry.i);
      sqlite3_bind_null(st, 4);
      sqlite3_bind_null(st, 5);
      break;
    case PrefType::Float: {
      uint32_t bits = 0;
      std::memcpy(&bits, &entry.f, sizeof bits);
      // Bound as 64 bits so that patterns with the top bit set stay positive: -1.0 is stored as
      // 3212836864, and the cast to uint32_t on load restores it.
      sqlite3_bind_int64(st, 3, bits);
      sqlite3_bind_double(st, 4, entry.f);
      sqlite3_bind_null(st, 5);
      break;
    }
    case PrefType::String:
    case PrefType::None:
      sqlite3_bind_null(st, 3);
      sqlite3_bind_null(st, 4);
      BindBytes(st, 5, entry.s);
      break;
  }
  int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) writeError_ = ErrorText(db_.get(), rc);  // before reset clears the OS error
  // Reset ends the statement, which releases its locks and makes it ready for the next bind.
  sqlite3_reset(st);
  if (rc == SQLITE_DONE) return SQLITE_OK;
  // Some errors roll the statement's transaction back, others leave it open; never leave one open.
  if (sqlite3_get_autocommit(db_.get()) == 0) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  return rc;
}

SaveTrouble PrefStore::Trouble() const {
  if (path_.empty()) return SaveTrouble::None;
  if (readOnly_ || !db_) return SaveTrouble::ReadOnly;
  return failedWrites_ > 0 ? SaveTrouble::Failing : SaveTrouble::None;
}

void PrefStore::SetTroubleListener(std::function<void(SaveTrouble)> listener) {
  troubleListener_ = std::move(listener);
}

void PrefStore::Report(SaveTrouble trouble) {
  if (troubleListener_) troubleListener_(trouble);
}

void PrefStore::Persist(std::string_view key) {
  if (!db_ || readOnly_) {
    if (!path_.empty() && !readOnlyReported_) {
      readOnlyReported_ = true;
      Report(SaveTrouble::ReadOnly);
    }
    return;
  }
  if (unsaved_.find(key) == unsaved_.end()) unsaved_.emplace(key);
  if (groupDepth_ == 0) Flush();
}

// Every key not yet in the file goes in one transaction: a group stays whole even when it is written late,
// and no later write can reach the file without the earlier ones it depends on (the money before the car).
int PrefStore::CommitPending() {
  sqlite3* db = db_.get();
  if (unsaved_.size() == 1) {
    // One statement is its own transaction.
    const Entry* entry = Find(*unsaved_.begin());
    int rc = entry != nullptr ? WriteRow(*unsaved_.begin(), *entry) : SQLITE_OK;
    if (rc == SQLITE_OK) unsaved_.clear();
    return rc;
  }
  int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    writeError_ = ErrorText(db, rc);
    return rc;
  }
  for (const std::string& key : unsaved_) {
    const Entry* entry = Find(key);
    if (entry == nullptr) continue;
    if ((rc = WriteRow(key, *entry)) != SQLITE_OK) return rc;  // WriteRow has rolled back
  }
  rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    writeError_ = ErrorText(db, rc);
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
  }
  unsaved_.clear();
  return SQLITE_OK;
}

void PrefStore::Flush() {
  const size_t waiting = unsaved_.size();
  std::string firstKey = waiting > 0 ? *unsaved_.begin() : std::string();
  int rc = CommitPending();
  if (rc != SQLITE_OK && (rc & 0xFF) != SQLITE_BUSY) {
    // A full volume is often full of our own WAL: folding it into the file and cutting it back frees room.
    sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    rc = CommitPending();
  }
  if (rc != SQLITE_OK) {
    // One line per run of failures: a full disk would otherwise fill the log a frame at a time.
    if (failedWrites_++ == 0) {
      log_->Write("preference store: writing key '" + PrintableBytes(firstKey) + "' to " + path_ + " failed: " +
                  writeError_ + "; keeping the value in memory and retrying at the next write");
      if (!failureReported_) {
        failureReported_ = true;
        Report(SaveTrouble::Failing);
      }
    }
    return;
  }
  if (failedWrites_ > 0) {
    log_->Write("preference store: writes to " + path_ + " work again after " + std::to_string(failedWrites_) +
                " failed");
    failedWrites_ = 0;
  }
}

}  // namespace g22
