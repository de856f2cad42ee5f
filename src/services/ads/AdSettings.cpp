/*
 * Registers the advertising variables with their defaults. The simulated network reads the delay,
 * fill rate and video length when a load or a show begins, so a change affects the next one, not
 * one under way.
 */
#include "engine/Settings.h"
#include "services/ads/AdNetwork.h"

namespace g22 {

void DefineAdsSettings(Settings& settings) {
  settings.Define("ads_appId", Settings::Type::String, "garagem22-app", "advertising application id");
  settings.Define("ads_bannerId", Settings::Type::String, "garagem22-banner-top", "banner ad-unit id");
  settings.Define("ads_rewardedId", Settings::Type::String, "garagem22-rewarded", "rewarded video ad-unit id");
  // SimulatedAdNetwork.cpp repeats 0.25, 1 and 5 as its fallbacks.
  settings.Define("ads_loadDelay", Settings::Type::Float, "0.25", "seconds of real time a rewarded video takes to load",
                  0, 600);
  settings.Define("ads_fillRate", Settings::Type::Float, "1", "chance that a rewarded video load succeeds (0-1)", 0, 1);
  settings.Define("ads_videoLength", Settings::Type::Float, "5", "seconds a rewarded video plays before its reward", 0,
                  600);
}

}  // namespace g22
