// Bought wheels are seen on the garage's mock-up at every ride height: lowering the body never hides them.
#include <vector>

#include "app/window/WindowGame.h"

namespace g22::app::test {
namespace {

class WheelsVisible : public WindowGame {
 protected:
  // The whole frame as it is drawn now, without moving the game on.
  std::vector<unsigned char> Frame() {
    Pixel({0, 0});  // draws the frame
    std::vector<unsigned char> rgb(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }
  // How many pixels the wheel models change between rim 0 and rim `rim`, both drawn at the same instant.
  int PixelsTheRimChanges(const std::string& mockup, int rim) {
    const std::string call = "call " + mockup + ":MockupController.SetWheelOptions ";
    Cmd(call + "0");
    const std::vector<unsigned char> plain = Frame();
    Cmd(call + std::to_string(rim));
    const std::vector<unsigned char> bought = Frame();
    int changed = 0;
    for (size_t i = 0; i + 2 < plain.size(); i += 3) {
      int d = 0;
      for (size_t c = 0; c < 3; ++c) d += std::abs(plain[i + c] - bought[i + c]);
      if (d > 60) ++changed;
    }
    return changed;
  }
};

// The rims are told apart by the pixels they change between two frames drawn at the same instant, so the
// turning platform changes nothing else; the same count with the body hidden is all there is of the wheels
// to see from the garage camera.
TEST_F(WheelsVisible, LoweredBodyLeavesTheBoughtWheelsInSight) {
  ASSERT_EQ(Read("CarChoose.carChoosed").AsString(), "gol") << "a fresh game starts with the gol";
  const std::string mockup = "MOCKUP-GOLGT";
  GameObject* body = W().FindAny(mockup)->Child(0);
  ASSERT_NE(body, nullptr);
  for (int level : {0, 3}) {
    SCOPED_TRACE("suspension level " + std::to_string(level));
    if (level > 0) Cmd("call " + mockup + ":MockupController.SetDistanceWheelFromCar " + std::to_string(level));
    body->SetActive(false);
    const int bare = PixelsTheRimChanges(mockup, 2);
    body->SetActive(true);
    const int seen = PixelsTheRimChanges(mockup, 2);
    ASSERT_GT(bare, 100) << "the rims are not told apart even without the body";
    // From this angle the body always hides the far wheels and the tops of the near ones: the near wheels
    // standing out of their arches show about a quarter to a third of all rim pixels, wheels sunk into the
    // body about a tenth.
    EXPECT_GT(seen * 100, bare * 17) << "of " << bare << " px of rim, " << seen << " px are seen";
  }
}

}  // namespace
}  // namespace g22::app::test
