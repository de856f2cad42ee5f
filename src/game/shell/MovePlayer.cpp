/*
 * Reads the keys each frame and moves along the object's own forward and right axes, so turning
 * the object changes where the keys lead.
 */
#include "game/shell/MovePlayer.h"

#include "engine/GameObject.h"
#include "engine/World.h"

namespace g22 {

void MovePlayer::Update() {
  World& w = GetWorld();
  const Input& in = w.GetInput();
  GameObject& o = Object();
  // At speed 5 and a frame of 0.02 seconds the step is 0.1 units.
  const float step = mSpeed * w.DeltaTime();
  // Four separate tests, so opposite keys held together cancel out.
  if (in.GetKey("up") || in.GetKey("w")) o.SetWorldPosition(o.WorldPosition() + o.Forward() * step);
  if (in.GetKey("down") || in.GetKey("s")) o.SetWorldPosition(o.WorldPosition() - o.Forward() * step);
  if (in.GetKey("left") || in.GetKey("a")) o.SetWorldPosition(o.WorldPosition() - o.Right() * step);
  if (in.GetKey("right") || in.GetKey("d")) o.SetWorldPosition(o.WorldPosition() + o.Right() * step);
}

G22_REFLECT(MovePlayer) { t.Field("mSpeed", &MovePlayer::mSpeed); }

}  // namespace g22
