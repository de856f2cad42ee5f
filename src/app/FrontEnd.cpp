#include "app/FrontEnd.h"

#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "app/Gl.h"
#include "app/GlApi.h"
#include "engine/GameObject.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "scene/Session.h"

namespace g22::app {

namespace {

// SDL keys to the input model's canonical names; keys not listed are passed by their lower-case SDL name.
std::string KeyName(SDL_Keycode k) {
  switch (k) {
    case SDLK_UP:
      return "up";
    case SDLK_DOWN:
      return "down";
    case SDLK_LEFT:
      return "left";
    case SDLK_RIGHT:
      return "right";
    case SDLK_SPACE:
      return "space";
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return "shift";
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return "ctrl";
    case SDLK_ESCAPE:
      return "escape";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "enter";
    case SDLK_BACKSPACE:
      return "backspace";
    case SDLK_TAB:
      return "tab";
    default:
      break;
  }
  if (k >= SDLK_a && k <= SDLK_z) return std::string(1, static_cast<char>('a' + (k - SDLK_a)));
  if (k >= SDLK_0 && k <= SDLK_9) return std::string(1, static_cast<char>('0' + (k - SDLK_0)));
  if (k >= SDLK_F1 && k <= SDLK_F12) return "f" + std::to_string(1 + (k - SDLK_F1));
  std::string n = SDL_GetKeyName(k);
  for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return n;
}

// A phone's GPU resolves multisampled tiles on chip, so 4 samples cost it little; a software rasteriser pays for
// every sample in memory, and a desktop card is left to its driver's settings.
#ifdef __ANDROID__
constexpr int kDefaultMsaa = 4;
#else
constexpr int kDefaultMsaa = 0;
#endif

// A rasteriser on the CPU pays for the sun's depth map and every shadowed pixel out of the frame's own time:
// there the shadows would cost a third of a race frame.
bool IsSoftwareRasteriser(const std::string& renderer) {
  for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "SwiftShader"})
    if (renderer.find(name) != std::string::npos) return true;
  return false;
}

// Left, right and middle become 0, 1 and 2, while SDL numbers them 1, 3 and 2. Other buttons give
// -1, which callers must not pass on as a button.
int MouseIndex(Uint8 b) {
  return b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_RIGHT ? 1 : b == SDL_BUTTON_MIDDLE ? 2 : -1;
}

}  // namespace

WindowSettings DefineFrontEndSettings(Settings& s) {
  WindowSettings w;
  w.width = s.Define("r_width", 1280, "window width in pixels", 320, 16384);
  w.height = s.Define("r_height", 720, "window height in pixels", 240, 16384);
  w.fullscreen = s.Define("r_fullscreen", false, "fill the desktop instead of a window");
  w.vsync = s.Define("r_vsync", true, "wait for the display's refresh before showing a frame");
  w.frameStats = s.Define("r_frameStats", Settings::Environment("G22_FRAME_STATS").has_value(),
                          "print frame times to stderr (on by default when G22_FRAME_STATS is set)");
  w.gles = s.Define("r_gles", false, "draw through OpenGL ES 3.0, as phones do, instead of OpenGL 3.3");
  w.density =
      s.Define("ui_density", 0.0f,
               "pixels per point of the screen, which sets the smallest text size (0: as the system says)", 0.0, 8.0);
  w.shadows =
      s.Define("r_shadows", -1,
               "the sun's shadows: 0 none, 1 the cars', 2 also the trees', posts' and lamps'; -1 as the renderer "
               "affords (the cars' on a graphics chip, none on a software rasteriser)",
               -1, 2);
  w.shadowMapSize = s.Define("r_shadowMapSize", 1024, "texels a side of the sun's depth map", 256, 4096);
  w.msaa =
      s.Define("r_msaa", kDefaultMsaa,
               "anti-aliasing: samples per pixel (0, 2, 4 or 8; fewer when the driver refuses), at the next start");
  return w;
}

FrontEnd::FrontEnd(Session& session) : window(DefineFrontEndSettings(session.GetSettings())), session_(session) {}

FrontEnd::~FrontEnd() { Shutdown(); }

bool OpenVideo(std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *error = std::string("cannot open a window (no display? use --headless): ") + SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  std::optional<std::string> asked = Settings::Environment("SDL_VIDEODRIVER");
  if (driver != nullptr && (std::string(driver) == "offscreen" || std::string(driver) == "dummy") &&
      (!asked || *asked != driver)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    *error = "no display to open a window on (set DISPLAY, or run with --headless)";
    return false;
  }
  return true;
}

