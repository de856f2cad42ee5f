// The realtime multiplayer service as the game shell sees it: whether a live connection exists.
#pragma once

#include <memory>

namespace g22 {

class World;

class MultiplayerService {
 public:
  virtual ~MultiplayerService() = default;
  virtual bool IsConnected() const = 0;
};

// The service of a game that has not gone online: never connected.
class OfflineMultiplayerService : public MultiplayerService {
 public:
  bool IsConnected() const override { return false; }
};

// Installs the offline service unless a world already has a multiplayer service.
void InstallOfflineMultiplayer(World& world);

}  // namespace g22
