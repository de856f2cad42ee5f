/*
 * Reopens every level button, then locks those the current car has already reached. Opening them
 * all first means that locks set for a previous car do not linger after a switch.
 */
#include "game/garage/TuningLevelButtons.h"

#include <algorithm>
#include <array>

#include "engine/GameObject.h"
#include "engine/World.h"
#include "game/garage/CarChoose.h"
#include "game/garage/CarController.h"

namespace g22 {

void TuningLevelButtons::Start() { GetWorld().SetInstance(*this); }

void TuningLevelButtons::SetButtonLevels() {
  // The order must match CollectLevels (torque, shift, suspension, turbo, nos, wheel), since
  // levels[r] is applied to rows[r].
  const std::array<std::vector<Ref<Button>>*, 6> rows{&MotorLevel, &ShiftLevel, &SuspensionLevel,
                                                      &TurboLevel, &NOSLevel,   &WheelOpt};
  for (auto* row : rows)
    for (Ref<Button>& b : *row)
      if (Button* button = b.Get()) button->interactable = true;

  GameObject* car = FindCurrentCar(GetWorld());
  CarController* tuning = car ? car->GetComponent<CarController>() : nullptr;
  // Without a tuned car all the buttons stay open.
  if (!tuning) return;
  const std::array<int, 6> levels = tuning->CollectLevels();
  // The wheel row (the sixth) always stays open.
  for (size_t r = 0; r < 5; ++r) {
    std::vector<Ref<Button>>& row = *rows[r];
    // Level 2 locks buttons 0 and 1. The clamp keeps a level above the row's size from indexing
    // past its end, and a negative one from becoming a huge unsigned count.
    const size_t owned = static_cast<size_t>(std::clamp(levels[r], 0, static_cast<int>(row.size())));
    for (size_t i = 0; i < owned; ++i)
      if (Button* button = row[i].Get()) button->interactable = false;
  }
}

G22_REFLECT(TuningLevelButtons) {
  t.Getter("Instance", [](const TuningLevelButtons& c) {
    return Ref<TuningLevelButtons>(c.GetWorld().GetInstance<TuningLevelButtons>());
  });
  t.Field("MotorLevel", &TuningLevelButtons::MotorLevel);
  t.Field("ShiftLevel", &TuningLevelButtons::ShiftLevel);
  t.Field("SuspensionLevel", &TuningLevelButtons::SuspensionLevel);
  t.Field("TurboLevel", &TuningLevelButtons::TurboLevel);
  t.Field("NOSLevel", &TuningLevelButtons::NOSLevel);
  t.Field("WheelOpt", &TuningLevelButtons::WheelOpt);
  t.Op("SetButtonLevels", &TuningLevelButtons::SetButtonLevels);
}

}  // namespace g22
