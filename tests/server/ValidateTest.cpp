/*
 * Runs display names and ids through their validators, with cases on both sides of each limit. A
 * name comes back trimmed, or as nullopt when it is refused; an id is just accepted or refused,
 * against a length the caller gives.
 */
#include "Validate.h"

#include <gtest/gtest.h>

namespace g22::server {
namespace {

TEST(DisplayName, IsTrimmedUtf8OfOneTo25CharactersWithoutControls) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"Zé", "Zé"},
      {"  Piloto 22  ", "Piloto 22"},
      {"\xC2\xA0nbsp\xC2\xA0", "nbsp"},
      {std::string(25, 'x'), std::string(25, 'x')},
      {"ééééééééééééééééééééééééé", "ééééééééééééééééééééééééé"},  // 25 two-byte characters
      {std::string(26, 'x'), std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"a\x01", std::nullopt},
      {"a\x7F", std::nullopt},
      {"a\xC2\x85", std::nullopt},        // NEL, a C1 control
      {"a\u202Eb", std::nullopt},         // right-to-left override
      {"a\u2066b", std::nullopt},         // isolate
      {"a\u200Fb", std::nullopt},         // right-to-left mark
      {"\xC0\xAF", std::nullopt},         // overlong '/'
      {"\xED\xA0\x80", std::nullopt},     // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt}, // past U+10FFFF
      {"abc\xE2\x82", std::nullopt},      // cut short
      {"😀 ok", "😀 ok"},
  };
  // The optionals are compared whole, so a refused name must give nullopt, not an empty string.
  for (const Case& c : cases) EXPECT_EQ(CleanDisplayName(c.in), c.out) << c.in;
}

TEST(Ids, ArePrintableAsciiWithoutSpacesWithinTheirLength) {
  EXPECT_TRUE(IsValidId("0123456789abcdef", 32));
  EXPECT_FALSE(IsValidId("", 32));
  EXPECT_FALSE(IsValidId("a b", 32));
  EXPECT_FALSE(IsValidId("é", 32));
  EXPECT_FALSE(IsValidId(std::string(33, 'a'), 32));
  // The length 3 is needed: without it the string would end at the zero byte and be the valid id
  // "a".
  EXPECT_FALSE(IsValidId(std::string("a\0b", 3), 32));
}

}  // namespace
}  // namespace g22::server
