// Where the backend keeps accounts, session tickets and statistics: SQLite in one process, or PostgreSQL
// shared by several backend processes. Every statement is prepared with bound values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace g22::server {

// The store could not do what was asked (disk, connection, constraint): the request answers 503.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How successive writes of one statistic combine into its value.
enum class Aggregation { kLast, kMax, kMin, kSum };

struct AccountRecord {
  std::string playerId;
  bool created = false;
};

struct TicketRecord {
  std::string playerId;
  std::string titleId;
  int64_t createdAt = 0;
  int64_t lastUsedAt = 0;
};

struct StatisticWrite {
  std::string name;
  int64_t value = 0;
  Aggregation aggregation = Aggregation::kLast;
};

struct StatisticValue {
  std::string name;
  int64_t value = 0;
};

struct BoardEntry {
  int64_t position = 0;  // 0 for the first place
  std::string playerId;
  std::string displayName;
  int64_t value = 0;
};

class Store {
 public:
  virtual ~Store() = default;

  // The account of (title, custom id), made with `newPlayerId` when missing and `create` is set; a found or
  // made account gets the ticket `ticketHash` in the same transaction.
  virtual std::optional<AccountRecord> LoginAccount(const std::string& titleId, const std::string& customId,
                                                    bool create, const std::string& newPlayerId,
                                                    const std::string& ticketHash, int64_t now) = 0;
  // Tickets are kept by the hash of their text only.
  virtual void PutTicket(const std::string& ticketHash, const TicketRecord& ticket) = 0;
  virtual std::optional<TicketRecord> GetTicket(const std::string& ticketHash) = 0;
  virtual void TouchTicket(const std::string& ticketHash, int64_t now) = 0;
  virtual void DeleteTicket(const std::string& ticketHash) = 0;
  // Drops the tickets last used before `usedBefore` or made before `createdBefore`.
  virtual void PurgeTickets(int64_t usedBefore, int64_t createdBefore) = 0;

  virtual void SetDisplayName(const std::string& playerId, const std::string& displayName) = 0;
  // All writes of one call are applied together or not at all.
  virtual void WriteStatistics(const std::string& playerId, const std::string& titleId,
                               const std::vector<StatisticWrite>& writes) = 0;
  // Empty `names`: every statistic of the player, by name.
  virtual std::vector<StatisticValue> ReadStatistics(const std::string& playerId,
                                                     const std::vector<std::string>& names) = 0;
  // Highest value first; equal values in the order they were reached.
  virtual std::vector<BoardEntry> Leaderboard(const std::string& titleId, const std::string& statistic, int64_t start,
                                              int64_t maxCount) = 0;
  // Takes one token from the bucket `key` (refilled at `ratePerSecond` up to `burst`) when the store is
  // shared by several processes, so that a limit holds across all of them: true when there was one, false
  // with the seconds until there is. Nothing from a store only one process uses: count in the process.
  virtual std::optional<bool> TakeToken(const std::string& key, double nowSeconds, double ratePerSecond,
                                        double burst, int* retryAfterSeconds) {
    (void)key, (void)nowSeconds, (void)ratePerSecond, (void)burst, (void)retryAfterSeconds;
    return std::nullopt;
  }
  // The player's place (0 = first) on a statistic, or nothing when the player has no value for it.
  virtual std::optional<int64_t> Rank(const std::string& playerId, const std::string& titleId,
                                      const std::string& statistic) = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."); throws StoreError when it cannot open.
std::unique_ptr<Store> OpenStore(const std::string& where);
std::unique_ptr<Store> OpenSqliteStore(const std::string& path);
std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo);

}  // namespace g22::server
