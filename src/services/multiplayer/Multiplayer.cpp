/*
 * Fills the world's multiplayer slot only when it is empty, so repeated calls change nothing.
 */
#include "services/multiplayer/Multiplayer.h"

#include "engine/World.h"

namespace g22 {

void InstallOfflineMultiplayer(World& world) {
  if (world.GetService<MultiplayerService>() != nullptr) return;
  world.SetService<MultiplayerService>(std::make_shared<OfflineMultiplayerService>());
}

}  // namespace g22
