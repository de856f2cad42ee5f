/*
 * Plays the multiplayer service against a relay with two threads. The main thread holds the game's
 * view of the room and encodes requests into outbox_; the socket thread owns the ENet host, sends
 * them, and puts decoded answers into inbox_, which Drain applies on the main thread. A connection
 * is asked for by setting target_ and raising targetSerial_, which the socket thread compares with
 * its own serial. mutex_ guards both queues, the target, the hello and the clock, while room_ and
 * views_ are used without it and belong to the main thread.
 */
#include "services/multiplayer/RelayClient.h"

#include <enet/enet.h>

#include <random>

#include "engine/GameObject.h"
#include "engine/World.h"
#include "services/multiplayer/NetView.h"

namespace g22 {

using namespace protocol;

namespace {

bool EnetReady() {
  // The static runs enet_initialize once; a failure is remembered too, so later calls do not try
  // again.
  static const bool ok = enet_initialize() == 0;
  return ok;
}

bool ParseHostPort(const std::string& text, ENetAddress& out) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = text.substr(0, colon);
  int port = 0;
  for (size_t i = colon + 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    port = port * 10 + (text[i] - '0');
    // Checked after each digit, so a long run of digits cannot overflow the int.
    if (port > 65535) return false;
  }
  if (colon + 1 == text.size() || port == 0) return false;
  // The port is written only once the host has resolved; resolving a name may wait for a lookup.
  return enet_address_set_host(&out, host.c_str()) == 0 && (out.port = static_cast<enet_uint16>(port), true);
}

Vec3f ToWire(Vec3 v) { return {v.x, v.y, v.z}; }
Quatf ToWire(Quat q) { return {q.x, q.y, q.z, q.w}; }
Vec3 FromWire(Vec3f v) { return {v.x, v.y, v.z}; }
Quat FromWire(Quatf q) { return Quat{q.x, q.y, q.z, q.w}; }

PropValue ToWire(const PropertyValue& v) {
  return std::visit([](const auto& x) -> PropValue { return x; }, v);
}
PropertyValue FromWire(const PropValue& v) {
  return std::visit([](const auto& x) -> PropertyValue { return x; }, v);
}

StreamValue ToWire(const NetValue& v) {
  return std::visit(
      [](const auto& x) -> StreamValue {
        using T = std::decay_t<decltype(x)>;
        // Only the vector and quaternion have wire structs of their own; the other alternatives
        // pass through with their type unchanged.
        if constexpr (std::is_same_v<T, Vec3> || std::is_same_v<T, Quat>) return ToWire(x);
        else return x;
      },
      v);
}
NetValue FromWire(const StreamValue& v) {
  return std::visit(
      [](const auto& x) -> NetValue {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Vec3f> || std::is_same_v<T, Quatf>) return FromWire(x);
        else return x;
      },
      v);
}

}  // namespace

RelayMultiplayerService::RelayMultiplayerService(World& world, MultiplayerSettings settings)
    : world_(world), settings_(std::move(settings)) {}

RelayMultiplayerService::~RelayMultiplayerService() {
  // The socket thread uses the members, so it must have ended before they are destroyed. It looks
  // at stop_ once per turn of its loop.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void RelayMultiplayerService::Queue(const Message& m, uint8_t channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Encoding happens on the caller's thread, so the socket thread handles bytes only. They wait
  // here in order until the link is up.
  outbox_.push_back(Outgoing{Encode(m), channel});
}

bool RelayMultiplayerService::ConnectUsingSettings() {
  if (settings_.server.empty() || connected_ || !EnetReady()) return false;
  ENetAddress probe{};
  if (!ParseHostPort(settings_.server, probe)) {
    world_.LogLine("multiplayer: bad server address " + settings_.server);
    return false;
  }
  // Marks a connection as wanted, before a packet has gone out; ready_ follows with the relay's
  // welcome, and requests that need it are dropped until then.
  connected_ = true;
  ready_ = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The hello is fixed at this moment, token and nickname included, and is sent again after a
    // redirect.
    hello_ = Encode(Message{Msg::kHello, Hello{kProtocolVersion, settings_.appId, settings_.appVersion,
                                                settings_.token, nick_}});
    target_ = settings_.server;
    // The serial makes the socket thread reconnect even if the address is the same as before.
    ++targetSerial_;
    // Requests, answers and clock samples of the last connection must not leak into this one.
    // Without resetting haveTimestamp_, a relay whose clock reads lower would leave
    // ServerTimestamp stuck at the old value.
    outbox_.clear();
    inbox_.clear();
    clock_ = ClockEstimate();
    haveTimestamp_ = false;
  }
  // The thread is started by the first connect and then serves later connects as well.
  if (!thread_.joinable()) thread_ = std::thread([this] { ThreadMain(); });
  return true;
}

