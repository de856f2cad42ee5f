// Two or three game worlds meet through a relay on loopback: rooms, properties, the clock, objects, streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/GameObject.h"
#include "engine/Reflect.h"
#include "MemoryDirectory.h"
#include "protocol/RelayProtocol.h"
#include "support/RelayPhones.h"
#include "support/RelayThread.h"
#include "RelayToken.h"

namespace g22 {

// The five appearance values a networked car streams, in order.
class PaintStream : public Component, public NetStreamObserver {
  G22_COMPONENT(PaintStream)
 public:
  float r = 0, g = 0, b = 0;
  int32_t wheel = 0, susp = 0;
  bool wrongType = false;  // sends the wheel option as a float
  // Writing and reading share this one method, so the order must be the same in both halves: r, g,
  // b, wheel, susp. A value added to one half has to be added at the same place in the other.
  void OnNetSerializeView(NetStream& s) override {
    if (s.IsWriting()) {
      s.SendNext(r);
      s.SendNext(g);
      s.SendNext(b);
      // Puts a float in the fourth slot, where the reader asks for an int32; the error text the
      // stream test expects counts from one and so names value 4.
      if (wrongType) s.SendNext(static_cast<float>(wheel));
      else s.SendNext(wheel);
      s.SendNext(susp);
      return;
    }
    // The chain stops at the first value that cannot be read, so the fields after it keep what
    // they held. The result is dropped here; the tests learn of a failure from the view's
    // LastStreamError.
    s.ReceiveNext(r) && s.ReceiveNext(g) && s.ReceiveNext(b) && s.ReceiveNext(wheel) && s.ReceiveNext(susp);
  }
};
G22_REFLECT(PaintStream) {}

// Drives its car along `path` of the room's clock; it runs before the car's view, so each state sent carries
// the pose of its own moment.
class PathDriver : public Component {
  G22_COMPONENT(PathDriver)
 public:
  std::function<Vec3(int32_t)> path;
  // Does nothing until a path is set. Both phones build the car from the same template, but the
  // path is given to the owner's car alone, so on the other phone this component leaves the pose
  // to the view.
  void Update() override {
    auto* mp = GetWorld().GetService<MultiplayerService>();
    if (path && mp) Object().SetWorldPosition(path(mp->ServerTimestamp()));
  }
};
G22_REFLECT(PathDriver) {}

namespace {

using testing::Phone;
using testing::PumpUntil;
using testing::RelayThread;

// The driver is added before the view, and that order must stay: the pose for the current clock
// has to be in place when the view runs.
void RegisterDrivenCar(World& w) {
  w.RegisterTemplate("golDriven", [](World& world) -> GameObject& {
    GameObject& o = world.CreateObject("golDriven");
    o.AddComponent<PathDriver>();
    o.AddComponent<NetView>();
    return o;
  });
}

void RegisterCar(World& w) {
  w.RegisterTemplate("gol", [](World& world) -> GameObject& {
    GameObject& o = world.CreateObject("gol");
    auto& view = o.AddComponent<NetView>();
    auto& paint = o.AddComponent<PaintStream>();
    // Without this the paint component would sit on the car but its values would not be part of
    // the view's stream.
    view.AddObserved(paint);
    return o;
  });
}

class RelayRooms : public ::testing::Test {
 protected:
  // A fixture member, so each test has a relay of its own, with no rooms left from another test,
  // and the relay outlives the phones, which are locals of the test body.
  RelayThread relay;

  // Each phone has its own world and a token in its own name. Both car templates are registered in
  // every world before any room is joined, since a car one phone instantiates has to be built on
  // the other from the template's name.
  std::unique_ptr<Phone> MakePhone(const std::string& nick, float loss = 0) {
    MultiplayerSettings s;
    s.server = relay.Address();
    s.appId = "garagem22";
    s.appVersion = "1.0";
    s.token = relay.Token("player-" + nick);
    s.simulatedLoss = loss;
    auto p = std::make_unique<Phone>(s);
    p->mp->SetNickName(nick);
    RegisterCar(p->world);
    RegisterDrivenCar(p->world);
    return p;
  }

