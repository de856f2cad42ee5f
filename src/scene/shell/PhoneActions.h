// What the platform's back button (Escape on the desktop) and being sent to the background mean in this game.
#pragma once

namespace g22 {

class World;

// Binds the input actions "Back" and "Background" of the world to the game shell.
void BindPhoneActions(World& world);

}  // namespace g22
