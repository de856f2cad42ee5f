// The realtime multiplayer service as the game calls it: connection, lobby, rooms of a few players, typed room
// properties, the player list, the room's common clock, network instantiation and the views' typed streams.
// Every callback and every change of what the queries answer happens on the main thread, while the world
// delivers its queued service callbacks at the start of a frame.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/Math.h"
#include "services/multiplayer/NetStream.h"

namespace g22 {

class World;
class Settings;
class GameObject;
class NetView;

// The values a room's property table holds.
using PropertyValue = std::variant<int32_t, float, std::string, bool>;
using PropertyTable = std::map<std::string, PropertyValue, std::less<>>;

struct RoomOptions {
  bool isVisible = true;
  bool isOpen = true;
  uint8_t maxPlayers = 0;  // 0: the relay's own limit
};

// A lobby by name; the empty name is the default lobby.
struct LobbyDescriptor {
  std::string name;
  static LobbyDescriptor Default() { return {}; }
};

struct NetPlayer {
  int32_t actorNumber = 0;  // unique within the room, never reused there
  std::string nickName;
  bool isLocal = false;
  bool isMasterClient = false;
};

struct RoomInfo {
  std::string name;
  int playerCount = 0;
  int maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
};

// Return codes of the failure callbacks.
enum class MpError : int16_t {
  kNone = 0,
  kNoRandomMatchFound = 32760,  // no open, visible room with room for one more
  kRoomNameTaken = 32766,
  kRoomFull = 32765,
  kRoomClosed = 32764,
  kNotAllowed = 32763,      // not in a room, not a member, not the owner
  kVersionMismatch = 32762,  // the application id or version differs from the relay's
  kBadToken = 32761,         // the relay token is missing, forged or expired
  kServerFull = 32759,
  kInternal = -1,
};

// Why a connection ended.
enum class DisconnectCause { kNone, kClientRequest, kRefused, kTimeout, kServerUnreachable, kRedirected };

// What a component receives while it is registered (AddCallbackTarget in OnEnable, RemoveCallbackTarget in
// OnDisable). Every method has a default that does nothing.
class MultiplayerCallbacks {
 public:
  virtual ~MultiplayerCallbacks() = default;
  virtual void OnConnectedToMaster() {}
  virtual void OnDisconnected(DisconnectCause /*cause*/, const std::string& /*reason*/) {}
  virtual void OnJoinedLobby() {}
  virtual void OnJoinedRoom() {}
  virtual void OnJoinRandomFailed(int16_t /*returnCode*/, const std::string& /*message*/) {}
  virtual void OnCreateRoomFailed(int16_t /*returnCode*/, const std::string& /*message*/) {}
  virtual void OnLeftRoom() {}
  virtual void OnPlayerEnteredRoom(const NetPlayer& /*player*/) {}
  virtual void OnPlayerLeftRoom(const NetPlayer& /*player*/) {}
  virtual void OnMasterClientSwitched(const NetPlayer& /*newMaster*/) {}
  // The properties of one write, in the order the relay applied the writes; the writer receives its own too.
  virtual void OnRoomPropertiesUpdate(const PropertyTable& /*changed*/) {}
  // A refused request that has no callback of its own (a property write outside a room, say).
  virtual void OnOperationRefused(int16_t /*returnCode*/, const std::string& /*message*/) {}
};

// Where the game connects and as what (settings mp_server, mp_appId, mp_appVersion; the token comes from the
// backend at login, through SetAuthToken).
struct MultiplayerSettings {
  std::string server;  // host:port; empty: the game stays offline
  std::string appId;
  std::string appVersion;
  std::string token;  // the relay token the backend handed out at login
  float simulatedLoss = 0;  // share of the stream packets dropped on their way in and out (tests)
};

void DefineMultiplayerSettings(Settings& settings);
MultiplayerSettings ReadMultiplayerSettings(const Settings& settings);

// The interface the game calls. The defaults are those of a game that is not online: nothing connects, every
// query answers "nobody", and requests are dropped.
class MultiplayerService {
 public:
  virtual ~MultiplayerService() = default;

