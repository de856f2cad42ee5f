#include "Relay.h"

#include <enet/enet.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "RelayToken.h"

namespace g22::relay {

using namespace protocol;

struct Relay::Peer {
  ENetPeer* enet = nullptr;
  size_t host = 0;  // which of the relay's hosts holds it
  bool ready = false;  // said hello with a good token
  std::string playerId;
  std::string nick;
  std::string lobby;
  bool inLobby = false;
  Room* room = nullptr;
  int32_t actor = 0;
  int objects = 0;
  bool promised = false;  // told "no match" on a random join, expected to create a room
  bool waiting = false;   // its random join waits for a promised room
  uint32_t promisedAt = 0;
  // Token bucket of messages, in thousandths of a message.
  int64_t tokens = 0;
  uint32_t lastRefill = 0;
};

struct Relay::Room {
  std::string name, lobby;
  uint8_t maxPlayers = 2;
  bool open = true, visible = true;
  uint64_t seq = 0;
  int32_t nextActor = 1;
  int32_t master = 0;
  std::vector<Peer*> members;  // in order of joining
  std::vector<Property> properties;
  std::map<int32_t, ObjectInfo> objects;
};

namespace {
// How long a player told "no match" is expected to take to create its room.
constexpr uint32_t kPromiseMs = 3000;

// One ENet host holds at most this many peers.
constexpr size_t kPeersPerHost = ENET_PROTOCOL_MAXIMUM_PEER_ID;
// How often a host is serviced when it has no traffic: its resends, pings and timeouts.
constexpr int64_t kIdleServiceUs = 10'000;

bool EnetStarted() {
  static const bool ok = enet_initialize() == 0;
  return ok;
}

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

Relay::Relay(RelayConfig config) : config_(std::move(config)) {
  if (!config_.nowUnixSeconds) {
    config_.nowUnixSeconds = [] {
      return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
}

Relay::~Relay() {
  if (!hosts_.empty() && config_.directory) {
    for (auto& [name, room] : rooms_) config_.directory->Remove(name, Address());
  }
  for (Host& h : hosts_) enet_host_destroy(h.enet);
}

bool Relay::OpenHost(uint16_t port, size_t peers, size_t hostCount, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  // Created unbound: the socket joins the port's group before it binds.
  ENetHost* host = enet_host_create(nullptr, peers, kChannelCount, 0, 0);
  if (host == nullptr) return fail("cannot create an ENet host");
  ENetAddress address{};
  enet_address_set_host_ip(&address, config_.host.c_str());
  address.port = port;
  int on = 1;
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(address.port);
  sin.sin_addr.s_addr = address.host;
  if (setsockopt(host->socket, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
      bind(host->socket, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0 ||
      enet_socket_get_address(host->socket, &host->address) != 0) {
    enet_host_destroy(host);
    return fail("cannot bind UDP " + config_.host + ":" + std::to_string(port));
  }
  if (config_.socketBufferBytes > 0) {
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, config_.socketBufferBytes);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, config_.socketBufferBytes);
  }
  // Tight limits: no peer makes the relay buffer more than a few packets' worth.
  host->maximumPacketSize = kMaxPacketBytes;
  host->maximumWaitingData = 64 * 1024;
  // Peers from one address, half-open ones included: eight seconds of connects over all the hosts together,
  // each host allowed twice its even share (the hash spreads one address's ports unevenly too).
  size_t perAddress = static_cast<size_t>(std::max(1, config_.connectsPerSecondPerAddress)) * 8;
  host->duplicatePeers = std::min(perAddress, std::max<size_t>(2, perAddress * 2 / hostCount));
  hosts_.push_back(Host{host});
  return true;
}

bool Relay::Start(std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (config_.tokenKey.empty()) return fail("no relay token key");
  if (!EnetStarted()) return fail("ENet failed to initialise");
  ENetAddress check{};
  if (enet_address_set_host_ip(&check, config_.host.c_str()) != 0) return fail("bad relay host " + config_.host);
  // The kernel spreads clients over the hosts by a hash of their address, not evenly: the hosts have a
  // third more slots than the relay's players, so that none fills up before the relay does.
  size_t maxPeers = std::max<size_t>(1, config_.maxPeers);
  size_t perHost = std::clamp<size_t>(config_.peersPerHost, 1, kPeersPerHost);
  size_t count = (maxPeers + perHost - 1) / perHost;
  size_t slots = count == 1 ? std::min(kPeersPerHost, maxPeers) : std::min(kPeersPerHost, maxPeers * 4 / 3 / count + 16);
  // The hosts share the port, so a bind of theirs would also succeed beside another process's relay on it:
  // a plain socket tries the port first, and fails as a second relay there must.
  if (config_.port != 0) {
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(config_.port);
    sin.sin_addr.s_addr = check.host;
    bool free = probe >= 0 && bind(probe, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == 0;
    if (probe >= 0) close(probe);
    if (!free) return fail("cannot bind UDP " + config_.host + ":" + std::to_string(config_.port));
  }
  for (size_t i = 0; i < count; ++i) {
    // The first host takes the configured port (or a free one), the others join it there.
    if (!OpenHost(i == 0 ? config_.port : port_, slots, count, error)) {
      for (Host& h : hosts_) enet_host_destroy(h.enet);
      hosts_.clear();
      return false;
    }
    if (i == 0) port_ = hosts_[0].enet->address.port;
  }
  return true;
}

std::string Relay::Address() const {
  if (!config_.publicAddress.empty()) return config_.publicAddress;
  return config_.host + ":" + std::to_string(port_);
}

void Relay::Run(const std::atomic<bool>& stop) {
  while (!stop.load(std::memory_order_relaxed)) Poll(5);
}

void Relay::Poll(uint32_t timeoutMs) {
  if (hosts_.empty()) return;
  bool queued = std::any_of(hosts_.begin(), hosts_.end(), [](const Host& h) { return h.queued; });
  int64_t now = NowUs();
  // Answers are waiting: they go out at the next pass, which comes no sooner than passMicros after the last
  // one, so that under load a pass takes many packets for its walk of the peer slots.
  if (queued && now - lastPassUs_ < config_.passMicros) {
    std::this_thread::sleep_for(std::chrono::microseconds(config_.passMicros - (now - lastPassUs_)));
  }
  std::vector<pollfd>& fds = pollFds_;
  fds.resize(hosts_.size());
  for (size_t i = 0; i < hosts_.size(); ++i) fds[i] = pollfd{hosts_[i].enet->socket, POLLIN, 0};
  int wait = queued ? 0 : static_cast<int>(timeoutMs);
  if (poll(fds.data(), fds.size(), wait) < 0) {
    for (pollfd& f : fds) f.revents = 0;
  }
  now = NowUs();
  lastPassUs_ = now;
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < hosts_.size(); ++i) {
    Host& h = hosts_[i];
    if ((fds[i].revents & POLLIN) != 0 || h.queued || now - h.servicedUs >= kIdleServiceUs) Service(i);
  }
  ExpirePromises();
}

// Services a host (its walk of the peer slots sends what is queued, then it reads the socket) and handles
// every event it has. ENet's read stops at the first connect or disconnect it meets (it must: a packet
// bundled with the connect's last handshake step is only taken once the peer is connected), so after one
// of those the host is serviced again, a bounded number of times a pass, for the datagrams behind it.
void Relay::Service(size_t index) {
  constexpr int kServicesPerPass = 64;
  Host& h = hosts_[index];
  h.queued = false;
  h.servicedUs = NowUs();
  ENetEvent event;
  int r = enet_host_service(h.enet, &event, 0);
  int services = 1;
  bool again = false;
  while (r > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        again = true;
        OnConnect(event.peer, index);
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        again = true;
        OnDisconnect(event.peer);
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        OnReceive(event.peer, event.channelID, event.packet);
        if (event.packet->referenceCount == 0) enet_packet_destroy(event.packet);
        break;
      default: break;
    }
    r = enet_host_check_events(h.enet, &event);
    if (r == 0 && again && services < kServicesPerPass) {
      again = false;
      h.queued = false;
      ++services;
      r = enet_host_service(h.enet, &event, 0);
    }
  }
}

void Relay::OnConnect(ENetPeer* peer, size_t host) {
  ++counters_.connects;
  uint32_t now = Now();
  Flood& f = floods_[peer->address.host];
  if (now - f.windowStart >= 1000) {
    f.windowStart = now;
    f.count = 0;
  }
  if (++f.count > config_.connectsPerSecondPerAddress) {
    ++counters_.floodRefused;
    enet_peer_reset(peer);
    return;
  }
  if (floods_.size() > 65536) floods_.clear();
  if (peers_.size() >= config_.maxPeers) {
    ++counters_.floodRefused;
    enet_peer_reset(peer);
    return;
  }
  auto p = std::make_unique<Peer>();
  p->enet = peer;
  p->host = host;
  peer->data = p.get();
  p->tokens = static_cast<int64_t>(config_.messagesPerSecond) * 2000;
  p->lastRefill = now;
  enet_peer_timeout(peer, 0, 3000, 8000);
  // ENet thins out unreliable packets whenever a round trip comes in slower than the last ones. A state is a
  // few dozen bytes twenty times a second, far from filling any link, so a late round trip on a busy machine
  // would only cost states: the throttle never slows down (the peer is told the same for its side).
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
  peers_[peer] = std::move(p);
}

void Relay::OnDisconnect(ENetPeer* peer) {
  auto it = peers_.find(peer);
  if (it == peers_.end()) return;
  peer->data = nullptr;
  Peer& p = *it->second;
  Unmatch(p);
  Leave(p);
  Rebalance(p.lobby);
  peers_.erase(it);
}

bool Relay::Allow(Peer& p) {
  uint32_t now = Now();
  int64_t rate = config_.messagesPerSecond;
  p.tokens = std::min(rate * 2000, p.tokens + static_cast<int64_t>(now - p.lastRefill) * rate);
  p.lastRefill = now;
  if (p.tokens < 1000) return false;
  p.tokens -= 1000;
  return true;
}

void Relay::OnReceive(ENetPeer* peer, uint8_t channel, ENetPacket* packet) {
  auto* found = static_cast<Peer*>(peer->data);
  if (found == nullptr) return;
  Peer& p = *found;
  const uint8_t* data = packet->data;
  size_t size = packet->dataLength;
  if (size > kMaxPacketBytes) {
    ++counters_.oversized;
    return;
  }
  if (!Allow(p)) {
    ++counters_.rateLimited;
    return;
  }
  if (channel >= kChannelCount) {
    ++counters_.malformed;
    return;
  }
  // States are most of the traffic: checked where they lie and passed on as they came, never decoded.
  if (size > 0 && data[0] == static_cast<uint8_t>(Msg::kViewState) && p.ready) {
    auto viewId = CheckViewState(data, size);
    if (!viewId) {
      ++counters_.malformed;
      return;
    }
    ForwardState(p, *viewId, packet);
    return;
  }
  auto m = Decode(data, size);
  if (!m) {
    ++counters_.malformed;
    return;
  }
  Handle(p, *m);
}

void Relay::SendPacket(Peer& p, uint8_t channel, ENetPacket* packet) {
  hosts_[p.host].queued = true;
  enet_peer_send(p.enet, channel, packet);
}

void Relay::Send(Peer& p, const Message& m, uint8_t channel) {
  std::vector<uint8_t> bytes = Encode(m);
  ENetPacket* packet =
      enet_packet_create(bytes.data(), bytes.size(), channel == kChannelReliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  SendPacket(p, channel, packet);
  if (packet->referenceCount == 0) enet_packet_destroy(packet);
}

void Relay::Broadcast(Room& room, const Message& m, uint8_t channel, const Peer* except) {
  std::vector<uint8_t> bytes = Encode(m);
  ENetPacket* packet =
      enet_packet_create(bytes.data(), bytes.size(), channel == kChannelReliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  for (Peer* member : room.members) {
    if (member != except) SendPacket(*member, channel, packet);
  }
  if (packet->referenceCount == 0) enet_packet_destroy(packet);
}

void Relay::Refuse(Peer& p, int16_t code, const std::string& reason) {
  Send(p, Message{Msg::kRefused, Code{code, reason}});
  hosts_[p.host].queued = true;
  enet_peer_disconnect_later(p.enet, static_cast<enet_uint32>(code));
}

void Relay::Deny(Peer& p, int16_t code, const std::string& message) {
  ++counters_.notAllowed;
  Send(p, Message{Msg::kOpRefused, Code{code, message}});
}

void Relay::Handle(Peer& p, const Message& m) {
  if (!p.ready) {
    if (m.type != Msg::kHello) {
      ++counters_.badToken;
      Refuse(p, code::kBadToken, "hello first");
      return;
    }
    HandleHello(p, std::get<Hello>(m.body));
    return;
  }
  switch (m.type) {
    case Msg::kPing: {
      Pong pong{std::get<Ping>(m.body).clientTime, Now()};
      Send(p, Message{Msg::kPong, pong}, kChannelClock);
      break;
    }
    case Msg::kSetNick: {
      const std::string& nick = std::get<Text>(m.body).text;
      if (!IsCleanName(nick, kMaxNickBytes)) return Deny(p, code::kBadRequest, "bad nickname");
      p.nick = nick;
      if (p.room) Broadcast(*p.room, Message{Msg::kNickChanged, Text{p.actor, nick}}, kChannelReliable);
      break;
    }
    case Msg::kJoinLobby: {
      const std::string& lobby = std::get<Text>(m.body).text;
      if (!lobby.empty() && !IsCleanName(lobby, kMaxLobbyBytes)) return Deny(p, code::kBadRequest, "bad lobby");
      if (p.room) Leave(p);
      Unmatch(p);
      Rebalance(p.lobby);
      p.lobby = lobby;
      p.inLobby = true;
      Send(p, Message{Msg::kJoinedLobby, Empty{}});
      break;
    }
    case Msg::kJoinRandom: JoinRandom(p); break;
    case Msg::kCreateRoom: CreateRoom(p, std::get<protocol::CreateRoom>(m.body)); break;
    case Msg::kJoinRoom: JoinRoomByName(p, std::get<Text>(m.body).text); break;
    case Msg::kLeaveRoom:
      if (p.room) {
        Leave(p);
        Send(p, Message{Msg::kLeftRoom, Empty{}});
      }
      break;
    case Msg::kSetProps: SetProps(p, std::get<PropsChanged>(m.body)); break;
    case Msg::kInstantiate: Instantiate(p, std::get<ObjectInfo>(m.body)); break;
    case Msg::kDestroy: DestroyObject(p, std::get<ViewId>(m.body).viewId); break;
    case Msg::kViewState: break;  // taken before decoding
    case Msg::kHello: break;  // once is enough
    default: ++counters_.malformed; break;  // a relay-to-client message from a client
  }
}

void Relay::HandleHello(Peer& p, const Hello& h) {
  if (h.version != kProtocolVersion || h.appId != config_.appId || h.appVersion != config_.appVersion) {
    ++counters_.versionMismatch;
    Refuse(p, code::kVersionMismatch,
           "application " + config_.appId + " " + config_.appVersion + " expected");
    return;
  }
  server::TokenCheck check = server::VerifyRelayToken(h.token, config_.tokenKey, config_.nowUnixSeconds());
  if (!check.claims) {
    ++counters_.badToken;
    const char* why = check.error == server::TokenError::kExpired        ? "token expired"
                      : check.error == server::TokenError::kBadSignature ? "token signature"
                                                                         : "token malformed";
    Refuse(p, code::kBadToken, why);
    return;
  }
  if (check.claims->titleId != config_.titleId) {
    ++counters_.badToken;
    ++counters_.wrongTitle;
    Refuse(p, code::kBadToken, "token for another title");
    return;
  }
  p.playerId = check.claims->playerId;
  p.nick = IsCleanName(h.nick, kMaxNickBytes) ? h.nick : std::string();
  p.ready = true;
  Send(p, Message{Msg::kWelcome, Text{0, Address()}});
}

bool Relay::Joinable(const Room& r) const {
  return r.open && r.visible && r.members.size() < r.maxPlayers;
}

void Relay::Publish(Room& r) {
  auto& set = joinable_[r.lobby];
  if (Joinable(r)) set.insert({r.seq, &r});
  else set.erase({r.seq, &r});
  // A room with a free seat takes the players waiting in its lobby (Enter publishes it again).
  auto m = matching_.find(r.lobby);
  if (Joinable(r) && m != matching_.end() && !m->second.waiting.empty()) {
    Peer* next = m->second.waiting.front();
    m->second.waiting.pop_front();
    next->waiting = false;
    Enter(*next, r);
    return;
  }
  if (config_.directory) {
    config_.directory->Update(DirectoryEntry{r.name, r.lobby, Address(), static_cast<int>(r.members.size()),
                                             r.maxPlayers, Joinable(r)});
  }
}

void Relay::Unmatch(Peer& p) {
  if (!p.promised && !p.waiting) return;
  auto it = matching_.find(p.lobby);
  if (it != matching_.end()) {
    auto& list = p.promised ? it->second.promised : it->second.waiting;
    // Mostly the oldest leaves first (a promised player creating its room); a storm queues thousands.
    if (!list.empty() && list.front() == &p) list.pop_front();
    else list.erase(std::remove(list.begin(), list.end(), &p), list.end());
  }
  p.promised = p.waiting = false;
}

void Relay::Rebalance(const std::string& lobby) {
  auto it = matching_.find(lobby);
  if (it == matching_.end()) return;
  Matching& m = it->second;
  // Fewer rooms are coming than players wait for: the oldest waiting player is told "no match" and creates one.
  while (m.waiting.size() > m.promised.size()) {
    Peer* p = m.waiting.front();
    m.waiting.pop_front();
    p->waiting = false;
    p->promised = true;
    p->promisedAt = Now();
    m.promised.push_back(p);
    Send(*p, Message{Msg::kJoinRandomFailed, Code{code::kNoRandomMatchFound, "No match found"}});
  }
  if (m.promised.empty() && m.waiting.empty()) matching_.erase(it);
}

void Relay::ExpirePromises() {
  if (matching_.empty()) return;
  uint32_t now = Now();
  std::vector<std::string> touched;
  for (auto& [lobby, m] : matching_) {
    bool expired = false;
    while (!m.promised.empty() && now - m.promised.front()->promisedAt >= kPromiseMs) {
      m.promised.front()->promised = false;
      m.promised.pop_front();
      expired = true;
    }
    if (expired) touched.push_back(lobby);
  }
  for (const std::string& lobby : touched) Rebalance(lobby);
}

void Relay::JoinRandom(Peer& p) {
  if (p.room) return Deny(p, code::kNotAllowed, "already in a room");
  if (p.waiting) return;  // its answer is on its way
  Unmatch(p);  // asked again instead of creating its room
  Rebalance(p.lobby);
  auto it = joinable_.find(p.lobby);
  if (it != joinable_.end() && !it->second.empty()) {
    Enter(p, *it->second.begin()->second);
    return;
  }
  if (config_.directory) {
    if (auto entry = config_.directory->FindJoinable(p.lobby, Address())) {
      Send(p, Message{Msg::kRedirect, Redirect{entry->relayAddress, entry->room}});
      return;
    }
  }
  Matching& m = matching_[p.lobby];
  if (m.waiting.size() < m.promised.size()) {
    p.waiting = true;
    m.waiting.push_back(&p);
    return;
  }
  p.promised = true;
  p.promisedAt = Now();
  m.promised.push_back(&p);
  Send(p, Message{Msg::kJoinRandomFailed, Code{code::kNoRandomMatchFound, "No match found"}});
}

void Relay::CreateRoom(Peer& p, const protocol::CreateRoom& c) {
  auto fail = [&](int16_t code, const std::string& why) {
    Send(p, Message{Msg::kCreateFailed, Code{code, why}});
    if (p.promised) {  // no room comes from it: whoever waits for one is told to make their own
      Unmatch(p);
      Rebalance(p.lobby);
    }
  };
  if (p.room) return fail(code::kNotAllowed, "already in a room");
  if (!IsCleanName(c.name, kMaxRoomNameBytes)) return fail(code::kBadRequest, "bad room name");
  if (!c.lobby.empty() && !IsCleanName(c.lobby, kMaxLobbyBytes)) return fail(code::kBadRequest, "bad lobby");
  if (rooms_.count(c.name) != 0) return fail(code::kRoomNameTaken, "A game with the specified id already exist.");
  uint8_t maxPlayers = c.maxPlayers == 0 ? config_.defaultMaxPlayers : c.maxPlayers;
  if (maxPlayers > kMaxPlayersPerRoom) maxPlayers = kMaxPlayersPerRoom;
  if (config_.directory &&
      !config_.directory->Claim(DirectoryEntry{c.name, c.lobby, Address(), 0, maxPlayers, false})) {
    return fail(code::kRoomNameTaken, "A game with the specified id already exist.");
  }
  auto room = std::make_unique<Room>();
  room->name = c.name;
  room->lobby = c.lobby;
  room->maxPlayers = maxPlayers;
  room->open = c.open;
  room->visible = c.visible;
  room->seq = ++roomSeq_;
  Room& r = *room;
  rooms_[c.name] = std::move(room);
  ++counters_.roomsCreated;
  Enter(p, r);
}

void Relay::JoinRoomByName(Peer& p, const std::string& name) {
  auto fail = [&](int16_t code, const std::string& why) { Send(p, Message{Msg::kJoinFailed, Code{code, why}}); };
  if (p.room) return fail(code::kNotAllowed, "already in a room");
  auto it = rooms_.find(name);
  if (it == rooms_.end()) return fail(code::kRoomNotFound, "no such room");
  Room& r = *it->second;
  if (!r.open) return fail(code::kRoomClosed, "room closed");
  if (r.members.size() >= r.maxPlayers) return fail(code::kRoomFull, "room full");
  Enter(p, r);
}

void Relay::Enter(Peer& p, Room& room) {
  // A promised player in its own room first takes a waiting one (Publish below), then the rest rebalance.
  bool matched = p.promised || p.waiting;
  Unmatch(p);
  p.room = &room;
  p.actor = room.nextActor++;
  p.objects = 0;
  room.members.push_back(&p);
  if (room.master == 0) room.master = p.actor;
  JoinedRoom j;
  j.name = room.name;
  j.maxPlayers = room.maxPlayers;
  j.open = room.open;
  j.visible = room.visible;
  j.localActor = p.actor;
  j.masterActor = room.master;
  for (Peer* m : room.members) j.players.push_back(Player{m->actor, m->nick});
  j.properties = room.properties;
  for (auto& [id, o] : room.objects) j.objects.push_back(o);
  Send(p, Message{Msg::kJoinedRoom, std::move(j)});
  Broadcast(room, Message{Msg::kPlayerJoined, Player{p.actor, p.nick}}, kChannelReliable, &p);
  Publish(room);
  if (matched) Rebalance(p.lobby);
}

void Relay::Leave(Peer& p) {
  Room* room = p.room;
  if (room == nullptr) return;
  p.room = nullptr;
  room->members.erase(std::remove(room->members.begin(), room->members.end(), &p), room->members.end());
  for (auto it = room->objects.begin(); it != room->objects.end();) {
    it = it->second.owner == p.actor ? room->objects.erase(it) : std::next(it);
  }
  if (room->members.empty()) {
    Free(*room);
    return;
  }
  if (room->master == p.actor) room->master = room->members.front()->actor;
  Broadcast(*room, Message{Msg::kPlayerLeft, PlayerLeft{p.actor, room->master}}, kChannelReliable);
  Publish(*room);
}

void Relay::Free(Room& r) {
  joinable_[r.lobby].erase({r.seq, &r});
  if (joinable_[r.lobby].empty()) joinable_.erase(r.lobby);
  if (config_.directory) config_.directory->Remove(r.name, Address());
  ++counters_.roomsFreed;
  rooms_.erase(r.name);
}

void Relay::SetProps(Peer& p, const PropsChanged& change) {
  if (p.room == nullptr) return Deny(p, code::kNotAllowed, "not in a room");
  Room& room = *p.room;
  for (const Property& prop : change.properties) {
    if (!IsCleanName(prop.key, kMaxKeyBytes)) return Deny(p, code::kBadRequest, "bad property key");
  }
  for (const Property& prop : change.properties) {
    auto it = std::find_if(room.properties.begin(), room.properties.end(),
                           [&](const Property& q) { return q.key == prop.key; });
    if (it != room.properties.end()) {
      it->value = prop.value;
    } else if (room.properties.size() < kMaxPropertiesPerRoom) {
      room.properties.push_back(prop);
    } else {
      return Deny(p, code::kBadRequest, "too many room properties");
    }
  }
  Broadcast(room, Message{Msg::kPropsChanged, PropsChanged{p.actor, change.properties}}, kChannelReliable);
}

void Relay::Instantiate(Peer& p, const ObjectInfo& o) {
  if (p.room == nullptr) return Deny(p, code::kNotAllowed, "not in a room");
  int32_t first = p.actor * kViewsPerActor;
  if (o.viewId <= first || o.viewId >= first + kViewsPerActor || p.room->objects.count(o.viewId) != 0) {
    return Deny(p, code::kNotAllowed, "view id not yours");
  }
  if (!IsCleanName(o.resource, kMaxResourceBytes)) return Deny(p, code::kBadRequest, "bad resource name");
  if (p.objects >= config_.objectsPerPlayer) return Deny(p, code::kNotAllowed, "too many objects");
  ObjectInfo info = o;
  info.owner = p.actor;
  ++p.objects;
  p.room->objects[info.viewId] = info;
  Broadcast(*p.room, Message{Msg::kInstantiated, info}, kChannelReliable, &p);
}

void Relay::DestroyObject(Peer& p, int32_t viewId) {
  if (p.room == nullptr) return Deny(p, code::kNotAllowed, "not in a room");
  auto it = p.room->objects.find(viewId);
  if (it == p.room->objects.end() || it->second.owner != p.actor) return Deny(p, code::kNotAllowed, "not yours");
  p.room->objects.erase(it);
  --p.objects;
  Broadcast(*p.room, Message{Msg::kDestroyed, ViewId{viewId}}, kChannelReliable, &p);
}

void Relay::ForwardState(Peer& p, int32_t viewId, ENetPacket* packet) {
  if (p.room == nullptr) {
    ++counters_.notAllowed;
    return;
  }
  auto it = p.room->objects.find(viewId);
  if (it == p.room->objects.end() || it->second.owner != p.actor) {
    ++counters_.notAllowed;  // states are too frequent to answer each one
    return;
  }
  ++counters_.statesForwarded;
  // The received packet itself goes on, retyped: no copy, no allocation. ENet frees it once it is sent.
  packet->data[0] = static_cast<uint8_t>(Msg::kViewStateFwd);
  packet->flags = 0;
  for (Peer* member : p.room->members) {
    if (member != &p) SendPacket(*member, kChannelState, packet);
  }
}

RelayCounters Relay::Counters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_;
}
size_t Relay::RoomCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rooms_.size();
}
size_t Relay::HostsInUse() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(
      std::count_if(hosts_.begin(), hosts_.end(), [](const Host& h) { return h.enet->connectedPeers > 0; }));
}
size_t Relay::PeerCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peers_.size();
}

}  // namespace g22::relay
