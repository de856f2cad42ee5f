/*
 * Stretches each active child that has a UiRect across the container's width and rewrites its
 * anchors, size and position on every call, so a hidden child leaves no gap.
 */
#include "game/online/RowLayout.h"

#include "engine/GameObject.h"
#include "engine/Ui.h"

namespace g22 {

G22_REFLECT(RowLayout) {
  t.Op("Arrange", &RowLayout::Arrange);
  t.Field("rowHeight", &RowLayout::rowHeight);
  t.Field("spacing", &RowLayout::spacing);
  t.Field("padding", &RowLayout::padding);
}

void RowLayout::Arrange() {
  int row = 0;
  for (GameObject* child : Object().Children()) {
    if (!child->ActiveSelf()) continue;
    auto* rect = child->GetComponent<UiRect>();
    if (rect == nullptr) continue;
    rect->anchorMin = {0, 1, 0};
    rect->anchorMax = {1, 1, 0};
    rect->pivot = {0.5f, 1, 0};
    rect->sizeDelta = {-2 * padding, rowHeight, 0};
    // With the default 60, 6 and 8, row 0 sits at -8 and row 1 at -74.
    rect->anchoredPosition = {0, -(padding + static_cast<float>(row) * (rowHeight + spacing)), 0};
    ++row;
  }
}

}  // namespace g22