  // The matchmaking road: connect, lobby, random join, and on failure create `roomName`.
  bool Meet(Phone& p, const std::string& roomName, std::vector<Phone*> all) {
    // Each step waits for the answer to the one before, and the first wait that runs out ends the
    // meeting with false. All phones are pumped, not just p, so those already in rooms keep
    // running while p finds its way.
    if (!p.mp->ConnectUsingSettings()) return false;
    if (!PumpUntil(all, [&] { return p.callbacks.Has("connected"); })) return false;
    p.mp->JoinLobby();
    if (!PumpUntil(all, [&] { return p.callbacks.Has("lobby"); })) return false;
    p.mp->JoinRandomRoom();
    // Either outcome ends the wait, so a player told "no match" goes on to create a room at once
    // instead of sitting out the time limit.
    if (!PumpUntil(all, [&] { return p.mp->InRoom() || p.callbacks.Has("random failed 32760"); })) return false;
    if (!p.mp->InRoom()) {
      RoomOptions options;
      // Two places is what makes the third player's random join fail in the test below.
      options.maxPlayers = 2;
      p.mp->CreateRoom(roomName, options, LobbyDescriptor::Default());
      // A name already taken ends the wait too, and Meet then returns false, because p is still in
      // no room.
      if (!PumpUntil(all, [&] { return p.mp->InRoom() || p.callbacks.Has("create failed 32766"); })) return false;
    }
    return p.mp->InRoom();
  }
};

TEST_F(RelayRooms, TwoPlayersMeetByRandomJoinAThirdFindsTheRoomFullAndItsNameTaken) {
  auto a = MakePhone("ana"), b = MakePhone("beto"), c = MakePhone("caio");
  std::vector<Phone*> all{a.get(), b.get(), c.get()};
  // With no room open yet, ana's random join fails and she creates SALA 417. The name given for
  // beto, SALA 555, goes unused, because his random join finds her room.
  ASSERT_TRUE(Meet(*a, "SALA 417", all));
  EXPECT_TRUE(a->callbacks.Has("random failed 32760"));
  ASSERT_TRUE(Meet(*b, "SALA 555", all));
  EXPECT_FALSE(b->callbacks.Has("random failed 32760")) << "the open room is found, none created";
  EXPECT_EQ(b->mp->CurrentRoom()->name, "SALA 417");
  // That beto is in the room does not mean ana has heard of it yet, so her count is awaited before
  // the lists are compared.
  ASSERT_TRUE(PumpUntil(all, [&] { return a->mp->CurrentRoomPlayerCount() == 2; }));

  // Both phones list the players in the same order, ana first; what differs between the two lists
  // is which entry is marked local.
  for (Phone* p : {a.get(), b.get()}) {
    auto players = p->mp->PlayerList();
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].nickName, "ana");
    EXPECT_EQ(players[1].nickName, "beto");
    EXPECT_EQ(players[0].isLocal, p == a.get());
    EXPECT_EQ(players[1].isLocal, p == b.get());
  }
  EXPECT_TRUE(a->mp->IsMasterClient());
  EXPECT_FALSE(b->mp->IsMasterClient());

  // The room is full: the third player's random join fails, and the name it draws is taken.
  EXPECT_FALSE(Meet(*c, "SALA 417", all));
  // Both failures must be on record: the first shows that the full room was not offered, the
  // second that the relay, not a timeout, ended the attempt to create.
  EXPECT_TRUE(c->callbacks.Has("random failed 32760"));
  EXPECT_TRUE(c->callbacks.Has("create failed 32766"));
  EXPECT_EQ(a->mp->CurrentRoomPlayerCount(), 2);
}

