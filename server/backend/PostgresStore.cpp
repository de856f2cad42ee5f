// The shared store: PostgreSQL through libpq, so several backend processes serve the same accounts, tickets
// and leaderboard. Connections come from a small pool; every statement sends its values as parameters.
#include <libpq-fe.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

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
  created_at BIGINT NOT NULL,
  UNIQUE(title_id, custom_id));
CREATE TABLE IF NOT EXISTS tickets(
  hash TEXT PRIMARY KEY,
  player_id TEXT NOT NULL,
  title_id TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  last_used_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS stats(
  player_id TEXT NOT NULL,
  title_id TEXT NOT NULL,
  name TEXT NOT NULL,
  value BIGINT NOT NULL,
  reached BIGINT NOT NULL,
  PRIMARY KEY(player_id, name));
CREATE INDEX IF NOT EXISTS stats_board ON stats(title_id, name, value DESC, reached);
CREATE SEQUENCE IF NOT EXISTS stats_reached;
CREATE TABLE IF NOT EXISTS rate_buckets(
  key TEXT PRIMARY KEY,
  tokens DOUBLE PRECISION NOT NULL,
  updated DOUBLE PRECISION NOT NULL);
CREATE OR REPLACE FUNCTION stats_changed() RETURNS trigger AS $$
BEGIN
  IF TG_OP = 'UPDATE' AND NEW.value = OLD.value AND NEW.reached = OLD.reached THEN
    RETURN NULL;
  END IF;
  PERFORM pg_notify('stats_changed', NEW.title_id || E'\n' || NEW.name || E'\n' || NEW.player_id || E'\n' ||
                                     NEW.value || E'\n' || NEW.reached);
  RETURN NULL;
END $$ LANGUAGE plpgsql;
CREATE OR REPLACE TRIGGER stats_changed AFTER INSERT OR UPDATE ON stats
  FOR EACH ROW EXECUTE FUNCTION stats_changed();
)";

// "title\nstatistic\nplayer\nvalue\nreached", as the trigger above sends it; false when it is not that.
bool ParseChange(const char* text, std::string& board, std::string& player, int64_t& value, int64_t& reached) {
  std::string_view rest(text);
  std::string_view part[5];
  for (int i = 0; i < 5; ++i) {
    size_t end = i < 4 ? rest.find('\n') : rest.size();
    if (end == std::string_view::npos) return false;
    part[i] = rest.substr(0, end);
    rest.remove_prefix(i < 4 ? end + 1 : end);
  }
  char* stop = nullptr;
  std::string number(part[3]);
  value = std::strtoll(number.c_str(), &stop, 10);
  if (number.empty() || *stop) return false;
  number = std::string(part[4]);
  reached = std::strtoll(number.c_str(), &stop, 10);
  if (number.empty() || *stop) return false;
  board = RankIndex::BoardKey(std::string(part[0]), std::string(part[1]));
  player = std::string(part[2]);
  return true;
}

// One result, freed when it goes out of scope.
class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  int Rows() const { return PQntuples(r_); }
  std::string Text(int row, int col) const { return PQgetvalue(r_, row, col); }
  int64_t Int(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }

 private:
  PGresult* r_;
};

class PostgresStore : public Store {
 public:
  explicit PostgresStore(const std::string& conninfo) : conninfo_(conninfo) {
    for (int i = 0; i < kPoolSize; ++i) {
      PGconn* c = PQconnectdb(conninfo.c_str());
      if (PQstatus(c) != CONNECTION_OK) {
        // The message names the failure, never the connection string (it may carry a password).
        std::string message = PQerrorMessage(c);
        PQfinish(c);
        for (PGconn* open : idle_) PQfinish(open);
        throw StoreError("postgresql: cannot connect: " + message);
      }
      idle_.push_back(c);
    }
    // Two processes starting at once must not both create the tables.
    Conn c(*this);
    Result lock(Exec(c.get(), "SELECT pg_advisory_lock(772201)", {}));
    try {
      Result schema(Exec(c.get(), kSchema, {}));
    } catch (...) {
      Result unlock(Exec(c.get(), "SELECT pg_advisory_unlock(772201)", {}));
      throw;
    }
    Result unlock(Exec(c.get(), "SELECT pg_advisory_unlock(772201)", {}));
    // The first listening connection is made here, so ranks come from the index from the first one on.
    PGconn* listening = StartListening();
    if (!listening) {
      for (PGconn* open : idle_) PQfinish(open);
      throw StoreError("postgresql: cannot listen for changes");
    }
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    listener_ = std::thread([this, listening] { Listen(listening); });
  }
  ~PostgresStore() override {
    stopping_ = true;
    uint64_t one = 1;
    if (write(wake_, &one, sizeof one) < 0) {
      // The listener also looks at `stopping_` each time its wait runs out.
    }
    listener_.join();
    close(wake_);
    for (PGconn* c : idle_) PQfinish(c);
  }

