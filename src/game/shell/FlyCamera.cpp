/*
 * Adds mouse movement to two stored angles each frame, rebuilds the rotation from them and then
 * moves along the new view directions.
 */
#include "game/shell/FlyCamera.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/World.h"

namespace g22 {

void FlyCamera::Update() {
  const Input& in = GetWorld().GetInput();
  rotationX += in.GetAxis("Mouse X") * lookSpeed;
  rotationY += in.GetAxis("Mouse Y") * lookSpeed;
  rotationY = std::clamp(rotationY, -kPitchLimit, kPitchLimit);

  GameObject& o = Object();
  // Building from the stored angles, with yaw on the left of pitch, keeps the horizon level;
  // multiplying onto the old rotation would let roll creep in.
  o.SetLocalRotation(Quat::AngleAxis(rotationX, Vec3::Up()) * Quat::AngleAxis(rotationY, {-1, 0, 0}));
  // Per frame on purpose: the step does not follow the frame time.
  o.SetWorldPosition(o.WorldPosition() + o.Forward() * (moveSpeed * in.GetAxis("Vertical")));
  o.SetWorldPosition(o.WorldPosition() + o.Right() * (moveSpeed * in.GetAxis("Horizontal")));
}

G22_REFLECT(FlyCamera) {
  t.Field("lookSpeed", &FlyCamera::lookSpeed);
  t.Field("moveSpeed", &FlyCamera::moveSpeed);
  t.Field("rotationX", &FlyCamera::rotationX);
  t.Field("rotationY", &FlyCamera::rotationY);
}

}  // namespace g22