// Players asking for a random room in the same moment: those told "no match" create rooms, and the others wait
// for those rooms rather than being told "no match" too and sitting alone in rooms of one.
TEST_F(RelayRooms, RandomJoinsAtOnceEndInRoomsOfTwoEvenWhenAPlayerToldNoMatchGoesAway) {
  std::vector<std::unique_ptr<Phone>> phones;
  std::vector<Phone*> all;
  for (const char* nick : {"ana", "beto", "caio", "duda", "eva", "fabio"}) {
    phones.push_back(MakePhone(nick));
    all.push_back(phones.back().get());
  }
  // Every phone is connected and in the lobby before the first one asks for a room, so the
  // requests below fall together instead of being spread by connection times.
  for (Phone* p : all) ASSERT_TRUE(p->mp->ConnectUsingSettings());
  ASSERT_TRUE(PumpUntil(all, [&] {
    return std::all_of(all.begin(), all.end(), [](Phone* p) { return p->callbacks.Has("connected"); });
  }));
  for (Phone* p : all) p->mp->JoinLobby();
  ASSERT_TRUE(PumpUntil(all, [&] {
    return std::all_of(all.begin(), all.end(), [](Phone* p) { return p->callbacks.Has("lobby"); });
  }));

  // Four ask at once; each told "no match" creates a room.
  std::vector<Phone*> four{all[0], all[1], all[2], all[3]};
  {
    std::set<Phone*> created;
    // Handed to the wait below to run while the phones are pumped. A failure stays in a phone's
    // record, so `created` is what keeps a phone from asking for its room again on each pass.
    auto createOnFailure = [&] {
      for (Phone* p : four) {
        if (created.count(p) || !p->callbacks.Has("random failed 32760")) continue;
        created.insert(p);
        p->mp->CreateRoom("SALA " + p->mp->NickName(), RoomOptions{true, true, 2});
      }
    };
    for (Phone* p : four) p->mp->JoinRandomRoom();
    ASSERT_TRUE(PumpUntil(
        all,
        [&] {
          return std::all_of(four.begin(), four.end(), [](Phone* p) { return p->mp->CurrentRoomPlayerCount() == 2; });
        },
        15, createOnFailure));
    // Exactly two were told "no match". Had all four been told so, there would be four creators,
    // each alone in a room of one.
    EXPECT_EQ(created.size(), 2u);
  }
  std::map<std::string, int> rooms;
  // Counts distinct room names. Each of the four already sees two players in its room, so two
  // names mean two full rooms.
  for (int i = 0; i < 4; ++i) ++rooms[all[i]->mp->CurrentRoom()->name];
  EXPECT_EQ(rooms.size(), 2u) << "four players in two rooms of two";

  // The one told "no match" leaves without creating its room: the other, waiting for that room, is told "no
  // match" in turn at once (not when the wait for the promised room runs out) and creates its own.
  Phone* quitter = nullptr;
  auto start = std::chrono::steady_clock::now();
  std::set<Phone*> created;
  for (Phone* p : {all[4], all[5]}) p->mp->JoinRandomRoom();
  // This condition also acts as it polls. The first phone seen with a failure becomes the quitter
  // and disconnects; a failure on the other phone, in this pass or a later one, makes that phone
  // create SALA SOLO.
  ASSERT_TRUE(PumpUntil(all, [&] {
    for (Phone* p : {all[4], all[5]}) {
      if (quitter == nullptr && p->callbacks.Has("random failed 32760")) {
        quitter = p;
        p->mp->Disconnect();
      } else if (p != quitter && !created.count(p) && p->callbacks.Has("random failed 32760")) {
        created.insert(p);
        p->mp->CreateRoom("SALA SOLO", RoomOptions{true, true, 2});
      }
    }
    // The emptiness test must come first, since begin() of an empty set may not be dereferenced.
    return !created.empty() && (*created.begin())->mp->InRoom();
  }));
  // The time runs from the two requests until the remaining phone is in its room, so it covers the
  // disconnect, the second "no match" and the creation.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  // The two rooms of two from the first half are still open, and SALA SOLO makes three.
  EXPECT_EQ(relay.Get().RoomCount(), 3u);
}

