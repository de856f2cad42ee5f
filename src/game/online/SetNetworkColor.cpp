/*
 * Waits on a timer until the network controller says the room has started, then puts a named
 * material into the chosen slots of this part's renderer and colours it from the car.
 */
#include "game/online/SetNetworkColor.h"

#include "engine/GameObject.h"
#include "engine/Render.h"
#include "engine/World.h"
#include "game/online/NetworkControllerScript.h"
#include "game/online/PropertiesController.h"
#include "services/multiplayer/NetView.h"

namespace g22 {

G22_REFLECT(SetNetworkColor) {
  t.Op("CheckRoomStart", &SetNetworkColor::CheckRoomStart);
  t.Op("ApplyCustomColor", &SetNetworkColor::ApplyCustomColor);
  t.Field("rend", &SetNetworkColor::rend);
  t.Field("pView", &SetNetworkColor::pView);
  t.Field("optMaterialIndex", &SetNetworkColor::optMaterialIndex);
}

void SetNetworkColor::OnEnable() { CallLater("CheckRoomStart", 2.0f); }

void SetNetworkColor::Start() {
  rend = Object().GetComponent<MeshRenderer>();
  // The view and the PropertiesController are looked up on the car's root, not on this part.
  pView = Object().Root().GetComponent<NetView>();
  if (MeshRenderer* r = rend.Get()) r->visible = true;
}

void SetNetworkColor::CheckRoomStart() {
  auto* net = GetWorld().GetInstance<NetworkControllerScript>();
  if (net != nullptr && net->RoomStarted()) {
    ApplyCustomColor();
    return;
  }
  // A missing controller counts as not started, so the check repeats every half second.
  CallLater("CheckRoomStart", 0.5f);
}

void SetNetworkColor::ApplyCustomColor() {
  World& w = GetWorld();
  NetView* view = pView.Get();
  const bool mine = view != nullptr && view->IsMine();
  auto* values = Object().Root().GetComponent<PropertiesController>();
  MeshRenderer* r = rend.Get();
  if (r == nullptr) return;
  for (int index : optMaterialIndex) {
    if (index < 0) continue;
    std::vector<Material*> materials = r->materials;
    // A slot past the end lengthens the list with nulls: index 3 on two materials makes four, slot
    // 2 staying null.
    if (static_cast<size_t>(index) >= materials.size()) materials.resize(static_cast<size_t>(index) + 1, nullptr);
    Material& paint = w.GetMaterial(mine ? "M1" : "M2");
    materials[static_cast<size_t>(index)] = &paint;
    if (values != nullptr) paint.color = values->GetColor();
    r->materials = std::move(materials);
  }
}

}  // namespace g22
