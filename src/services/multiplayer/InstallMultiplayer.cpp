#include "engine/Settings.h"
#include "engine/World.h"
#include "services/multiplayer/Multiplayer.h"

namespace g22 {

void InstallMultiplayer(World& world) {
  // The relay client joins here; until a server is named the game stays offline.
  InstallOfflineMultiplayer(world);
}

}  // namespace g22
