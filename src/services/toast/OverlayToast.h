// The desktop toast: a message drawn over the game for the platform's short or long duration.
#pragma once

#include <string>

#include "services/toast/PlatformToast.h"

namespace g22 {

class World;

class OverlayToast : public PlatformToast {
 public:
  static constexpr double kShortSeconds = 2.0;
  static constexpr double kLongSeconds = 3.5;

  explicit OverlayToast(World& world) : world_(world) {}

  void Show(const std::string& text, ToastDuration duration) override;

  // The message to draw now; empty once its time is over.
  bool Visible() const;
  std::string CurrentText() const;
  double SecondsLeft() const;

 private:
  World& world_;
  std::string text_;
  double until_ = -1;
};

// Puts the desktop toast into the world unless one is there already.
OverlayToast* InstallOverlayToast(World& world);

}  // namespace g22