// A relay for more players than one ENet host holds listens with several hosts on its one port; the kernel
// spreads the phones over them, and players on different hosts still meet and hear each other.
TEST(RelayHosts, PlayersOnDifferentHostsOfOneRelayMeetInRoomsOfTwoAndHearEachOther) {
  // 3000 players at 256 a host need at least 12 hosts, since 11 hosts hold 2816. The check below
  // asks for more than four, which is all the rest of the test relies on.
  relay::RelayConfig config;
  config.maxPeers = 3000;
  config.peersPerHost = 256;
  // Declared before the phones, so it is destroyed after them.
  RelayThread relay(config);
  ASSERT_GT(relay.Get().HostCount(), 4u);
  std::vector<std::unique_ptr<Phone>> phones;
  std::vector<Phone*> all;
  for (int i = 0; i < 8; ++i) {
    MultiplayerSettings s;
    s.server = relay.Address();
    s.appId = "garagem22";
    s.appVersion = "1.0";
    s.token = relay.Token("player-" + std::to_string(i));
    phones.push_back(std::make_unique<Phone>(s));
    phones.back()->mp->SetNickName("p" + std::to_string(i));
    all.push_back(phones.back().get());
  }
  // In turn: the even ones find no room and create one, the odd ones join it.
  for (int i = 0; i < 8; ++i) {
    // Each phone is in its room before the next one connects. That fixed order is what lets the
    // room names be predicted.
    Phone& p = *all[static_cast<size_t>(i)];
    ASSERT_TRUE(p.mp->ConnectUsingSettings());
    ASSERT_TRUE(PumpUntil(all, [&] { return p.callbacks.Has("connected"); }));
    p.mp->JoinRandomRoom();
    ASSERT_TRUE(PumpUntil(all, [&] { return p.mp->InRoom() || p.callbacks.Has("random failed 32760"); }));
    if (!p.mp->InRoom()) {
      p.mp->CreateRoom("SALA " + std::to_string(300 + i), RoomOptions{true, true, 2});
      ASSERT_TRUE(PumpUntil(all, [&] { return p.mp->InRoom(); }));
    }
    // Integer division rounds down to the pair's first index: for i = 5, 5 / 2 * 2 is 4, so phone
    // 5 must be in SALA 304, the room phone 4 created.
    EXPECT_EQ(p.mp->CurrentRoom()->name, "SALA " + std::to_string(300 + i / 2 * 2)) << i;
  }
  // How the phones are spread is the kernel's choice, so the test asks for no more than two hosts
  // in use.
  EXPECT_GE(relay.Get().HostsInUse(), 2u) << "eight phones over more than four hosts";
  for (int pair = 0; pair < 4; ++pair) {
    Phone& a = *all[static_cast<size_t>(pair * 2)];
    Phone& b = *all[static_cast<size_t>(pair * 2 + 1)];
    // The joiner writes and the creator must see it. The value is the pair's own number, so a
    // write that strayed in from another room would not match.
    b.mp->SetRoomCustomProperties({{"startTime", int32_t{pair}}});
    // The key must be present as well as equal; for pair 0 a missing property must not pass for
    // the value 0.
    auto seen = [&](Phone& p) {
      auto props = p.mp->RoomCustomProperties();
      auto it = props.find("startTime");
      return it != props.end() && std::get<int32_t>(it->second) == pair;
    };
    EXPECT_TRUE(PumpUntil(all, [&] { return seen(a) && seen(b); })) << pair;
    EXPECT_EQ(a.mp->CurrentRoomPlayerCount(), 2);
  }
  EXPECT_EQ(relay.Get().RoomCount(), 4u);

  // Its hosts share the port among themselves only: a second relay asked for the same port is refused it.
  relay::RelayConfig second;
  // The second relay has the first one's key as well as its port, so the bind is what is left to
  // fail, and the error text names that port.
  second.tokenKey = relay.Key();
  second.port = relay.Get().Port();
  relay::Relay other(second);
  std::string error;
  EXPECT_FALSE(other.Start(&error));
  EXPECT_EQ(error, "cannot bind UDP 127.0.0.1:" + std::to_string(relay.Get().Port()));
}

