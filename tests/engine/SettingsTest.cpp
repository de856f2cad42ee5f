// Console variables: parsing, ranges, the config file and the description shown by --help.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/Settings.h"

namespace g22 {
namespace {

// A table with each of the four types, with and without a range. Tests call this for a new copy,
// so a Set in one place can't leak into another. Messages and the Describe text are compared with
// these exact names, defaults and help texts.
Settings MakeSettings() {
  Settings s;
  s.Define("r_fullscreen", Settings::Type::Bool, "0", "start in fullscreen");
  s.Define("net_relayPort", Settings::Type::Int, "7777", "relay server port", 1, 65535);
  s.Define("ads_fillRate", Settings::Type::Float, "0.9", "share of advert requests that fill", 0, 1);
  s.Define("net_relayHost", Settings::Type::String, "127.0.0.1", "relay server host");
  s.Define("r_gamma", Settings::Type::Float, "1", "display gamma");
  return s;
}

TEST(SettingsTest, DefaultsReadAsTheirTypes) {
  Settings s = MakeSettings();
  EXPECT_FALSE(s.GetBool("r_fullscreen"));
  EXPECT_EQ(s.GetInt("net_relayPort"), 7777);
  EXPECT_EQ(s.GetFloat("ads_fillRate"), 0.9f);
  EXPECT_EQ(s.GetString("net_relayHost"), "127.0.0.1");
  EXPECT_EQ(s.GetString("ads_fillRate"), "0.9");
  // Reads across numeric types convert; unknown names read as zero.
  EXPECT_EQ(s.GetFloat("net_relayPort"), 7777.0f);
  // The conversion drops the fraction, so 0.9 reads as 0 rather than being rounded to 1.
  EXPECT_EQ(s.GetInt("ads_fillRate"), 0);
  EXPECT_TRUE(s.Has("r_gamma"));
  EXPECT_FALSE(s.Has("r_Gamma"));
  EXPECT_EQ(s.GetInt("nope"), 0);
  EXPECT_EQ(s.GetString("nope"), "");
  EXPECT_FALSE(s.GetBool("nope"));
}

// stored doubles as the expected outcome: a null pointer means that the set must be refused, and
// only then is error looked at.
struct SetCase {
  const char* name;
  const char* value;
  const char* stored;  // the value as read back, or nullptr when the set must fail
  const char* error;   // part of the message of a failed set
};

TEST(SettingsTest, SetParsesAndRangeChecks) {
  // What is read back is the normal form, not the typed text: "true" becomes "1" and "+80" becomes
  // "80". Both ends of a range are allowed, so 65535 passes and 65536 does not. A number too big
  // for an int gets its own message instead of a range error. Empty text is refused for a bool and
  // an int but is a valid string.
  const SetCase cases[] = {
      {"r_fullscreen", "1", "1", ""},
      {"r_fullscreen", "true", "1", ""},
      {"r_fullscreen", "FALSE", "0", ""},
      {"r_fullscreen", "yes", nullptr, "not a bool"},
      {"r_fullscreen", "", nullptr, "not a bool"},
      {"net_relayPort", "80", "80", ""},
      {"net_relayPort", "+80", "80", ""},
      {"net_relayPort", "65535", "65535", ""},
      {"net_relayPort", "65536", nullptr, "out of range [1, 65535]"},
      {"net_relayPort", "0", nullptr, "out of range"},
      {"net_relayPort", "-3", nullptr, "out of range"},
      {"net_relayPort", "12x", nullptr, "not an integer"},
      {"net_relayPort", "1.5", nullptr, "not an integer"},
      {"net_relayPort", "", nullptr, "not an integer"},
      {"net_relayPort", "99999999999", nullptr, "does not fit"},
      {"ads_fillRate", "0.25", "0.25", ""},
      {"ads_fillRate", "1", "1", ""},
      {"ads_fillRate", "0", "0", ""},
      {"ads_fillRate", "1.01", nullptr, "out of range [0, 1]"},
      {"ads_fillRate", "-0.5", nullptr, "out of range"},
      {"ads_fillRate", "nan", nullptr, "not a finite number"},
      {"r_gamma", "inf", nullptr, "not a finite number"},
      {"r_gamma", "1e39", nullptr, "not a finite number"},  // beyond float
      {"r_gamma", "2.2.2", nullptr, "not a finite number"},
      {"r_gamma", "2.2", "2.2", ""},
      {"net_relayHost", "relay.local", "relay.local", ""},
      {"net_relayHost", "", "", ""},
      {"nope", "1", nullptr, "unknown setting \"nope\""},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = \"" + c.value + "\"");
    Settings s = MakeSettings();
    // For the unknown name this is an empty string, so the comparison after a failed set still
    // holds.
    std::string before = s.GetString(c.name);
    std::uint64_t version = s.Version();
    std::string error;
    bool ok = s.Set(c.name, c.value, &error);
    EXPECT_EQ(ok, c.stored != nullptr) << error;
    if (ok) {
      EXPECT_EQ(s.GetString(c.name), c.stored);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_EQ(s.GetString(c.name), before);
      // A refused set must not look like a change to code that watches the version.
      EXPECT_EQ(s.Version(), version);
    }
  }
}

TEST(SettingsTest, NumbersReadBackAfterSet) {
  Settings s = MakeSettings();
  ASSERT_TRUE(s.Set("net_relayPort", "8080"));
  ASSERT_TRUE(s.Set("ads_fillRate", "0.3"));
  ASSERT_TRUE(s.Set("r_fullscreen", "true"));
  EXPECT_EQ(s.GetInt("net_relayPort"), 8080);
  EXPECT_EQ(s.GetFloat("ads_fillRate"), 0.3f);
  EXPECT_TRUE(s.GetBool("r_fullscreen"));
  EXPECT_FALSE(s.Set("net_relayPort", "70000"));  // no error pointer: still refused
  EXPECT_EQ(s.GetInt("net_relayPort"), 8080);
}

TEST(SettingsTest, VersionBumpsOnlyOnChange) {
  Settings s = MakeSettings();
  std::uint64_t v0 = s.Version();
  ASSERT_TRUE(s.Set("net_relayPort", "8080"));
  std::uint64_t v1 = s.Version();
  EXPECT_GT(v1, v0);
  // Values are compared after parsing: "+8080" and "8080" are the same number, so the version
  // stays put although the text differs.
  ASSERT_TRUE(s.Set("net_relayPort", "+8080"));  // same value
  EXPECT_EQ(s.Version(), v1);
  // This form of Define leaves an existing variable alone, even when the type differs: value, help
  // text and version stay as they were. The typed form tested further down throws on a different
  // type instead.
  s.Define("net_relayPort", Settings::Type::String, "x", "redefined");  // ignored
  EXPECT_EQ(s.Version(), v1);
  EXPECT_EQ(s.GetInt("net_relayPort"), 8080);
  EXPECT_NE(s.Describe().find("relay server port"), std::string::npos);
  s.Define("g_new", Settings::Type::Int, "1", "a new one");
  EXPECT_GT(s.Version(), v1);
}

TEST(SettingsTest, DefaultThatDoesNotFitIsACodeError) {
  Settings s;
  // A bad default throws while the variable is being defined, and the name is not left half
  // registered.
  EXPECT_THROW(s.Define("a", Settings::Type::Int, "x", ""), std::invalid_argument);
  EXPECT_THROW(s.Define("b", Settings::Type::Float, "5", "", 0, 1), std::invalid_argument);
  EXPECT_FALSE(s.Has("a"));
}

TEST(SettingsTest, DescribeListsEveryVariable) {
  Settings s = MakeSettings();
  ASSERT_TRUE(s.Set("net_relayPort", "8080"));
  // Sorted by name, although they were defined in another order. The current value and the default
  // are shown separately, as 8080 against 7777. Strings are quoted, and a range appears only where
  // one was given.
  EXPECT_EQ(s.Describe(),
            "ads_fillRate float 0.9 (default 0.9, range 0 to 1): share of advert requests that fill\n"
            "net_relayHost string \"127.0.0.1\" (default \"127.0.0.1\"): relay server host\n"
            "net_relayPort int 8080 (default 7777, range 1 to 65535): relay server port\n"
            "r_fullscreen bool 0 (default 0): start in fullscreen\n"
            "r_gamma float 1 (default 1): display gamma\n");
}

// Provides a temporary directory and the path of a config file in it. The file itself is not
// created until a test calls WriteFile, which is what lets the missing-file test share the
// fixture.
class SettingsFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "g22-settings-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    path_ = dir_ + "/game.cfg";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Binary mode writes the text exactly as given, so the carriage return in one of the tests is
  // the same on any platform.
  void WriteFile(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

  std::string dir_;
  std::string path_;
};

TEST_F(SettingsFileTest, GoodLinesApplyAndBadOnesAreListedWithLineNumbers) {
  WriteFile(
      "# relay on the LAN\n"
      "\n"
      "net_relayHost 192.168.0.10\n"
      "set net_relayPort 9000\r\n"
      "  set   r_fullscreen   true  \n"
      "r_colourDepth 32\n"
      "ads_fillRate 2\n"
      "r_gamma\n"
      "set\n"
      "net_relayHost \"  spaced name  \"\n"
      "\t# indented comment\n"
      "net_relayPort twelve");
  Settings s = MakeSettings();
  std::vector<std::string> errors;
  // False means that at least one line was bad, not that nothing was loaded: the good lines around
  // the bad ones are applied.
  EXPECT_FALSE(s.LoadFile(path_, &errors));
  EXPECT_EQ(errors, (std::vector<std::string>{
                        path_ + ":6: unknown setting \"r_colourDepth\"",
                        path_ + ":7: ads_fillRate: \"2\" is out of range [0, 1]",
                        path_ + ":8: expected \"name value\" or \"set name value\"",
                        path_ + ":9: expected \"name value\" or \"set name value\"",
                        path_ + ":12: net_relayPort: \"twelve\" is not an integer",
                    }));
  EXPECT_EQ(s.GetString("net_relayHost"), "  spaced name  ");
  EXPECT_EQ(s.GetInt("net_relayPort"), 9000);
  EXPECT_TRUE(s.GetBool("r_fullscreen"));
  EXPECT_EQ(s.GetFloat("ads_fillRate"), 0.9f);
}

TEST_F(SettingsFileTest, CleanFileLoadsAndEmptyQuotesClearAString) {
  // Empty quotes count as a value, so this clears the host. A name with nothing after it is an
  // error, as with r_gamma in the test above.
  WriteFile("net_relayHost \"\"\nads_fillRate 0.5\n");
  Settings s = MakeSettings();
  std::vector<std::string> errors;
  EXPECT_TRUE(s.LoadFile(path_, &errors));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(s.GetString("net_relayHost"), "");
  EXPECT_EQ(s.GetFloat("ads_fillRate"), 0.5f);
}

TEST_F(SettingsFileTest, MissingFileIsAnError) {
  Settings s = MakeSettings();
  std::vector<std::string> errors;
  EXPECT_FALSE(s.LoadFile(dir_ + "/absent.cfg", &errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("absent.cfg"), std::string::npos);
  // The error list is optional; passing null still gives the false result.
  EXPECT_FALSE(s.LoadFile(dir_ + "/absent.cfg", nullptr));
}

}  // namespace
}  // namespace g22

