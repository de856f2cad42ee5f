/*
 * Fills whichever of a ranking row's texts are set and skips the rest.
 */
#include "game/online/ScoreRecord.h"

#include "engine/Ui.h"

namespace g22 {

G22_REFLECT(ScoreRecord) {
  t.Field("Position", &ScoreRecord::Position);
  t.Field("Name", &ScoreRecord::Name);
  t.Field("Score", &ScoreRecord::Score);
}

void ScoreRecord::WriteRecord(int position, const std::string& name, const std::string& score) {
  // Positions count from zero: 0 is shown as 1.
  if (Text* t = Position.Get()) t->text = std::to_string(position + 1);
  if (Text* t = Name.Get()) t->text = name;
  if (Text* t = Score.Get()) t->text = score;
}

}  // namespace g22