void RelayMultiplayerService::Disconnect() {
  if (!connected_) return;
  {
    // An empty target under a new serial tells the socket thread to drop its peer and stay idle.
    // Requests not yet sent are thrown away.
    std::lock_guard<std::mutex> lock(mutex_);
    target_.clear();
    ++targetSerial_;
    outbox_.clear();
  }
  pendingJoin_.clear();
  Lost(DisconnectCause::kClientRequest, "client request");
}

void RelayMultiplayerService::Lost(DisconnectCause cause, std::string reason) {
  // The flags and the room are cleared at once, but OnDisconnected is posted for later.
  // Remembering the old flag keeps a second call, such as a refusal that arrives after Disconnect,
  // from notifying twice.
  bool wasConnected = connected_;
  connected_ = false;
  ready_ = false;
  inLobby_ = false;
  ClearRoom(false);
  if (!wasConnected) return;
  // The posted callback must not keep the service alive or outlive it, hence the weak pointer; it
  // needs the service to be owned by a shared_ptr.
  std::weak_ptr<RelayMultiplayerService> self = weak_from_this();
  world_.Post([self, cause, reason] {
    if (auto s = self.lock()) s->ForEachTarget([&](MultiplayerCallbacks& t) { t.OnDisconnected(cause, reason); });
  });
}

void RelayMultiplayerService::SetNickName(std::string nickName) {
  if (nickName.size() > kMaxNickBytes) nickName.resize(kMaxNickBytes);
  nick_ = std::move(nickName);
  // The local entry changes without waiting for the relay, so PlayerList shows the new name
  // straight away. Before the welcome nothing is sent; kWelcome sends the name then.
  if (room_) {
    for (auto& p : room_->players) {
      if (p.actor == room_->localActor) p.nick = nick_;
    }
  }
  if (ready_) Queue(Message{Msg::kSetNick, Text{0, nick_}});
}

void RelayMultiplayerService::JoinLobby(const LobbyDescriptor& lobby) {
  if (ready_) Queue(Message{Msg::kJoinLobby, Text{0, lobby.name}});
}

void RelayMultiplayerService::JoinRandomRoom() {
  if (ready_) Queue(Message{Msg::kJoinRandom, Empty{}});
}

// Does nothing before the welcome. The expected users are not sent.
void RelayMultiplayerService::CreateRoom(const std::string& name, const RoomOptions& options,
                                         const LobbyDescriptor& lobby, const std::vector<std::string>&) {
  if (!ready_) return;
  Queue(Message{Msg::kCreateRoom,
                protocol::CreateRoom{name, lobby.name, options.isVisible, options.isOpen, options.maxPlayers}});
}

void RelayMultiplayerService::LeaveRoom() {
  if (!room_) return;
  // The room stays in place until the relay answers with kLeftRoom, which clears it and calls
  // OnLeftRoom.
  Queue(Message{Msg::kLeaveRoom, Empty{}});
}

std::optional<RoomInfo> RelayMultiplayerService::CurrentRoom() const {
  if (!room_) return std::nullopt;
  RoomInfo info = room_->info;
  // Counted from the player list, because the stored info is not updated as players come and go.
  info.playerCount = static_cast<int>(room_->players.size());
  return info;
}

int RelayMultiplayerService::CurrentRoomPlayerCount() const {
  return room_ ? static_cast<int>(room_->players.size()) : 0;
}

PropertyTable RelayMultiplayerService::RoomCustomProperties() const { return room_ ? room_->properties : PropertyTable{}; }

void RelayMultiplayerService::SetRoomCustomProperties(const PropertyTable& properties) {
  if (!ready_) return;
  // The local table is left alone here; it changes when the relay sends kPropsChanged, so this
  // device applies its own writes in the relay's order too.
  PropsChanged change;
  for (const auto& [key, value] : properties) change.properties.push_back(Property{key, ToWire(value)});
  Queue(Message{Msg::kSetProps, std::move(change)});
}

