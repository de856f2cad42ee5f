// Hostile peers against the relay, each refused or ignored, while a room of two honest players carries on.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "RelayToken.h"
#include "support/RelayPhones.h"
#include "support/RelayThread.h"

namespace g22 {
namespace {

using namespace protocol;
using testing::Phone;
using testing::PumpUntil;
using testing::RelayThread;

// A peer that speaks raw bytes to the relay.
class RawPeer {
 public:
  explicit RawPeer(uint16_t port) {
    enet_initialize();
    // The null address and the single peer slot make this a client host: it can open one
    // connection and accept none.
    host_ = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    // Nothing is on the wire yet: ENet only queues the connect here, and the handshake moves on
    // while Service pumps the host.
    peer_ = enet_host_connect(host_, &a, kChannelCount, 0);
  }
  ~RawPeer() {
    // Nothing services the host after this point, so the notice has to go out at once instead of
    // waiting for an acknowledgement.
    if (peer_ && connected_) enet_peer_disconnect_now(peer_, 0);
    enet_host_destroy(host_);
  }
  bool WaitConnected(int ms = 5000) {
    Service(ms, [&] { return connected_ || closed_; });
    return connected_ && !closed_;
  }
  // The bytes go out unchecked, which lets a test send what Encode would never produce. The
  // reliable flag applies on every channel, the state channel included, and the flush sends
  // without reading what has come in.
  void SendBytes(const std::vector<uint8_t>& b, uint8_t channel = kChannelReliable) {
    enet_peer_send(peer_, channel, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host_);
  }
  void Send(const Message& m, uint8_t channel = kChannelReliable) { SendBytes(Encode(m), channel); }
  // The next message of `type`, or nullopt after `ms`.
  std::optional<Message> Await(Msg type, int ms = 5000) {
    std::optional<Message> found;
    Service(ms, [&] {
      for (size_t i = 0; i < inbox_.size(); ++i) {
        if (inbox_[i].type == type) {
          found = inbox_[i];
          // Taking out only the match keeps the other messages, in order, for a later Await. With
          // welcome, joined and refused in the inbox, awaiting joined leaves welcome and refused.
          // Two waits for one type therefore need two messages.
          inbox_.erase(inbox_.begin() + static_cast<std::ptrdiff_t>(i));
          return true;
        }
      }
      return false;
    });
    return found;
  }
  bool WaitClosed(int ms = 5000) {
    Service(ms, [&] { return closed_; });
    return closed_;
  }
  bool Closed() const { return closed_; }

 private:
  // Tests `done` before touching the network, so a message already in the inbox is found without
  // waiting. The loop ends at the first true, which lets Await's predicate remove a message as it
  // reports success. On a timeout it simply returns, and the callers look at their own state.
  void Service(int ms, const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
      ENetEvent e;
      while (enet_host_service(host_, &e, 5) > 0) {
        if (e.type == ENET_EVENT_TYPE_CONNECT) connected_ = true;
        if (e.type == ENET_EVENT_TYPE_DISCONNECT) closed_ = true;
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
          // A packet that does not decode is skipped, but it belongs to the receiver either way
          // and has to be destroyed.
          if (auto m = Decode(e.packet->data, e.packet->dataLength)) inbox_.push_back(*m);
          enet_packet_destroy(e.packet);
        }
      }
    }
  }
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  // Both flags only go from false to true. A peer that connected and was then dropped has both
  // set, so WaitConnected has to look at the two together.
  bool connected_ = false, closed_ = false;
  std::vector<Message> inbox_;
};

// Title and version are the ones MakePhone uses, so the token is what differs between a raw peer
// that is welcomed and one that is refused.
Message HelloWith(std::string token) {
  return Message{Msg::kHello, Hello{kProtocolVersion, "garagem22", "1.0", std::move(token), "intruso"}};
}

// Each test gets a relay of its own with both phones already in SALA 700. The tests attack through
// RawPeer and finish with ExpectRoomUnharmed, which needs both phones still in that room.
class RelayHostile : public ::testing::Test {
 protected:
  // Declared before the phones so that it is destroyed after them: they go away while the relay
  // still exists.
  RelayThread relay;
  std::unique_ptr<Phone> a, b;
  std::vector<Phone*> all;

