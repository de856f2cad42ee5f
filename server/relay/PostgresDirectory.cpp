/*
 * Turns directory calls into SQL on one libpq connection, opened by the constructor and closed by
 * the destructor. A row belongs to the relay address stored in it, and the statements that change
 * or delete rows match on that address. Arguments travel as text parameters through Exec, and a
 * Result frees each answer when its scope ends. A failed query makes Claim return false and
 * FindJoinable return nothing.
 */
#include "PostgresDirectory.h"

#include <libpq-fe.h>

#include <stdexcept>
#include <vector>

namespace g22::relay {
namespace {

// Owns one result, so it must not be copied: both copies would clear it. A null result is fine,
// since libpq reads it as a fatal error and clears it as a no-op.
struct Result {
  PGresult* r;
  ~Result() { PQclear(r); }
};

}  // namespace

PostgresDirectory::PostgresDirectory(const std::string& url) {
  conn_ = PQconnectdb(url.c_str());
  if (PQstatus(conn_) != CONNECTION_OK) {
    // Copied first, because the message lives inside the connection that PQfinish frees.
    std::string why = PQerrorMessage(conn_);
    PQfinish(conn_);
    conn_ = nullptr;
    throw std::runtime_error("room directory: " + why);
  }
  Result r{PQexec(conn_,
                  "CREATE TABLE IF NOT EXISTS relay_rooms ("
                  " room text PRIMARY KEY, lobby text NOT NULL, relay text NOT NULL,"
                  " players integer NOT NULL DEFAULT 0, max_players integer NOT NULL,"
                  " joinable boolean NOT NULL DEFAULT false, seq bigserial);"
                  "CREATE INDEX IF NOT EXISTS relay_rooms_joinable ON relay_rooms (lobby, seq) WHERE joinable")};
  // PQexec stops at the first failing statement and returns the last result, so one check covers
  // both the table and the index.
  if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
    throw std::runtime_error(std::string("room directory: ") + PQerrorMessage(conn_));
  }
}

PostgresDirectory::~PostgresDirectory() {
  if (conn_ != nullptr) PQfinish(conn_);
}

namespace {
// The pointers refer to the strings in args, which must live until the call returns. With no types
// given, the server infers them, so "true" arrives as a boolean.
PGresult* Exec(pg_conn* c, const char* sql, const std::vector<std::string>& args) {
  std::vector<const char*> values;
  for (const auto& a : args) values.push_back(a.c_str());
  return PQexecParams(c, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
}
}  // namespace

bool PostgresDirectory::Claim(const DirectoryEntry& e) {
  // RETURNING yields a row only if the insert happened, so when two relays claim one name
  // together, a single one gets it here.
  Result r{Exec(conn_,
                "INSERT INTO relay_rooms (room, lobby, relay, players, max_players, joinable)"
                " VALUES ($1, $2, $3, 0, $4, false) ON CONFLICT (room) DO NOTHING RETURNING room",
                {e.room, e.lobby, e.relayAddress, std::to_string(e.maxPlayers)})};
  if (PQresultStatus(r.r) == PGRES_TUPLES_OK && PQntuples(r.r) == 1) return true;
  // The name was taken: claiming again succeeds for its holder and fails for any other relay.
  Result held{Exec(conn_, "SELECT relay FROM relay_rooms WHERE room = $1", {e.room})};
  return PQresultStatus(held.r) == PGRES_TUPLES_OK && PQntuples(held.r) == 1 &&
         e.relayAddress == PQgetvalue(held.r, 0, 0);
}

void PostgresDirectory::Update(const DirectoryEntry& e) {
  Result r{Exec(conn_,
                "UPDATE relay_rooms SET players = $3, max_players = $4, joinable = $5 WHERE room = $1 AND relay = $2",
                {e.room, e.relayAddress, std::to_string(e.players), std::to_string(e.maxPlayers),
                 e.joinable ? "true" : "false"})};
}

void PostgresDirectory::Remove(const std::string& room, const std::string& relayAddress) {
  Result r{Exec(conn_, "DELETE FROM relay_rooms WHERE room = $1 AND relay = $2", {room, relayAddress})};
}

void PostgresDirectory::ForgetRelay(const std::string& relayAddress) {
  Result r{Exec(conn_, "DELETE FROM relay_rooms WHERE relay = $1", {relayAddress})};
}

std::optional<DirectoryEntry> PostgresDirectory::FindJoinable(const std::string& lobby,
                                                              const std::string& exceptRelay) {
  // seq is set on insert and left alone by Update, so the lowest one is the room claimed first.
  Result r{Exec(conn_,
                "SELECT room, relay, players, max_players FROM relay_rooms"
                " WHERE joinable AND lobby = $1 AND relay <> $2 ORDER BY seq LIMIT 1",
                {lobby, exceptRelay})};
  if (PQresultStatus(r.r) != PGRES_TUPLES_OK || PQntuples(r.r) != 1) return std::nullopt;
  DirectoryEntry e;
  e.room = PQgetvalue(r.r, 0, 0);
  e.lobby = lobby;
  e.relayAddress = PQgetvalue(r.r, 0, 1);
  e.players = std::atoi(PQgetvalue(r.r, 0, 2));
  e.maxPlayers = std::atoi(PQgetvalue(r.r, 0, 3));
  e.joinable = true;
  return e;
}

}  // namespace g22::relay
