// The embedded store: one SQLite file in WAL mode. A commit reaches the WAL before the request is answered,
// so a crash of the process loses nothing it acknowledged.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "RankIndex.h"
#include "Store.h"

namespace g22::server {
namespace {

const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS accounts(
  player_id TEXT PRIMARY KEY,
  title_id TEXT NOT NULL,
  custom_id TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  UNIQUE(title_id, custom_id));
CREATE TABLE IF NOT EXISTS tickets(
  hash TEXT PRIMARY KEY,
  player_id TEXT NOT NULL,
  title_id TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  last_used_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS stats(
  player_id TEXT NOT NULL,
  title_id TEXT NOT NULL,
  name TEXT NOT NULL,
  value INTEGER NOT NULL,
  reached INTEGER NOT NULL,
  PRIMARY KEY(player_id, name));
CREATE INDEX IF NOT EXISTS stats_board ON stats(title_id, name, value DESC, reached);
)";

class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
      throw StoreError(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
    }
  }
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // Binds in order, starting again from the first parameter.
  template <class... A>
  Stmt& Bind(const A&... args) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    int i = 1;
    (BindOne(i++, args), ...);
    return *this;
  }
  bool Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string message = sqlite3_errmsg(sqlite3_db_handle(stmt_));
    sqlite3_reset(stmt_);
    throw StoreError("sqlite step: " + message);
  }
  void Run() {
    Step();
    sqlite3_reset(stmt_);
  }
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::string Text(int col) const {
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string();
  }
  void Reset() { sqlite3_reset(stmt_); }

 private:
  void BindOne(int i, const std::string& s) { sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT); }
  void BindOne(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void BindOne(int i, int v) { sqlite3_bind_int64(stmt_, i, v); }
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteStore : public Store {
 public:
  explicit SqliteStore(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    Exec(kSchema);
    Prepare();
    StartCheckpointer(path);
    Stmt maxReached(db_, "SELECT COALESCE(MAX(reached), 0) FROM stats");
    maxReached.Bind();
    if (maxReached.Step()) reached_ = maxReached.Int(0);
    maxReached.Reset();
  }
  ~SqliteStore() override {
    {
      std::lock_guard lock(checkpointMutex_);
      stopping_ = true;
    }
    checkpointWanted_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
    sqlite3_close(checkpointDb_);
    statements_.reset();
    sqlite3_close(db_);
  }

  std::optional<AccountRecord> LoginAccount(const std::string& titleId, const std::string& customId, bool create,
                                            const std::string& newPlayerId, const std::string& ticketHash,
                                            int64_t now) override {
    std::optional<AccountRecord> account;
    InGroup([&] {
      account.reset();
      Stmt& find = statements_->findAccount;
      find.Bind(titleId, customId);
      if (find.Step()) account = AccountRecord{find.Text(0), false};
      find.Reset();
      if (!account && !create) return;
      if (!account) {
        statements_->insertAccount.Bind(newPlayerId, titleId, customId, now).Run();
        account = AccountRecord{newPlayerId, true};
      }
      statements_->putTicket.Bind(ticketHash, account->playerId, titleId, now, now).Run();
    });
    return account;
  }

  void PutTicket(const std::string& hash, const TicketRecord& t) override {
    std::lock_guard lock(mutex_);
    statements_->putTicket.Bind(hash, t.playerId, t.titleId, t.createdAt, t.lastUsedAt).Run();
  }

  std::optional<TicketRecord> GetTicket(const std::string& hash) override {
    std::lock_guard lock(mutex_);
    Stmt& s = statements_->getTicket;
    s.Bind(hash);
    if (!s.Step()) return std::nullopt;
    TicketRecord t{s.Text(0), s.Text(1), s.Int(2), s.Int(3)};
    s.Reset();
    return t;
  }

  void TouchTicket(const std::string& hash, int64_t now) override {
    std::lock_guard lock(mutex_);
    statements_->touchTicket.Bind(now, hash).Run();
  }

  void DeleteTicket(const std::string& hash) override {
    std::lock_guard lock(mutex_);
    statements_->deleteTicket.Bind(hash).Run();
  }

  void PurgeTickets(int64_t usedBefore, int64_t createdBefore) override {
    std::lock_guard lock(mutex_);
    statements_->purgeTickets.Bind(usedBefore, createdBefore).Run();
  }

  void SetDisplayName(const std::string& playerId, const std::string& name) override {
    std::lock_guard lock(mutex_);
    statements_->setName.Bind(name, playerId).Run();
  }

  void WriteStatistics(const std::string& playerId, const std::string& titleId,
                       const std::vector<StatisticWrite>& writes) override {
    InGroup([&] {
      for (const StatisticWrite& w : writes) {
        Stmt& upsert = statements_->upsert[static_cast<int>(w.aggregation)];
        upsert.Bind(playerId, titleId, w.name, w.value, ++reached_);
        if (upsert.Step()) {
          placesToIndex_.push_back({RankIndex::BoardKey(titleId, w.name), playerId, upsert.Int(0), upsert.Int(1)});
        }
        upsert.Reset();
      }
    });
  }

  std::vector<StatisticValue> ReadStatistics(const std::string& playerId,
                                             const std::vector<std::string>& names) override {
    std::lock_guard lock(mutex_);
    std::vector<StatisticValue> out;
    Stmt& all = statements_->readAll;
    all.Bind(playerId);
    while (all.Step()) {
      StatisticValue v{all.Text(0), all.Int(1)};
      if (names.empty() || std::find(names.begin(), names.end(), v.name) != names.end()) out.push_back(v);
    }
    all.Reset();
    return out;
  }

  std::vector<BoardEntry> Leaderboard(const std::string& titleId, const std::string& statistic, int64_t start,
                                      int64_t maxCount) override {
    std::lock_guard lock(mutex_);
    std::vector<BoardEntry> out;
    Stmt& s = statements_->board;
    s.Bind(titleId, statistic, maxCount, start);
    int64_t position = start;
    while (s.Step()) out.push_back({position++, s.Text(0), s.Text(1), s.Int(2)});
    s.Reset();
    return out;
  }

  std::optional<int64_t> Rank(const std::string& playerId, const std::string& titleId,
                              const std::string& statistic) override {
    std::lock_guard lock(mutex_);
    std::string board = RankIndex::BoardKey(titleId, statistic);
    if (!index_.IsReady(board)) LoadBoard(board, titleId, statistic);
    std::optional<int64_t> rank;
    index_.Rank(board, playerId, &rank);
    return rank;
  }

 private:
  struct Statements {
    explicit Statements(sqlite3* db)
        : findAccount(db, "SELECT player_id FROM accounts WHERE title_id = ?1 AND custom_id = ?2"),
          insertAccount(db, "INSERT INTO accounts(player_id, title_id, custom_id, created_at) VALUES(?1, ?2, ?3, ?4)"),
          putTicket(db,
                    "INSERT INTO tickets(hash, player_id, title_id, created_at, last_used_at) VALUES(?1, ?2, ?3, ?4, ?5)"),
          getTicket(db, "SELECT player_id, title_id, created_at, last_used_at FROM tickets WHERE hash = ?1"),
          touchTicket(db, "UPDATE tickets SET last_used_at = ?1 WHERE hash = ?2"),
          deleteTicket(db, "DELETE FROM tickets WHERE hash = ?1"),
          purgeTickets(db, "DELETE FROM tickets WHERE last_used_at < ?1 OR created_at < ?2"),
          setName(db, "UPDATE accounts SET display_name = ?1 WHERE player_id = ?2"),
          upsert{Upsert(db, "excluded.value"), Upsert(db, "MAX(stats.value, excluded.value)"),
                 Upsert(db, "MIN(stats.value, excluded.value)"), Upsert(db, "stats.value + excluded.value")},
          readAll(db, "SELECT name, value FROM stats WHERE player_id = ?1 ORDER BY name"),
          board(db,
                "SELECT s.player_id, a.display_name, s.value FROM stats s JOIN accounts a ON a.player_id = s.player_id "
                "WHERE s.title_id = ?1 AND s.name = ?2 ORDER BY s.value DESC, s.reached ASC LIMIT ?3 OFFSET ?4"),
          boardRows(db, "SELECT player_id, value, reached FROM stats WHERE title_id = ?1 AND name = ?2") {}
    // The combining expression is one of four fixed texts; the values themselves are bound.
    static Stmt Upsert(sqlite3* db, const std::string& combined) {
      std::string sql =
          "INSERT INTO stats(player_id, title_id, name, value, reached) VALUES(?1, ?2, ?3, ?4, ?5) "
          "ON CONFLICT(player_id, name) DO UPDATE SET value = " + combined + ", reached = CASE WHEN " + combined +
          " <> stats.value THEN excluded.reached ELSE stats.reached END RETURNING value, reached";
      return Stmt(db, sql.c_str());
    }
    Stmt findAccount, insertAccount, putTicket, getTicket, touchTicket, deleteTicket, purgeTickets, setName;
    Stmt upsert[4];
    Stmt readAll, board, boardRows;
  };

  // Group commit: the writes that arrive while one transaction commits go together into the next, so a burst
  // of requests pays for one commit. Each still answers only after its own commit. When a group fails, each
  // of its writes is tried again alone, so one bad write fails only its own request.
  struct GroupOp {
    std::function<void()> run;
    bool done = false;
    std::exception_ptr error;
  };

  void InGroup(std::function<void()> run) {
    GroupOp op{std::move(run), false, nullptr};
    std::unique_lock group(groupMutex_);
    queue_.push_back(&op);
    while (!op.done) {
      if (committing_) {
        groupDone_.wait(group);
        continue;
      }
      committing_ = true;
      std::vector<GroupOp*> batch;
      batch.swap(queue_);
      group.unlock();
      CommitGroup(batch);
      group.lock();
      committing_ = false;
      for (GroupOp* b : batch) b->done = true;
      groupDone_.notify_all();
    }
    if (op.error) std::rethrow_exception(op.error);
  }

  void CommitGroup(const std::vector<GroupOp*>& batch) {
    std::lock_guard lock(mutex_);
    try {
      Begin();
      for (GroupOp* b : batch) b->run();
      Commit();
      return;
    } catch (...) {
      Rollback();
      if (batch.size() == 1) {
        batch[0]->error = std::current_exception();
        return;
      }
    }
    for (GroupOp* b : batch) {
      try {
        Begin();
        b->run();
        Commit();
      } catch (...) {
        Rollback();
        b->error = std::current_exception();
      }
    }
  }

  // A transaction's new places reach the index only once it has committed.
  void Begin() {
    placesToIndex_.clear();
    Exec("BEGIN IMMEDIATE");
  }
  void Commit() {
    Exec("COMMIT");
    for (const IndexedPlace& p : placesToIndex_) index_.Update(p.board, p.playerId, p.value, p.reached);
    placesToIndex_.clear();
  }
  void Rollback() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    placesToIndex_.clear();
  }

  // A board is loaded from the table the first time a rank on it is asked for; the writes committed from
  // then on keep it current. Called with the connection held, so no write falls between the two.
  void LoadBoard(const std::string& board, const std::string& titleId, const std::string& statistic) {
    index_.Begin(board);
    Stmt& rows = statements_->boardRows;
    rows.Bind(titleId, statistic);
    // A load cut short leaves the board not ready, and the next ask loads it again over what is there.
    while (rows.Step()) index_.Update(board, rows.Text(0), rows.Int(1), rows.Int(2));
    rows.Reset();
    index_.MarkReady(board);
  }

  // The WAL is copied back into the database by a thread of its own, on a connection of its own. Left to the
  // committing connection, that copy (and its sync of the database file) would stall every request queued
  // behind the commit that crossed the threshold. A checkpoint never blocks a commit: the WAL just grows
  // while it runs. Were the thread to fall behind far enough, the committing connection would run one itself.
  static constexpr int kCheckpointPages = 200;
  static constexpr int kCheckpointBehindPages = 50000;
  static constexpr int kCatchUpPages = 64;

  void StartCheckpointer(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &checkpointDb_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      sqlite3_close(checkpointDb_);
      checkpointDb_ = nullptr;
      return;  // the committing connection keeps checkpointing itself
    }
    sqlite3_busy_timeout(checkpointDb_, 5000);
    // A connection learns that the file is in WAL mode on its first read.
    sqlite3_exec(checkpointDb_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    Exec("PRAGMA wal_autocheckpoint=0");
    Exec("PRAGMA journal_size_limit=67108864");  // a WAL that grew in a burst is cut back after
    sqlite3_wal_hook(db_, &SqliteStore::AfterCommit, this);
    checkpointer_ = std::thread([this] { Checkpoints(); });
  }

  static int AfterCommit(void* self, sqlite3* db, const char*, int walPages) {
    auto* store = static_cast<SqliteStore*>(self);
    if (walPages >= kCheckpointBehindPages) {
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else if (walPages >= kCheckpointPages) {
      {
        std::lock_guard lock(store->checkpointMutex_);
        store->checkpointDue_ = true;
      }
      store->checkpointWanted_.notify_one();
    }
    return SQLITE_OK;
  }

  void Checkpoints() {
    std::unique_lock lock(checkpointMutex_);
    while (true) {
      checkpointWanted_.wait(lock, [&] { return checkpointDue_ || stopping_; });
      if (stopping_) return;
      checkpointDue_ = false;
      lock.unlock();
      CatchUp();
      lock.lock();
    }
  }

  // Copies the WAL into the database while commits go on. The WAL starts again from its beginning only after
  // a copy that reached its end, which commits arriving all the time would never let happen: so once little
  // is left, the last pages are copied with the committing connection held for that moment.
  void CatchUp() {
    int lastCopied = -1;
    while (!stopping_) {
      int inWal = 0, copied = 0;
      if (sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &inWal, &copied) != SQLITE_OK ||
          inWal < 0 || copied == lastCopied) {
        return;
      }
      if (inWal - copied <= kCatchUpPages) {
        std::lock_guard connection(mutex_);
        sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return;
      }
      lastCopied = copied;
    }
  }

  void Prepare() { statements_ = std::make_unique<Statements>(db_); }
  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "unknown";
      sqlite3_free(error);
      throw StoreError(std::string("sqlite: ") + message);
    }
  }

  std::mutex mutex_;  // the connection
  std::mutex groupMutex_;
  std::condition_variable groupDone_;
  std::vector<GroupOp*> queue_;
  bool committing_ = false;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statements> statements_;
  int64_t reached_ = 0;
  struct IndexedPlace {
    std::string board, playerId;
    int64_t value, reached;
  };
  std::vector<IndexedPlace> placesToIndex_;  // the open transaction's, with the connection
  RankIndex index_;
  sqlite3* checkpointDb_ = nullptr;
  std::thread checkpointer_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWanted_;
  bool checkpointDue_ = false;
  std::atomic<bool> stopping_{false};  // also read by CatchUp without the lock
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path) { return std::make_unique<SqliteStore>(path); }

}  // namespace g22::server