  void SetUp() override {
    a = MakePhone("ana");
    b = MakePhone("beto");
    // Filled before the first Join, because PumpUntil pumps this list, and both phones have to be
    // pumped even when only one is being waited for.
    all = {a.get(), b.get()};
    ASSERT_TRUE(Join(*a, true));
    // Joins at random, so the room has to exist by now: the order of the two joins matters.
    ASSERT_TRUE(Join(*b, false));
  }

  std::unique_ptr<Phone> MakePhone(const std::string& nick) {
    MultiplayerSettings s;
    s.server = relay.Address();
    s.appId = "garagem22";
    s.appVersion = "1.0";
    s.token = relay.Token(nick);
    auto p = std::make_unique<Phone>(s);
    p->mp->SetNickName(nick);
    return p;
  }
  bool Join(Phone& p, bool create) {
    p.mp->ConnectUsingSettings();
    if (!PumpUntil(all, [&] { return p.mp->IsConnectedAndReady(); })) return false;
    // Room for a third: the intruder that joins it tries to take over the honest players' views.
    if (create) p.mp->CreateRoom("SALA 700", RoomOptions{true, true, 3});
    else p.mp->JoinRandomRoom();
    return PumpUntil(all, [&] { return p.mp->InRoom() && p.mp->CurrentRoom()->name == "SALA 700"; });
  }

  // The honest room still works: a write reaches both of its players.
  void ExpectRoomUnharmed(int32_t value) {
    // Pass a value the room does not hold yet, or the wait below could succeed on the old one. It
    // has to stay an int32_t, as std::get throws on another type.
    a->mp->SetRoomCustomProperties({{"startTime", value}});
    auto seen = [&](Phone& p) {
      auto props = p.mp->RoomCustomProperties();
      auto it = props.find("startTime");
      return it != props.end() && std::get<int32_t>(it->second) == value;
    };
    EXPECT_TRUE(PumpUntil(all, [&] { return seen(*a) && seen(*b); }));
    EXPECT_TRUE(a->mp->InRoom() && b->mp->InRoom());
  }

  // A raw peer admitted with a good token and in a room of its own.
  enum class Where { kNowhere, kOwnRoom, kHonestRoom };
  // A raw peer admitted with a good token.
  std::unique_ptr<RawPeer> Intruder(Where where) {
    auto peer = std::make_unique<RawPeer>(relay.Get().Port());
    // EXPECT and not ASSERT, since GoogleTest's fatal checks only work in functions that return
    // void.
    EXPECT_TRUE(peer->WaitConnected());
    peer->Send(HelloWith(relay.Token("intruso")));
    EXPECT_TRUE(peer->Await(Msg::kWelcome));
    if (where == Where::kOwnRoom) peer->Send(Message{Msg::kCreateRoom, CreateRoom{"SALA 666", "", false, true, 2}});
    if (where == Where::kHonestRoom) peer->Send(Message{Msg::kJoinRandom, Empty{}});
    if (where != Where::kNowhere) {
      // Waiting for the reply means the peer is in its room before the test sends anything that
      // depends on it.
      EXPECT_TRUE(peer->Await(Msg::kJoinedRoom));
    }
    return peer;
  }
};

