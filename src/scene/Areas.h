// The scene's areas, built in this order by BuildGameScene. Each area owns the objects it creates; an area
// that needs another's objects finds them by name (kit::Need), so the order below matters.
#pragma once

#include "engine/World.h"

namespace g22 {

// The canvas and the empty panel tree of the garage menus, the pause menu and the HUD (GameScene.cpp).
void BuildUiSkeleton(World& w);
// The 22 drivable cars, their 22 garage mock-ups, the shared paint material (garage/Cars.cpp).
void BuildCarsArea(World& w);
// Garage room, garage and street cameras, pointZero, platform (garage/GarageRoom.cpp).
void BuildGarageRoomArea(World& w);
// Colour picker, stats board, tuning level buttons, CarChoose/ColorController/... (garage/GarageUi.cpp).
void BuildGarageUiArea(World& w);
// Wallet, dealership, pop-ups, adverts, carousels, lock (shop/ShopArea.cpp).
void BuildShopArea(World& w);
// GameController, music, sounds, pause, cameras and scenery components (shell/ShellArea.cpp).
void BuildShellArea(World& w);
// City, circuit, race zone, opponents, race UI (race/RaceArea.cpp).
void BuildRaceArea(World& w);
// Online menu panels and NetworkControllerScript (online/OnlineArea.cpp).
void BuildOnlineArea(World& w);

}  // namespace g22
