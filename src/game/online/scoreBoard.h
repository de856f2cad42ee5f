// The ranking screen's list: once the player's own statistics have arrived it asks the backend for the top
// 30 of "Ranking" and makes a row per entry in the container tagged "LeaderBoard".
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"

namespace g22 {

class ScoreRecord;
struct LeaderboardEntry;

class scoreBoard : public Component {
  G22_COMPONENT(scoreBoard)
  ObjectRef ScoreRecordPrefab;
  std::vector<Ref<ScoreRecord>> ScoreRecords;
  ObjectRef UIParent;

  void TryGetData();
  void GetLeaderBoard();
  ScoreRecord* GetRecord(const std::string& name) const;
  void OnLeaderboardSuccess(const std::vector<LeaderboardEntry>& entries);

  void Start() override;
};

}  // namespace g22