  // --- Connection ---
  // Connects with the configured settings; later OnConnectedToMaster or OnDisconnected. False when there is
  // nothing to connect to (offline) or a connection is already under way.
  virtual bool ConnectUsingSettings() { return false; }
  virtual bool IsConnected() const = 0;
  virtual bool IsConnectedAndReady() const { return IsConnected(); }
  virtual void Disconnect() {}
  // The relay token the backend handed out at login; sent with the next connect.
  virtual void SetAuthToken(std::string /*token*/) {}

  // --- The local player ---
  virtual void SetNickName(std::string /*nickName*/) {}
  virtual std::string NickName() const { return {}; }

  // --- Lobby and rooms ---
  virtual void JoinLobby(const LobbyDescriptor& /*lobby*/ = {}) {}
  virtual bool InLobby() const { return false; }
  // No filters: any open, visible room of the lobby with room for one more.
  virtual void JoinRandomRoom() {}
  virtual void CreateRoom(const std::string& /*name*/, const RoomOptions& /*options*/ = {},
                          const LobbyDescriptor& /*lobby*/ = {},
                          const std::vector<std::string>& /*expectedUsers*/ = {}) {}
  virtual void LeaveRoom() {}
  virtual bool InRoom() const { return false; }
  virtual std::optional<RoomInfo> CurrentRoom() const { return std::nullopt; }
  virtual int CurrentRoomPlayerCount() const { return 0; }
  virtual PropertyTable RoomCustomProperties() const { return {}; }
  // Sent to every player of the room, this one included; no expected values, nothing forwarded elsewhere.
  virtual void SetRoomCustomProperties(const PropertyTable& /*properties*/) {}

  // --- Players ---
  // Every player of the room in order of joining, each with is-local and nickname; empty outside a room.
  virtual std::vector<NetPlayer> PlayerList() const { return {}; }
  virtual std::optional<NetPlayer> LocalPlayer() const { return std::nullopt; }
  virtual bool IsMasterClient() const { return false; }

  // --- The room's clock ---
  // The relay's milliseconds as a wrapping 32-bit value, alike on every device of the room; never runs backwards.
  virtual int32_t ServerTimestamp() const { return 0; }
  // Round trips measured so far by the clock estimate.
  virtual int ClockSamples() const { return 0; }

  // --- Networked objects ---
  // Builds the template named `resourceName` here at the pose, owned by this player, and on every other device
  // of the room with the same view id and owner. Null outside a room or for an unknown template.
  virtual GameObject* Instantiate(const std::string& /*resourceName*/, Vec3 /*position*/, Quat /*rotation*/,
                                  uint8_t /*group*/ = 0) {
    return nullptr;
  }
  // Removes a networked object this player owns, here and on the other devices.
  virtual void Destroy(GameObject& /*object*/) {}

  // --- Callbacks ---
  void AddCallbackTarget(MultiplayerCallbacks* target);
  void RemoveCallbackTarget(MultiplayerCallbacks* target);

  // --- Used by NetView ---
  virtual int32_t LocalActorNumber() const { return 0; }
  virtual void SendViewState(NetView& /*view*/, const ViewState& /*state*/) {}
  virtual void ViewRemoved(NetView& /*view*/) {}

 protected:
  // Calls `fn` on every registered target; a target that unregisters meanwhile is skipped.
  template <class Fn>
  void ForEachTarget(Fn fn) {
    std::vector<MultiplayerCallbacks*> snapshot = targets_;
    for (MultiplayerCallbacks* t : snapshot) {
      if (IsTarget(t)) fn(*t);
    }
  }
  bool IsTarget(MultiplayerCallbacks* t) const;

 private:
  std::vector<MultiplayerCallbacks*> targets_;
};

// The service of a game that has not gone online: never connected.
class OfflineMultiplayerService : public MultiplayerService {
 public:
  bool IsConnected() const override { return false; }
};

// Installs the offline service unless a world already has a multiplayer service.
void InstallOfflineMultiplayer(World& world);

// Installs the relay client when the world's settings name a server (mp_server), else the offline service;
// keeps a service that is already there.
void InstallMultiplayer(World& world);

}  // namespace g22
