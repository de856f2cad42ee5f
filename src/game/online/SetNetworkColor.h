// Paints one body part of a networked car once the online race allows it: "M1" on this device's own cars,
// "M2" on the other player's, in the colour its car's PropertiesController holds.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"

namespace g22 {

class MeshRenderer;
class NetView;

class SetNetworkColor : public Component {
  G22_COMPONENT(SetNetworkColor)
  Ref<MeshRenderer> rend;
  Ref<NetView> pView;
  std::vector<int> optMaterialIndex;

  void CheckRoomStart();
  void ApplyCustomColor();

  void OnEnable() override;
  void Start() override;
};

}  // namespace g22
