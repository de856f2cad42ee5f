/*
 * Gives a world its multiplayer service once: an existing service is kept, a blank server name or
 * a world without settings gets the offline one, and otherwise the relay client is built.
 */
#include "engine/Settings.h"
#include "engine/World.h"
#include "services/multiplayer/Multiplayer.h"
#include "services/multiplayer/RelayClient.h"

namespace g22 {

void InstallMultiplayer(World& world) {
  if (world.GetService<MultiplayerService>() != nullptr) return;
  const Settings* settings = world.GetSettings();
  MultiplayerSettings mp = settings != nullptr ? ReadMultiplayerSettings(*settings) : MultiplayerSettings{};
  if (mp.server.empty()) {
    InstallOfflineMultiplayer(world);
    return;
  }
  world.SetService<MultiplayerService>(std::make_shared<RelayMultiplayerService>(world, std::move(mp)));
}

}  // namespace g22