TEST_F(RelayRooms, PropertyWritesReachEveryPlayerTheWriterIncludedInOneOrder) {
  auto a = MakePhone("ana"), b = MakePhone("beto");
  std::vector<Phone*> all{a.get(), b.get()};
  ASSERT_TRUE(Meet(*a, "SALA 100", all));
  ASSERT_TRUE(Meet(*b, "SALA 101", all));
  for (int32_t i = 0; i < 10; ++i) {
    // Even numbers are ana's and odd ones beto's, so the value of a write tells later who sent it.
    Phone& writer = i % 2 == 0 ? *a : *b;
    writer.mp->SetRoomCustomProperties({{"startTime", i}, {"duration", int32_t{3}}});
  }
  // The string is built explicitly, since a bare literal is a pointer and could convert to the
  // bool alternative instead.
  b->mp->SetRoomCustomProperties({{"name", std::string("x")}, {"ratio", 0.5f}, {"flag", true}});
  // Ten writes in the loop and one after it make 11. Each phone must count 11, so its own writes
  // have to come back to it as well.
  ASSERT_TRUE(PumpUntil(all, [&] {
    return a->callbacks.propertyWrites.size() == 11 && b->callbacks.propertyWrites.size() == 11;
  }));
  // Comparing the whole lists checks the order as well as the contents.
  EXPECT_EQ(a->callbacks.propertyWrites, b->callbacks.propertyWrites);
  // Each phone's own writes arrive in its own order, and the two phones' writes interleave alike.
  std::vector<int32_t> fromA, fromB;
  for (const auto& w : a->callbacks.propertyWrites) {
    // The eleventh write carries no startTime and is passed over.
    if (auto it = w.find("startTime"); it != w.end()) {
      int32_t v = std::get<int32_t>(it->second);
      (v % 2 == 0 ? fromA : fromB).push_back(v);
    }
  }
  EXPECT_EQ(fromA, (std::vector<int32_t>{0, 2, 4, 6, 8}));
  EXPECT_EQ(fromB, (std::vector<int32_t>{1, 3, 5, 7, 9}));
  PropertyTable last = a->mp->RoomCustomProperties();
  EXPECT_EQ(std::get<float>(last["ratio"]), 0.5f);
  EXPECT_EQ(std::get<bool>(last["flag"]), true);
  EXPECT_EQ(std::get<std::string>(last["name"]), "x");
}

TEST_F(RelayRooms, TheMasterLeavesItsCarGoesTheOtherTakesOverAndTheLastOneOutFreesTheRoom) {
  auto a = MakePhone("ana"), b = MakePhone("beto");
  std::vector<Phone*> all{a.get(), b.get()};
  ASSERT_TRUE(Meet(*a, "SALA 200", all));
  ASSERT_TRUE(Meet(*b, "SALA 201", all));
  GameObject* car = a->mp->Instantiate("gol", Vec3{1, 2, 3}, Quat::AngleAxis(90, Vec3{0, 1, 0}), 0);
  ASSERT_NE(car, nullptr);
  int32_t viewId = car->GetComponent<NetView>()->ViewId();
  NetView* copy = nullptr;
  // No other car exists in beto's world, so the first view found there is the copy of ana's.
  ASSERT_TRUE(PumpUntil(all, [&] {
    copy = b->world.FindComponent<NetView>();
    return copy != nullptr;
  }));
  EXPECT_EQ(copy->ViewId(), viewId);
  EXPECT_EQ(copy->OwnerActorNr(), a->mp->LocalActorNumber());
  EXPECT_FALSE(copy->IsMine());
  EXPECT_NEAR(copy->Object().WorldPosition().y, 2.0f, 1e-5f);

  a->mp->Disconnect();
  ASSERT_TRUE(PumpUntil(all, [&] { return b->callbacks.Has("left ana"); }));
  EXPECT_TRUE(b->callbacks.Has("master beto"));
  EXPECT_TRUE(b->mp->IsMasterClient());
  b->world.Tick(0.016);
  // The world is searched afresh; `copy` must not be used once the owner has left, as the object
  // it points into may be gone.
  EXPECT_EQ(b->world.FindComponent<NetView>(), nullptr) << "the leaver's car is gone";
  // One player leaving does not close the room: beto is still in it, and it goes when he leaves
  // below.
  EXPECT_EQ(relay.Get().RoomCount(), 1u);

  b->mp->LeaveRoom();
  // The phone leaving and the relay freeing the room are separate events, so both are awaited.
  ASSERT_TRUE(PumpUntil(all, [&] { return !b->mp->InRoom() && relay.Get().RoomCount() == 0; }));
  EXPECT_TRUE(a->callbacks.Has("disconnected 1 client request"));
}