  std::optional<AccountRecord> LoginAccount(const std::string& titleId, const std::string& customId, bool create,
                                            const std::string& newPlayerId, const std::string& ticketHash,
                                            int64_t now) override {
    Conn c(*this);
    std::optional<AccountRecord> account;
    Result begin(Exec(c.get(), "BEGIN", {}));
    try {
      if (create) {
        Result made(Exec(c.get(),
                         "INSERT INTO accounts(player_id, title_id, custom_id, created_at) VALUES($1, $2, $3, $4) "
                         "ON CONFLICT(title_id, custom_id) DO NOTHING RETURNING player_id",
                         {newPlayerId, titleId, customId, std::to_string(now)}));
        if (made.Rows() == 1) account = AccountRecord{made.Text(0, 0), true};
      }
      if (!account) {
        Result found(Exec(c.get(), "SELECT player_id FROM accounts WHERE title_id = $1 AND custom_id = $2",
                          {titleId, customId}));
        if (found.Rows() == 1) account = AccountRecord{found.Text(0, 0), false};
      }
      if (account) {
        Result t(Exec(c.get(),
                      "INSERT INTO tickets(hash, player_id, title_id, created_at, last_used_at) "
                      "VALUES($1, $2, $3, $4, $4)",
                      {ticketHash, account->playerId, titleId, std::to_string(now)}));
      }
      Result commit(Exec(c.get(), "COMMIT", {}));
    } catch (...) {
      PQclear(PQexec(c.get(), "ROLLBACK"));
      throw;
    }
    return account;
  }

  void PutTicket(const std::string& hash, const TicketRecord& t) override {
    Conn c(*this);
    Result r(Exec(c.get(),
                  "INSERT INTO tickets(hash, player_id, title_id, created_at, last_used_at) VALUES($1, $2, $3, $4, $5)",
                  {hash, t.playerId, t.titleId, std::to_string(t.createdAt), std::to_string(t.lastUsedAt)}));
  }

  std::optional<TicketRecord> GetTicket(const std::string& hash) override {
    Conn c(*this);
    Result r(Exec(c.get(), "SELECT player_id, title_id, created_at, last_used_at FROM tickets WHERE hash = $1", {hash}));
    if (r.Rows() == 0) return std::nullopt;
    return TicketRecord{r.Text(0, 0), r.Text(0, 1), r.Int(0, 2), r.Int(0, 3)};
  }

  void TouchTicket(const std::string& hash, int64_t now) override {
    Conn c(*this);
    Result r(Exec(c.get(), "UPDATE tickets SET last_used_at = $1 WHERE hash = $2", {std::to_string(now), hash}));
  }

  void DeleteTicket(const std::string& hash) override {
    Conn c(*this);
    Result r(Exec(c.get(), "DELETE FROM tickets WHERE hash = $1", {hash}));
  }

  void PurgeTickets(int64_t usedBefore, int64_t createdBefore) override {
    Conn c(*this);
    Result r(Exec(c.get(), "DELETE FROM tickets WHERE last_used_at < $1 OR created_at < $2",
                  {std::to_string(usedBefore), std::to_string(createdBefore)}));
    // Swept with the tickets: a bucket idle as long as a spent ticket is full again, the same as none.
    Result buckets(Exec(c.get(), "DELETE FROM rate_buckets WHERE updated < $1::float8", {std::to_string(usedBefore)}));
  }

  // One statement refills and takes under the row's lock, so processes taking at once each see the other's.
  std::optional<bool> TakeToken(const std::string& key, double now, double rate, double burst,
                                int* retryAfter) override {
    if (rate <= 0) return true;
    Conn c(*this);
    std::string nowText = std::to_string(now), rateText = std::to_string(rate), burstText = std::to_string(burst);
    Result taken(Exec(c.get(),
                      "INSERT INTO rate_buckets(key, tokens, updated) VALUES($1, $2::float8 - 1, $3::float8) "
                      "ON CONFLICT(key) DO UPDATE SET "
                      "tokens = LEAST($2::float8, rate_buckets.tokens + GREATEST(0, $3::float8 - rate_buckets.updated) "
                      "* $4::float8) - 1, updated = GREATEST(rate_buckets.updated, $3::float8) "
                      "WHERE LEAST($2::float8, rate_buckets.tokens + GREATEST(0, $3::float8 - rate_buckets.updated) "
                      "* $4::float8) >= 1 RETURNING tokens",
                      {key, burstText, nowText, rateText}));
    if (taken.Rows() == 1) return true;
    Result left(Exec(c.get(),
                     "SELECT LEAST($2::float8, tokens + GREATEST(0, $3::float8 - updated) * $4::float8) "
                     "FROM rate_buckets WHERE key = $1",
                     {key, burstText, nowText, rateText}));
    double tokens = left.Rows() == 1 ? std::strtod(left.Text(0, 0).c_str(), nullptr) : 0;
    if (retryAfter) *retryAfter = std::max(1, static_cast<int>(std::ceil((1 - tokens) / rate)));
    return false;
  }

