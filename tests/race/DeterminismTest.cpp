// The same start drives the same way, bit for bit: every rigid body's transform is hashed after every step of
// a race, run alone, run again, and run beside a second world of the same process stepped in turn.
#include <bit>
#include <cstdint>
#include <vector>

#include "RaceFixture.h"

namespace g22::test {
namespace {

uint64_t Mix(uint64_t h, float f) {
  uint32_t bits = std::bit_cast<uint32_t>(f);
  for (int i = 0; i < 4; ++i) h = (h ^ ((bits >> (8 * i)) & 0xff)) * 1099511628211ULL;
  return h;
}

// Every body of the world in scene order, by its transform's exact bits.
uint64_t HashBodies(World& w) {
  uint64_t h = 1469598103934665603ULL;
  for (GameObject* o : w.AllObjects()) {
    if (!o->ActiveInHierarchy() || o->GetComponent<RigidBody>() == nullptr) continue;
    Vec3 p = o->WorldPosition();
    Quat q = o->WorldRotation();
    for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) h = Mix(h, f);
  }
  return h;
}

// Puts the world's player car under an AI driver of its own on the south road and offers it the race, so
// the opponent and the player both drive the circuit.
void StartDrivenRace(GameHarness& h) {
  ASSERT_TRUE(h.Cmd("seed 11"));
  auto* race = h.W().GetInstance<StartRaceScript>();
  ASSERT_NE(race, nullptr);
  GameObject* car = race->PlayerCar();
  ASSERT_NE(car, nullptr);
  car->SetWorldPosition({-70, 0.6f, -60});
  car->SetWorldRotation(Quat::LookRotation({1, 0, 0}));
  car->GetComponent<VehicleController>()->driver = Driver::AI;
  auto* driver = car->GetComponent<AIDriver>();
  if (driver == nullptr) driver = &car->AddComponent<AIDriver>();
  driver->waypoints.clear();
  for (GameObject* p : h.W().FindAny("Waypoints")->Children()) driver->waypoints.push_back(p);
  driver->ResetProgress();
  h.Enter(car->Name(), "tag:zona_racha");
  h.Press("IWannaRacha");
}

constexpr int kFrames = 60 * 9;  // the fade, the countdown and a few seconds of both cars driving

std::vector<uint64_t> Record(GameHarness& h, int world) {
  std::vector<uint64_t> hashes;
  for (int i = 0; i < kFrames; ++i) {
    h.Step();
    hashes.push_back(HashBodies(*h.GetSession().GetWorld(world)));
  }
  return hashes;
}

class Determinism : public RaceTest {};

TEST_F(Determinism, EveryBodyMovesTheSameAloneAgainAndBesideASecondWorld) {
  StartDrivenRace(h);
  const std::vector<uint64_t> alone = Record(h, 1);
  ASSERT_NE(alone.front(), alone.back()) << "the cars moved";

  GameHarness again;
  again.RunFor(1.0);
  StartDrivenRace(again);
  EXPECT_EQ(Record(again, 1), alone);

  // Two worlds of one process, each stepped in turn by every frame: neither disturbs the other.
  GameHarness pair;
  pair.RunFor(1.0);
  ASSERT_TRUE(pair.Cmd("world 2"));
  pair.RunFor(1.0);  // world 1 is one second further on
  StartDrivenRace(pair);
  ASSERT_TRUE(pair.Cmd("world 1"));
  std::vector<uint64_t> second;
  for (int i = 0; i < kFrames; ++i) {
    pair.Step();
    second.push_back(HashBodies(*pair.GetSession().GetWorld(2)));
  }
  EXPECT_EQ(second, alone);
  EXPECT_EQ(pair.GetSession().WorldCount(), 2u);
}

}  // namespace
}  // namespace g22::test
