// The whole game in a real window for tests: the front end's own frames, real SDL events, pixels read back.
#pragma once

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/FrontEnd.h"
#include "engine/GameObject.h"
#include "engine/Ui.h"
#include "engine/World.h"
#include "scene/Session.h"
#include "support/GameHarness.h"

namespace g22::app::test {

using Rgb = std::array<int, 3>;

// How far apart two colours are: the sum of the channels' differences, 0..765.
inline int Distance(const Rgb& a, const Rgb& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

class WindowGame : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;

  void SetUp() override {
    SessionOptions o;
    o.dataDir = dir_.Path();
    o.echoLog = false;
    o.defineSettings = DefineFrontEndSettings;
    session_ = std::make_unique<Session>(o);
    session_->GetConsole().output = [](const std::string&) {};
    std::string error;
    ASSERT_TRUE(session_->SetSetting("r_vsync", "0", &error)) << error;
    front_ = std::make_unique<FrontEnd>(*session_);
    ASSERT_TRUE(front_->Init(&error)) << error;
    SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &width_, &height_);
    // The scene's starts and the garage's first timed steps.
    Run(1.0);
  }
  void TearDown() override {
    front_.reset();
    session_.reset();
  }

  World& W() { return session_->CurrentWorld(); }
  void Set(const std::string& name, const std::string& value) {
    std::string error;
    ASSERT_TRUE(session_->SetSetting(name, value, &error)) << error;
  }
  FrontEnd& Front() { return *front_; }

  // The interactive loop's frames, 1/60 s each, for about `seconds`.
  void Run(double seconds) {
    long frames = std::lround(seconds / kFrame);
    for (long i = 0; i < frames; ++i) ASSERT_TRUE(front_->Frame(kFrame));
  }
  void Cmd(const std::string& line) {
    Console::Result r = session_->GetConsole().ExecuteLine(line);
    ASSERT_TRUE(r.ok) << line << ": " << r.message;
  }
  Value Read(const std::string& path) {
    Value v;
    std::string error;
    EXPECT_TRUE(session_->GetConsole().ReadPath(path, v, &error)) << path << ": " << error;
    return v;
  }
  bool Shown(const std::string& object) { return Read("@" + object + ".active").AsBool(); }

  // Window pixels, origin top-left as in a screenshot.
  struct Point {
    float x, y;
  };
  // The centre of a UI element's rectangle at rest, or of the overlap of two elements' rectangles.
  Point CentreOf(const std::string& object) { return CentreOf(object, object); }
  Point CentreOf(const std::string& a, const std::string& b) {
    const Canvas* c = nullptr;
    UiRect::Box ba = BoxOf(a, &c), bb = BoxOf(b, &c);
    if (c == nullptr) return {0, 0};
    float x0 = std::max(ba.x, bb.x), x1 = std::min(ba.x + ba.w, bb.x + bb.w);
    float y0 = std::max(ba.y, bb.y), y1 = std::min(ba.y + ba.h, bb.y + bb.h);
    EXPECT_TRUE(x0 < x1 && y0 < y1) << a << " and " << b << " do not overlap";
    // The canvas is fitted to the window and centred, as the renderer draws it.
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    float s = std::min(w / c->referenceWidth, h / c->referenceHeight);
    float tx = (w - c->referenceWidth * s) * 0.5f, ty = (h - c->referenceHeight * s) * 0.5f;
    return {(x0 + x1) * 0.5f * s + tx, h - ((y0 + y1) * 0.5f * s + ty)};
  }

  // Resizes the window and runs frames until the drawing size follows. The X server answers in its own time,
  // and on a loaded machine that can be seconds whatever number of frames went by, so the wait is on the
  // clock: up to twenty seconds.
  void ResizeTo(int w, int h) {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_SetWindowSize(window, w, h);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      Run(kFrame);
      SDL_GL_GetDrawableSize(window, &width_, &height_);
    } while ((width_ != w || height_ != h) && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(width_, w);
    ASSERT_EQ(height_, h);
    Run(0.1);
  }

  struct ScreenBox {
    float x0, y0, x1, y1;  // window pixels, origin top-left
  };
  // Where a UI rectangle lands in the window: the canvas is fitted to the window and centred.
  ScreenBox OnScreen(const UiRect& r) {
    const Canvas* c = r.FindCanvas();
    UiRect::Box b = r.CanvasBox();
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    float s = std::min(w / c->referenceWidth, h / c->referenceHeight);
    float tx = (w - c->referenceWidth * s) * 0.5f, ty = (h - c->referenceHeight * s) * 0.5f;
    return {b.x * s + tx, h - ((b.y + b.h) * s + ty), (b.x + b.w) * s + tx, h - (b.y * s + ty)};
  }

  // A finger event as SDL delivers it: in 0..1 of the window, y down. Handled by the next frame.
  void Finger(Uint32 type, SDL_FingerID finger, Point p) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.timestamp = SDL_GetTicks();
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = p.x / static_cast<float>(width_);
    e.tfinger.y = p.y / static_cast<float>(height_);
    e.tfinger.pressure = type == SDL_FINGERUP ? 0.0f : 1.0f;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  void Down(SDL_FingerID finger, Point p) {
    Finger(SDL_FINGERDOWN, finger, p);
    Run(kFrame);
  }
  void Move(SDL_FingerID finger, Point p) {
    Finger(SDL_FINGERMOTION, finger, p);
    Run(kFrame);
  }
  void Up(SDL_FingerID finger, Point p) {
    Finger(SDL_FINGERUP, finger, p);
    Run(kFrame);
  }
  void Tap(SDL_FingerID finger, Point p) {
    Down(finger, p);
    Up(finger, p);
  }

  // The frame as it is drawn now, row by row from the top, RGB.
  std::vector<Rgb> Frame() {
    front_->Render();
    glFinish();
    std::vector<unsigned char> rgba(static_cast<size_t>(width_) * height_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<Rgb> out(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const unsigned char* p = &rgba[(static_cast<size_t>(height_ - 1 - y) * width_ + x) * 4];
        out[static_cast<size_t>(y) * width_ + x] = {p[0], p[1], p[2]};
      }
    return out;
  }

  // One pixel of the frame as it is drawn now.
  Rgb Pixel(Point p) {
    front_->Render();
    glFinish();
    unsigned char rgb[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(static_cast<GLint>(p.x), height_ - 1 - static_cast<GLint>(p.y), 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return {rgb[0], rgb[1], rgb[2]};
  }

  // Where a screenshot kept for a look by eye goes: a folder of the build tree, never the source tree or
  // whatever folder the test was started from.
  static std::string ShotPath(const std::string& name) {
    const std::filesystem::path dir = G22_WINDOW_SHOTS_DIR;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return (dir / name).string();
  }

  int width_ = 0, height_ = 0;

 private:
  // An element's rectangle in canvas units; `canvas` is left null when there is no such element.
  UiRect::Box BoxOf(const std::string& object, const Canvas** canvas) {
    GameObject* o = W().FindAny(object);
    UiRect* r = o ? o->GetComponent<UiRect>() : nullptr;
    if (r == nullptr || r->FindCanvas() == nullptr) {
      ADD_FAILURE() << "no UI element " << object;
      *canvas = nullptr;
      return {};
    }
    if (*canvas == nullptr) *canvas = r->FindCanvas();
    return r->CanvasBox();
  }

  g22::test::TempDir dir_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<FrontEnd> front_;
};

}  // namespace g22::app::test
