// A viewing room with every car body and wheel option, for checking the models and timing the renderer.
#pragma once

namespace g22 {
class World;
}

namespace g22::app {

void BuildGallery(World& world);

}  // namespace g22::app