bool FrontEnd::Init(std::string* error) {
  // Touches are handled as touches (several at once on the driving pads), not as SDL's imitation mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // And a mouse is a mouse: on phones SDL would otherwise also report its clicks as touches, pressing twice.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // Counted by SDL: cheap when main has opened the video already.
  if (!OpenVideo(error)) return false;
  sdlVideo_ = true;
#ifdef G22_GLES_ONLY
  const bool gles = true;  // the phone's only renderer
#else
  const bool gles = window.gles.Get();
#endif
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  // The ground's shadows mark the pixels they have darkened (see SceneRenderer).
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  width_ = window.width.Get();
  height_ = window.height.Get();
  // The game is laid out for landscape: a phone turns it either way up, never to portrait (the manifest
  // says the same). High-density screens draw at their own pixels; the UI scales to them.
  SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (window.fullscreen.Get()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Anti-aliased when asked: a driver without that many samples gets half as many, down to none, since a
  // picture without anti-aliasing beats no picture.
  int samples = std::clamp(window.msaa.Get(), 0, 16);
  std::string refused;
  for (;;) {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 1 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 1 ? samples : 0);
    window_ = SDL_CreateWindow("Garagem 22", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_, height_, flags);
    if (window_ != nullptr) {
      gl_ = SDL_GL_CreateContext(window_);
      if (gl_ != nullptr) break;
    }
    const std::string why = SDL_GetError();
    if (samples <= 1) {
      *error = window_ == nullptr
                   ? "cannot open a window: " + why
                   : std::string(gles ? "no OpenGL ES 3.0 context: " : "no OpenGL 3.3 core context: ") + why;
      return false;
    }
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    refused += (refused.empty() ? "" : ", ") + std::to_string(samples) + " samples (" + why + ")";
    samples /= 2;
  }
  SetGlesContext(gles);
#ifndef G22_GLES_ONLY
  glewExperimental = GL_TRUE;
  GLenum glewRc = glewInit();
  // Without GLX (an EGL-only driver) GLEW reports "no GLX display" but has loaded the GL functions.
  if (glewRc != GLEW_OK && glGenVertexArrays == nullptr) {
    *error = std::string("cannot load OpenGL functions: ") + reinterpret_cast<const char*>(glewGetErrorString(glewRc));
    return false;
  }
#endif
  while (glGetError() != GL_NO_ERROR) {
  }
  auto glString = [](GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  // Which path draws matters when two machines show different pictures.
  session_.GetLog().Write("renderer: " + glString(GL_VERSION) + " on " + glString(GL_RENDERER));
  softwareRenderer_ = IsSoftwareRasteriser(glString(GL_RENDERER));
  if (window.shadows.Get() < 0 && softwareRenderer_)
    session_.GetLog().Write("sun shadows: off on a software rasteriser (--set r_shadows=1 draws them)");
  if (gles != (glString(GL_VERSION).rfind("OpenGL ES", 0) == 0)) {
    *error = "asked for " + std::string(gles ? "OpenGL ES" : "desktop OpenGL") + ", got " + glString(GL_VERSION);
    return false;
  }
  int gotSamples = 0;
  SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &gotSamples);
  session_.GetLog().Write(
      "anti-aliasing: " + (gotSamples > 1 ? std::to_string(gotSamples) + "x multisampling" : std::string("off")) +
      (refused.empty() ? "" : "; refused " + refused));
  SDL_GL_SetSwapInterval(window.vsync.Get() ? 1 : 0);
  settingsVersion_ = session_.GetSettings().Version();
  appliedWindow_ = {window.width.Get(), window.height.Get(), window.fullscreen.Get() ? 1 : 0};
  SDL_GL_GetDrawableSize(window_, &width_, &height_);
  if (!scene_.Init(error) || !ui_.Init(error)) return false;
  int stencil = 0;
  SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
  scene_.SetStencilBits(stencil);
  if (!ui_.Warning().empty()) session_.GetLog().Write(ui_.Warning());
  ReadDrawableSize();
  if (std::string why; !audio_.Init(&why)) session_.GetLog().Write(why);
  // Game controllers are optional: without the subsystem the keyboard and mouse still drive.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    session_.GetLog().Write(std::string("no game controllers: ") + SDL_GetError());
  // `framestats reset` starts the frame statistics over, so a benchmark can time one part of a session.
  session_.GetConsole().AddCommand("framestats", 1, 1, [this](Console&, const std::vector<Token>& args) {
    Console::Result r;
    if (args[0].text != "reset") {
      r.ok = false;
      r.message = "framestats takes: reset";
      return r;
    }
    double first = times_.startToFirstFrameMs;
    times_ = FrameTimes{};
    times_.startToFirstFrameMs = first;
    lastWall_ = lastCpu_ = -1;
    return r;
  });
  session_.GetConsole().AddCommand("screenshot", 1, 1, [this](Console&, const std::vector<Token>& args) {
    Console::Result r;
    std::string err;
    if (!Screenshot(args[0].text, &err)) {
      r.ok = false;
      r.message = err;
    }
    return r;
  });
  return true;
}

