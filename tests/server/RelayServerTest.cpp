// The relay inside the real garagem22-server: players log in to the backend, take its relay token and meet.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>

#include "support/GameHarness.h"
#include "support/RelayPhones.h"
#include "RelayToken.h"
#include "support/PgCluster.h"
#include "support/ServerProcess.h"

namespace g22 {
namespace {

using nlohmann::json;
using testing::Phone;
using testing::PumpUntil;

// Returns an empty string when the request fails, the status is not 200 or the reply has no token.
// The callers do not test for that, so a failed login shows up later, when the phone tries to
// connect.
std::string LoginForRelayToken(int backendPort, const std::string& deviceId) {
  httplib::Client http("127.0.0.1", backendPort);
  http.set_tcp_nodelay(true);
  json body{{"titleId", "G22"}, {"customId", deviceId}, {"createAccount", true}};
  auto r = http.Post("/v1/login", body.dump(), "application/json");
  if (!r || r->status != 200) return {};
  return json::parse(r->body).value("relayToken", "");
}

std::unique_ptr<Phone> PhoneFor(const test::ServerProcess& server, const std::string& nick, const std::string& token) {
  MultiplayerSettings s;
  s.server = "127.0.0.1:" + std::to_string(server.Port("relay"));
  s.appId = "garagem22";
  s.appVersion = "1.0";
  s.token = token;
  auto p = std::make_unique<Phone>(s);
  p->mp->SetNickName(nick);
  return p;
}

TEST(RelayServer, TwoPlayersLogInMeetInSalaAndShareAPropertyWriteThroughTheRealServer) {
  test::ServerProcess server({.args = {}, .expect = {"backend", "relay"}, .dataDir = ""});
  ASSERT_TRUE(server.Start()) << server.Output();
  ASSERT_GT(server.Port("relay"), 0);
  auto a = PhoneFor(server, "ana", LoginForRelayToken(server.Port(), "device-a"));
  auto b = PhoneFor(server, "beto", LoginForRelayToken(server.Port(), "device-b"));
  std::vector<Phone*> all{a.get(), b.get()};
  // One phone goes through all the steps before the next begins. The first finds no room and
  // creates one, which the second then finds; side by side, both could fail to find a room and
  // create their own. Every wait pumps both phones, so the first stays served meanwhile.
  for (Phone* p : all) {
    ASSERT_TRUE(p->mp->ConnectUsingSettings());
    ASSERT_TRUE(PumpUntil(all, [&] { return p->callbacks.Has("connected"); })) << server.Output();
    p->mp->JoinLobby();
    ASSERT_TRUE(PumpUntil(all, [&] { return p->callbacks.Has("lobby"); }));
    p->mp->JoinRandomRoom();
    // Either outcome ends the wait, so an empty lobby does not run into the timeout.
    ASSERT_TRUE(PumpUntil(all, [&] { return p->mp->InRoom() || p->callbacks.Has("random failed 32760"); }));
    if (!p->mp->InRoom()) {
      p->mp->CreateRoom("SALA 612", RoomOptions{true, true, 2});
      ASSERT_TRUE(PumpUntil(all, [&] { return p->mp->InRoom(); }));
    }
  }
  // Together with the room name below, this shows that the first phone created the room and the
  // second joined it.
  EXPECT_TRUE(a->callbacks.Has("random failed 32760"));
  EXPECT_EQ(b->mp->CurrentRoom()->name, "SALA 612");
  // The first phone hears of the second a little after the join, so the write waits until both are
  // known to be there.
  ASSERT_TRUE(PumpUntil(all, [&] { return a->mp->CurrentRoomPlayerCount() == 2; }));
  // Two properties set in one call have to arrive as a single write, at the writer as well as at
  // the other player.
  b->mp->SetRoomCustomProperties({{"startTime", b->mp->ServerTimestamp()}, {"duration", int32_t{3}}});
  ASSERT_TRUE(PumpUntil(all, [&] {
    return a->callbacks.propertyWrites.size() == 1 && b->callbacks.propertyWrites.size() == 1;
  }));
  EXPECT_EQ(a->callbacks.propertyWrites, b->callbacks.propertyWrites);
}

TEST(RelayServer, EitherServiceRunsAloneAndARelayAloneNeedsTheSharedKey) {
  test::ServerProcess backendOnly({.args = {"--no-relay"}, .expect = {"backend"}, .dataDir = ""});
  ASSERT_TRUE(backendOnly.Start()) << backendOnly.Output();
  // A service that is not running reports port 0, which is also how the last check below tells
  // that no backend was started.
  EXPECT_EQ(backendOnly.Port("relay"), 0);

  test::ServerProcess keyless({.args = {"--no-backend"}, .expect = {"relay"}, .dataDir = ""});
  // Start has to fail here, so the short limit keeps the test from waiting long, and the output
  // then has to name the reason.
  EXPECT_FALSE(keyless.Start(std::chrono::seconds(10)));
  EXPECT_NE(keyless.Output().find("needs the backend's key"), std::string::npos) << keyless.Output();

  // The file borrows the data directory of the first server, which is still in scope and so still
  // has it.
  std::string keyFile = backendOnly.DataDir() + "/relay.key";
  FILE* f = std::fopen(keyFile.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("0123456789abcdef0123456789abcdef\n", f);
  // Closing flushes the buffered text, so the key is in the file before the relay starts and reads
  // it.
  std::fclose(f);
  test::ServerProcess relayOnly(
      {.args = {"--no-backend", "--relay-key-file", keyFile}, .expect = {"relay"}, .dataDir = ""});
  ASSERT_TRUE(relayOnly.Start()) << relayOnly.Output();
  EXPECT_GT(relayOnly.Port("relay"), 0);
  EXPECT_EQ(relayOnly.Port("backend"), 0);
}

TEST(RelayServer, TwoRelaysOnOnePostgresDirectoryBringPlayersOnEitherIntoOneRoom) {
  // Declared before the servers and so destroyed after them: the database outlives the relays that
  // use it.
  test::PgCluster pg;
  if (pg.Url().empty()) GTEST_SKIP() << "no PostgreSQL here: " << pg.Why();
  test::TempDir keys;
  std::string keyFile = keys.Path() + "/relay.key";
  // Kept in a variable because no backend runs here: the test signs the players' tokens itself
  // with the key the relays read from the file.
  const std::string key = "0123456789abcdef0123456789abcdef";
  {
    FILE* f = std::fopen(keyFile.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The file ends in a newline that the signing key below lacks, so the relays have to read the
    // key without it for the tokens to match.
    std::fputs((key + "\n").c_str(), f);
    std::fclose(f);
  }
  // Both relays get the same key and the same directory; the players' tokens and rooms have to
  // work across the two.
  std::vector<std::string> args = {"--no-backend", "--relay-key-file", keyFile, "--relay-directory", pg.Url()};
  test::ServerProcess one({.args = args, .expect = {"relay"}, .dataDir = ""});
  test::ServerProcess two({.args = args, .expect = {"relay"}, .dataDir = ""});
  ASSERT_TRUE(one.Start()) << one.Output();
  ASSERT_TRUE(two.Start()) << two.Output();
  auto token = [&](const std::string& who) {
    return server::SignRelayToken({who, "G22", std::time(nullptr) + 600}, key);
  };
  // Each phone talks to a different relay, so whatever they share has to pass between the two
  // processes.
  auto a = PhoneFor(one, "ana", token("a")), b = PhoneFor(two, "beto", token("b"));
  std::vector<Phone*> all{a.get(), b.get()};
  for (Phone* p : all) {
    ASSERT_TRUE(p->mp->ConnectUsingSettings());
    ASSERT_TRUE(PumpUntil(all, [&] { return p->callbacks.Has("connected"); }));
    p->mp->JoinLobby();
    ASSERT_TRUE(PumpUntil(all, [&] { return p->callbacks.Has("lobby"); }));
    p->mp->JoinRandomRoom();
    ASSERT_TRUE(PumpUntil(all, [&] { return p->mp->InRoom() || p->callbacks.Has("random failed 32760"); }));
    if (!p->mp->InRoom()) {
      p->mp->CreateRoom("SALA 909", RoomOptions{true, true, 2});
      ASSERT_TRUE(PumpUntil(all, [&] { return p->mp->InRoom(); }));
    }
  }
  EXPECT_EQ(b->mp->CurrentRoom()->name, "SALA 909");
  // The second phone found the room at its first try, though it was created through the other
  // relay.
  EXPECT_FALSE(b->callbacks.Has("random failed 32760"));
  ASSERT_TRUE(PumpUntil(all, [&] { return a->mp->CurrentRoomPlayerCount() == 2; }));
  b->mp->SetRoomCustomProperties({{"duration", int32_t{3}}});
  // The write is made through one relay and has to reach the player connected to the other.
  EXPECT_TRUE(PumpUntil(all, [&] { return a->callbacks.propertyWrites.size() == 1; }));
}

}  // namespace
}  // namespace g22
