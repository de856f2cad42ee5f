// The multiplayer service over our relay (ENet/UDP): the socket is serviced on a thread of its own, which also
// times the clock pings; everything the game sees changes on the main thread, through the world's queue.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/Handle.h"
#include "protocol/RelayProtocol.h"
#include "services/multiplayer/ClockEstimate.h"
#include "services/multiplayer/Multiplayer.h"

namespace g22 {

class RelayMultiplayerService : public MultiplayerService,
                                public std::enable_shared_from_this<RelayMultiplayerService> {
 public:
  RelayMultiplayerService(World& world, MultiplayerSettings settings);
  ~RelayMultiplayerService() override;

  bool ConnectUsingSettings() override;
  bool IsConnected() const override { return connected_; }
  bool IsConnectedAndReady() const override { return ready_; }
  void Disconnect() override;
  void SetAuthToken(std::string token) override { settings_.token = std::move(token); }

  void SetNickName(std::string nickName) override;
  std::string NickName() const override { return nick_; }

  void JoinLobby(const LobbyDescriptor& lobby = {}) override;
  bool InLobby() const override { return inLobby_; }
  void JoinRandomRoom() override;
  void CreateRoom(const std::string& name, const RoomOptions& options = {}, const LobbyDescriptor& lobby = {},
                  const std::vector<std::string>& expectedUsers = {}) override;
  void LeaveRoom() override;
  bool InRoom() const override { return room_.has_value(); }
  std::optional<RoomInfo> CurrentRoom() const override;
  int CurrentRoomPlayerCount() const override;
  PropertyTable RoomCustomProperties() const override;
  void SetRoomCustomProperties(const PropertyTable& properties) override;

  std::vector<NetPlayer> PlayerList() const override;
  std::optional<NetPlayer> LocalPlayer() const override;
  bool IsMasterClient() const override;

  int32_t ServerTimestamp() const override;
  int ClockSamples() const override;

  GameObject* Instantiate(const std::string& resourceName, Vec3 position, Quat rotation, uint8_t group = 0) override;
  void Destroy(GameObject& object) override;

  int32_t LocalActorNumber() const override { return room_ ? room_->localActor : 0; }
  void SendViewState(NetView& view, const ViewState& state) override;
  void ViewRemoved(NetView& view) override;

  // Decodes and applies one packet as though the relay had sent it, on the calling (main) thread: the way in
  // for the decoder's fuzz target. False when it did not decode.
  bool ApplyPacket(const uint8_t* data, size_t size);

  // Messages the relay sent that did not decode (counted, never acted on).
  uint64_t MalformedReceived() const { return malformed_.load(); }

 private:
  struct Room {
    RoomInfo info;
    int32_t localActor = 0;
    int32_t master = 0;
    std::vector<protocol::Player> players;
    PropertyTable properties;
  };
  struct Outgoing {
    std::vector<uint8_t> bytes;
    uint8_t channel = 0;
  };

  void Queue(const protocol::Message& m, uint8_t channel = protocol::kChannelReliable);
  void Drain();
  void Apply(const protocol::Message& m);
  void ApplyJoined(const protocol::JoinedRoom& j);
  void Spawn(const protocol::ObjectInfo& o, bool mine);
  void DestroyViews(bool (*which)(int32_t owner, int32_t actor), int32_t actor);
  void ClearRoom(bool notify);
  NetPlayer ToPlayer(const protocol::Player& p) const;
  void Lost(DisconnectCause cause, std::string reason);

  // The socket thread.
  void ThreadMain();
  void Deliver(protocol::Message m);

  World& world_;
  MultiplayerSettings settings_;
  std::string nick_;
  bool connected_ = false;
  bool ready_ = false;
  bool inLobby_ = false;
  std::optional<Room> room_;
  std::string pendingJoin_;  // a room another relay holds, joined once connected there
  std::map<int32_t, Ref<NetView>> views_;
  int32_t nextView_ = 0;
  bool clearing_ = false;

  // Shared with the socket thread.
  mutable std::mutex mutex_;
  std::deque<Outgoing> outbox_;
  std::deque<protocol::Message> inbox_;
  std::string target_;  // host:port to connect to; empty when none wanted
  uint64_t targetSerial_ = 0;
  std::vector<uint8_t> hello_;
  ClockEstimate clock_;
  mutable int32_t lastTimestamp_ = 0;
  mutable bool haveTimestamp_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> malformed_{0};
  std::thread thread_;
};

}  // namespace g22
