// The relay's admission ticket: the backend signs it at login, the relay checks it at connect.
// A token carries who the player is, for which title, and until when; it never carries the key.
// Form: "v1.<payload>.<mac>", both parts base64url without padding, the MAC being HMAC-SHA256 over
// "v1.<payload>" with the key the backend and the relay share through their configuration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace g22::server {

struct RelayClaims {
  std::string playerId;
  std::string titleId;
  int64_t expiresAt = 0;  // Unix seconds.
};

// Why a token was refused, for the relay's counters and its answer to the client.
enum class TokenError { kMalformed, kBadSignature, kExpired };

struct TokenCheck {
  std::optional<RelayClaims> claims;
  TokenError error = TokenError::kMalformed;
};

// Ids and titles are printable ASCII without '\n' (the backend validates them before it signs).
std::string SignRelayToken(const RelayClaims& claims, std::string_view key);

// Checks the form, the signature (in constant time) and the expiry against `nowUnixSeconds`.
TokenCheck VerifyRelayToken(std::string_view token, std::string_view key, int64_t nowUnixSeconds);

// A fresh random key of 32 bytes, hex encoded, for a one-process server that shares it in memory.
std::string NewRelayKey();

// Tokens are bounded so a peer cannot make the relay hash megabytes.
inline constexpr size_t kMaxRelayTokenBytes = 512;

}  // namespace g22::server