NetPlayer RelayMultiplayerService::ToPlayer(const protocol::Player& p) const {
  NetPlayer n;
  n.actorNumber = p.actor;
  n.nickName = p.nick;
  // Both flags are worked out from room_ at the time of the call, so the result is a snapshot that
  // a later change of master does not touch.
  n.isLocal = room_ && p.actor == room_->localActor;
  n.isMasterClient = room_ && p.actor == room_->master;
  return n;
}

std::vector<NetPlayer> RelayMultiplayerService::PlayerList() const {
  std::vector<NetPlayer> list;
  if (room_) {
    for (const auto& p : room_->players) list.push_back(ToPlayer(p));
  }
  return list;
}

std::optional<NetPlayer> RelayMultiplayerService::LocalPlayer() const {
  if (!room_) return std::nullopt;
  for (const auto& p : room_->players) {
    if (p.actor == room_->localActor) return ToPlayer(p);
  }
  return std::nullopt;
}

bool RelayMultiplayerService::IsMasterClient() const { return room_ && room_->master == room_->localActor; }

int32_t RelayMultiplayerService::ServerTimestamp() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (clock_.Samples() == 0) return haveTimestamp_ ? lastTimestamp_ : 0;
  // The signed difference decides which time is later, even across the wrap: after 100, a reading
  // of 97 differs by -3 and 100 is returned again, while a step from the largest int32 to the
  // smallest differs by 1 and is accepted.
  auto now = static_cast<int32_t>(clock_.ServerMsAt(LocalMonotonicUs()));
  // A better round trip can move the estimate back a little; the game's clock must not follow it.
  if (haveTimestamp_ && static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(lastTimestamp_)) < 0) {
    return lastTimestamp_;
  }
  lastTimestamp_ = now;
  haveTimestamp_ = true;
  return now;
}

int RelayMultiplayerService::ClockSamples() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clock_.Samples();
}

GameObject* RelayMultiplayerService::Instantiate(const std::string& resourceName, Vec3 position, Quat rotation,
                                                 uint8_t group) {
  if (!room_ || !world_.HasTemplate(resourceName) || !IsCleanName(resourceName, kMaxResourceBytes)) return nullptr;
  // Keeps an actor's numbers below kViewsPerActor, so that its ids cannot run into the next
  // actor's. Numbers are not given back when an object is destroyed; the count restarts when the
  // room is cleared.
  if (nextView_ >= kViewsPerActor - 1) return nullptr;
  ObjectInfo o;
  // Each actor numbers its own objects without asking the relay: the third object of actor 2 gets
  // 2 * kViewsPerActor + 3.
  o.viewId = room_->localActor * kViewsPerActor + (++nextView_);
  o.owner = room_->localActor;
  o.resource = resourceName;
  o.position = ToWire(position);
  o.rotation = ToWire(rotation);
  o.group = group;
  Queue(Message{Msg::kInstantiate, o});
  // The local copy is built at once rather than on an answer from the relay. Spawn may still fail,
  // so the result is looked up in views_.
  Spawn(o, true);
  auto it = views_.find(o.viewId);
  return it != views_.end() && it->second ? &it->second->Object() : nullptr;
}

void RelayMultiplayerService::Spawn(const ObjectInfo& o, bool mine) {
  // An id that is already known is ignored, so a repeated announcement does not build a second
  // object.
  if (views_.count(o.viewId) != 0) return;
  GameObject* object = world_.HasTemplate(o.resource) ? world_.Instantiate(o.resource) : nullptr;
  if (object == nullptr) {
    world_.LogLine("multiplayer: no template named " + o.resource);
    return;
  }
  object->SetWorldPosition(FromWire(o.position));
  object->SetWorldRotation(FromWire(o.rotation));
  NetView* view = object->GetComponent<NetView>();
  // A template without a view still gets one, since the id and owner have to be kept somewhere.
  if (view == nullptr) view = &object->AddComponent<NetView>();
  view->Assign(o.viewId, o.owner, mine, o.resource);
  views_[o.viewId] = Ref<NetView>(view);
}

void RelayMultiplayerService::Destroy(GameObject& object) {
  NetView* view = object.GetComponent<NetView>();
  if (view == nullptr || !view->IsMine()) return;
  // The relay is told through NetView::OnDestroy, which calls ViewRemoved; that way an owned
  // object destroyed directly through the world is announced as well.
  world_.Destroy(&object);
}

