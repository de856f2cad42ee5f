// A wait of a scene-set length for the lamp sequences; a length of zero waits one frame instead.
#pragma once

#include "engine/Sequence.h"

namespace g22 {

// A zero wait would resume within the same timer pass again and again, so it becomes a frame.
struct LampPhase {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const {
    if (seconds > 0) {
      Wait(seconds).await_suspend(h);
    } else {
      NextFrame().await_suspend(h);
    }
  }
  void await_resume() const noexcept {}
};

}  // namespace g22
