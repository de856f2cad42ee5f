// The dealership's car carousel: one card at a time, left and right, no wrap-around.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"

namespace g22 {

class ButtonSelectionCar : public Component {
  G22_COMPONENT(ButtonSelectionCar)

  std::vector<ObjectRef> buttonCars;
  int indexCar = 0;

  void OnEnable() override;

  void InitializeScript();
  void RightButton();
  void LeftButton();
  std::string GetCarNameByIndex(int index) const;

 private:
  void ShowCard(int index, bool shown);
  void Offer();
};

}  // namespace g22