void RelayMultiplayerService::ViewRemoved(NetView& view) {
  auto it = views_.find(view.ViewId());
  if (it == views_.end()) return;
  views_.erase(it);
  // Only the owner announces a removal, and not while DestroyViews is clearing, when the relay
  // already knows the player or room is gone or the link has been dropped.
  if (view.IsMine() && room_ && !clearing_) Queue(Message{Msg::kDestroy, protocol::ViewId{view.ViewId()}});
}

void RelayMultiplayerService::DestroyViews(bool (*which)(int32_t owner, int32_t actor), int32_t actor) {
  // Objects are collected first because destroying one can lead to ViewRemoved, which erases from
  // views_ and would invalidate the iterator of this loop.
  std::vector<GameObject*> doomed;
  for (auto& [id, ref] : views_) {
    if (ref && which(ref->OwnerActorNr(), actor)) doomed.push_back(&ref->Object());
  }
  clearing_ = true;
  for (GameObject* o : doomed) world_.Destroy(o);
  clearing_ = false;
}

void RelayMultiplayerService::ClearRoom(bool notify) {
  if (!room_) return;
  // Views go while room_ is still set, and the callbacks come last, so OnLeftRoom already finds no
  // room. Outside a room the function returns early and notifies nobody.
  DestroyViews([](int32_t, int32_t) { return true; }, 0);
  views_.clear();
  room_.reset();
  nextView_ = 0;
  if (notify) ForEachTarget([](MultiplayerCallbacks& t) { t.OnLeftRoom(); });
}

void RelayMultiplayerService::SendViewState(NetView& view, const g22::ViewState& state) {
  if (!room_ || !view.IsMine()) return;
  protocol::ViewState s;
  s.viewId = state.viewId;
  s.serverTime = state.serverTime;
  s.hasTransform = state.hasTransform;
  s.position = ToWire(state.position);
  s.rotation = ToWire(state.rotation);
  s.velocity = ToWire(state.velocity);
  for (const NetValue& v : state.values) s.values.push_back(ToWire(v));
  // This channel is sent without the reliable flag: a lost state is not repeated, and the next one
  // takes its place.
  Queue(Message{Msg::kViewState, std::move(s)}, kChannelState);
}

void RelayMultiplayerService::Deliver(Message m) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the message that finds the inbox empty posts a Drain, so five messages arriving within
    // one frame cost one posted call.
    first = inbox_.empty();
    inbox_.push_back(std::move(m));
  }
  if (first) {
    std::weak_ptr<RelayMultiplayerService> self = weak_from_this();
    world_.Post([self] {
      if (auto s = self.lock()) s->Drain();
    });
  }
}

void RelayMultiplayerService::Drain() {
  std::deque<Message> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The batch is taken out under the lock and applied without it, because Apply calls Queue and
    // game callbacks that lock mutex_ themselves.
    batch.swap(inbox_);
  }
  for (const Message& m : batch) {
    // Tested for each message, as a callback run by an earlier one may have called Disconnect.
    if (!connected_ && m.type != Msg::kRefused) continue;  // a connection the game has let go of
    Apply(m);
  }
}

