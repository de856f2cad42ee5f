// The shared store: PostgreSQL through libpq, so several backend processes serve the same accounts, tickets
// and leaderboard. Connections come from a small pool; every statement sends its values as parameters.
#include <libpq-fe.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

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
)";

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
  explicit PostgresStore(const std::string& conninfo) {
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
  }
  ~PostgresStore() override {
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
  }

  void SetDisplayName(const std::string& playerId, const std::string& name) override {
    Conn c(*this);
    Result r(Exec(c.get(), "UPDATE accounts SET display_name = $1 WHERE player_id = $2", {name, playerId}));
  }

  void WriteStatistics(const std::string& playerId, const std::string& titleId,
                       const std::vector<StatisticWrite>& writes) override {
    Conn c(*this);
    Result begin(Exec(c.get(), "BEGIN", {}));
    try {
      for (const StatisticWrite& w : writes) {
        Result r(Exec(c.get(), UpsertSql(w.aggregation), {playerId, titleId, w.name, std::to_string(w.value)}));
      }
      Result commit(Exec(c.get(), "COMMIT", {}));
    } catch (...) {
      PQclear(PQexec(c.get(), "ROLLBACK"));
      throw;
    }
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
#define G22_UPSERT(combined)                                                                                  \
  "INSERT INTO stats(player_id, title_id, name, value, reached) VALUES($1, $2, $3, $4, nextval('stats_reached')) " \
  "ON CONFLICT(player_id, name) DO UPDATE SET value = " combined ", reached = CASE WHEN " combined                \
  " <> stats.value THEN excluded.reached ELSE stats.reached END"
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
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo) {
  return std::make_unique<PostgresStore>(conninfo);
}

}  // namespace g22::server