TEST_F(RelayHostile, PeersWithoutAGoodTokenAreRefusedAndDisconnected) {
  struct Case {
    const char* what;
    // A function, so that a token's expiry is counted from when its case runs and not from when
    // the table is built.
    std::function<Message()> first;
    const char* reason;
  };
  // The forged token names the right title and is still in date, so only the key it was signed
  // with is wrong.
  const std::string otherKey = server::NewRelayKey();
  const Case cases[] = {
      {"no token", [] { return HelloWith(""); }, "token malformed"},
      {"forged token",
       [&] { return HelloWith(server::SignRelayToken({"x", "G22", std::time(nullptr) + 60}, otherKey)); },
       "token signature"},
      {"expired token", [&] { return HelloWith(relay.Token("late", -10)); }, "token expired"},
      {"a token for another title",
       [&] { return HelloWith(server::SignRelayToken({"y", "OUTRO", std::time(nullptr) + 60}, relay.Key())); },
       "token for another title"},
      {"a request before hello", [] { return Message{Msg::kJoinRandom, Empty{}}; }, "hello first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawPeer peer(relay.Get().Port());
    ASSERT_TRUE(peer.WaitConnected());
    peer.Send(c.first());
    auto refused = peer.Await(Msg::kRefused);
    ASSERT_TRUE(refused);
    EXPECT_EQ(std::get<Code>(refused->body).code, code::kBadToken);
    // All five cases share one code, so the text is what tells them apart.
    EXPECT_EQ(std::get<Code>(refused->body).message, c.reason);
    EXPECT_TRUE(peer.WaitClosed());
  }
  // The counters overlap: the token for another title is among the five bad tokens and is also
  // counted on its own.
  EXPECT_EQ(relay.Get().Counters().badToken, std::size(cases));
  EXPECT_EQ(relay.Get().Counters().wrongTitle, 1u);
  ExpectRoomUnharmed(1);
}

TEST_F(RelayHostile, AnAdmittedPeerCannotTouchAnotherRoomOrAnotherPlayersView) {
  GameObject* car = nullptr;
  // Each phone has its own world, so both register the template: one to make the car, the other to
  // build its copy.
  a->world.RegisterTemplate("gol", [](World& w) -> GameObject& {
    GameObject& o = w.CreateObject("gol");
    o.AddComponent<NetView>();
    return o;
  });
  b->world.RegisterTemplate("gol", [](World& w) -> GameObject& {
    GameObject& o = w.CreateObject("gol");
    o.AddComponent<NetView>();
    return o;
  });
  car = a->mp->Instantiate("gol", Vec3{}, Quat{}, 0);
  ASSERT_NE(car, nullptr);
  int32_t victimView = car->GetComponent<NetView>()->ViewId();

  // Outside any room: every room request is refused.
  auto outsider = Intruder(Where::kNowhere);
  outsider->Send(Message{Msg::kSetProps, PropsChanged{0, {Property{"startTime", int32_t{-1}}}}});
  auto refused = outsider->Await(Msg::kOpRefused);
  ASSERT_TRUE(refused);
  EXPECT_EQ(std::get<Code>(refused->body).code, code::kNotAllowed);

  // In a room of its own: its writes stay there.
  auto neighbour = Intruder(Where::kOwnRoom);
  neighbour->Send(Message{Msg::kSetProps, PropsChanged{0, {Property{"startTime", int32_t{-2}}}}});
  // The answer shows that the write did take effect next door, which gives meaning to the later
  // check that the other player never saw -2.
  ASSERT_TRUE(neighbour->Await(Msg::kPropsChanged));

  // In the honest room: the other players' view ids are not its to make, remove or move.
  auto insider = Intruder(Where::kHonestRoom);
  ObjectInfo stolen;
  stolen.viewId = victimView;
  stolen.resource = "gol";
  insider->Send(Message{Msg::kInstantiate, stolen});
  refused = insider->Await(Msg::kOpRefused);
  ASSERT_TRUE(refused);
  EXPECT_EQ(std::get<Code>(refused->body).code, code::kNotAllowed);
  insider->Send(Message{Msg::kDestroy, ViewId{victimView}});
  // Await removed the earlier refusal from the inbox, so this one has to be a new answer.
  ASSERT_TRUE(insider->Await(Msg::kOpRefused));
  protocol::ViewState forged;
  forged.viewId = victimView;
  forged.position = {1000, 0, 0};
  for (int i = 0; i < 20; ++i) insider->Send(Message{Msg::kViewState, forged}, kChannelState);
  insider->Send(Message{Msg::kPing, Ping{1}}, kChannelClock);
  ASSERT_TRUE(insider->Await(Msg::kPong));  // the forged states have been handled by now

  ExpectRoomUnharmed(2);
  for (const auto& w : b->callbacks.propertyWrites) EXPECT_NE(std::get<int32_t>(w.at("startTime")), -2);
  NetView* copy = nullptr;
  // The copy arrives some time after the car is made, so the predicate keeps looking and stores
  // the pointer once it is there.
  ASSERT_TRUE(PumpUntil(all, [&] { return (copy = b->world.FindComponent<NetView>()) != nullptr; }))
;
  EXPECT_LT(copy->Object().WorldPosition().x, 1.0f) << "no forged state reached the other player";
  // Twenty forged states and three refused requests were sent, 23 messages in all, so the requests
  // alone cannot reach this floor.
  EXPECT_GE(relay.Get().Counters().notAllowed, 22u);
}

TEST_F(RelayHostile, MalformedAndOversizedPacketsAreDroppedAndCounted) {
  auto peer = Intruder(Where::kOwnRoom);
  const std::vector<std::vector<uint8_t>> garbage = {
      {},                                         // nothing
      {0xFF},                                     // unknown type
      {static_cast<uint8_t>(Msg::kCreateRoom)},   // truncated
      {static_cast<uint8_t>(Msg::kCreateRoom), 0xFF, 0xFF, 'a'},  // a length past the end
      {static_cast<uint8_t>(Msg::kLeaveRoom), 0},  // trailing bytes
      {static_cast<uint8_t>(Msg::kPong), 0, 0, 0, 0, 0, 0, 0, 0},  // the relay's own message
      {static_cast<uint8_t>(Msg::kViewState), 1, 0, 0},            // a state cut short
      {static_cast<uint8_t>(Msg::kViewState), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7},  // a state with a byte too many
      // a state whose one float value is not a number
      {static_cast<uint8_t>(Msg::kViewState), 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0xC0, 0x7F},
  };
  for (const auto& g : garbage) peer->SendBytes(g);
  peer->Send(Message{Msg::kPing, Ping{7}}, kChannelClock);
  // The relay still answers this peer after the garbage, and the exact count is read only after
  // that answer.
  ASSERT_TRUE(peer->Await(Msg::kPong));
  EXPECT_EQ(relay.Get().Counters().malformed, garbage.size());
  EXPECT_FALSE(peer->Closed()) << "garbage is dropped, not answered";

  std::vector<uint8_t> huge(kMaxPacketBytes * 4, 0);
  // The type is one that a peer in a room may send, so the size is what sets this packet apart.
  huge[0] = static_cast<uint8_t>(Msg::kSetProps);
  peer->SendBytes(huge);
  peer->WaitClosed(1500);
  // Either outcome is accepted. If the peer was disconnected its room has gone too and only the
  // honest one is left; if not, both remain.
  EXPECT_EQ(relay.Get().RoomCount(), peer->Closed() ? 1u : 2u);
  ExpectRoomUnharmed(3);
}

TEST_F(RelayHostile, AFloodOfMessagesFromOnePeerIsCappedAtItsRate) {
  auto peer = Intruder(Where::kOwnRoom);
  // Far past the burst of twice the per-second rate, in one go.
  for (int i = 0; i < 2000; ++i) {
    peer->Send(Message{Msg::kSetProps, PropsChanged{0, {Property{"k", int32_t{i}}}}});
  }
  // The sends above never read acknowledgements, so pumping here lets what is still queued go out.
  // The result is ignored because being disconnected is allowed too.
  peer->WaitClosed(1000);
  // More than half of the 2000 messages have to be turned away.
  EXPECT_GT(relay.Get().Counters().rateLimited, 1000u);
  ExpectRoomUnharmed(5);
}

TEST_F(RelayHostile, AFloodOfConnectsFromOneAddressIsCutOff) {
  std::vector<std::unique_ptr<RawPeer>> flood;
  for (int i = 0; i < 40; ++i) flood.push_back(std::make_unique<RawPeer>(relay.Get().Port()));
  // Refusals are expected, so the result is ignored. The vector keeps all the hosts open until the
  // counts below are read; at 200 ms each, the waits take at most about eight seconds.
  for (auto& p : flood) p->WaitConnected(200);
  EXPECT_GT(relay.Get().Counters().floodRefused, 0u);
  // Two for the honest phones and at most sixteen of the forty in the flood.
  EXPECT_LE(relay.Get().PeerCount(), 2u + 16u);
  ExpectRoomUnharmed(4);
}

}  // namespace
}  // namespace g22
