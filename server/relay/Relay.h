// The realtime relay: a lobby, rooms of a few players, typed room properties, the room's clock, networked
// objects and their views' streams, over ENet on one thread. Every change a room sees goes out to its players
// in the order the relay applied it.
#pragma once

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/RelayProtocol.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetPacket;

namespace g22::relay {

// A room as the directory shared by several relays sees it.
struct DirectoryEntry {
  std::string room, lobby, relayAddress;
  int players = 0, maxPlayers = 0;
  bool joinable = false;
};

// Where relays publish their rooms so that a random join on one relay can find a room on another.
class RoomDirectory {
 public:
  virtual ~RoomDirectory() = default;
  // Claims a room name for a relay; false when another relay holds it.
  virtual bool Claim(const DirectoryEntry& entry) = 0;
  virtual void Update(const DirectoryEntry& entry) = 0;
  virtual void Remove(const std::string& room, const std::string& relayAddress) = 0;
  // The oldest joinable room of the lobby held by a relay other than `exceptRelay`.
  virtual std::optional<DirectoryEntry> FindJoinable(const std::string& lobby, const std::string& exceptRelay) = 0;
};

struct RelayConfig {
  std::string host = "127.0.0.1";
  uint16_t port = 0;  // 0: any free port
  std::string appId = "garagem22";
  std::string appVersion = "1.0";
  std::string tokenKey;  // the key the backend signs relay tokens with; required
  // The backend title whose players this relay admits: a token the backend signed for another title (another
  // game on the same backend) is refused.
  std::string titleId = "G22";
  // Players the relay holds at once. One ENet host holds at most 4,095, so past that the relay opens several
  // hosts, each its own socket on the one port (the kernel spreads the clients over them by address); they
  // all match players in the one room table.
  size_t maxPeers = 4000;
  // About how many players share one host. ENet walks all of a host's peer slots whenever it services it,
  // once for every connect a storm of them brings, so small hosts keep a storm cheap; at most 4,095.
  size_t peersPerHost = 512;
  // The shortest time between two passes over the hosts while there is traffic to answer. Each pass walks
  // every peer slot of the hosts it services, so under load a pass takes a batch of packets at once
  // instead of one walk per packet; what a pass queues goes out at the next one.
  uint32_t passMicros = 250;
  uint8_t defaultMaxPlayers = 2;
  int connectsPerSecondPerAddress = 16;
  int messagesPerSecond = 200;  // per peer, with a burst of twice that
  int objectsPerPlayer = 16;
  // The UDP socket's kernel buffers. A burst of thousands of connects or states at once overflows the
  // default ones, and ENet only resends a lost reliable packet after a timeout of hundreds of milliseconds.
  // The kernel caps them (net.core.rmem_max / wmem_max).
  int socketBufferBytes = 4 * 1024 * 1024;
  // The address other relays send clients to ("host:port"); empty: host and the bound port.
  std::string publicAddress;
  std::shared_ptr<RoomDirectory> directory;
  std::function<int64_t()> nowUnixSeconds;  // for token expiry; the system clock by default
};

struct RelayCounters {
  uint64_t connects = 0, malformed = 0, badToken = 0, wrongTitle = 0, versionMismatch = 0, notAllowed = 0, rateLimited = 0,
           floodRefused = 0, oversized = 0, roomsCreated = 0, roomsFreed = 0, statesForwarded = 0;
};

class Relay {
 public:
  explicit Relay(RelayConfig config);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // Binds the UDP port; false (and `error`) when it cannot.
  bool Start(std::string* error = nullptr);
  uint16_t Port() const { return port_; }
  // The ENet hosts behind the port (at least one once started).
  size_t HostCount() const { return hosts_.size(); }
  // How many of the hosts hold at least one connected peer.
  size_t HostsInUse() const;
  std::string Address() const;
  // Services the host until `stop` turns true (checked at least every 5 ms).
  void Run(const std::atomic<bool>& stop);
  // One pass: waits up to `timeoutMs` for traffic (never less than `passMicros` after the last pass while
  // answers are queued), then services each host that has traffic, answers queued or timers due: it sends
  // what the last pass queued and handles what came.
  void Poll(uint32_t timeoutMs);

  // The relay's clock: monotonic milliseconds as a wrapping 32-bit value.
  static uint32_t Now() { return protocol::MonotonicMs(); }

  RelayCounters Counters() const;
  size_t RoomCount() const;
  size_t PeerCount() const;

 private:
  struct Peer;
  struct Room;

  struct Host {
    _ENetHost* enet = nullptr;
    bool queued = false;  // something was sent to one of its peers since its last service
    int64_t servicedUs = 0;
  };
  bool OpenHost(uint16_t port, size_t peers, size_t hostCount, std::string* error);
  void Service(size_t host);
  void OnConnect(_ENetPeer* peer, size_t host);
  void OnDisconnect(_ENetPeer* peer);
  void OnReceive(_ENetPeer* peer, uint8_t channel, _ENetPacket* packet);
  void Handle(Peer& p, const protocol::Message& m);
  void HandleHello(Peer& p, const protocol::Hello& h);
  void JoinRandom(Peer& p);
  void Unmatch(Peer& p);
  void Rebalance(const std::string& lobby);
  void ExpirePromises();
  void CreateRoom(Peer& p, const protocol::CreateRoom& c);
  void JoinRoomByName(Peer& p, const std::string& name);
  void Enter(Peer& p, Room& room);
  void Leave(Peer& p);
  void SetProps(Peer& p, const protocol::PropsChanged& props);
  void Instantiate(Peer& p, const protocol::ObjectInfo& o);
  void DestroyObject(Peer& p, int32_t viewId);
  void ForwardState(Peer& p, int32_t viewId, _ENetPacket* packet);
  void Send(Peer& p, const protocol::Message& m, uint8_t channel = protocol::kChannelReliable);
  void SendPacket(Peer& p, uint8_t channel, _ENetPacket* packet);
  void Broadcast(Room& room, const protocol::Message& m, uint8_t channel, const Peer* except = nullptr);
  void Refuse(Peer& p, int16_t code, const std::string& reason);
  void Deny(Peer& p, int16_t code, const std::string& message);
  bool Allow(Peer& p);
  bool Joinable(const Room& r) const;
  void Publish(Room& r);
  void Free(Room& r);

  RelayConfig config_;
  std::vector<Host> hosts_;
  std::vector<pollfd> pollFds_;  // one a host, kept from pass to pass
  uint16_t port_ = 0;
  int64_t lastPassUs_ = 0;
  std::unordered_map<_ENetPeer*, std::unique_ptr<Peer>> peers_;
  std::map<std::string, std::unique_ptr<Room>> rooms_;
  // Per lobby, the rooms a random join may pick, oldest first.
  std::map<std::string, std::set<std::pair<uint64_t, Room*>>> joinable_;
  uint64_t roomSeq_ = 0;
  // Random joins that found no room, per lobby. Each player told "no match" is expected to create a room
  // soon (a promise); a random join that comes meanwhile waits for such a room instead of being told "no
  // match" too, which would leave two players alone in two rooms.
  struct Matching {
    std::deque<Peer*> promised;  // oldest first
    std::deque<Peer*> waiting;   // oldest first; never more than promised
  };
  std::map<std::string, Matching> matching_;
  struct Flood {
    uint32_t windowStart = 0;
    int count = 0;
  };
  std::unordered_map<uint32_t, Flood> floods_;
  RelayCounters counters_;
  // Held while a pass handles traffic, so another thread can read the counters.
  mutable std::mutex mutex_;
};

}  // namespace g22::relay
