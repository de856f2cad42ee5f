/*
 * Turns claims into a signed text token and back. Signing joins the claims with '\n', encodes them
 * and appends a MAC over prefix and payload; verifying recomputes that MAC over the received text
 * before it reads a single claim. Both sides need the same key and layout, so a change to one
 * function needs the matching change in the other.
 */
#include "RelayToken.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <stdexcept>

namespace g22::server {
namespace {

constexpr std::string_view kPrefix = "v1.";
// FromBase64Url rebuilds these positions by arithmetic, so the order here must match it.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string Base64Url(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(acc >> bits) & 63];
    }
  }
  // The single byte 'A' (0x41) leaves 2 bits, 01, padded to 010000: the text is "QQ".
  if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 63];
  return out;
}

// A byte string has one accepted text: "QQ" gives 'A', while "QR" is refused for its non-zero
// leftover bits.
std::optional<std::string> FromBase64Url(std::string_view text) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '-') v = 62;
    else if (c == '_') v = 63;
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // Leftover bits must be zero padding of the last byte, never a whole character.
  if (bits >= 6 || (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::string Mac(std::string_view key, std::string_view message) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(), &length)) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

}  // namespace

std::string SignRelayToken(const RelayClaims& claims, std::string_view key) {
  std::string payload = claims.playerId + "\n" + claims.titleId + "\n" + std::to_string(claims.expiresAt);
  std::string signedPart = std::string(kPrefix) + Base64Url(payload);
  return signedPart + "." + Base64Url(Mac(key, signedPart));
}

TokenCheck VerifyRelayToken(std::string_view token, std::string_view key, int64_t nowUnixSeconds) {
  TokenCheck check;
  // A return that sets no error reports kMalformed, the default.
  if (token.size() > kMaxRelayTokenBytes || !token.starts_with(kPrefix)) return check;
  size_t dot = token.rfind('.');
  // The prefix itself holds a dot, so rfind finds one; a result of 2 means there is no dot before
  // a MAC.
  if (dot < kPrefix.size()) return check;
  std::string_view signedPart = token.substr(0, dot);
  auto mac = FromBase64Url(token.substr(dot + 1));
  auto payload = FromBase64Url(signedPart.substr(kPrefix.size()));
  if (!mac || !payload) return check;
  std::string expected = Mac(key, signedPart);
  // CRYPTO_memcmp reads expected.size() bytes from both sides, so the lengths must be equal first.
  if (mac->size() != expected.size() || CRYPTO_memcmp(mac->data(), expected.data(), expected.size()) != 0) {
    check.error = TokenError::kBadSignature;
    return check;
  }
  size_t first = payload->find('\n');
  // Without a first '\n', first + 1 would wrap to 0 and search again from the start, so npos is
  // passed on.
  size_t second = first == std::string::npos ? first : payload->find('\n', first + 1);
  if (second == std::string::npos) return check;
  RelayClaims claims;
  claims.playerId = payload->substr(0, first);
  claims.titleId = payload->substr(first + 1, second - first - 1);
  std::string_view expiry = std::string_view(*payload).substr(second + 1);
  // The number must fill the rest of the payload: "1000x" stops at the x and is refused.
  auto [end, ec] = std::from_chars(expiry.data(), expiry.data() + expiry.size(), claims.expiresAt);
  if (ec != std::errc() || end != expiry.data() + expiry.size() || claims.playerId.empty()) return check;
  // A token with expiry 1000 is already refused at second 1000.
  if (claims.expiresAt <= nowUnixSeconds) {
    check.error = TokenError::kExpired;
    return check;
  }
  // The error field still reads kMalformed on success, so callers must go by claims.
  check.claims = std::move(claims);
  return check;
}

// The 32 bytes become 64 characters, and that text, not the bytes, serves as the key.
std::string NewRelayKey() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) throw std::runtime_error("no random bytes");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace g22::server