// Also works after a partial Init and when called twice, because each step checks what is really
// open and then clears it. The renderers are shut down first, while the GL context they belong to
// still exists.
void FrontEnd::Shutdown() {
  if (gl_ != nullptr) {
    scene_.Shutdown();
    ui_.Shutdown();
    SDL_GL_DeleteContext(gl_);
    gl_ = nullptr;
  }
  audio_.Shutdown();
  if (pad_ != nullptr) SDL_GameControllerClose(pad_);
  pad_ = nullptr;
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (sdlVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  sdlVideo_ = false;
}

// Converts the centre of a window point to pixels and turns y to point up. With a 1280x720 window
// drawn at 2560x1440, point (0, 0) becomes (0.5, 1438.5); at equal sizes it becomes (0, 719).
Vec3 FrontEnd::MousePixel(int x, int y) const {
  // The mouse speaks in window points, the drawing in pixels: on a high-density screen they differ.
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  float sx = w > 0 ? static_cast<float>(width_) / static_cast<float>(w) : 1.0f;
  float sy = h > 0 ? static_cast<float>(height_) / static_cast<float>(h) : 1.0f;
  return {(static_cast<float>(x) + 0.5f) * sx - 0.5f,
          static_cast<float>(height_) - (static_cast<float>(y) + 0.5f) * sy - 0.5f, 0};
}

void FrontEnd::ApplyWindowSettings() {
  Settings& st = session_.GetSettings();
  if (st.Version() == settingsVersion_) return;
  settingsVersion_ = st.Version();
  // Only what changed is applied: a change to another setting leaves a window the player has resized alone.
  const std::array<int, 3> asked = {window.width.Get(), window.height.Get(), window.fullscreen.Get() ? 1 : 0};
  if (asked != appliedWindow_) {
    appliedWindow_ = asked;
    SDL_SetWindowFullscreen(window_, window.fullscreen.Get() ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!window.fullscreen.Get()) SDL_SetWindowSize(window_, window.width.Get(), window.height.Get());
  }
  SDL_GL_SetSwapInterval(window.vsync.Get() ? 1 : 0);
  ReadDrawableSize();
}

namespace {
// A text's smallest size on a screen of the usual density, in pixels: what a desktop shows as body text,
// and on a phone the size below which a line has to be brought to the eye.
constexpr float kMinTextPoints = 16;
// The smallest screen the interface is laid out for, in points.
constexpr float kSmallestScreen[2] = {800, 480};
// Points per inch of a screen of the usual density, as each system counts them.
#ifdef __ANDROID__
constexpr float kPointsPerInch = 160;
#else
constexpr float kPointsPerInch = 96;
#endif
}  // namespace

void FrontEnd::ReadDrawableSize() {
  SDL_GL_GetDrawableSize(window_, &width_, &height_);
  padsWidth_ = padsHeight_ = -1;  // laid out again for the new size
  float density = window.density.Get();
  if (density <= 0) {
    // A desktop that scales its windows draws more pixels than the window has points; a phone's window is in
    // pixels, and its density is in its dots per inch. The larger of the two holds; a reported density a
    // little above the usual is rounding, not a denser screen.
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    density = w > 0 ? static_cast<float>(width_) / static_cast<float>(w) : 1.0f;
    float ddpi = 0;
    if (SDL_GetDisplayDPI(std::max(0, SDL_GetWindowDisplayIndex(window_)), &ddpi, nullptr, nullptr) == 0 && ddpi > 0)
      density = std::max(density, std::round(ddpi / kPointsPerInch * 4) / 4);
    density = std::clamp(density, 1.0f, 4.0f);
  }
  density_ = density;
  // The interface is laid out to hold its texts at the floor on the smallest screen it is made for, 800x480
  // points. A screen smaller than that in points (a dense phone, a window turned to portrait) would push the
  // floor past what its buttons hold, so there the floor follows the screen's size instead.
  const float roomFor = kMinTextPoints * std::min(static_cast<float>(width_) / kSmallestScreen[0],
                                                  static_cast<float>(height_) / kSmallestScreen[1]);
  ui_.SetMinTextPx(std::min(kMinTextPoints * density_, roomFor));
}

void FrontEnd::OnClose() {
  // Closing the window is leaving the game: it saves the wallet on its way out.
  session_.CurrentWorld().GetInput().TriggerAction("Quit");
  closeRequested_ = true;
}

void FrontEnd::EnterBackground() {
  if (background_) return;
  background_ = true;
  audio_.SetPaused(true);
  // The game saves and pauses as it sees fit: a phone may end a game in the background without a word.
  session_.CurrentWorld().GetInput().TriggerAction("Background");
  // Fingers on the pads are gone when the game comes back.
  if (TouchPads* pads = Pads()) pads->ReleaseAll();
}

void FrontEnd::LeaveBackground() {
  if (!background_) return;
  background_ = false;
  audio_.SetPaused(false);
}

void FrontEnd::HandleEvent(const SDL_Event& e, bool driveInput) {
  World& world = session_.CurrentWorld();
  Input& in = world.GetInput();
  switch (e.type) {
    case SDL_QUIT:
      OnClose();
      return;
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      EnterBackground();
      return;
    case SDL_APP_DIDENTERFOREGROUND:
      LeaveBackground();
      return;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_HIDDEN) EnterBackground();
      if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
          e.window.event == SDL_WINDOWEVENT_MAXIMIZED)
        LeaveBackground();
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
        ReadDrawableSize();
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      SDL_Keycode k = e.key.keysym.sym;
      bool down = e.type == SDL_KEYDOWN;
      if (down && !e.key.repeat && (k == SDLK_F1 || k == SDLK_BACKQUOTE)) {
        consoleOpen_ = !consoleOpen_;
        consoleOpen_ ? SDL_StartTextInput() : SDL_StopTextInput();
        return;
      }
      // F11, or Alt+Enter, switches between the window and the whole screen (the r_fullscreen setting).
      if (down && !e.key.repeat &&
          (k == SDLK_F11 || ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT) != 0))) {
        session_.GetSettings().Set("r_fullscreen", window.fullscreen.Get() ? "0" : "1");
        return;
      }
      if (down && !e.key.repeat && k == SDLK_F12) {
        std::string err;
        std::string path = "garagem22-" + std::to_string(SDL_GetTicks()) + ".png";
        if (Screenshot(path, &err))
          consoleReply_ = "saved " + path;
        else
          consoleReply_ = err;
        std::fprintf(stderr, "%s\n", consoleReply_.c_str());
        return;
      }
      if (consoleOpen_) {
        if (!down) return;
        if (k == SDLK_RETURN || k == SDLK_KP_ENTER) {
          Console::Result r = session_.GetConsole().ExecuteLine(consoleLine_);
          consoleReply_ = (r.ok ? "" : "error: ") + r.message;
          consoleLine_.clear();
        } else if (k == SDLK_BACKSPACE && !consoleLine_.empty()) {
          // Drop one whole UTF-8 character.
          do consoleLine_.pop_back();
          while (!consoleLine_.empty() && (static_cast<unsigned char>(consoleLine_.back()) & 0xC0) == 0x80);
        } else if (k == SDLK_ESCAPE) {
          consoleOpen_ = false;
          SDL_StopTextInput();
        }
        return;
      }
      if (InputField* f = focused_.Get(); f && down) {
        if (k == SDLK_BACKSPACE && !f->text.empty()) {
          std::string t = f->text;
          do t.pop_back();
          while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80);
          f->SetText(t);
          return;
        }
        if (k == SDLK_RETURN || k == SDLK_ESCAPE) {
          f->focused = false;
          focused_ = Ref<InputField>();
          SDL_StopTextInput();
          return;
        }
      }
      if (!driveInput || e.key.repeat) return;
      std::string name = KeyName(k);
      in.SetKey(name, down);
      // Back (Escape, a phone's back button) means what the screen the player is on says it means.
      if (down && (k == SDLK_ESCAPE || k == SDLK_AC_BACK)) in.TriggerAction("Back");
      return;
    }
    case SDL_CONTROLLERDEVICEADDED:
      if (pad_ == nullptr) pad_ = SDL_GameControllerOpen(e.cdevice.which);
      return;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (pad_ != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_)) == e.cdevice.which) {
        SDL_GameControllerClose(pad_);
        pad_ = nullptr;
        Input& pin = world.GetInput();
        pin.SetAxis("Horizontal", 0);
        pin.SetAxis("Vertical", 0);
      }
      return;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      if (!driveInput) return;
      bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A:
          in.SetKey("space", down);
          break;  // handbrake
        case SDL_CONTROLLER_BUTTON_X:
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
          in.SetKey("shift", down);
          break;  // nitrous
        case SDL_CONTROLLER_BUTTON_START:
          in.SetKey("escape", down);
          if (down) in.TriggerAction("Pause");
          break;
        default:
          break;
      }
      return;
    }
    case SDL_TEXTINPUT:
      if (consoleOpen_) {
        if (std::string(e.text.text) != "`") consoleLine_ += e.text.text;
      } else if (InputField* f = focused_.Get()) {
        std::string t = f->text + e.text.text;
        if (f->characterLimit <= 0 || static_cast<int>(DecodeUtf8(t).size()) <= f->characterLimit) f->SetText(t);
      }
      return;
    case SDL_MOUSEMOTION:
      if (!driveInput || e.motion.which == SDL_TOUCH_MOUSEID) return;
      mouseDx_ += static_cast<float>(e.motion.xrel);
      mouseDy_ -= static_cast<float>(e.motion.yrel);
      PointerMoved(kMousePointer, MousePixel(e.motion.x, e.motion.y));
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (!driveInput || e.button.which == SDL_TOUCH_MOUSEID) return;
      int b = MouseIndex(e.button.button);
      Vec3 p = MousePixel(e.button.x, e.button.y);
      if (b == 0) {
        PointerButton(kMousePointer, p, e.type == SDL_MOUSEBUTTONDOWN);
      } else {
        in.SetPointer(p);
        if (b > 0) in.SetMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
      }
      return;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      if (!driveInput) return;
      // Fingers come in 0..1 of the window, y down.
      Vec3 p{e.tfinger.x * static_cast<float>(width_), (1.0f - e.tfinger.y) * static_cast<float>(height_), 0};
      auto id = static_cast<int64_t>(e.tfinger.fingerId);
      if (e.type == SDL_FINGERMOTION)
        PointerMoved(id, p);
      else
        PointerButton(id, p, e.type == SDL_FINGERDOWN);
      return;
    }
    default:
      return;
  }
}