void RelayMultiplayerService::Apply(const Message& m) {
  // Each case reads the body type that belongs to its message type; std::get throws if the two do
  // not match.
  switch (m.type) {
    case Msg::kWelcome:
      ready_ = true;
      // The name may have changed since the hello was encoded.
      if (!nick_.empty()) Queue(Message{Msg::kSetNick, Text{0, nick_}});
      // After a redirect the game is not told of the new connection; it goes straight on to the
      // room it was sent to.
      if (!pendingJoin_.empty()) {
        Queue(Message{Msg::kJoinRoom, Text{0, pendingJoin_}});
        pendingJoin_.clear();
        return;
      }
      ForEachTarget([](MultiplayerCallbacks& t) { t.OnConnectedToMaster(); });
      break;
    case Msg::kRefused: {
      const auto& c = std::get<Code>(m.body);
      world_.LogLine("multiplayer: refused (" + std::to_string(c.code) + "): " + c.message);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Clearing the target keeps the socket thread from reporting the same connection as lost a
        // second time.
        target_.clear();
        ++targetSerial_;
      }
      // The socket thread reports a dropped or never-made link the same way, with code 0 or kServerFull.
      DisconnectCause cause = c.code == 0                     ? DisconnectCause::kTimeout
                              : c.message == "relay unreachable" ? DisconnectCause::kServerUnreachable
                                                                 : DisconnectCause::kRefused;
      Lost(cause, c.message);
      break;
    }
    case Msg::kJoinedLobby:
      inLobby_ = true;
      ForEachTarget([](MultiplayerCallbacks& t) { t.OnJoinedLobby(); });
      break;
    case Msg::kJoinRandomFailed:
    case Msg::kJoinFailed: {
      const auto& c = std::get<Code>(m.body);
      ForEachTarget([&](MultiplayerCallbacks& t) { t.OnJoinRandomFailed(c.code, c.message); });
      break;
    }
    case Msg::kCreateFailed: {
      const auto& c = std::get<Code>(m.body);
      ForEachTarget([&](MultiplayerCallbacks& t) { t.OnCreateRoomFailed(c.code, c.message); });
      break;
    }
    case Msg::kOpRefused: {
      const auto& c = std::get<Code>(m.body);
      world_.LogLine("multiplayer: request refused (" + std::to_string(c.code) + "): " + c.message);
      ForEachTarget([&](MultiplayerCallbacks& t) { t.OnOperationRefused(c.code, c.message); });
      break;
    }
    case Msg::kJoinedRoom: ApplyJoined(std::get<JoinedRoom>(m.body)); break;
    case Msg::kLeftRoom: ClearRoom(true); break;
    case Msg::kPlayerJoined: {
      if (!room_) return;
      const auto& p = std::get<protocol::Player>(m.body);
      room_->players.push_back(p);
      NetPlayer n = ToPlayer(p);
      ForEachTarget([&](MultiplayerCallbacks& t) { t.OnPlayerEnteredRoom(n); });
      break;
    }
    case Msg::kPlayerLeft: {
      if (!room_) return;
      const auto& left = std::get<PlayerLeft>(m.body);
      auto& players = room_->players;
      auto it = std::find_if(players.begin(), players.end(), [&](const auto& p) { return p.actor == left.actor; });
      if (it == players.end()) return;
      // Copied before the master changes, so a leaving master is still marked as one. If master 1
      // leaves and the relay names 2, OnPlayerLeftRoom gets player 1 with isMasterClient set,
      // IsMasterClient already answers for 2, and OnMasterClientSwitched follows.
      NetPlayer gone = ToPlayer(*it);
      players.erase(it);
      DestroyViews([](int32_t owner, int32_t actor) { return owner == actor; }, left.actor);
      bool switched = room_->master != left.masterActor;
      room_->master = left.masterActor;
      ForEachTarget([&](MultiplayerCallbacks& t) { t.OnPlayerLeftRoom(gone); });
      if (switched) {
        for (const auto& p : room_->players) {
          if (p.actor == left.masterActor) {
            NetPlayer master = ToPlayer(p);
            ForEachTarget([&](MultiplayerCallbacks& t) { t.OnMasterClientSwitched(master); });
          }
        }
      }
      break;
    }
    case Msg::kNickChanged: {
      if (!room_) return;
      const auto& t = std::get<Text>(m.body);
      for (auto& p : room_->players) {
        if (p.actor == t.actor) p.nick = t.text;
      }
      break;
    }
    case Msg::kPropsChanged: {
      if (!room_) return;
      // Holds just this write for the callback, while the room's table gathers them all.
      PropertyTable changed;
      for (const Property& p : std::get<PropsChanged>(m.body).properties) {
        changed[p.key] = FromWire(p.value);
        room_->properties[p.key] = FromWire(p.value);
      }
      ForEachTarget([&](MultiplayerCallbacks& t) { t.OnRoomPropertiesUpdate(changed); });
      break;
    }
    case Msg::kInstantiated:
      if (room_) Spawn(std::get<ObjectInfo>(m.body), false);
      break;
    case Msg::kDestroyed: {
      auto it = views_.find(std::get<protocol::ViewId>(m.body).viewId);
      // Objects this device owns are not removed on the relay's word. The entry in views_ goes
      // when the view reports its own removal.
      if (it != views_.end() && it->second && !it->second->IsMine()) world_.Destroy(&it->second->Object());
      break;
    }
    case Msg::kViewStateFwd: {
      const auto& s = std::get<protocol::ViewState>(m.body);
      auto it = views_.find(s.viewId);
      // States travel on another channel than the announcements, so one can arrive before its
      // object exists or after it is gone; it is dropped.
      if (it == views_.end() || !it->second || it->second->IsMine()) return;
      g22::ViewState state;
      state.viewId = s.viewId;
      state.serverTime = s.serverTime;
      state.hasTransform = s.hasTransform;
      state.position = FromWire(s.position);
      state.rotation = FromWire(s.rotation);
      state.velocity = FromWire(s.velocity);
      for (const StreamValue& v : s.values) state.values.push_back(FromWire(v));
      it->second->ReceiveState(state);
      break;
    }
    case Msg::kRedirect: {
      const auto& r = std::get<Redirect>(m.body);
      ENetAddress probe{};
      // The address is tested before anything changes, so an unusable redirect leaves the current
      // connection as it was.
      if (!ParseHostPort(r.address, probe)) return;
      pendingJoin_ = r.room;
      ready_ = false;
      inLobby_ = false;
      std::lock_guard<std::mutex> lock(mutex_);
      // Works like a new connect with the stored hello, except that connected_ stays true and the
      // game hears no OnDisconnected. The old room_ stays until ApplyJoined replaces it.
      target_ = r.address;
      ++targetSerial_;
      outbox_.clear();
      clock_ = ClockEstimate();
      haveTimestamp_ = false;
      break;
    }
    default: break;
  }
}

