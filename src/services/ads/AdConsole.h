// The console's `advert` command: `advert close` closes the advert on screen, `advert status` prints its state.
#pragma once

namespace g22 {

class Console;

void AddAdvertCommand(Console& console);

}  // namespace g22
