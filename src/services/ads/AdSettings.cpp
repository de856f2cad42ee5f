/*
 * Registers the console variables of the advertising network, each with a default and a help text,
 * the float ones also with a lowest and a highest value.
 */
#include "engine/Settings.h"
#include "services/ads/AdNetwork.h"

namespace g22 {

void DefineAdsSettings(Settings& settings) {
  // The explicit type keeps the template from deducing a C string from the literal.
  settings.Define<std::string>("ads_appId", "garagem22-app", "advertising application id");
  settings.Define<std::string>("ads_bannerId", "garagem22-banner-top", "banner ad-unit id");
  settings.Define<std::string>("ads_rewardedId", "garagem22-rewarded", "rewarded video ad-unit id");
  settings.Define("ads_loadDelay", 0.25f, "seconds of real time a rewarded video takes to load", 0, 600);
  settings.Define("ads_fillRate", 1.0f, "chance that a rewarded video load succeeds (0-1)", 0, 1);
  settings.Define("ads_videoLength", 5.0f, "seconds a rewarded video plays before its reward", 0, 600);
}

}  // namespace g22
