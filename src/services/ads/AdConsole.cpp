/*
 * Adds a console command that acts on the simulated advertising network of the console's world.
 * The network is looked up on each call rather than at registration, so the command may be added
 * before a network is installed.
 */
#include "services/ads/AdConsole.h"

#include <string>

#include "engine/World.h"
#include "engine/console/Console.h"
#include "services/ads/SimulatedAdNetwork.h"

namespace g22 {

void AddAdvertCommand(Console& console) {
  console.AddCommand("advert", 1, 1, [](Console& c, const std::vector<Token>& args) -> Console::Result {
    // The cast gives null both for a missing network and for one of another kind.
    auto* network = dynamic_cast<SimulatedAdNetwork*>(c.W().GetService<AdNetwork>());
    if (!network) return {false, "no advertising network in this world"};
    const std::string& what = args[0].text;
    if (what == "close") {
      if (!network->CloseAdvert()) return {false, "no advert is showing"};
      return {};
    }
    if (what == "status") {
      // secondsLeft counts only a playing video, so it reads 0 during a load.
      std::string s = std::string("showing ") + (network->AdvertShowing() ? "1" : "0") + " secondsLeft " +
                      std::to_string(network->AdvertSecondsLeft()) + " loaded " +
                      (network->RewardedVideoInstance().IsLoaded() ? "1" : "0") + " loading " +
                      (network->VideoLoading() ? "1" : "0") + " banner " + (network->BannerShown() ? "1" : "0");
      if (c.output) c.output(s);
      return {true, s};
    }
    return {false, "advert takes close or status"};
  });
}

}  // namespace g22