// Decodes and applies a packet directly on the calling thread, past the inbox and its connected_
// test. False means the bytes did not decode.
bool RelayMultiplayerService::ApplyPacket(const uint8_t* data, size_t size) {
  auto m = Decode(data, size);
  if (!m) {
    ++malformed_;
    return false;
  }
  if (m->type == Msg::kPong) return true;  // the socket thread's business
  Apply(*m);
  return true;
}

void RelayMultiplayerService::ApplyJoined(const JoinedRoom& j) {
  // Leftovers of an earlier room go without OnLeftRoom. The objects are then spawned once room_ is
  // set and before OnJoinedRoom, so the game finds the room complete in that callback.
  ClearRoom(false);
  Room room;
  room.info.name = j.name;
  room.info.maxPlayers = j.maxPlayers;
  room.info.isOpen = j.open;
  room.info.isVisible = j.visible;
  room.localActor = j.localActor;
  room.master = j.masterActor;
  room.players = j.players;
  for (const Property& p : j.properties) room.properties[p.key] = FromWire(p.value);
  room_ = std::move(room);
  inLobby_ = false;
  for (const ObjectInfo& o : j.objects) Spawn(o, false);
  ForEachTarget([](MultiplayerCallbacks& t) { t.OnJoinedRoom(); });
}