TEST_F(RelayRooms, TheStreamCarriesFiveTypedValuesAndAWrongTypeIsReported) {
  auto a = MakePhone("ana"), b = MakePhone("beto");
  std::vector<Phone*> all{a.get(), b.get()};
  ASSERT_TRUE(Meet(*a, "SALA 300", all));
  ASSERT_TRUE(Meet(*b, "SALA 301", all));
  GameObject* car = a->mp->Instantiate("gol", Vec3{}, Quat{}, 0);
  ASSERT_NE(car, nullptr);
  auto* paint = car->GetComponent<PaintStream>();
  paint->r = 0.1f;
  paint->g = 0.2f;
  paint->b = 0.3f;
  paint->wheel = 4;
  paint->susp = -2;
  PaintStream* seen = nullptr;
  ASSERT_TRUE(PumpUntil(all, [&] {
    for (GameObject* o : b->world.AllObjects()) {
      if (auto* v = o->GetComponent<NetView>(); v && v->StatesReceived() > 0) seen = o->GetComponent<PaintStream>();
    }
    // susp is the last value of the stream, so once it has arrived the four before it have been
    // read too.
    return seen != nullptr && seen->susp == -2;
  }));
  // Exact comparison is meant: the floats must arrive bit for bit, without rounding on the way.
  EXPECT_EQ(seen->r, 0.1f);
  EXPECT_EQ(seen->g, 0.2f);
  EXPECT_EQ(seen->b, 0.3f);
  EXPECT_EQ(seen->wheel, 4);
  EXPECT_EQ(seen->Object().GetComponent<NetView>()->LastStreamError(), "");

  paint->wrongType = true;
  // Both numbers differ from those already received, so if either were taken in spite of the type
  // error, the checks on 4 and -2 would show it.
  paint->wheel = 9;
  paint->susp = 7;
  NetView* view = seen->Object().GetComponent<NetView>();
  ASSERT_TRUE(PumpUntil(all, [&] { return !view->LastStreamError().empty(); }));
  EXPECT_EQ(view->LastStreamError(), "value 4: expected int32, got float");
  EXPECT_EQ(seen->wheel, 4) << "the wrong-typed value is not taken";
  EXPECT_EQ(seen->susp, -2) << "nor anything after it";
}

TEST_F(RelayRooms, EveryPhoneReadsTheRelaysClockWithinAMillisecondAfterEightRoundTrips) {
  auto a = MakePhone("ana"), b = MakePhone("beto");
  std::vector<Phone*> all{a.get(), b.get()};
  ASSERT_TRUE(Meet(*a, "SALA 400", all));
  ASSERT_TRUE(Meet(*b, "SALA 401", all));
  ASSERT_TRUE(PumpUntil(all, [&] { return a->mp->ClockSamples() >= 8 && b->mp->ClockSamples() >= 8; }));
  for (Phone* p : all) {
    // The relay counts on this machine's monotonic clock, so the truth can be read here.
    auto before = static_cast<int32_t>(protocol::MonotonicMs());
    // The reading is held between two readings of the true clock. If both give 5000, anything from
    // 4999 to 5001 passes; time spent between the calls widens the range instead of failing the
    // test.
    int32_t seen = p->mp->ServerTimestamp();
    auto after = static_cast<int32_t>(protocol::MonotonicMs());
    EXPECT_GE(seen, before - 1);
    EXPECT_LE(seen, after + 1);
  }
  int32_t previous = a->mp->ServerTimestamp();
  for (int i = 0; i < 200; ++i) {
    int32_t now = a->mp->ServerTimestamp();
    EXPECT_GE(now - previous, 0) << "the clock never runs backwards";
    previous = now;
  }
}

