/*
 * Checks that a signed relay token gives back its claims until it expires, and that altered ones
 * are refused for the right reason. Tokens are signed and verified with the same fixed key, and
 * the current time is passed in as a number, so nothing depends on a real clock.
 */
#include "RelayToken.h"

#include <gtest/gtest.h>

namespace g22::server {
namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";

TEST(RelayToken, ASignedTokenReadsBackItsClaimsUntilItExpires) {
  RelayClaims claims{"7F3A", "G22", 1000};
  std::string token = SignRelayToken(claims, kKey);
  TokenCheck ok = VerifyRelayToken(token, kKey, 999);
  ASSERT_TRUE(ok.claims);
  EXPECT_EQ(ok.claims->playerId, "7F3A");
  EXPECT_EQ(ok.claims->titleId, "G22");
  EXPECT_EQ(ok.claims->expiresAt, 1000);
  // Expiry is exclusive: a token that expires at 1000 is good at 999 and refused at 1000 itself.
  TokenCheck late = VerifyRelayToken(token, kKey, 1000);
  EXPECT_FALSE(late.claims);
  EXPECT_EQ(late.error, TokenError::kExpired);
  EXPECT_EQ(token.find("7F3A"), std::string::npos) << "the payload is encoded, not plain";
}

TEST(RelayToken, ForgedOrDamagedTokensAreRefused) {
  std::string token = SignRelayToken({"player", "G22", 5000}, kKey);
  std::string forgedPayload = SignRelayToken({"someone-else", "G22", 5000}, "another key");
  // Joins a payload signed with another key to the signature of a genuine token, cutting each at
  // its last dot.
  std::string swapped = forgedPayload.substr(0, forgedPayload.rfind('.')) + token.substr(token.rfind('.'));
  std::string flipped = token;
  // Swapping A and B guarantees a change.
  flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
  struct Case {
    std::string token;
    TokenError error;
  } cases[] = {
      {"", TokenError::kMalformed},
      {"v1.", TokenError::kMalformed},
      {"v2" + token.substr(2), TokenError::kMalformed},
      {token + "=", TokenError::kMalformed},
      {std::string(600, 'A'), TokenError::kMalformed},
      {SignRelayToken({"player", "G22", 5000}, "wrong key"), TokenError::kBadSignature},
      {swapped, TokenError::kBadSignature},
      {flipped, TokenError::kBadSignature},
      {SignRelayToken({"", "G22", 5000}, kKey), TokenError::kMalformed},
  };
  for (const Case& c : cases) {
    // Time 10 is far before 5000, so expiry cannot be the reason for a refusal.
    TokenCheck check = VerifyRelayToken(c.token, kKey, 10);
    EXPECT_FALSE(check.claims) << c.token;
    EXPECT_EQ(check.error, c.error) << c.token;
  }
}

TEST(RelayToken, FreshKeysDiffer) {
  std::string a = NewRelayKey(), b = NewRelayKey();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace g22::server
