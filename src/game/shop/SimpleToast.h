// A short platform notice over the game, available to every part of it.
#pragma once

#include <string>

#include "engine/Component.h"

namespace g22 {

class World;

class SimpleToast : public Component {
  G22_COMPONENT(SimpleToast)

  enum ToastLength { LENGTH_SHORT = 0, LENGTH_LONG = 1 };

  // A null text shows nothing.
  static void MakeToast(World& world, const char* text, ToastLength toastLength);

  // The console's way in: a short toast of `text`.
  void MakeShortToast(const std::string& text);
};

}  // namespace g22
