#include "engine/Settings.h"
#include "engine/World.h"
#include "services/backend/Backend.h"
#include "services/backend/HttpBackend.h"

namespace g22 {

void DefineBackendSettings(Settings& settings) {
  settings.Define("backend_url", std::string("http://127.0.0.1:7722"),
                  "game backend address (empty: play without a backend)");
  settings.Define("backend_titleId", std::string("G22"), "the game's title id on the backend");
  settings.Define("backend_timeout", 5.0f, "seconds a backend call may take before it fails", 0.1, 120);
}

void InstallBackend(World& world) {
  if (world.GetService<BackendService>() != nullptr) return;
  auto post = [&world](std::function<void()> fn) { world.Post(std::move(fn)); };
  Settings* settings = world.GetSettings();
  std::string url = settings ? settings->GetString("backend_url") : "";
  if (url.empty()) {
    world.SetService<BackendService>(std::make_shared<NoBackendService>(post));
    return;
  }
  HttpBackendConfig config{url, settings->GetString("backend_titleId"), settings->GetFloat("backend_timeout")};
  world.SetService<BackendService>(std::make_shared<HttpBackendService>(config, post, &world.GetLog()));
}

}  // namespace g22