TouchPads* FrontEnd::Pads() {
  World& world = session_.CurrentWorld();
  if (padsWorld_ != world.Id()) {
    padsWorld_ = world.Id();
    pads_ = world.FindComponent<TouchPads>(false);
    padsWidth_ = padsHeight_ = -1;
  }
  TouchPads* pads = pads_.Get();
  if (pads != nullptr && (padsWidth_ != width_ || padsHeight_ != height_)) {
    pads->LayOut(width_, height_);
    padsWidth_ = width_;
    padsHeight_ = height_;
  }
  return pads;
}

void FrontEnd::PointerMoved(int64_t id, Vec3 p) {
  if (TouchPads* pads = Pads(); pads != nullptr && pads->PointerMoved(id, p)) return;
  if (id == kMousePointer || id == primaryFinger_) session_.CurrentWorld().GetInput().SetPointer(p);
}

void FrontEnd::PointerButton(int64_t id, Vec3 p, bool down) {
  World& world = session_.CurrentWorld();
  Input& in = world.GetInput();
  TouchPads* pads = Pads();
  if (pads != nullptr && (down ? pads->PointerDown(id, p) : pads->PointerUp(id))) return;
  // Everything else acts as the mouse: one finger at a time presses buttons and drags the picker.
  if (id != kMousePointer) {
    if (down && primaryFinger_ != kNoFinger) return;
    if (!down && id != primaryFinger_) return;
    primaryFinger_ = down ? id : kNoFinger;
  }
  in.SetPointer(p);
  in.SetMouseButton(0, down);
  UiRenderer::Hit hit = ui_.HitTest(world, p, width_, height_);
  if (down) {
    pressed_ = hit.button;
    if (InputField* old = focused_.Get(); old && old != hit.field) old->focused = false;
    focused_ = hit.field;
    if (hit.field) {
      hit.field->focused = true;
      SDL_StartTextInput();
    }
  } else {
    // A click is a press and a release on the same button, as players expect.
    Button* was = pressed_.Get();
    pressed_ = Ref<Button>();
    if (was != nullptr && was == hit.button && was->interactable) was->Click();
  }
}

