// One row of the ranking screen: place, display name and score.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Handle.h"

namespace g22 {

class Text;

class ScoreRecord : public Component {
  G22_COMPONENT(ScoreRecord)
  Ref<Text> Position;
  Ref<Text> Name;
  Ref<Text> Score;

  void WriteRecord(int position, const std::string& name, const std::string& score);
};

}  // namespace g22
