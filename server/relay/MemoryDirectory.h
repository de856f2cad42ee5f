// A room directory kept in this process, for relays that share one process (tests) or one machine's relay.
#pragma once

#include <map>
#include <mutex>

#include "Relay.h"

namespace g22::relay {

// Keeps rooms in a map by name behind one mutex, each row belonging to the relay address that
// claimed it. Claim adds the row; Update and Remove act only when the caller's address matches, so
// one relay cannot change another's room. FindJoinable returns a copy, which stays valid after the
// lock is released.
class MemoryDirectory : public RoomDirectory {
 public:
  bool Claim(const DirectoryEntry& entry) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // A taken name leaves its row as it was, but ++seq_ still runs: the numbers can have gaps, and
    // only their order counts.
    auto [it, fresh] = rooms_.try_emplace(entry.room, Row{entry, ++seq_});
    return fresh || it->second.entry.relayAddress == entry.relayAddress;
  }
  void Update(const DirectoryEntry& entry) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = rooms_.find(entry.room);
    // Only the entry is replaced; seq stays, so a room keeps its age.
    if (it != rooms_.end() && it->second.entry.relayAddress == entry.relayAddress) it->second.entry = entry;
  }
  void Remove(const std::string& room, const std::string& relayAddress) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = rooms_.find(room);
    if (it != rooms_.end() && it->second.entry.relayAddress == relayAddress) rooms_.erase(it);
  }
  std::optional<DirectoryEntry> FindJoinable(const std::string& lobby, const std::string& exceptRelay) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const Row* best = nullptr;
    for (const auto& [name, row] : rooms_) {
      if (!row.entry.joinable || row.entry.lobby != lobby || row.entry.relayAddress == exceptRelay) continue;
      // The map runs in name order, so age is compared here: "b" with seq 1 beats "a" with seq 2.
      if (best == nullptr || row.seq < best->seq) best = &row;
    }
    if (best == nullptr) return std::nullopt;
    return best->entry;
  }

 private:
  struct Row {
    DirectoryEntry entry;
    uint64_t seq = 0;
  };
  std::mutex mutex_;
  std::map<std::string, Row> rooms_;
  uint64_t seq_ = 0;
};

}  // namespace g22::relay