void FrontEnd::DrawDriveControls() {
  TouchPads* pads = Pads();
  if (pads == nullptr || !pads->Shown()) return;
  for (size_t i = 0; i < pads->pads.size(); ++i) {
    const TouchPads::Pad& c = pads->pads[i];
    bool down = pads->IsHeld(i);
    ui_.DrawOverlayRect(c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0, {0.1f, 0.12f, 0.18f, down ? 0.75f : 0.4f}, width_,
                        height_);
    float px = (c.y1 - c.y0) * (c.label.size() > 2 ? 0.16f : 0.45f);
    float tw = px * 0.6f * static_cast<float>(c.label.size());
    ui_.DrawOverlayText(c.label, (c.x0 + c.x1 - tw) * 0.5f, (c.y0 + c.y1) * 0.5f - px * 0.5f, px,
                        {1, 1, 1, down ? 1.0f : 0.8f}, width_, height_);
  }
}

void FrontEnd::ReadGamepad(Input& in) {
  float h = 0, v = 0;
  if (pad_ != nullptr) {
    // Left stick steers, the triggers are throttle and brake; a small dead zone keeps a resting stick at zero.
    auto axis = [this](SDL_GameControllerAxis a) {
      float x = SDL_GameControllerGetAxis(pad_, a) / 32767.0f;
      return std::fabs(x) < 0.15f ? 0.0f : std::clamp(x, -1.0f, 1.0f);
    };
    h = axis(SDL_CONTROLLER_AXIS_LEFTX);
    v = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) - axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  }
  // The on-screen pads add to the stick while they are held.
  TouchPads* pads = Pads();
  if (pads != nullptr && !pads->Shown()) pads->ReleaseAll();
  bool held = pads != nullptr && pads->AnyHeld();
  if (held) pads->AddAxes(h, v);
  if (pad_ != nullptr || held || axesFromFrontEnd_) {
    in.SetAxis("Horizontal", std::clamp(h, -1.0f, 1.0f));
    in.SetAxis("Vertical", std::clamp(v, -1.0f, 1.0f));
  }
  // Once nothing of ours holds them, the axes go back to rest once and are left to others.
  axesFromFrontEnd_ = pad_ != nullptr || held;
}

