// Checks on what a client sends before it reaches the store: ids, names, statistic values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace g22::server {

// Title ids, custom ids and statistic names: 1..maxBytes printable ASCII bytes, no spaces.
bool IsValidId(std::string_view id, size_t maxBytes);

// A display name as the leaderboard shows it: valid UTF-8, trimmed of surrounding white space, 1-25 code
// points, no control characters and no bidirectional controls (which would let a name reorder its row).
// Returns the trimmed name, or nothing when it is refused.
std::optional<std::string> CleanDisplayName(std::string_view name);

inline constexpr size_t kMaxTitleIdBytes = 32;
inline constexpr size_t kMaxCustomIdBytes = 100;
inline constexpr size_t kMaxStatisticNameBytes = 50;
inline constexpr size_t kMaxDisplayNameCodePoints = 25;

}  // namespace g22::server
