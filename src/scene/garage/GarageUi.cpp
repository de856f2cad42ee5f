/*
 * Fills the garage's existing panels with the colour picker, the stats board and the tuning
 * buttons, and later connects those buttons to the shop. BuildGarageUiArea first adds the stats
 * and level components to the manager, because the builders store references to the new widgets in
 * them. WireLevelButtons is a separate, later step that finds the buttons again by name. Both
 * steps walk the same table, kRows, which keeps names, numbers and parts in agreement.
 */
#include "scene/garage/GarageUi.h"

#include <array>
#include <string>

#include "game/garage/CUIColorPicker.h"
#include "game/garage/StatsCarScript.h"
#include "game/garage/TuningLevelButtons.h"
#include "game/shop/CustomizeCar.h"
#include "scene/Areas.h"
#include "scene/SceneKit.h"
#include "scene/garage/GarageScene.h"

namespace g22 {

namespace {

using namespace kit;

const Color kTrack{0.1f, 0.1f, 0.12f, 0.85f};
const Color kKnob{1, 1, 1, 0.95f};

// A rectangle placed from the bottom-left corner of its parent.
GameObject& Corner(World& w, GameObject* parent, std::string name, Vec3 position, Vec3 size) {
  return Rect(w, parent, std::move(name), {0, 0, 0}, {0, 0, 0}, position, size, {0, 0, 0});
}

// A knob centred on a point measured from the bottom-left corner of its widget.
GameObject& Knob(World& w, GameObject& widget, Vec3 position, Vec3 size) {
  GameObject& knob = Rect(w, &widget, "Knob", {0, 0, 0}, {0, 0, 0}, position, size);
  // The knob takes no raycasts, so a press on it goes to the widget underneath.
  AddImage(knob, kKnob, "panel").raycastTarget = false;
  return knob;
}

// The strip and the square share one height, so a knob height read against either is the same.
constexpr float kPickerSide = 400;

// Measured from the picker's bottom-left corner, the square covers x 40 to 440 and the hue strip
// 480 to 550, both from y 220 to 620. The result bar below spans the two, x 40 to 550.
void BuildColorPicker(World& w) {
  GameObject& picker = Need(w, "colorPicker");
  GameObject& square = Corner(w, &picker, "SaturationValue", {40, 220, 0}, {kPickerSide, kPickerSide, 0});
  AddImage(square, Color::White(), "");
  Knob(w, square, {0, 0, 0}, {34, 34, 0});
  GameObject& hue = Corner(w, &picker, "Hue", {480, 220, 0}, {70, kPickerSide, 0});
  AddImage(hue, Color::White(), "");
  // x 35 is the middle of the 70-wide strip; at 90 wide the knob sticks out 10 on either side.
  Knob(w, hue, {35, 0, 0}, {90, 14, 0});
  GameObject& result = Corner(w, &picker, "Result", {40, 70, 0}, {510, 110, 0});
  AddImage(result, Color{0, 0, 0, 1}, "");
  picker.AddComponent<CUIColorPicker>();
  // Hidden until the paint panel shows it; the picker sets itself up on that first showing.
  picker.SetActive(false);
}

void BuildStatsBoard(World& w, StatsCarScript& stats) {
  GameObject& board = Need(w, "statsBoard");
  AddImage(board, kTrack, "panel");
  GameObject& name = Rect(w, &board, "carName", {0, 0.78f, 0}, {1, 1, 0});
  stats.carName = &AddText(name, "", 48);
  const std::array<const char*, 3> labels{"TORQUE", "VELOCIDADE", "DIRIGIBILIDADE"};
  // The labels, member pointers and object names are parallel arrays: index i must mean the same
  // stat in all three.
  const std::array<Ref<Image> StatsCarScript::*, 3> bars{
      &StatsCarScript::torqueStatsBar, &StatsCarScript::maxSpeedStatsBar, &StatsCarScript::dirigibilidadeStatsBar};
  const std::array<const char*, 3> names{"torqueStatsBar", "maxSpeedStatsBar", "dirigibilidadeStatsBar"};
  for (size_t i = 0; i < 3; ++i) {
    // Heights are fractions of the board. The rows start at 0.7, 0.48 and 0.26; each label takes
    // 0.08, then after a gap of 0.02 the track takes another 0.08, so the last track ends at 0.08.
    const float top = 0.7f - 0.22f * static_cast<float>(i);
    GameObject& label = Rect(w, &board, std::string(names[i]) + "Label", {0.05f, top - 0.08f, 0}, {0.95f, top, 0});
    AddText(label, labels[i], 30, Color::White(), TextAlign::Left);
    GameObject& track =
        Rect(w, &board, std::string(names[i]) + "Track", {0.05f, top - 0.18f, 0}, {0.95f, top - 0.1f, 0});
    AddImage(track, Color{1, 1, 1, 0.15f}, "panel");
    // Pivot on the left edge: the horizontal scale is the bar's length and grows to the right.
    GameObject& bar = Rect(w, &track, names[i], {0, 0, 0}, {1, 1, 0}, {}, {}, {0, 0.5f, 0});
    stats.*bars[i] = &AddImage(bar, Color{1, 235.0f / 255.0f, 4.0f / 255.0f, 1}, "panel");
    // The bar starts empty; only the x scale stands for the value, so y and z stay 1.
    bar.SetLocalScale({0, 1, 1});
  }
}

// One row of buttons, used both to build and to wire it. Each button's object name is the prefix
// plus its number, such as MotorLevel2, and the member pointer selects the list that receives the
// buttons.
struct LevelRow {
  const char* panel;
  const char* prefix;
  const char* part;  // what the part purchase is told
  int first, count;  // button numbers: levels 1..3, wheel options 0..3
  std::vector<Ref<Button>> TuningLevelButtons::*field;
};
const std::array<LevelRow, 6> kRows{{
    {"buttonsMotor", "MotorLevel", "MOTOR", 1, 3, &TuningLevelButtons::MotorLevel},
    {"buttonsCambio", "ShiftLevel", "CAMBIO", 1, 3, &TuningLevelButtons::ShiftLevel},
    {"buttonsSuspension", "SuspensionLevel", "SUSPENSAO", 1, 3, &TuningLevelButtons::SuspensionLevel},
    {"buttonsTurbo", "TurboLevel", "TURBO", 1, 3, &TuningLevelButtons::TurboLevel},
    {"buttonsNOS", "NOSLevel", "NITRO", 1, 3, &TuningLevelButtons::NOSLevel},
    {"buttonsWheels", "WheelOpt", "RODAS", 0, kWheelModels, &TuningLevelButtons::WheelOpt},
}};

void BuildLevelButtons(World& w, TuningLevelButtons& levels) {
  for (const LevelRow& row : kRows) {
    GameObject& panel = Need(w, row.panel);
    // A first number of 0 is what marks the wheel row, so no level row may start at 0.
    const bool wheels = row.first == 0;
    for (int i = 0; i < row.count; ++i) {
      const int n = row.first + i;
      // Centres the row on the panel: three buttons stand at -300, 0 and 300, four at -450, -150,
      // 150 and 450. Buttons 260 wide leave gaps of 40.
      const float x = (static_cast<float>(i) - static_cast<float>(row.count - 1) * 0.5f) * 300.0f;
      // Wheel options count from 0 but are shown from 1, so WheelOpt0 reads "RODA 1"; levels show
      // their own number.
      const std::string label = wheels ? "RODA " + std::to_string(n + 1) : "NÍVEL " + std::to_string(n);
      Button& b = AddButton(w, &panel, row.prefix + std::to_string(n), label, {x, -300, 0}, {260, 110, 0});
      (levels.*row.field).push_back(&b);
    }
  }
}

}  // namespace

// Does nothing when the world has no CustomizeCar, and skips a button that cannot be found. It
// does not check for earlier wiring, so a second call would add the listeners again.
void WireLevelButtons(World& world) {
  CustomizeCar* shop = world.FindComponent<CustomizeCar>(false);
  if (!shop) return;
  for (const LevelRow& row : kRows) {
    for (int i = 0; i < row.count; ++i) {
      const int n = row.first + i;
      GameObject* o = world.FindAny(row.prefix + std::to_string(n));
      Button* b = o ? o->GetComponent<Button>() : nullptr;
      if (!b) continue;
      // The level number alone does not say which part it is for, so the part listener is added
      // ahead of the level listener.
      b->AddListener(*shop, "ReceivedPartRequested", Value::Str(row.part));
      b->AddListener(*shop, "ReceiveLevelRequested", Value::Int(n));
    }
  }
}

void BuildGarageUiArea(World& w) {
  GameObject& manager = Need(w, kGarageManager);
  auto& stats = manager.AddComponent<StatsCarScript>();
  auto& levels = manager.AddComponent<TuningLevelButtons>();
  BuildColorPicker(w);
  BuildStatsBoard(w, stats);
  BuildLevelButtons(w, levels);
}

}  // namespace g22
