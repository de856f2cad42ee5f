// Draws every canvas of a world (rectangles, images, textures, text) and hit-tests the pointer against it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/DrawGroups.h"
#include "app/GlApi.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/UiLayout.h"

namespace g22 {
class World;
class GameObject;
class Button;
class InputField;
struct Texture;
}  // namespace g22

namespace g22::app {

// Latin-1 glyphs baked from a TrueType file at one pixel size.
struct Glyph {
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;    // in the atlas
  float xoff = 0, yoff = 0, w = 0, h = 0;  // pixels at the baked size, y down from the baseline
  float advance = 0;
};
struct FontAtlas {
  float size = 0;
  std::vector<Glyph> glyphs;  // code points 32..255
};

// The interface's four faces (regular and bold, small and large) baked into one coverage atlas.
struct FontBake {
  std::vector<FontAtlas> fonts;  // regular small, regular large, bold small, bold large
  std::vector<unsigned char> pixels;
  int rows = 0;  // the atlas is 1024 wide
  std::string error;
};
// Reads the fonts and bakes them: CPU only, safe on any thread.
FontBake BakeUiFonts();
// Starts baking on a thread of its own, so that the first UiRenderer::Init finds it done.
void StartBakingUiFonts();

// Decodes UTF-8 into code points; malformed bytes read as U+FFFD.
std::vector<uint32_t> DecodeUtf8(const std::string& text);

class UiRenderer {
 public:
  bool Init(std::string* error);
  // What went wrong but let Init go on (no fonts), for the log; empty when nothing did.
  const std::string& Warning() const { return warning_; }
  void Shutdown();
  // Draws the canvases over whatever is on screen (pixels, origin bottom-left).
  void Draw(World& world, int width, int height);
  // Draws one line of text at pixel position (left, baseline); for the console overlay.
  void DrawOverlayText(const std::string& text, float x, float y, float px, Color color, int width, int height);
  void DrawOverlayRect(float x, float y, float w, float h, Color color, int width, int height);
  long DrawCalls() const { return drawCalls_; }

  // The smallest size a text of the canvases is drawn at, in pixels: however far the canvas is scaled down,
  // texts stay this big (the front end sets it from the screen's density).
  void SetMinTextPx(float px) { minTextPx_ = px; }
  float MinTextPx() const { return minTextPx_; }
  // Each text the last Draw showed: the size it was drawn at and whether it kept inside its rectangle (the
  // objects are the world's as drawn: read this before the world changes).
  struct DrawnText {
    GameObject* object = nullptr;
    float px = 0;
    bool fits = true;
  };
  const std::vector<DrawnText>& DrawnTexts() const { return drawnTexts_; }

  struct Hit {
    Button* button = nullptr;
    InputField* field = nullptr;
    bool blocked = false;  // something of the UI is under the pointer
  };
  // The topmost UI element under a pixel (origin bottom-left), as the last drawing left it.
  Hit HitTest(World& world, Vec3 pixel, int width, int height);

 private:
  std::string warning_;
  struct Vertex {
    float x, y, u, v, r, g, b, a;
  };
  struct Element;
  struct Card;
  // `advance` (drawing, not hit-testing) moves the pop-ups' entrance and exit animations on.
  void Collect(World& world, int width, int height, std::vector<Element>& out, bool advance = false);
  struct PopIn {
    float dx, dy;    // canvas units it starts away from its place
    float scale;     // size it starts at
    double seconds;  // how long it takes to settle
  };
  // Where a card's drawing at rest goes at one point of its slide: p' = pivot + (p - pivot) * scale + slide.
  struct Motion {
    float pivotX = 0, pivotY = 0, scale = 1, slideX = 0, slideY = 0, alpha = 1;
  };
  // A pop-up card on its way in, in place, or on its way out. The game hides a card at once; its drawing
  // from the last frame it was shown is kept so it can still be seen leaving the way it came.
  struct Card {
    // The ids of the card and its parents, nearest first, as last shown: where its place in the drawing order
    // is once hidden.
    std::array<uint64_t, 8> path{};
    size_t pathLength = 0;
    PopIn look{};
    float progress = 0;      // 0 away, 1 in place
    double updated = 0;      // real time `progress` was last moved
    uint64_t lastFrame = 0;  // the last frame the game showed it
    bool leaving = false;
    uint64_t replayed = 0;                           // the last frame it was drawn leaving
    float pivotX = 0, pivotY = 0;                    // pixels: where it grows from
    float slideX = 0, slideY = 0;                    // pixels: how far away it starts
    std::vector<Vertex> drawn;                       // its subtree as last drawn, at rest
    std::vector<std::pair<GLuint, size_t>> batches;  // texture and vertex count of each run of `drawn`
    Motion Now() const;
  };
  std::vector<UiElement> layout_;   // the frame's layout, kept to reuse its memory
  std::vector<Card*> cardOf_;       // per layout element that is a card, its card
  std::map<uint64_t, Card> cards_;  // by the card object's id in the world below
  // The world and scene the cards belong to: a restart or a reloaded scene starts them over.
  WorldId cardsWorld_;
  uint64_t cardsScene_ = 0, cardsWorldFrame_ = 0;
  uint64_t frame_ = 0;
  Motion motion_;            // applied to every quad drawn
  Card* capture_ = nullptr;  // the card whose drawing is being kept, if any
  // `texture` 0 is a plain rectangle in the quad's colour.
  void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c, GLuint texture);
  void Emit(const Vertex* v, size_t n, GLuint texture);
  // Queues vertices for the frame's draws (see Flush).
  void Add(const Vertex* v, size_t n, GLuint texture);
  void DrawLeaving(Card& card);
  void Text(const std::string& text, float x0, float y0, float x1, float y1, float px, int align, bool bold, Color c);
  // The lines a text breaks into in a box this wide at this size.
  std::vector<std::vector<uint32_t>> WrapText(const std::string& text, float boxW, float px, bool bold) const;
  // Whether every line and all the ink of a text drawn at this size stays inside its box.
  bool TextFits(const std::string& text, float x0, float y0, float x1, float y1, float px, bool bold) const;
  // The size a text asking for `wanted` pixels is drawn at: never below the floor.
  float TextPx(float wanted) const;
  static constexpr float kLineHeight = 1.17f;  // of the text size
  float minTextPx_ = 0;
  std::vector<DrawnText> drawnTexts_;
  float TextWidth(const std::vector<uint32_t>& cps, const FontAtlas& f, float scale) const;
  const FontAtlas& PickFont(float px, bool bold) const;
  GLuint TextureFor(const Texture& t);
  void Flush();
  void Begin(int width, int height);

  GLuint programs_[2] = {0, 0};  // plain rectangles, textured quads
  GLint projLocs_[2] = {-1, -1};
  GLuint vao_ = 0, vbo_ = 0, atlas_ = 0;
  DrawGroups order_;                             // the frame's draws, keyed by texture (0: plain)
  std::vector<std::vector<Vertex>> groupVerts_;  // the vertices of each of them
  std::vector<Vertex> moved_;                    // a moving card's quad, as it is drawn this frame
  long drawCalls_ = 0;
  std::vector<FontAtlas> fonts_;  // regular small, regular large, bold small, bold large
  struct Uploaded {
    GLuint id = 0;
    uint64_t version = ~0ull;
  };
  std::map<const Texture*, Uploaded> textures_;
};

}  // namespace g22::app
