// The desktop front end: SDL window with a GL 3.3 context, input mapping, drawing, sound, console and screenshots.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AudioOut.h"
#include "app/SceneRenderer.h"
#include "app/UiRenderer.h"
#include "engine/Settings.h"
#include "engine/Ui.h"

namespace g22 {
class Session;
class Input;
class World;
}  // namespace g22

namespace g22::app {

// Starts SDL's video; false with a message when there is no display (SDL's invisible drivers count only when
// asked for by name in SDL_VIDEODRIVER).
bool OpenVideo(std::string* error);

// The window's console variables.
struct WindowSettings {
  Setting<int> width, height;
  Setting<bool> fullscreen, vsync, frameStats;
  Setting<bool> gles;      // OpenGL ES 3.0, the phone's renderer, instead of desktop GL 3.3
  Setting<float> density;  // drawn pixels per point for sizing texts; 0 asks the system
  Setting<int> shadows;
  Setting<int> shadowMapSize;
  Setting<int> msaa;  // samples per pixel of the window's buffers; 0 or 1 for none
};
// Defines them (once; a second call gives the same handles).
WindowSettings DefineFrontEndSettings(Settings& settings);

struct FrameTimes {
  double startToFirstFrameMs = -1;
  double wallMsSum = 0;  // frame start to frame start, world tick and drawing included
  double cpuMsSum = 0;   // process CPU time (the GL driver's threads too)
  long frames = 0;
  std::vector<float> cpuMs;  // each frame's CPU time, for the median: the first frames also compile shaders
  long drawCalls = 0;        // draw calls of the last frame, 3D and interface
  long vertices = 0;         // 3D vertices of the last frame
  long sunPasses = 0;        // frames that drew the sun's shadow map again
};

class FrontEnd {
 public:
  explicit FrontEnd(Session& session);
  ~FrontEnd();
  // Opens the window; false with a message when there is no display or no GL 3.3.
  bool Init(std::string* error);
  void Shutdown();
  // The interactive loop until the window closes or the game quits; the process exit code.
  int Run();
  // One frame of that loop: the window's events drive the input, the world moves on by `dt` seconds, and the
  // frame is drawn and shown. False, with nothing drawn, once the window is closing or the game has quit.
  bool Frame(double dt);
  // Draws the current frame of the session's world into the back buffer.
  void Render();
  void Present();
  // One frame of a script: events (the script owns the input), drawing, presenting, timing.
  void ScriptFrame();
  // Handles pending window events; `driveInput` false leaves the world's input to a script.
  void PumpEvents(bool driveInput);
  // Renders the current frame and writes it as a PNG; false with a message.
  bool Screenshot(const std::string& path, std::string* error);
  bool CloseRequested() const { return closeRequested_; }
  // Minimised or hidden (on a phone: sent to the background): the world stands still and the sound is off.
  bool InBackground() const { return background_; }
  bool AudioPaused() const { return audio_.Paused(); }
  const FrameTimes& Times() const { return times_; }
  // Drawn pixels per point of the screen (2 on a screen of twice the usual density) and the smallest text
  // size in pixels that follows from it.
  float Density() const { return density_; }
  float MinTextPx() const { return ui_.MinTextPx(); }
  // The texts of the last frame drawn, with their sizes and whether they kept inside their rectangles.
  const std::vector<UiRenderer::DrawnText>& DrawnTexts() const { return ui_.DrawnTexts(); }
  const SceneRenderer& Scene() const { return scene_; }
  // The shadows drawn: r_shadows, or when it says "as the renderer affords", the cars' on a graphics chip and
  // none on a software rasteriser.
  int SunShadows() const {
    const int asked = window.shadows.Get();
    return asked >= 0 ? asked : (softwareRenderer_ ? 0 : 1);
  }
  const WindowSettings window;
  void MarkProcessStart(uint64_t counter) { processStart_ = counter; }

 private:
  void HandleEvent(const SDL_Event& e, bool driveInput);
  // Reads the drawing size and the screen's density again, after any change to the window.
  void ReadDrawableSize();
  void OnClose();
  void EnterBackground();
  void LeaveBackground();
  void ApplyWindowSettings();
  void DrawConsole();

  Session& session_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  SceneRenderer scene_;
  UiRenderer ui_;
  AudioOut audio_;
  int width_ = 1280, height_ = 720;
  float density_ = 1;
  std::array<int, 3> appliedWindow_{};  // width, height and fullscreen as last set on the window
  bool closeRequested_ = false;
  bool background_ = false;
  bool softwareRenderer_ = false;  // the GL driver rasterises on the CPU
  bool consoleOpen_ = false;
  std::string consoleLine_;
  std::string consoleReply_;
  float mouseDx_ = 0, mouseDy_ = 0;
  Ref<Button> pressed_;
  Ref<InputField> focused_;
  uint64_t settingsVersion_ = 0;
  uint64_t processStart_ = 0;
  FrameTimes times_;
  double lastWall_ = -1, lastCpu_ = -1;
  void CountFrame();
  bool sdlVideo_ = false;
  static constexpr int64_t kMousePointer = -1;
  static constexpr int64_t kNoFinger = -2;
  int64_t primaryFinger_ = kNoFinger;  // the finger that acts as the mouse
  bool axesFromFrontEnd_ = false;
  // The world's on-screen driving pads (its UI model), laid out for the window's size.
  WorldId padsWorld_;
  Ref<TouchPads> pads_;
  int padsWidth_ = -1, padsHeight_ = -1;
  TouchPads* Pads();
  // A mouse position in window points as a pixel of the drawing (origin bottom-left).
  Vec3 MousePixel(int x, int y) const;
  void PointerMoved(int64_t id, Vec3 p);
  void PointerButton(int64_t id, Vec3 p, bool down);
  void DrawDriveControls();
  SDL_GameController* pad_ = nullptr;
  void ReadGamepad(Input& in);
};

}  // namespace g22::app