void RelayMultiplayerService::ThreadMain() {
  // A client host: no listening address, one peer, and no bandwidth limits. The host and its peer
  // are touched by this thread only.
  ENetHost* host = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
  if (host == nullptr) {
    Deliver(Message{Msg::kRefused, Code{code::kServerFull, "no local socket"}});
    return;
  }
  host->maximumPacketSize = kMaxPacketBytes;
  host->maximumWaitingData = 256 * 1024;
  std::mt19937 rng(std::random_device{}());
  std::uniform_real_distribution<float> chance(0.0f, 1.0f);
  ENetPeer* peer = nullptr;
  uint64_t serial = 0;
  bool linked = false;
  int64_t nextPingUs = 0;
  std::map<uint32_t, int64_t> pings;  // sent pings by their tag
  uint32_t pingTag = 0;

  while (!stop_) {
    std::string target;
    uint64_t wanted = 0;
    float loss = settings_.simulatedLoss;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      target = target_;
      wanted = targetSerial_;
    }
    // Several changes between two turns are taken as one: if the serial goes from 1 to 3, only the
    // latest target is connected.
    if (wanted != serial) {
      if (peer != nullptr) {
        // ENet raises no disconnect event for this call, so the peer pointer is reset by hand.
        enet_peer_disconnect_now(peer, 0);
        peer = nullptr;
      }
      serial = wanted;
      linked = false;
      pings.clear();
      ENetAddress address{};
      if (!target.empty() && ParseHostPort(target, address)) {
        peer = enet_host_connect(host, &address, kChannelCount, 0);
        // An unanswered peer is given up after between 2 and 5 seconds.
        if (peer != nullptr) enet_peer_timeout(peer, 0, 2000, 5000);
      }
    }
    // Until the link is up the requests stay in outbox_. The hello is sent while handling the
    // connect event, so it goes out ahead of them.
    if (linked && peer != nullptr) {
      std::deque<Outgoing> out;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        out.swap(outbox_);
      }
      for (Outgoing& o : out) {
        // Only view states are dropped on purpose: a loss of 0.2 skips about one in five.
        if (o.channel == kChannelState && loss > 0 && chance(rng) < loss) continue;
        ENetPacket* packet = enet_packet_create(o.bytes.data(), o.bytes.size(),
                                                o.channel == kChannelReliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        // ENet takes over the packet only when sending succeeds; otherwise it must be freed here.
        if (enet_peer_send(peer, o.channel, packet) != 0) enet_packet_destroy(packet);
      }
      int64_t now = LocalMonotonicUs();
      if (now >= nextPingUs) {
        int samples;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          samples = clock_.Samples();
        }
        // Pings go every 50 ms until the window of 16 samples is filled, which takes about 0.8 s,
        // and then once a second.
        nextPingUs = now + (samples < ClockEstimate::kWindow ? 50000 : 1000000);
        uint32_t tag = ++pingTag;
        pings[tag] = now;
        // Lost pings would pile up, so the lowest tag, the oldest, is let go beyond 64.
        if (pings.size() > 64) pings.erase(pings.begin());
        auto bytes = Encode(Message{Msg::kPing, Ping{tag}});
        enet_peer_send(peer, kChannelClock, enet_packet_create(bytes.data(), bytes.size(), 0));
      }
    }
    ENetEvent event;
    // Waits up to 1 ms for traffic, which paces the loop and bounds how long a queued request sits
    // before it is noticed.
    int r = enet_host_service(host, &event, 1);
    while (r > 0) {
      if (event.type == ENET_EVENT_TYPE_CONNECT && event.peer == peer) {
        linked = true;
        nextPingUs = 0;
        std::vector<uint8_t> hello;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          hello = hello_;
        }
        enet_peer_send(peer, kChannelReliable,
                       enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE));
      } else if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == peer) {
        peer = nullptr;
        // A connect attempt that never succeeded ends in this event too; the old flag tells "relay
        // unreachable" from "connection lost".
        bool wasLinked = linked;
        linked = false;
        std::lock_guard<std::mutex> lock(mutex_);
        // Only a connection the game still wants is reported lost.
        if (serial == targetSerial_ && !target_.empty()) {
          target_.clear();
          ++targetSerial_;
          // Taking over the new serial keeps the next turn from treating the cleared target as a
          // fresh request.
          serial = targetSerial_;
          // Pushed by hand rather than through Deliver, which would lock mutex_ a second time.
          inbox_.push_back(Message{Msg::kRefused, Code{static_cast<int16_t>(wasLinked ? 0 : code::kServerFull),
                                                       wasLinked ? "connection lost" : "relay unreachable"}});
          std::weak_ptr<RelayMultiplayerService> self = weak_from_this();
          if (inbox_.size() == 1) {
            world_.Post([self] {
              if (auto s = self.lock()) s->Drain();
            });
          }
        }
      } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
        // Taken before decoding, so that work does not count as part of the round trip.
        int64_t receivedUs = LocalMonotonicUs();
        bool drop = event.channelID == kChannelState && loss > 0 && chance(rng) < loss;
        auto m = drop ? std::nullopt : Decode(event.packet->data, event.packet->dataLength);
        if (!drop && !m) ++malformed_;
        // Pongs are handled on this thread because waiting for the main thread's next frame would
        // distort the measurement. A tag that is no longer listed is ignored, and erasing it means
        // a ping is counted once.
        if (m && m->type == Msg::kPong) {
          const auto& pong = std::get<Pong>(m->body);
          auto it = pings.find(pong.clientTime);
          if (it != pings.end()) {
            std::lock_guard<std::mutex> lock(mutex_);
            clock_.AddSample(it->second, pong.serverTime, receivedUs);
            pings.erase(it);
          }
        } else if (m && event.peer == peer) {
          Deliver(std::move(*m));
        }
        enet_packet_destroy(event.packet);
      }
      // Takes further events ENet has already queued, without waiting again.
      r = enet_host_check_events(host, &event);
    }
  }
  if (peer != nullptr) enet_peer_disconnect_now(peer, 0);
  enet_host_flush(host);
  enet_host_destroy(host);
}

}  // namespace g22
