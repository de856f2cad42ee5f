// The ranking screen's rows: one per entry in the answer's order, place counted from 1, laid out top down by
// their container, and never asked again when the screen is shown a second time.
#include "engine/Ui.h"
#include "game/online/RowLayout.h"
#include "game/online/ScoreRecord.h"
#include "game/online/scoreBoard.h"
#include "online/OnlineFixture.h"
#include "services/backend/Backend.h"

namespace g22::test {
namespace {

class RankingRows : public OnlineTest {
 protected:
  scoreBoard& Board() {
    GameObject* screen = Net().RankingScreen.Get();
    EXPECT_NE(screen, nullptr);
    return *screen->GetComponent<scoreBoard>();
  }
  std::vector<ScoreRecord*> Rows() {
    std::vector<ScoreRecord*> out;
    for (GameObject* c : W().FindWithTag("LeaderBoard")->Children())
      if (auto* r = c->GetComponent<ScoreRecord>()) out.push_back(r);
    return out;
  }
};

TEST_F(RankingRows, EachEntryMakesARowInOrderUnderTheTaggedContainer) {
  Net().RankingScreen->SetActive(true);
  h.Step(2);
  std::vector<LeaderboardEntry> entries;
  for (int i = 0; i < 30; ++i) entries.push_back({i, "p" + std::to_string(i), "Jogador" + std::to_string(i), 3000 - i});
  entries[29].displayName = "";  // a player who never set a name
  MarkLog();
  Board().OnLeaderboardSuccess(entries);
  h.Step(1);
  std::vector<ScoreRecord*> rows = Rows();
  ASSERT_EQ(rows.size(), 30u);
  EXPECT_EQ(rows[0]->Position->text, "1");
  EXPECT_EQ(rows[0]->Name->text, "Jogador0");
  EXPECT_EQ(rows[0]->Score->text, "3000");
  EXPECT_EQ(rows[29]->Position->text, "30");
  EXPECT_EQ(rows[29]->Name->text, "");
  EXPECT_EQ(rows[0]->Object().Name(), "ScoreRecord(Clone)");
  EXPECT_TRUE(Logged("Jogador0 3000"));
  EXPECT_EQ(Board().ScoreRecords.size(), 30u);
  // The container stacks them downward, each below the last, all inside it.
  for (size_t i = 1; i < rows.size(); ++i) {
    UiRect::Box above = rows[i - 1]->Object().GetComponent<UiRect>()->CanvasBox();
    UiRect::Box below = rows[i]->Object().GetComponent<UiRect>()->CanvasBox();
    EXPECT_LE(below.y + below.h, above.y + 0.01f) << i;
  }
  UiRect::Box list = W().FindWithTag("LeaderBoard")->GetComponent<UiRect>()->CanvasBox();
  UiRect::Box last = rows.back()->Object().GetComponent<UiRect>()->CanvasBox();
  EXPECT_GE(last.y, list.y - 0.01f);

  // Showing the screen again asks nothing new: the same rows stay.
  Net().ExitPanelRanking();
  h.Step(1);
  Net().RankingScreen->SetActive(true);
  h.Step(2);
  EXPECT_EQ(Rows().size(), 30u);
}

TEST_F(RankingRows, AnEmptyAnswerMakesNoRowsAndAShortOneExactlyItsOwn) {
  Net().RankingScreen->SetActive(true);
  h.Step(2);
  Board().OnLeaderboardSuccess({});
  EXPECT_TRUE(Rows().empty());
  Board().OnLeaderboardSuccess({{0, "a", "Ana", 125}, {1, "b", "Bia", 25}});
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[1]->Name->text, "Bia");
  EXPECT_EQ(Rows()[1]->Position->text, "2");
}

// Until the player's own statistics are in, the screen waits and keeps checking.
TEST_F(RankingRows, TheListWaitsForThePlayersStatistics) {
  Net().RankingScreen->SetActive(true);
  h.RunFor(0.55);
  EXPECT_TRUE(W().IsCallPending(Board(), "TryGetData"));
  EXPECT_TRUE(Rows().empty());
}

}  // namespace
}  // namespace g22::test