void FrontEnd::PumpEvents(bool driveInput) {
  SDL_Event e;
  // Starts the frame's mouse motion over before any event can add to it.
  mouseDx_ = mouseDy_ = 0;
  while (SDL_PollEvent(&e)) HandleEvent(e, driveInput);
  // Runs after all events, so a change made by a shortcut or console command takes effect in this
  // frame.
  ApplyWindowSettings();
  // A script's pointer is in window pixels too, so the picker's geometry needs the window's size either way.
  session_.CurrentWorld().GetInput().SetScreenSize(static_cast<float>(width_), static_cast<float>(height_));
  if (driveInput) {
    Input& in = session_.CurrentWorld().GetInput();
    // Mouse axes: this frame's motion in pixels (y up), zero when the mouse did not move.
    in.SetAxis("Mouse X", mouseDx_);
    in.SetAxis("Mouse Y", mouseDy_);
    ReadGamepad(in);
    // The game locks the cursor while the mouse steers the view; the console needs it free.
    bool lock = in.CursorLocked() && !consoleOpen_;
    // SDL is asked to switch only when the mode really changes, not every frame.
    if (lock != (SDL_GetRelativeMouseMode() == SDL_TRUE)) SDL_SetRelativeMouseMode(lock ? SDL_TRUE : SDL_FALSE);
  }
}