  void SetDisplayName(const std::string& playerId, const std::string& name) override {
    Conn c(*this);
    Result r(Exec(c.get(), "UPDATE accounts SET display_name = $1 WHERE player_id = $2", {name, playerId}));
  }

  void WriteStatistics(const std::string& playerId, const std::string& titleId,
                       const std::vector<StatisticWrite>& writes) override {
    Conn c(*this);
    struct Place {
      std::string board;
      int64_t value, reached;
    };
    std::vector<Place> places;
    Result begin(Exec(c.get(), "BEGIN", {}));
    try {
      for (const StatisticWrite& w : writes) {
        Result r(Exec(c.get(), UpsertSql(w.aggregation), {playerId, titleId, w.name, std::to_string(w.value)}));
        if (r.Rows() == 1) places.push_back({RankIndex::BoardKey(titleId, w.name), r.Int(0, 0), r.Int(0, 1)});
      }
      Result commit(Exec(c.get(), "COMMIT", {}));
    } catch (...) {
      PQclear(PQexec(c.get(), "ROLLBACK"));
      throw;
    }
    // The change also comes back through the listener; taking it now means this process's next rank
    // already counts its own write.
    for (const Place& p : places) index_.Update(p.board, playerId, p.value, p.reached);
  }

  std::vector<StatisticValue> ReadStatistics(const std::string& playerId,
                                             const std::vector<std::string>& names) override {
    Conn c(*this);
    Result r(Exec(c.get(), "SELECT name, value FROM stats WHERE player_id = $1 ORDER BY name", {playerId}));
    std::vector<StatisticValue> out;
    for (int i = 0; i < r.Rows(); ++i) {
      StatisticValue v{r.Text(i, 0), r.Int(i, 1)};
      bool wanted = names.empty();
      for (const std::string& n : names) wanted = wanted || n == v.name;
      if (wanted) out.push_back(v);
    }
    return out;
  }

  std::vector<BoardEntry> Leaderboard(const std::string& titleId, const std::string& statistic, int64_t start,
                                      int64_t maxCount) override {
    Conn c(*this);
    Result r(Exec(c.get(),
                  "SELECT s.player_id, a.display_name, s.value FROM stats s JOIN accounts a ON a.player_id = s.player_id "
                  "WHERE s.title_id = $1 AND s.name = $2 ORDER BY s.value DESC, s.reached ASC LIMIT $3 OFFSET $4",
                  {titleId, statistic, std::to_string(maxCount), std::to_string(start)}));
    std::vector<BoardEntry> out;
    for (int i = 0; i < r.Rows(); ++i) out.push_back({start + i, r.Text(i, 0), r.Text(i, 1), r.Int(i, 2)});
    return out;
  }

  std::optional<int64_t> Rank(const std::string& playerId, const std::string& titleId,
                              const std::string& statistic) override {
    std::string board = RankIndex::BoardKey(titleId, statistic);
    if (listening_) {
      std::optional<int64_t> rank;
      if (!index_.IsReady(board)) LoadBoard(board, titleId, statistic);
      if (index_.Rank(board, playerId, &rank)) return rank;
    }
    // Without the listener this process would miss the others' writes: count in the table instead.
    Conn c(*this);
    Result own(Exec(c.get(), "SELECT value, reached FROM stats WHERE player_id = $1 AND name = $2", {playerId, statistic}));
    if (own.Rows() == 0) return std::nullopt;
    Result above(Exec(c.get(),
                      "SELECT COUNT(*) FROM stats WHERE title_id = $1 AND name = $2 AND "
                      "(value > $3 OR (value = $3 AND reached < $4))",
                      {titleId, statistic, own.Text(0, 0), own.Text(0, 1)}));
    return above.Int(0, 0);
  }

 private:
  static constexpr int kPoolSize = 4;

  // Ranks come from this process's index. Every committed change of a statistic is announced by the table's
  // trigger, and a thread of this process listens on a connection of its own, so the writes of the other
  // processes reach the index as soon as they commit. A board is kept from its first rank on: started before
  // its rows are read, so a change that commits during the read is not lost. If the listening connection
  // drops, announcements may have been missed: the index is dropped, ranks are counted in the table until
  // the connection is back, and then every board is read again.
  void Listen(PGconn* c) {
    while (!stopping_) {
      if (!c) c = StartListening();
      bool ok = c != nullptr;
      if (ok) {
        while (!stopping_ && Wait(PQsocket(c), 1000)) {
          if (!PQconsumeInput(c)) break;
          while (PGnotify* n = PQnotifies(c)) {
            std::string board, player;
            int64_t value = 0, reached = 0;
            if (ParseChange(n->extra, board, player, value, reached)) index_.Update(board, player, value, reached);
            PQfreemem(n);
          }
        }
        listening_ = false;
      }
      PQfinish(c);
      c = nullptr;
      if (!ok && !stopping_) Wait(-1, 1000);  // try again in a second
    }
  }