namespace g22 {
namespace {

TEST(TypedSettings, HandlesReadTheCurrentValueAndFollowEverySet) {
  Settings s;
  Setting<bool> fullscreen = s.Define("r_fullscreen", false, "fill the desktop");
  Setting<int> port = s.Define("net_relayPort", 7777, "relay port", 1, 65535);
  Setting<float> fill = s.Define("ads_fillRate", 0.9f, "fill rate", 0, 1);
  // The type has to be spelled out here, because a string literal would otherwise be deduced as a
  // character pointer.
  Setting<std::string> host = s.Define<std::string>("net_relayHost", "127.0.0.1", "relay host");
  EXPECT_FALSE(fullscreen.Get());
  EXPECT_EQ(port.Get(), 7777);
  EXPECT_EQ(fill.Get(), 0.9f);
  EXPECT_EQ(host.Get(), "127.0.0.1");
  // The handles were taken before these sets. Reading the new values through them shows that they
  // refer to the variable and do not hold a copy of its default.
  ASSERT_TRUE(s.Set("r_fullscreen", "true"));
  ASSERT_TRUE(s.Set("net_relayPort", "+8000"));
  ASSERT_TRUE(s.Set("net_relayHost", "relay.local"));
  EXPECT_FALSE(s.Set("net_relayPort", "70000"));
  EXPECT_TRUE(fullscreen.Get());
  EXPECT_EQ(port.Get(), 8000);
  EXPECT_EQ(host.Get(), "relay.local");
  EXPECT_EQ(fullscreen.Name(), "r_fullscreen");

  // A second definition gives the same variable; another type is a mistake in the code.
  EXPECT_TRUE(s.Define("r_fullscreen", false, "again").Get());
  // The definition just above passed false but read true, so a repeated default doesn't reset the
  // value. Here the literal 1 makes it an int, which conflicts with the existing bool.
  EXPECT_THROW(s.Define("r_fullscreen", 1, "as an int"), std::invalid_argument);
  EXPECT_THROW(s.Define("r_gamma", 5.0f, "out of its range", 0, 2), std::invalid_argument);

  // Looked up by name and type from elsewhere; the handle survives the table being moved.
  EXPECT_EQ(s.Get<int>("net_relayPort").Get(), 8000);
  // A wrong type and a misspelled name fail the same way, at the look-up, so a handle that was
  // obtained can be read without further checks.
  EXPECT_THROW(s.Get<float>("net_relayPort"), std::out_of_range);
  EXPECT_THROW(s.Get<bool>("r_fulscreen"), std::out_of_range);
  // The variables must move with the table and keep their place in memory. port came from s, yet
  // it sees the 9000 set through moved.
  Settings moved = std::move(s);
  ASSERT_TRUE(moved.Set("net_relayPort", "9000"));
  EXPECT_EQ(port.Get(), 9000);
}

TEST(TypedSettings, AnUnknownNameReadByStringIsAnErrorWhenStrict) {
  Settings s;
  s.Define("r_vsync", true, "wait for the refresh");
  // The two swapped letters are deliberate. Without strict mode such a slip silently reads as
  // zero, which is what the rest of the test turns into an exception.
  EXPECT_EQ(s.GetInt("r_vsnyc"), 0) << "a player's build still reads 0";
  s.SetStrict(true);
  // Strict mode changes nothing for names that exist.
  EXPECT_TRUE(s.GetBool("r_vsync"));
  EXPECT_THROW(s.GetBool("r_vsnyc"), std::out_of_range);
  EXPECT_THROW(s.GetInt("r_vsnyc"), std::out_of_range);
  EXPECT_THROW(s.GetFloat("r_vsnyc"), std::out_of_range);
  EXPECT_THROW(s.GetString("r_vsnyc"), std::out_of_range);
}

}  // namespace
}  // namespace g22
