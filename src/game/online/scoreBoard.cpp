/*
 * Polls until the network controller reports the statistics, then requests the leaderboard from
 * the backend. The reply arrives later in OnLeaderboardSuccess, which looks up each entry's row by
 * display name. A row that is found gets its new score; otherwise one is made from the prefab and
 * filled in.
 */
#include "game/online/scoreBoard.h"

#include "engine/GameObject.h"
#include "engine/Ui.h"
#include "engine/World.h"
#include "game/online/NetworkControllerScript.h"
#include "game/online/ScoreRecord.h"
#include "services/backend/Backend.h"

namespace g22 {

G22_REFLECT(scoreBoard) {
  t.Op("TryGetData", &scoreBoard::TryGetData);
  t.Op("GetLeaderBoard", &scoreBoard::GetLeaderBoard);
  t.Field("ScoreRecordPrefab", &scoreBoard::ScoreRecordPrefab);
  t.Field("ScoreRecords", &scoreBoard::ScoreRecords);
  t.Field("UIParent", &scoreBoard::UIParent);
}

namespace {

// With no network controller the answer is false, so callers keep polling.
bool StatisticsArrived(World& w) {
  auto* net = w.GetInstance<NetworkControllerScript>();
  return net != nullptr && net->GetOrvaneStatus();
}

}  // namespace

void scoreBoard::Start() {
  if (StatisticsArrived(GetWorld()))
    GetLeaderBoard();
  else
    CallLater("TryGetData", 0.1f);
}

// Re-arms itself by its registered name every tenth of a second until the statistics are there,
// then makes the request once.
void scoreBoard::TryGetData() {
  if (StatisticsArrived(GetWorld()))
    GetLeaderBoard();
  else
    CallLater("TryGetData", 0.1f);
}

void scoreBoard::GetLeaderBoard() {
  auto* backend = GetWorld().GetService<BackendService>();
  if (backend == nullptr) return;
  // The reply may come after this board is gone, so both callbacks hold a Ref and do nothing when
  // it yields null.
  backend->GetLeaderboard(
      LeaderboardRequest{"Ranking", 0, 30},
      [self = Ref<scoreBoard>(this)](const std::vector<LeaderboardEntry>& entries) {
        if (scoreBoard* board = self.Get()) board->OnLeaderboardSuccess(entries);
      },
      [self = Ref<scoreBoard>(this)](const BackendError&) {
        if (scoreBoard* board = self.Get()) board->GetWorld().LogLine("Something went wrong");
      });
}

// The match is on the name of the row's GameObject, not on the text shown in its Name field.
ScoreRecord* scoreBoard::GetRecord(const std::string& name) const {
  for (const Ref<ScoreRecord>& r : ScoreRecords) {
    if (ScoreRecord* record = r.Get(); record != nullptr && record->Object().Name() == name) return record;
  }
  return nullptr;
}

void scoreBoard::OnLeaderboardSuccess(const std::vector<LeaderboardEntry>& entries) {
  World& w = GetWorld();
  GameObject* container = w.FindWithTag("LeaderBoard");
  UIParent = container;
  for (const LeaderboardEntry& entry : entries) {
    const std::string score = std::to_string(entry.statValue);
    ScoreRecord* record = GetRecord(entry.displayName);
    if (record == nullptr) {
      GameObject* prefab = ScoreRecordPrefab.Get();
      GameObject* row =
          prefab != nullptr ? w.Instantiate(*prefab, Object().WorldPosition(), Object().WorldRotation()) : nullptr;
      // Without a prefab or a new row this entry is skipped and the loop goes on with the next.
      if (row == nullptr) continue;
      row->SetParent(container);
      record = row->GetComponent<ScoreRecord>();
      if (record == nullptr) continue;
      record->WriteRecord(entry.position, entry.displayName, score);
    } else if (Text* t = record->Score.Get()) {
      t->text = score;
    }
    ScoreRecords.push_back(record);
    const Text* name = record->Name.Get();
    const Text* value = record->Score.Get();
    w.LogLine((name != nullptr ? name->text : std::string()) + " " + (value != nullptr ? value->text : std::string()));
  }
}

}  // namespace g22
