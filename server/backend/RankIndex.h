// Every board's players in ranking order, kept in memory beside the store, so a player's place is one
// descent of a counted tree instead of a count over the table. Highest value first; equal values in the
// order they were reached (the smaller `reached` stands higher), exactly as the leaderboard lists them.
//
// A player's `reached` grows with every change of the player's value, so an update carrying a `reached` no
// larger than the one held is old news and is dropped. That makes updates safe to apply twice and in any
// order, which is what lets a board be loaded from the table while updates for it keep arriving.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace g22::server {

class RankIndex {
 public:
  RankIndex();
  ~RankIndex();

  // The index's name for one statistic of one title.
  static std::string BoardKey(const std::string& titleId, const std::string& statistic);

  // Starts keeping `board` (empty, not ready): from now on its updates are kept, while its rows are loaded.
  void Begin(const std::string& board);
  void MarkReady(const std::string& board);
  bool IsReady(const std::string& board) const;
  // Forgets every board; each is loaded again when next asked for.
  void Clear();

  // The player now stands at (value, reached); ignored for a board not kept, or when not newer.
  void Update(const std::string& board, const std::string& playerId, int64_t value, int64_t reached);
  // How many players stand above the player (0 = first), or nothing for a player not on the board; false,
  // with `rank` untouched, when the board is not ready.
  bool Rank(const std::string& board, const std::string& playerId, std::optional<int64_t>* rank) const;
  int64_t Size(const std::string& board) const;

 private:
  struct Board;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<Board>> boards_;
};

}  // namespace g22::server
