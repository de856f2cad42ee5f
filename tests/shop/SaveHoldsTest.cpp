// What the save holds when a run ends at a bad moment or the save is not what the game wrote: a paid part
// reaches the car at the next start, an unknown current car gives way to the gol, and a save that cannot be
// written is shown as it is, with a notice.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/PrefStore.h"
#include "game/shop/CustomizeCar.h"
#include "game/shop/SaveNotice.h"
#include "services/toast/OverlayToast.h"
#include "support/GameHarness.h"

namespace g22::test {
namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool Logged(GameHarness& h, const std::string& part) {
  Log& log = h.GetSession().GetLog();
  for (const std::string& line : log.LinesSince(0)) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

void BuyGolEngineLevel(GameHarness& h, int level) {
  h.Call("CustomizeCar.ReceivedPartRequested", "\"MOTOR\"");
  h.Call("CustomizeCar.ReceiveLevelRequested", std::to_string(level));
  h.Call("CustomizeCar.BuyThisPart");
}

// "Buy, quit at once, start again": the half-second between the charge and the fitting no longer loses the part.
TEST(SaveHoldsTest, PartPaidForAndNotYetFittedIsFittedAtTheNextStart) {
  TempDir dir;
  {
    GameHarness h(dir.Path());
    h.RunFor(1.0);
    BuyGolEngineLevel(h, 2);
    h.Cmd("expect pref int MONEY 9800");
    h.Cmd("expect pref int TORQUELEVELgol 0");
    h.RunFor(0.2);  // quit well inside the half-second
  }
  {
    GameHarness h(dir.Path());
    h.RunFor(1.0);
    h.Cmd("expect pref int MONEY 9800");
    h.Cmd("expect pref int TORQUELEVELgol 2");
    h.Cmd("expect pref string _PAIDPART \"\"");
    EXPECT_EQ(h.Num("@gol:CarController.torqueLevel"), 2);
    EXPECT_TRUE(Logged(h, "paid part fitted at start: MOTOR 2 on gol"));

    // Fitted once: a part bought and fitted in the same run leaves nothing for the start after it.
    BuyGolEngineLevel(h, 3);
    h.RunFor(0.6);
    h.Cmd("expect pref int TORQUELEVELgol 3");
    h.Cmd("expect pref string _PAIDPART \"\"");
  }
  GameHarness h(dir.Path());
  h.RunFor(1.0);
  h.Cmd("expect pref int MONEY 6500");
  h.Cmd("expect pref int TORQUELEVELgol 3");
  EXPECT_FALSE(Logged(h, "paid part fitted at start"));
}

TEST(SaveHoldsTest, UnreadablePaidPartRecordIsDroppedWithALogLine) {
  const char* records[] = {"garbage", "gol|ESCAPAMENTO|2", "gol|MOTOR|", "gol|MOTOR|2x", "fusquinha|MOTOR|1"};
  for (const char* record : records) {
    SCOPED_TRACE(record);
    TempDir dir;
    {
      GameHarness h(dir.Path());
      h.Store().SetString(CustomizeCar::kPaidPartKey, record);
    }
    GameHarness h(dir.Path());
    h.RunFor(0.5);
    EXPECT_TRUE(Logged(h, "cannot be read; dropped"));
    h.Cmd("expect pref string _PAIDPART \"\"");
    h.Cmd("expect pref int TORQUELEVELgol 0");
  }
}

TEST(SaveHoldsTest, UnknownCurrentCarStartsTheGolWithALogLine) {
  const std::string values[] = {"GOL", "carroça", std::string(1 << 20, 'x'), "\xff\xfe\x80", std::string("go\0l", 4)};
  for (const std::string& value : values) {
    SCOPED_TRACE(value.substr(0, 16));
    TempDir dir;
    {
      GameHarness h(dir.Path());
      h.Store().SetString("CARCHOOSED", value);
    }
    GameHarness h(dir.Path());
    h.RunFor(0.5);
    EXPECT_EQ(h.Str("CarChoose.carChoosed"), "gol");
    EXPECT_EQ(h.Str("@gol.active"), "true");
    h.Cmd("expect pref string CARCHOOSED \"gol\"");
    EXPECT_TRUE(Logged(h, "not a car of the catalog; starting with gol"));
  }
}

TEST(SaveHoldsTest, NegativeWalletStartsAtZeroWithALogLine) {
  TempDir dir;
  {
    GameHarness h(dir.Path());
    h.Store().SetInt("MONEY", -5000);
  }
  GameHarness h(dir.Path());
  h.RunFor(0.2);
  EXPECT_EQ(h.Str("@bankRemainingCash.text"), "$0");
  EXPECT_TRUE(Logged(h, "MONEY holds -5000, below 0; the wallet starts at 0"));
}

// A save from a newer game stands for every save the game may not write: shown, untouched, and said so.
TEST(SaveHoldsTest, SaveThatCannotBeWrittenIsShownWithANoticeAndLeftAsItWas) {
  TempDir dir;
  const std::string path = dir.Path() + "/prefs.sqlite";
  {
    GameHarness h(dir.Path());
    h.Store().SetInt("MONEY", 4321);
    h.Store().SetInt("ONG_FUSCA", 1);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 5", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const std::string before = ReadBytes(path);
  {
    GameHarness h(dir.Path());
    h.RunFor(1.0);
    EXPECT_EQ(h.Str("@bankRemainingCash.text"), "$4321");
    auto* toast = dynamic_cast<OverlayToast*>(h.W().GetService<PlatformToast>());
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->CurrentText(), SaveNotice::kReadOnlyText);
    h.Call("BuyPartScript.GetMoreMoney", "8000");
    EXPECT_EQ(h.Str("@bankRemainingCash.text"), "$12321");
  }
  EXPECT_TRUE(ReadBytes(path) == before) << "the save was changed";
}

}  // namespace
}  // namespace g22::test