  // A new connection listening for changes, with the index emptied so that every board is read again
  // after it; nothing when the database cannot be reached.
  PGconn* StartListening() {
    PGconn* c = PQconnectdb(conninfo_.c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
      PGresult* r = PQexec(c, "LISTEN stats_changed");
      ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
    }
    if (!ok) {
      PQfinish(c);
      return nullptr;
    }
    index_.Clear();
    listening_ = true;
    return c;
  }

  // Waits up to `ms` for `fd` to be readable (-1: just the wait); false once the store is closing.
  bool Wait(int fd, int ms) {
    pollfd fds[2] = {{wake_, POLLIN, 0}, {fd, POLLIN, 0}};
    poll(fds, fd < 0 ? 1 : 2, ms);
    return !stopping_;
  }

  void LoadBoard(const std::string& board, const std::string& titleId, const std::string& statistic) {
    std::lock_guard lock(loadMutex_);
    if (index_.IsReady(board)) return;
    index_.Begin(board);
    Conn c(*this);
    Result rows(Exec(c.get(), "SELECT player_id, value, reached FROM stats WHERE title_id = $1 AND name = $2",
                     {titleId, statistic}));
    for (int i = 0; i < rows.Rows(); ++i) index_.Update(board, rows.Text(i, 0), rows.Int(i, 1), rows.Int(i, 2));
    index_.MarkReady(board);
  }

  // A connection borrowed from the pool for one operation.
  class Conn {
   public:
    explicit Conn(PostgresStore& s) : s_(s) {
      std::unique_lock lock(s_.mutex_);
      s_.available_.wait(lock, [&] { return !s_.idle_.empty(); });
      c_ = s_.idle_.back();
      s_.idle_.pop_back();
    }
    ~Conn() {
      // A connection that broke is reset before it goes back, so the next request gets a working one.
      if (PQstatus(c_) != CONNECTION_OK) PQreset(c_);
      std::lock_guard lock(s_.mutex_);
      s_.idle_.push_back(c_);
      s_.available_.notify_one();
    }
    PGconn* get() const { return c_; }

   private:
    PostgresStore& s_;
    PGconn* c_ = nullptr;
  };

  static const char* UpsertSql(Aggregation a) {
    switch (a) {
      case Aggregation::kMax:
        return kUpsertMax;
      case Aggregation::kMin:
        return kUpsertMin;
      case Aggregation::kSum:
        return kUpsertSum;
      case Aggregation::kLast:
        break;
    }
    return kUpsertLast;
  }
// A changed value takes its `reached` once the row is locked, so one player's `reached` grows in the order
// the changes commit (the index relies on that).
#define G22_UPSERT(combined)                                                                                  \
  "INSERT INTO stats(player_id, title_id, name, value, reached) VALUES($1, $2, $3, $4, nextval('stats_reached')) " \
  "ON CONFLICT(player_id, name) DO UPDATE SET value = " combined ", reached = CASE WHEN " combined                \
  " <> stats.value THEN nextval('stats_reached') ELSE stats.reached END RETURNING value, reached"
  static constexpr const char* kUpsertLast = G22_UPSERT("excluded.value");
  static constexpr const char* kUpsertMax = G22_UPSERT("GREATEST(stats.value, excluded.value)");
  static constexpr const char* kUpsertMin = G22_UPSERT("LEAST(stats.value, excluded.value)");
  static constexpr const char* kUpsertSum = G22_UPSERT("stats.value + excluded.value");
#undef G22_UPSERT

  // Runs one statement with text parameters; throws StoreError unless it succeeded.
  static PGresult* Exec(PGconn* c, const char* sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    PGresult* r = params.empty() ? PQexec(c, sql)
                                 : PQexecParams(c, sql, static_cast<int>(values.size()), nullptr, values.data(),
                                                nullptr, nullptr, 0);
    ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      std::string message = PQresultErrorMessage(r);
      PQclear(r);
      throw StoreError("postgresql: " + message);
    }
    return r;
  }

  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<PGconn*> idle_;
  std::string conninfo_;
  RankIndex index_;
  std::mutex loadMutex_;
  std::atomic<bool> listening_{false};
  std::atomic<bool> stopping_{false};
  int wake_ = -1;
  std::thread listener_;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo) {
  return std::make_unique<PostgresStore>(conninfo);
}

}  // namespace g22::server
