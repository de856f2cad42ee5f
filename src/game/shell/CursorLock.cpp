#include "game/shell/CursorLock.h"

#include "engine/World.h"

namespace g22 {

void CursorLock::Update() {
  Input& in = GetWorld().GetInput();
  if (in.GetMouseButtonDown(0)) in.SetCursorLocked(true);
  // Tested after the click, so a click and Escape in one frame leave the cursor free.
  if (in.GetKeyDown("escape")) in.SetCursorLocked(false);
}

G22_REFLECT(CursorLock) {}

}  // namespace g22
