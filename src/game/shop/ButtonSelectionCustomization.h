// The garage's customization carousel: six entries, left and right, no wrap-around.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"

namespace g22 {

class ButtonSelectionCustomization : public Component {
  G22_COMPONENT(ButtonSelectionCustomization)

  static constexpr int kLastEntry = 5;

  std::vector<ObjectRef> buttonCustomizations;
  int indexButton = 0;

  void Start() override;

  void RightButton();
  void LeftButton();

 private:
  void ShowEntry(int index, bool shown);
};

}  // namespace g22
