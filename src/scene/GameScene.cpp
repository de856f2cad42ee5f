#include "scene/GameScene.h"

#include "physics/PhysicsWorld.h"
#include "scene/Session.h"

namespace g22 {

void DefineGameSettings(Settings& settings) {
  settings.Define("g_demo", Settings::Type::Bool, "0", "run the built-in demo script when no script is given");
}

void BuildGameScene(World& /*world*/) {}

void SetUpGameWorld(World& world) {
  PhysicsWorld::Install(world);
  world.SetSceneBuilder(&BuildGameScene);
  world.LoadScene();
}

}  // namespace g22
