#include "RankIndex.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

namespace g22::server {
namespace {

// A place on a board. `player` is the player's number on this board, so that two rows with the same value
// and the same `reached` (only ever written behind the store's back) still count as two.
struct Place {
  int64_t value;
  int64_t reached;
  int64_t player;
};

struct Ahead {
  bool operator()(const Place& a, const Place& b) const {
    if (a.value != b.value) return a.value > b.value;
    if (a.reached != b.reached) return a.reached < b.reached;
    return a.player < b.player;
  }
};

// A red-black tree whose nodes count their subtrees: the number of places ahead of a key in O(log n).
using PlaceTree = __gnu_pbds::tree<Place, __gnu_pbds::null_type, Ahead, __gnu_pbds::rb_tree_tag,
                                   __gnu_pbds::tree_order_statistics_node_update>;

}  // namespace

struct RankIndex::Board {
  bool ready = false;
  PlaceTree places;
  std::unordered_map<std::string, Place> players;
};

RankIndex::RankIndex() = default;
RankIndex::~RankIndex() = default;

std::string RankIndex::BoardKey(const std::string& titleId, const std::string& statistic) {
  return titleId + '\n' + statistic;
}

void RankIndex::Begin(const std::string& board) {
  std::lock_guard lock(mutex_);
  auto& b = boards_[board];
  if (!b) b = std::make_unique<Board>();
}

void RankIndex::MarkReady(const std::string& board) {
  std::lock_guard lock(mutex_);
  if (auto it = boards_.find(board); it != boards_.end()) it->second->ready = true;
}

bool RankIndex::IsReady(const std::string& board) const {
  std::lock_guard lock(mutex_);
  auto it = boards_.find(board);
  return it != boards_.end() && it->second->ready;
}

void RankIndex::Clear() {
  std::lock_guard lock(mutex_);
  boards_.clear();
}

void RankIndex::Update(const std::string& board, const std::string& playerId, int64_t value, int64_t reached) {
  std::lock_guard lock(mutex_);
  auto it = boards_.find(board);
  if (it == boards_.end()) return;
  Board& b = *it->second;
  auto [at, added] = b.players.try_emplace(playerId, Place{value, reached, static_cast<int64_t>(b.players.size())});
  Place& place = at->second;
  if (!added) {
    if (reached <= place.reached) return;
    b.places.erase(place);
    place.value = value;
    place.reached = reached;
  }
  b.places.insert(place);
}

bool RankIndex::Rank(const std::string& board, const std::string& playerId, std::optional<int64_t>* rank) const {
  std::lock_guard lock(mutex_);
  auto it = boards_.find(board);
  if (it == boards_.end() || !it->second->ready) return false;
  const Board& b = *it->second;
  auto p = b.players.find(playerId);
  if (p == b.players.end()) {
    rank->reset();
  } else {
    // Ahead: a higher value, or the same value reached earlier; a tie in both is not ahead.
    *rank = static_cast<int64_t>(b.places.order_of_key({p->second.value, p->second.reached, INT64_MIN}));
  }
  return true;
}

int64_t RankIndex::Size(const std::string& board) const {
  std::lock_guard lock(mutex_);
  auto it = boards_.find(board);
  return it == boards_.end() ? 0 : static_cast<int64_t>(it->second->places.size());
}

}  // namespace g22::server
