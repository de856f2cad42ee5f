// Stacks the active children of a UI container from its top edge down, one fixed-height row each, so rows
// made at run time take their places without setting a position of their own.
#pragma once

#include "engine/Component.h"

namespace g22 {

class RowLayout : public Component {
  G22_COMPONENT(RowLayout)
  float rowHeight = 60;
  float spacing = 6;
  float padding = 8;

  // Lays the rows out now (the frame does it too, after any row was added).
  void Arrange();

  void Update() override { Arrange(); }
};

}  // namespace g22
