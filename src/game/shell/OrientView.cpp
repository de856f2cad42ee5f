/*
 * Changes only the yaw of the local Euler angles each frame, so the object's pitch and roll carry
 * over.
 */
#include "game/shell/OrientView.h"

#include "engine/GameObject.h"
#include "engine/World.h"

namespace g22 {

void OrientView::Update() {
  World& w = GetWorld();
  GameObject& o = Object();
  Vec3 e = o.LocalRotation().EulerAngles();
  e.y += w.GetInput().GetAxis("Mouse X") * mSpeed * w.DeltaTime();
  o.SetLocalRotation(Quat::Euler(e));
}

G22_REFLECT(OrientView) { t.Field("mSpeed", &OrientView::mSpeed); }

}  // namespace g22
