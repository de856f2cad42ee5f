// The room directory in PostgreSQL, shared by every relay of a deployment: a random join on one relay finds
// an open room on another. One connection per relay, used from the relay's thread only.
#pragma once

#include <memory>
#include <string>

#include "Relay.h"

struct pg_conn;

namespace g22::relay {

class PostgresDirectory : public RoomDirectory {
 public:
  // Connects and creates the table when missing; throws std::runtime_error when it cannot.
  explicit PostgresDirectory(const std::string& url);
  ~PostgresDirectory() override;

  bool Claim(const DirectoryEntry& entry) override;
  void Update(const DirectoryEntry& entry) override;
  void Remove(const std::string& room, const std::string& relayAddress) override;
  std::optional<DirectoryEntry> FindJoinable(const std::string& lobby, const std::string& exceptRelay) override;
  // Drops every room a relay address held (a relay that starts again after a crash).
  void ForgetRelay(const std::string& relayAddress);

 private:
  pg_conn* conn_ = nullptr;
};

}  // namespace g22::relay