TEST_F(RelayRooms, ARemoteCarIsDrawnWithinThirtyCentimetresOfItsOwnersPathAtFivePercentLoss) {
  auto a = MakePhone("ana", 0.05f), b = MakePhone("beto", 0.05f);
  std::vector<Phone*> all{a.get(), b.get()};
  ASSERT_TRUE(Meet(*a, "SALA 500", all));
  ASSERT_TRUE(Meet(*b, "SALA 501", all));
  ASSERT_TRUE(PumpUntil(all, [&] { return a->mp->ClockSamples() >= 8 && b->mp->ClockSamples() >= 8; }));
  // A car round a bend of 15 m at 12 m/s, as a function of the room's clock.
  const float radius = 15, speed = 12;
  // The modulo keeps the number small enough for a float to hold milliseconds. At ms = 1000 the
  // angle is 1 * 12 / 15 = 0.8 rad, which puts the car at about (10.45, 0, 10.76).
  auto path = [&](int32_t ms) {
    float angle = static_cast<float>(ms % 1000000) * 0.001f * speed / radius;
    return Vec3{radius * std::cos(angle), 0, radius * std::sin(angle)};
  };
  // The derivative of `path`, with the same angle; its length is the speed, 12 m/s, at every
  // moment. The two must be changed together, or the velocity sent would contradict the positions.
  auto velocity = [&](int32_t ms) {
    float angle = static_cast<float>(ms % 1000000) * 0.001f * speed / radius;
    return Vec3{-speed * std::sin(angle), 0, speed * std::cos(angle)};
  };
  GameObject* car = a->mp->Instantiate("golDriven", path(a->mp->ServerTimestamp()), Quat{}, 0);
  ASSERT_NE(car, nullptr);
  // Set on the owner's car alone. A path on the copy as well would place it exactly and leave
  // nothing to measure.
  car->GetComponent<PathDriver>()->path = path;
  NetView* own = car->GetComponent<NetView>();
  // Holds references to locals of this test, so it may be called only while the test body runs.
  own->velocitySource = [&] { return velocity(a->mp->ServerTimestamp()); };
  NetView* remote = nullptr;
  ASSERT_TRUE(PumpUntil(
      all,
      [&] {
        remote = b->world.FindComponent<NetView>();
        // Measuring starts after more than ten states, so the copy's first moments, with little to
        // draw from, do not count towards the worst error.
        return remote != nullptr && remote->StatesReceived() > 10;
      },
      15));
  float worst = 0;
  int frames = 0;
  uint64_t first = remote->StatesReceived();
  // Three seconds of states (60 sent); every frame drawn is compared with the owner's path at the moment it
  // shows (about 100 ms back).
  EXPECT_TRUE(PumpUntil(
      all,
      [&] {
        // Comparing at the moment drawn takes the deliberate delay out of the error. At 12 m/s,
        // 100 ms is 1.2 m, four times the limit, so a comparison with the owner's present position
        // would fail even for perfect drawing.
        int32_t drawnAt = remote->LastRenderTime();
        Vec3 d = remote->Object().WorldPosition() - path(drawnAt);
        worst = std::max(worst, d.Length());
        ++frames;
        // Asking for 50 of about 60 states sent leaves room for the lost ones.
        return remote->StatesReceived() >= first + 50;
      },
      30));
  // `worst` starts at zero, so without a count of frames a run that compared almost nothing would
  // pass.
  EXPECT_GT(frames, 100);
  EXPECT_LT(worst, 0.3f);
}

TEST(RelayClient, ARelayThatIsNotThereIsReportedUnreachable) {
  // A port that was free a moment ago: nothing answers there.
  uint16_t port;
  {
    // The inner scope ends the relay before the phone connects; the port number is all that
    // outlives it.
    testing::RelayThread gone;
    port = gone.Get().Port();
  }
  MultiplayerSettings s;
  s.server = "127.0.0.1:" + std::to_string(port);
  Phone p(s);
  // True here means that the attempt has begun. The failure comes later, as a callback.
  ASSERT_TRUE(p.mp->ConnectUsingSettings());
  EXPECT_TRUE(p.mp->IsConnected()) << "connecting counts as connected until the answer";
  ASSERT_TRUE(PumpUntil({&p}, [&] { return !p.callbacks.lines.empty(); }, 30));
  EXPECT_EQ(p.callbacks.lines[0], "disconnected 4 relay unreachable");
  EXPECT_FALSE(p.mp->IsConnected());
}