// Draws a strip along the top of the window, as y points up: the line being typed above, the last
// reply in smaller type below it.
void FrontEnd::DrawConsole() {
  if (!consoleOpen_ && consoleReply_.empty()) return;
  float px = 22;
  if (consoleOpen_) {
    ui_.DrawOverlayRect(0, static_cast<float>(height_) - 64, static_cast<float>(width_), 64, {0, 0, 0, 0.7f}, width_,
                        height_);
    ui_.DrawOverlayText("> " + consoleLine_ + "_", 10, static_cast<float>(height_) - 32, px, Color::White(), width_,
                        height_);
    if (!consoleReply_.empty())
      ui_.DrawOverlayText(consoleReply_, 10, static_cast<float>(height_) - 60, px * 0.8f, {1, 0.85f, 0.4f, 1}, width_,
                          height_);
  }
}

void FrontEnd::Render() {
  World& world = session_.CurrentWorld();
  long before = scene_.VerticesDrawn();
  const long passesBefore = scene_.SunPasses();
  scene_.SetSunShadows(SunShadows(), window.shadowMapSize.Get());
  times_.drawCalls = scene_.Draw(world, width_, height_);
  times_.vertices = scene_.VerticesDrawn() - before;
  times_.sunPasses += scene_.SunPasses() - passesBefore;
  const long uiBefore = ui_.DrawCalls();
  ui_.Draw(world, width_, height_);
  times_.drawCalls += ui_.DrawCalls() - uiBefore;
  DrawDriveControls();
  DrawConsole();
  audio_.Publish(world);
}

void FrontEnd::Present() {
  SDL_GL_SwapWindow(window_);
  if (times_.startToFirstFrameMs < 0 && processStart_ != 0) {
    times_.startToFirstFrameMs =
        1000.0 * static_cast<double>(SDL_GetPerformanceCounter() - processStart_) / SDL_GetPerformanceFrequency();
    // Said at once, so a benchmark watching the output can time the first frame from outside.
    if (window.frameStats.Get()) {
      std::fprintf(stderr, "first frame on screen %.1f ms after start\n", times_.startToFirstFrameMs);
      std::fflush(stderr);
    }
  }
}

bool FrontEnd::Screenshot(const std::string& path, std::string* error) {
  Render();
  glFinish();
  // RGBA: the one read-back format that ES promises.
  std::vector<unsigned char> rgba(static_cast<size_t>(width_) * height_ * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<unsigned char> rgb(static_cast<size_t>(width_) * height_ * 3);
  for (size_t i = 0, n = static_cast<size_t>(width_) * height_; i < n; ++i)
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = rgba[i * 4 + c];
  // GL rows start at the bottom; PNG rows at the top.
  stbi_flip_vertically_on_write(1);
  if (stbi_write_png(path.c_str(), width_, height_, 3, rgb.data(), width_ * 3) == 0) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

void FrontEnd::CountFrame() {
  double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  double cpu = 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
  // The first call, or the first after a reset, has nothing to compare with and only records the
  // clocks. Later calls add the time since the previous one, so a frame runs from one count to the
  // next, waiting included in the wall time.
  if (lastWall_ >= 0) {
    times_.wallMsSum += wall - lastWall_;
    times_.cpuMsSum += cpu - lastCpu_;
    ++times_.frames;
    times_.cpuMs.push_back(static_cast<float>(cpu - lastCpu_));
  }
  lastWall_ = wall;
  lastCpu_ = cpu;
}

// Does not tick the world, so whoever calls it has to advance the game.
void FrontEnd::ScriptFrame() {
  PumpEvents(false);
  Render();
  Present();
  CountFrame();
}

bool FrontEnd::Frame(double dt) {
  PumpEvents(true);
  if (closeRequested_) return false;
  // In the background nothing moves and nothing is drawn until the window comes back.
  if (background_) return true;
  session_.CurrentWorld().Tick(dt);
  if (session_.CurrentWorld().QuitRequested()) return false;
  Render();
  Present();
  CountFrame();
  return true;
}

int FrontEnd::Run() {
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  while (!closeRequested_) {
    auto frameStart = Clock::now();
    double dt = std::chrono::duration<double>(frameStart - last).count();
    last = frameStart;
    if (!Frame(dt)) break;
    // Asleep in the background: woken by the next event, or a tenth of a second later.
    if (background_) {
      SDL_WaitEventTimeout(nullptr, 100);
      continue;
    }
    int fps = session_.CurrentWorld().TargetFrameRate();
    if (fps <= 0) fps = 60;
    if (!window.vsync.Get() || SDL_GL_GetSwapInterval() == 0) {
      auto next = frameStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
      std::this_thread::sleep_until(next);
    }
  }
  return 0;
}

}  // namespace g22::app
