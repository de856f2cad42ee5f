// The sun's shadows in a real window: a car on open ground in a low sun, seen from straight above, with the
// pixels read back. The scene is the test's own, so where the shadow must fall is known from the sun alone.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/FrontEnd.h"
#include "app/Meshes.h"
#include "engine/GameObject.h"
#include "engine/Render.h"
#include "engine/World.h"
#include "scene/Session.h"
#include "support/GameHarness.h"

namespace g22::app::test {
namespace {

// The sun shines along +x and down, about 50 degrees over the ground: a car's shadow reaches past its +x side
// by most of its height and none of it past the -x side.
const Vec3 kSunRays = Vec3{1, -1.2f, 0}.Normalized();
constexpr float kCameraHeight = 9.0f;

void BuildOpenGround(World& w) {
  GameObject& cam = w.CreateObject("Main Camera");
  cam.AddComponent<Camera>();
  cam.SetWorldPosition({0, kCameraHeight, 0});
  cam.LookAt({0, 0, 0}, {0, 0, 1});
  GameObject& sun = w.CreateObject("Sun");
  sun.AddComponent<Light>();
  sun.SetWorldRotation(Quat::LookRotation(kSunRays));
  GameObject& ground = w.CreateObject("Ground");
  ground.AddComponent<MeshRenderer>().tint = {0.5f, 0.5f, 0.5f, 1};
  ground.SetLocalScale({40, 0.1f, 40});
  ground.SetWorldPosition({0, -0.05f, 0});
  GameObject& car = w.CreateObject("Car");
  auto& mesh = car.AddComponent<MeshRenderer>();
  mesh.mesh = "car:gol";
  mesh.tint = {0.9f, 0.9f, 0.9f, 1};
}

class SunShadow : public ::testing::Test {
 protected:
  void Open(const std::vector<std::pair<std::string, std::string>>& settings) {
    SessionOptions o;
    o.dataDir = dir_.Path();
    o.echoLog = false;
    o.defineSettings = DefineFrontEndSettings;
    o.sceneBuilder = BuildOpenGround;
    session_ = std::make_unique<Session>(o);
    std::string error;
    ASSERT_TRUE(session_->SetSetting("r_vsync", "0", &error)) << error;
    // Drawn here on Mesa's software rasteriser, which leaves the shadows off unless asked.
    ASSERT_TRUE(session_->SetSetting("r_shadows", "1", &error)) << error;
    for (const auto& [k, v] : settings) ASSERT_TRUE(session_->SetSetting(k, v, &error)) << error;
    front_ = std::make_unique<FrontEnd>(*session_);
    ASSERT_TRUE(front_->Init(&error)) << error;
    SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &width_, &height_);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(front_->Frame(1.0 / 60));
  }
  void TearDown() override {
    front_.reset();
    session_.reset();
  }
  void Set(const std::string& name, const std::string& value) {
    std::string error;
    ASSERT_TRUE(session_->SetSetting(name, value, &error)) << error;
  }

  // The frame as drawn now (the world not moved on).
  void Draw() {
    front_->Render();
    glFinish();
    frame_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, frame_.data());
  }
  // The mean brightness (0..255) round where a ground point is seen, over 5x5 pixels.
  float Brightness(float x, float z) {
    const Camera* cam = MainCamera(session_->CurrentWorld());
    const GameObject& co = cam->Object();
    const Mat4 vp = Mat4::Perspective(cam->fieldOfView, static_cast<float>(width_) / static_cast<float>(height_),
                                      cam->nearClip, cam->farClip) *
                    Mat4::View(co.WorldPosition(), co.WorldRotation());
    const float clip[4] = {vp.m[0] * x + vp.m[8] * z + vp.m[12], vp.m[1] * x + vp.m[9] * z + vp.m[13], 0,
                           vp.m[3] * x + vp.m[11] * z + vp.m[15]};
    const int px = static_cast<int>((clip[0] / clip[3] * 0.5f + 0.5f) * static_cast<float>(width_));
    const int py = static_cast<int>((clip[1] / clip[3] * 0.5f + 0.5f) * static_cast<float>(height_));
    EXPECT_TRUE(px >= 2 && py >= 2 && px < width_ - 2 && py < height_ - 2) << "(" << x << ", " << z << ") off screen";
    float sum = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const size_t at =
            (static_cast<size_t>(py + dy) * static_cast<size_t>(width_) + static_cast<size_t>(px + dx)) * 3;
        sum += static_cast<float>(frame_[at] + frame_[at + 1] + frame_[at + 2]) / 3.0f;
      }
    return sum / 25.0f;
  }

  g22::test::TempDir dir_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<FrontEnd> front_;
  std::vector<unsigned char> frame_;
  int width_ = 0, height_ = 0;
};