TEST_F(RelayRooms, AWrongApplicationVersionIsRefusedWithAReason) {
  MultiplayerSettings s;
  s.server = relay.Address();
  s.appId = "garagem22";
  // The token is a good one and the application id is the expected one, so the version is the one
  // thing left to refuse.
  s.appVersion = "0.9";
  s.token = relay.Token("old");
  Phone old(s);
  ASSERT_TRUE(old.mp->ConnectUsingSettings());
  ASSERT_TRUE(PumpUntil({&old}, [&] { return !old.callbacks.lines.empty(); }));
  // One line in all: the refusal comes without a "connected" before it.
  ASSERT_EQ(old.callbacks.lines.size(), 1u);
  EXPECT_EQ(old.callbacks.lines[0], "disconnected 2 application garagem22 1.0 expected");
  EXPECT_EQ(relay.Get().Counters().versionMismatch, 1u);
}

}  // namespace
}  // namespace g22


namespace g22 {
namespace {

TEST(RelayDirectory, ARandomJoinOnOneRelayIsSentOnToTheRoomAnotherRelayHolds) {
  auto directory = std::make_shared<relay::MemoryDirectory>();
  std::string key = server::NewRelayKey();
  relay::RelayConfig one, two;
  // Both relays have the same key, so a token made for one is accepted by the other. That matters
  // for beto, whose token comes from the second relay and whose room is on the first.
  one.tokenKey = two.tokenKey = key;
  // The shared directory is how each relay learns of the rooms the other holds.
  one.directory = two.directory = directory;
  testing::RelayThread first(one), second(two);
  auto phone = [&](testing::RelayThread& r, const std::string& nick) {
    MultiplayerSettings s;
    s.server = r.Address();
    s.appId = "garagem22";
    s.appVersion = "1.0";
    s.token = r.Token(nick);
    auto p = std::make_unique<testing::Phone>(s);
    p->mp->SetNickName(nick);
    return p;
  };
  auto a = phone(first, "ana"), b = phone(second, "beto");
  std::vector<testing::Phone*> all{a.get(), b.get()};
  // Ana finishes before beto starts, so her room is already open on the first relay when he asks
  // the second.
  for (auto* p : all) {
    ASSERT_TRUE(p->mp->ConnectUsingSettings());
    ASSERT_TRUE(testing::PumpUntil(all, [&] { return p->callbacks.Has("connected"); }));
    p->mp->JoinLobby();
    ASSERT_TRUE(testing::PumpUntil(all, [&] { return p->callbacks.Has("lobby"); }));
    p->mp->JoinRandomRoom();
    ASSERT_TRUE(testing::PumpUntil(all, [&] { return p->mp->InRoom() || p->callbacks.Has("random failed 32760"); }));
    if (!p->mp->InRoom()) {
      p->mp->CreateRoom("SALA 808", RoomOptions{true, true, 2});
      ASSERT_TRUE(testing::PumpUntil(all, [&] { return p->mp->InRoom(); }));
    }
  }
  EXPECT_FALSE(b->callbacks.Has("random failed 32760")) << "the room on the other relay was found";
  EXPECT_EQ(b->mp->CurrentRoom()->name, "SALA 808");
  ASSERT_TRUE(testing::PumpUntil(all, [&] { return a->mp->CurrentRoomPlayerCount() == 2; }));
  EXPECT_EQ(first.Get().RoomCount(), 1u);
  // The second relay holds no room of its own; beto was moved to the first, and the room was not
  // copied.
  EXPECT_EQ(second.Get().RoomCount(), 0u);
  // The whole list is compared, so a "disconnected" or a second "connected" caused by the move
  // would fail here.
  EXPECT_EQ(b->callbacks.lines, (std::vector<std::string>{"connected", "lobby", "joined"}))
      << "the move to the other relay is not the game's business";
  // A name another relay holds is taken here too.
  auto c = phone(second, "caio");
  ASSERT_TRUE(c->mp->ConnectUsingSettings());
  ASSERT_TRUE(testing::PumpUntil({c.get()}, [&] { return c->mp->IsConnectedAndReady(); }));
  c->mp->CreateRoom("SALA 808", RoomOptions{true, true, 2});
  ASSERT_TRUE(testing::PumpUntil({c.get()}, [&] { return c->callbacks.Has("create failed 32766"); }));
}

}  // namespace
}  // namespace g22
