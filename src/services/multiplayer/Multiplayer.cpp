/*
 * Keeps the list of callback targets and turns the world's settings into the plain struct a
 * service connects with. The list holds raw pointers, so a target has to be removed before it
 * dies.
 */
#include "services/multiplayer/Multiplayer.h"

#include <algorithm>

#include "engine/Settings.h"
#include "engine/World.h"

namespace g22 {

std::string_view NetTypeName(const NetValue& v) {
  return std::visit([](const auto& x) { return NetTypeNameOf<std::decay_t<decltype(x)>>(); }, v);
}

void MultiplayerService::AddCallbackTarget(MultiplayerCallbacks* target) {
  // Null and repeated targets are ignored, so one removal undoes any number of registrations.
  if (target != nullptr && !IsTarget(target)) targets_.push_back(target);
}

void MultiplayerService::RemoveCallbackTarget(MultiplayerCallbacks* target) {
  // May run in the middle of a callback: ForEachTarget walks a copy of the list and asks IsTarget
  // before each call.
  targets_.erase(std::remove(targets_.begin(), targets_.end(), target), targets_.end());
}

bool MultiplayerService::IsTarget(MultiplayerCallbacks* t) const {
  return std::find(targets_.begin(), targets_.end(), t) != targets_.end();
}

void DefineMultiplayerSettings(Settings& settings) {
  settings.Define("mp_server", Settings::Type::String, "127.0.0.1:7723",
                  "realtime relay as host:port; empty keeps the game offline");
  settings.Define("mp_appId", Settings::Type::String, "garagem22", "application id the relay admits");
  settings.Define("mp_appVersion", Settings::Type::String, "1.0", "application version; the relay admits one");
  settings.Define("mp_simLoss", Settings::Type::Float, "0", "share of stream packets dropped on purpose (tests)", 0,
                  1);
}

MultiplayerSettings ReadMultiplayerSettings(const Settings& settings) {
  // The token stays empty here because it is no setting; it comes later through SetAuthToken.
  MultiplayerSettings s;
  s.server = settings.GetString("mp_server");
  s.appId = settings.GetString("mp_appId");
  s.appVersion = settings.GetString("mp_appVersion");
  s.simulatedLoss = settings.GetFloat("mp_simLoss");
  return s;
}

void InstallOfflineMultiplayer(World& world) {
  if (world.GetService<MultiplayerService>() != nullptr) return;
  world.SetService<MultiplayerService>(std::make_shared<OfflineMultiplayerService>());
}

}  // namespace g22
