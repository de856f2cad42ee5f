/*
 * Hands a text to the platform's toast service and drops it silently when that service is absent.
 */
#include "game/shop/SimpleToast.h"

#include "engine/World.h"
#include "services/toast/PlatformToast.h"

namespace g22 {

void SimpleToast::MakeToast(World& world, const char* text, ToastLength toastLength) {
  if (text == nullptr) return;
  PlatformToast* toast = world.GetService<PlatformToast>();
  if (!toast) return;
  // Any value other than LENGTH_LONG gives a short toast.
  toast->Show(text, toastLength == LENGTH_LONG ? ToastDuration::Long : ToastDuration::Short);
}

void SimpleToast::MakeShortToast(const std::string& text) { MakeToast(GetWorld(), text.c_str(), LENGTH_SHORT); }

G22_REFLECT(SimpleToast) { t.Op("MakeToast", &SimpleToast::MakeShortToast); }

}  // namespace g22
