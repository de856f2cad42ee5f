/*
 * Aims at the camera's position anew each frame; without a main camera the rotation stays
 * unchanged.
 */
#include "game/shell/LookAtCam.h"

#include "engine/GameObject.h"
#include "engine/Render.h"
#include "engine/World.h"

namespace g22 {

void LookAtCam::Update() {
  if (Camera* cam = MainCamera(GetWorld())) Object().LookAt(cam->Object().WorldPosition(), Vec3::Up());
}

G22_REFLECT(LookAtCam) {}

}  // namespace g22
