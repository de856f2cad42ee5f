// The platform's short notice over the game, with a short and a long duration.
#pragma once

#include <string>

namespace g22 {

enum class ToastDuration { Short, Long };

class PlatformToast {
 public:
  virtual ~PlatformToast() = default;
  virtual void Show(const std::string& text, ToastDuration duration) = 0;
};

}  // namespace g22