TEST_F(SunShadow, FallsAwayFromTheSunAndLeavesLitFacesAlone) {
  Open({});
  const CarSize size = CarSizeOf("gol");
  // On the ground beyond the car's side, past the soft contact shade round its outline.
  const float beside = size.width * 0.5f + 0.6f;
  const float middle = 0.3f;  // and a little towards the front, clear of the wheels
  Draw();
  const float shaded = Brightness(beside, middle), sunny = Brightness(-beside, middle);
  const float roof = Brightness(0, 0), bonnet = Brightness(0, size.length * 0.35f);
  Set("r_shadows", "0");
  Draw();
  const float roofUnshadowed = Brightness(0, 0), bonnetUnshadowed = Brightness(0, size.length * 0.35f);
  const float sunnyUnshadowed = Brightness(-beside, middle);
  // The ground past the car's far side from the sun lies in its shadow; the side towards the sun does not.
  EXPECT_LT(shaded, sunny * 0.75f) << "shadow side " << shaded << ", sun side " << sunny;
  EXPECT_NEAR(sunny, sunnyUnshadowed, 6) << "the sunlit ground changed with the shadows on";
  // The car's top faces the sun: it must not shadow itself there (acne would darken it in stripes).
  EXPECT_NEAR(roof, roofUnshadowed, 6) << "the roof darkened with the shadows on";
  EXPECT_NEAR(bonnet, bonnetUnshadowed, 6) << "the bonnet darkened with the shadows on";
}

TEST_F(SunShadow, StillSceneKeepsItsMapAndAMovedCarTakesItsShadowAlong) {
  Open({});
  const long passes = front_->Scene().SunPasses();
  ASSERT_GE(passes, 1);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(front_->Frame(1.0 / 60));
  EXPECT_EQ(front_->Scene().SunPasses(), passes) << "nothing moved, yet the shadow map was drawn again";

  // The car moves half its width towards the sun: the ground it shaded comes out into the sun.
  const CarSize size = CarSizeOf("gol");
  const float beside = size.width * 0.5f + 0.6f;
  Draw();
  const float before = Brightness(beside, 0.3f);
  session_->CurrentWorld().FindAny("Car")->SetWorldPosition({-size.width, 0, 0});
  Draw();
  const float after = Brightness(beside, 0.3f), sunny = Brightness(-beside - size.width, 0.3f);
  EXPECT_GT(front_->Scene().SunPasses(), passes);
  EXPECT_LT(before, sunny * 0.75f) << "no shadow before the car moved";
  EXPECT_NEAR(after, sunny, 6) << "the shadow stayed behind where the car was";
}

// More samples than the driver has: the window still opens, with fewer or none, and the log says what it got.
TEST_F(SunShadow, AntiAliasingFallsBackToWhatTheDriverHas) {
  Open({{"r_msaa", "16"}});
  int samples = -1;
  SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
  EXPECT_LE(samples, 16);
  bool said = false;
  Log& log = session_->GetLog();
  for (size_t i = 0; i < log.Count(); ++i) said = said || log.Line(i).find("anti-aliasing: ") != std::string::npos;
  EXPECT_TRUE(said) << "the log does not say which anti-aliasing the window got";
  Draw();
  EXPECT_GT(Brightness(-3, 0), 20) << "nothing drawn with anti-aliasing asked for";
}

}  // namespace
}  // namespace g22::app::test
