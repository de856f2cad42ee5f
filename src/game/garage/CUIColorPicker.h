// The paint panel's colour picker: a hue strip, a saturation-value square and a result swatch, driven by the
// pointer every frame; every change is saved for the current car.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Ui.h"

namespace g22 {

class CUIColorPicker : public Component {
  G22_COMPONENT(CUIColorPicker)

  enum class Handler { Idle, DraggingHue, DraggingSquare };

  Color _color{0, 0, 0, 1};
  std::function<void(Color)> _onValueChange;
  float H = 0, S = 0, V = 0;
  Color hueColor{1, 0, 0, 1};
  std::array<Color, 4> corners{};  // bottom left, bottom right, top left, top right
  Handler handler = Handler::Idle;

  void OnEnable() override;
  void Start() override;
  void Update() override;

  // Reading gives the last result colour; writing sets the picker up with the colour.
  Color GetColor() const { return _color; }
  void SetColor(Color c);
  void SetOnValueChangeCallback(std::function<void(Color)> callback) { _onValueChange = std::move(callback); }
  void SetRandomColor();

  static constexpr std::array<Color, 6> kHueStops{
      {{1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 1, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}}};
  // H in 0..6, S and V in 0..1 of a colour.
  static void RgbToHsv(Color c, float& h, float& s, float& v);
  // The blend of the hue stops at H.
  static Color HueColor(float h);

  // A screen-pixel pointer in a widget's own rectangle (origin bottom-left, clamped); `inside` tells whether
  // the unclamped point lay in it.
  static Vec3 ScreenToLocal(const GameObject& widget, const Input& input, bool& inside);

 private:
  void SetUp(Color input);
  // Shows the current car's saved colour without saving anything: opening the panel must not repaint the car.
  void ShowCurrentCarColor();
  void Save(Color c);
  void ApplyHue();
  void ApplySaturationValue();
  void PlaceKnobs();
  GameObject* Part(const char* path) const;
  std::shared_ptr<Texture> squareTexture_;
  bool quiet_ = false;  // set-up for display only: nothing is saved
};

}  // namespace g22
