/*
 * Holds one message and the real time at which it ends. Expiry clears nothing: each query compares
 * that time with the world's clock, and a new Show replaces the message instead of queueing.
 */
#include "services/toast/OverlayToast.h"

#include <algorithm>
#include <memory>

#include "engine/World.h"

namespace g22 {

void OverlayToast::Show(const std::string& text, ToastDuration duration) {
  text_ = text;
  // A long toast shown at 10 s ends at 13.5 s.
  until_ = world_.RealTime() + (duration == ToastDuration::Long ? kLongSeconds : kShortSeconds);
}

bool OverlayToast::Visible() const { return until_ > world_.RealTime() + 1e-9; }

std::string OverlayToast::CurrentText() const { return Visible() ? text_ : std::string(); }

double OverlayToast::SecondsLeft() const { return Visible() ? std::max(0.0, until_ - world_.RealTime()) : 0.0; }

OverlayToast* InstallOverlayToast(World& world) {
  // Null when another kind of toast is installed.
  if (PlatformToast* existing = world.GetService<PlatformToast>()) return dynamic_cast<OverlayToast*>(existing);
  auto toast = std::make_shared<OverlayToast>(world);
  OverlayToast* raw = toast.get();
  world.SetService<PlatformToast>(std::move(toast));
  return raw;
}

}  // namespace g22
