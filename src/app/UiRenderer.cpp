#include "app/UiRenderer.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>

#include "app/Gl.h"
#include "engine/GameObject.h"
#include "engine/Ui.h"
#include "engine/UiLayout.h"
#include "engine/World.h"

namespace g22::app {

namespace {

// Shared by both programs; positions arrive in pixels and uProj takes them to clip space.
const char* kVertex = R"(#version 330 core
layout(location=0) in vec2 aPos;
layout(location=1) in vec2 aUv;
layout(location=2) in vec4 aColor;
uniform mat4 uProj;
out vec2 vUv;
out vec4 vColor;
void main() {
  gl_Position = uProj * vec4(aPos, 0.0, 1.0);
  vUv = aUv;
  vColor = aColor;
}
)";

// Plain rectangles have a program without a texture fetch: a software rasteriser runs both sides of a branch
// and pays for every instruction per pixel.
const char* kFragmentSolid = R"(#version 330 core
in vec4 vColor;
out vec4 outColor;
void main() { outColor = vColor; }
)";

// Text reads the font atlas, whose coverage the sampler returns as alpha over white; images their colours.
const char* kFragmentTextured = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 outColor;
void main() { outColor = vColor * texture(uTex, vUv); }
)";

// Only the regular face is required: BakeUiFonts uses it for bold as well when the bold file
// cannot be read.
const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// The atlas holds codes 32 to 255, and glyph i is code 32 + i. AtlasCode must keep its results in
// this range, since its callers index the glyphs without a check.
constexpr int kFirstChar = 32;
constexpr int kCharCount = 224;
constexpr int kAtlasWidth = 1024;

// Opens at the end of the file so that tellg gives its size, then rewinds to read. An empty file
// counts as a failure.
bool ReadBytes(const char* path, std::vector<unsigned char>& out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size <= 0) return false;
  out.resize(static_cast<size_t>(size));
  in.seekg(0);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
}

// Bakes one face at one size into `atlas` (kAtlasWidth wide) at column `x`, row `y`, growing it as needed;
// returns the rows it took, 0 when the face could not be baked.
int BakeInto(const std::vector<unsigned char>& ttf, float px, int x, int y, int width, FontBake& atlas,
             FontAtlas& font) {
  // The scratch bitmap's height limit. The bake returns the rows used when all characters fit and
  // zero or less otherwise, so a face that needs more rows than this is reported as failed.
  constexpr int kMaxRows = 1024;
  std::vector<unsigned char> bitmap(static_cast<size_t>(width) * kMaxRows);
  std::vector<stbtt_bakedchar> baked(kCharCount);
  int r = stbtt_BakeFontBitmap(ttf.data(), 0, px, bitmap.data(), width, kMaxRows, kFirstChar, kCharCount, baked.data());
  if (r <= 0) return 0;
  // Rounded up to a multiple of four, so 201 used rows take 204, without passing the bitmap's end.
  const int rows = std::min(kMaxRows, (r + 3) & ~3);
  // The width is fixed, so adding rows leaves the faces already copied where they are. The second
  // small face adds rows only if it is taller than the first.
  if (atlas.rows < y + rows) {
    atlas.rows = y + rows;
    atlas.pixels.resize(static_cast<size_t>(kAtlasWidth) * atlas.rows);
  }
  // Copied row by row because the scratch bitmap may be narrower than the atlas: the small faces
  // are baked half as wide.
  for (int row = 0; row < rows; ++row)
    std::copy_n(bitmap.begin() + static_cast<std::ptrdiff_t>(row) * width, width,
                atlas.pixels.begin() + static_cast<std::ptrdiff_t>(y + row) * kAtlasWidth + x);
  font.size = px;
  font.glyphs.resize(kCharCount);
  for (int i = 0; i < kCharCount; ++i) {
    const stbtt_bakedchar& b = baked[i];
    Glyph& g = font.glyphs[i];
    // Texture v is fixed up once the atlas's height is known; here it is in rows.
    g.u0 = static_cast<float>(x + b.x0) / kAtlasWidth;
    g.v0 = static_cast<float>(y + b.y0);
    g.u1 = static_cast<float>(x + b.x1) / kAtlasWidth;
    g.v1 = static_cast<float>(y + b.y1);
    g.xoff = b.xoff;
    g.yoff = b.yoff;
    g.w = static_cast<float>(b.x1 - b.x0);
    g.h = static_cast<float>(b.y1 - b.y0);
    g.advance = b.xadvance;
  }
  return rows;
}

// The font bake in progress, if there is one. Taking its result with get() leaves the future
// invalid again, and valid() is how Init and StartBakingUiFonts tell the two states apart.
std::future<FontBake>& PendingBake() {
  static std::future<FontBake> pending;
  return pending;
}

}  // namespace

// Touches no GL state, so it can run on a worker thread while the context belongs to another. On
// failure it returns a message and no fonts, and Init carries on without text.
FontBake BakeUiFonts() {
  FontBake out;
  std::vector<unsigned char> regular, bold;
  if (!ReadBytes(kFontRegular, regular)) {
    out.error = std::string("no font at ") + kFontRegular + ": text will not be drawn (install fonts-dejavu-core)";
    return out;
  }
  if (!ReadBytes(kFontBold, bold)) bold = regular;
  // Both small faces side by side on top, the large ones below each other: regular small, regular large,
  // bold small, bold large.
  out.fonts.resize(4);
  // The index in out.fonts is the one PickFont computes: 0 and 1 are regular small and large, 2
  // and 3 bold small and large.
  int top = BakeInto(regular, 24, 0, 0, kAtlasWidth / 2, out, out.fonts[0]);
  int topBold = BakeInto(bold, 24, kAtlasWidth / 2, 0, kAtlasWidth / 2, out, out.fonts[2]);
  // The large faces start below the taller of the two small ones, or they would overwrite its last
  // rows.
  int y = std::max(top, topBold);
  int large = y > 0 ? BakeInto(regular, 48, 0, y, kAtlasWidth, out, out.fonts[1]) : 0;
  int largeBold = large > 0 ? BakeInto(bold, 48, 0, y + large, kAtlasWidth, out, out.fonts[3]) : 0;
  if (top == 0 || topBold == 0 || large == 0 || largeBold == 0) {
    out.fonts.clear();
    out.pixels.clear();
    out.rows = 0;
    out.error = "could not bake the UI font: text will not be drawn";
    return out;
  }
  // Only now is the final height known. Dividing after each bake would leave the earlier faces
  // scaled to a shorter atlas. A glyph at row 300 of 1200 ends up at v = 0.25.
  for (FontAtlas& f : out.fonts)
    for (Glyph& g : f.glyphs) {
      g.v0 /= static_cast<float>(out.rows);
      g.v1 /= static_cast<float>(out.rows);
    }
  return out;
}

// Has to be called before Init to save any time. A second call while a bake is waiting to be
// collected does nothing.
void StartBakingUiFonts() {
  if (!PendingBake().valid()) PendingBake() = std::async(std::launch::async, BakeUiFonts);
}

namespace {

Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Canvas units to pixels: p' = p * s + t, per axis.
struct Xform {
  // The defaults are the identity. Y grows upwards in both spaces, so no axis is flipped.
  float sx = 1, sy = 1, tx = 0, ty = 0;
};

// The scene names its sprites; these are how the named ones look: a colour under the image's own, and for
// the pop-up's icons a bold mark on a coloured badge.
struct SpriteLook {
  Color tint = Color::White();
  const char* mark = nullptr;
};

// Searches a short table by name. An unknown sprite gets white and no mark, so its image shows as
// a plain rectangle in its own colour.
SpriteLook LookOf(const std::string& sprite) {
  struct Entry {
    const char* name;
    SpriteLook look;
  };
  static const Entry kLooks[] = {
      {"card_red", {{0.72f, 0.16f, 0.16f, 1}, nullptr}},   {"card_blue", {{0.16f, 0.3f, 0.66f, 1}, nullptr}},
      {"card_green", {{0.14f, 0.52f, 0.24f, 1}, nullptr}}, {"icon_money", {{0.15f, 0.6f, 0.25f, 1}, "$"}},
      {"icon_nomoney", {{0.75f, 0.15f, 0.15f, 1}, "$"}},   {"icon_parts", {{0.85f, 0.5f, 0.1f, 1}, "+"}},
      {"icon_brush", {{0.6f, 0.25f, 0.75f, 1}, "~"}},      {"icon_cars", {{0.15f, 0.4f, 0.8f, 1}, "\xC2\xBB"}},
  };
  for (const Entry& e : kLooks)
    if (sprite == e.name) return e.look;
  return {};
}

}  // namespace

// Turns bytes into code points and never fails: malformed input becomes U+FFFD, which AtlasCode
// later shows as a question mark. For example C3 A9 is a two-byte form, 3 << 6 | 0x29, giving E9.
std::vector<uint32_t> DecodeUtf8(const std::string& text) {
  std::vector<uint32_t> out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned c = s[i];
    // The lead byte's high bits give the number of continuation bytes. A stray continuation byte
    // or an impossible lead gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      // The bound is tested first, so a sequence cut off by the end of the text does not read past
      // it.
      if (i + k >= n || (s[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Skips just the lead byte, so decoding picks up again at the next valid character. A
    // truncated E2 82 therefore yields two U+FFFD, one for each byte.
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Overlong forms and surrogates are not characters.
    bool overlong = (extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

// One entry of the drawing order. The card pointer refers into cards_, so entries may be removed
// only before a list is built or after its last use. A leaving mark has no box: only its card
// matters.
struct UiRenderer::Element {
  GameObject* object = nullptr;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels, at rest when in a pop-up card
  Color tint = Color::White();           // a disabled button greys itself and what is on it
  Card* card = nullptr;                  // the pop-up card it belongs to, which moves it
  bool leaving = false;                  // a hidden card's place in the drawing order, while it leaves
};

UiRenderer::Motion UiRenderer::Card::Now() const {
  float ease = 1 - (1 - progress) * (1 - progress) * (1 - progress);
  return {pivotX, pivotY, look.scale + (1 - look.scale) * ease, slideX * (1 - ease), slideY * (1 - ease), ease};
}

bool UiRenderer::Init(std::string* error) {
  const char* fragments[2] = {kFragmentSolid, kFragmentTextured};
  for (int k = 0; k < 2; ++k) {
    programs_[k] = BuildProgram(kVertex, fragments[k], error);
    if (programs_[k] == 0) return false;
    projLocs_[k] = glGetUniformLocation(programs_[k], "uProj");
  }
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const GLsizei stride = sizeof(Vertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(sizeof(float) * 2));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(sizeof(float) * 4));
  glBindVertexArray(0);

  // Baked on another thread since the process started, when the front end asked for it in time.
  FontBake bake = PendingBake().valid() ? PendingBake().get() : BakeUiFonts();
  if (!bake.error.empty()) {
    warning_ = bake.error;  // the front end logs it; the interface draws without text
    return true;
  }
  glGenTextures(1, &atlas_);
  glBindTexture(GL_TEXTURE_2D, atlas_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasWidth, bake.rows, 0, GL_RED, GL_UNSIGNED_BYTE, bake.pixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Coverage reads as white with that much alpha, so text multiplies like any image.
  // One channel at a time: ES has no GL_TEXTURE_SWIZZLE_RGBA.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  fonts_ = std::move(bake.fonts);
  return true;
}

// Needs the GL context still current. The handles are zeroed, so a repeated call deletes nothing
// twice.
void UiRenderer::Shutdown() {
  fonts_.clear();
  for (auto& [t, u] : textures_) glDeleteTextures(1, &u.id);
  textures_.clear();
  if (atlas_) glDeleteTextures(1, &atlas_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  for (GLuint& p : programs_) {
    if (p) glDeleteProgram(p);
    p = 0;
  }
  atlas_ = vbo_ = vao_ = 0;
}

void UiRenderer::Collect(World& world, int width, int height, std::vector<Element>& out, bool advance) {
  const double now = world.RealTime();
  if (cardsWorld_ != world.Id() || cardsScene_ != world.SceneLoads() || world.FrameCount() < cardsWorldFrame_) {
    cards_.clear();
    cardsWorld_ = world.Id();
    cardsScene_ = world.SceneLoads();
  }
  cardsWorldFrame_ = world.FrameCount();
  layout_.clear();
  LayOutUi(world, width, height, layout_);
  cardOf_.assign(layout_.size(), nullptr);
  for (size_t i = 0; i < layout_.size(); ++i) {
    const UiElement& u = layout_[i];
    GameObject* o = u.object;
    if (u.hidden) {
      // A card the game has just hidden, alone or with a panel around it, keeps its place in the drawing
      // order while it leaves.
      for (auto& [key, card] : cards_) {
        if (card.lastFrame == frame_) continue;
        if (std::find(card.path.begin(), card.path.begin() + card.pathLength, o->Id().Key()) ==
            card.path.begin() + card.pathLength)
          continue;
        Element mark;
        mark.object = o;
        mark.card = &card;
        mark.leaving = true;
        out.push_back(mark);
      }
      continue;
    }
    if (u.card == static_cast<int>(i)) {
      // Pop-up cards come in with a short slide and fade each time the game shows them.
      const auto* popIn = o->GetComponent<PopInCard>();
      const PopIn look{popIn->slide.x, popIn->slide.y, popIn->startScale, popIn->seconds};
      Card* card = nullptr;
      if (advance) {
        auto [it, fresh] = cards_.try_emplace(o->Id().Key());
        card = &it->second;
        // A card shown again while it leaves turns back from where it is; one not drawn before starts away.
        if (!fresh)
          card->progress =
              std::min(1.0f, card->progress + static_cast<float>((now - card->updated) / card->look.seconds));
        card->pathLength = 0;
        for (const GameObject* p = o; p != nullptr && card->pathLength < card->path.size(); p = p->Parent())
          card->path[card->pathLength++] = p->Id().Key();
        card->look = look;
        card->updated = now;
        card->lastFrame = frame_;
        card->leaving = false;
        card->pivotX = u.pivotX;
        card->pivotY = u.pivotY;
        card->slideX = u.unitX * look.dx;
        card->slideY = u.unitY * look.dy;
      } else if (auto c = cards_.find(o->Id().Key()); c != cards_.end()) {
        card = &c->second;
      }
      cardOf_[i] = card;
    }
    Element el{o, u.x0, u.y0, u.x1, u.y1, u.tint};
    el.card = u.card >= 0 ? cardOf_[static_cast<size_t>(u.card)] : nullptr;
    out.push_back(el);
  }
}

// Sets the state that every quad relies on and forgets any recorded groups. The vertex lists
// themselves are emptied in Flush alone, so each Begin needs its Flush.
void UiRenderer::Begin(int width, int height) {
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own factors, so the target's alpha accumulates as coverage and is not multiplied
  // by the source alpha twice.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  Mat4 proj = Mat4::Ortho(0, static_cast<float>(width), 0, static_cast<float>(height));
  // Uniforms belong to a program, so both need the projection.
  for (int k = 0; k < 2; ++k) {
    glUseProgram(programs_[k]);
    glUniformMatrix4fv(projLocs_[k], 1, GL_FALSE, proj.m.data());
  }
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  order_.Clear();
}

// Lays all groups end to end in one buffer and draws each with one call, in group order. With
// groups of 6 and 18 vertices, the second is drawn from vertex 6.
void UiRenderer::Flush() {
  const size_t n = order_.Size();
  if (n == 0) return;
  // One buffer for the frame's draws, each group's vertices written straight into its part of it.
  size_t total = 0;
  for (size_t i = 0; i < n; ++i) total += groupVerts_[i].size();
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // Passing null asks for fresh storage, so the driver need not wait for draws still reading the
  // previous contents.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(total * sizeof(Vertex)), nullptr, GL_STREAM_DRAW);
  size_t at = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t bytes = groupVerts_[i].size() * sizeof(Vertex);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), groupVerts_[i].data());
    at += bytes;
  }
  GLint first = 0;
  int bound = -1;
  for (size_t i = 0; i < n; ++i) {
    const GLuint texture = order_.Key(i);
    // Texture 0 stands for plain colour and selects the program without a texture fetch. The
    // program changes only when the kind does.
    const int kind = texture != 0 ? 1 : 0;
    if (kind != bound) glUseProgram(programs_[kind]);
    bound = kind;
    if (texture != 0) glBindTexture(GL_TEXTURE_2D, texture);
    const auto count = static_cast<GLsizei>(groupVerts_[i].size());
    glDrawArrays(GL_TRIANGLES, first, count);
    first += count;
    // Clearing keeps the capacity for the next frame, and leaves the list empty for whichever
    // group takes this index then.
    groupVerts_[i].clear();
    ++drawCalls_;
  }
  order_.Clear();
}

// Takes vertices in final pixel positions, and gives Place their bounding box along with the
// texture so that it can choose a group.
void UiRenderer::Add(const Vertex* v, size_t n, GLuint texture) {
  if (n == 0) return;
  DrawGroups::Box box{v[0].x, v[0].y, v[0].x, v[0].y};
  for (size_t i = 1; i < n; ++i) {
    box.x0 = std::min(box.x0, v[i].x);
    box.x1 = std::max(box.x1, v[i].x);
    box.y0 = std::min(box.y0, v[i].y);
    box.y1 = std::max(box.y1, v[i].y);
  }
  const size_t at = order_.Place(texture, box);
  // The vertex lists stay allocated from frame to frame.
  if (groupVerts_.size() <= at) groupVerts_.resize(at + 1);
  groupVerts_[at].insert(groupVerts_[at].end(), v, v + n);
}

// Two triangles sharing the diagonal from (x0, y0) to (x1, y1). The first uv pair belongs to the
// lower left corner, and texture 0 means a plain colour.
void UiRenderer::Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c,
                      GLuint texture) {
  Vertex a{x0, y0, u0, v0, c.r, c.g, c.b, c.a}, b{x1, y0, u1, v0, c.r, c.g, c.b, c.a};
  Vertex d{x1, y1, u1, v1, c.r, c.g, c.b, c.a}, e{x0, y1, u0, v1, c.r, c.g, c.b, c.a};
  const Vertex quad[6] = {a, b, d, a, d, e};
  Emit(quad, 6, texture);
}

// The one way vertices reach the groups. A card's vertices are recorded at rest, before its motion
// is applied, so DrawLeaving can replay them with a later motion. Recording comes before the
// transparency test, so a card that is still invisible has a picture to leave with.
void UiRenderer::Emit(const Vertex* v, size_t n, GLuint texture) {
  if (capture_ != nullptr) {
    capture_->drawn.insert(capture_->drawn.end(), v, v + n);
    // Runs of one texture are merged but never reordered: plain, text, plain makes three batches,
    // which preserves the layering.
    if (capture_->batches.empty() || capture_->batches.back().first != texture)
      capture_->batches.emplace_back(texture, 0);
    capture_->batches.back().second += n;
  }
  const Motion& m = motion_;
  if (m.alpha <= 0.001f) return;
  if (m.alpha == 1 && m.scale == 1 && m.slideX == 0 && m.slideY == 0) {
    Add(v, n, texture);
    return;
  }
  moved_.clear();
  for (size_t i = 0; i < n; ++i) {
    Vertex w = v[i];
    // Scales about the pivot, then slides: with pivot 100, scale 0.5 and slide 10, x = 140 goes to
    // 130.
    w.x = m.pivotX + (w.x - m.pivotX) * m.scale + m.slideX;
    w.y = m.pivotY + (w.y - m.pivotY) * m.scale + m.slideY;
    w.a *= m.alpha;
    moved_.push_back(w);
  }
  Add(moved_.data(), moved_.size(), texture);
}

// Redraws the card from its recorded vertices, without touching the hidden objects. Recording must
// be off first, or Emit could append to the very list it is reading. The frame stamp keeps Draw
// from replaying the card a second time.
void UiRenderer::DrawLeaving(Card& card) {
  card.replayed = frame_;
  motion_ = card.Now();
  capture_ = nullptr;
  size_t at = 0;
  for (const auto& [texture, count] : card.batches) {
    Emit(card.drawn.data() + at, count, texture);
    at += count;
  }
}

// The 48 pixel bake serves sizes above 30, so bold at 40 gives index 3. The caller must have
// checked that fonts_ is not empty.
const FontAtlas& UiRenderer::PickFont(float px, bool bold) const { return fonts_[(bold ? 2 : 0) + (px > 30 ? 1 : 0)]; }

namespace {
// Typographic marks outside the atlas drawn as their plain look-alikes.
uint32_t AtlasCode(uint32_t cp) {
  // Every path returns a code from 32 to 255. Control characters such as a tab fall through to the
  // question mark.
  if (cp >= 32 && cp < 256) return cp;
  switch (cp) {
    case 0x2013:
    case 0x2014:
    case 0x2212:
      return '-';
    case 0x2018:
    case 0x2019:
      return '\'';
    case 0x201C:
    case 0x201D:
      return '"';
    case 0x2022:
      return 0xB7;
    case 0x2026:
      return '.';
    default:
      return '?';
  }
}
}  // namespace

// Sums advances, trailing spaces included. It maps codes as the drawing loop does, so measured and
// drawn widths agree.
float UiRenderer::TextWidth(const std::vector<uint32_t>& cps, const FontAtlas& f, float scale) const {
  float w = 0;
  for (uint32_t cp : cps) {
    uint32_t k = AtlasCode(cp);
    w += f.glyphs[k - kFirstChar].advance * scale;
  }
  return w;
}

std::vector<std::vector<uint32_t>> UiRenderer::WrapText(const std::string& text, float boxW, float px,
                                                        bool bold) const {
  const FontAtlas& f = PickFont(px, bold);
  float scale = px / f.size;
  // Lines: explicit breaks first, then word wrap to the box width.
  std::vector<std::vector<uint32_t>> lines;
  std::vector<uint32_t> cps = DecodeUtf8(text);
  std::vector<uint32_t> line, word;
  auto flushWord = [&] {
    if (word.empty()) return;
    std::vector<uint32_t> trial = line;
    trial.insert(trial.end(), word.begin(), word.end());
    if (!line.empty() && TextWidth(trial, f, scale) > boxW + 1) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines.push_back(line);
      line = word;
    } else {
      line = trial;
    }
    word.clear();
  };
  for (uint32_t cp : cps) {
    if (cp == '\n') {
      flushWord();
      lines.push_back(line);
      line.clear();
    } else if (cp == ' ') {
      flushWord();
      line.push_back(' ');
    } else if (cp != '\r') {
      word.push_back(cp);
    }
  }
  flushWord();
  lines.push_back(line);
  return lines;
}

bool UiRenderer::TextFits(const std::string& text, float x0, float y0, float x1, float y1, float px, bool bold) const {
  if (fonts_.empty() || text.empty()) return true;
  const FontAtlas& f = PickFont(px, bold);
  const float scale = px / f.size;
  const std::vector<std::vector<uint32_t>> lines = WrapText(text, x1 - x0, px, bold);
  // Where Text puts the ink: lines centred as a block, each line's glyphs above and below its baseline.
  const float lineH = px * kLineHeight;
  const float top = (y0 + y1) * 0.5f + lineH * static_cast<float>(lines.size()) * 0.5f;
  float inkTop = -1e30f, inkBottom = 1e30f;
  for (size_t i = 0; i < lines.size(); ++i) {
    const float baseline = top - lineH * static_cast<float>(i) - px * 0.93f;
    std::vector<uint32_t> trimmed = lines[i];
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    if (TextWidth(trimmed, f, scale) > x1 - x0 + 1) return false;
    for (uint32_t cp : trimmed) {
      const Glyph& g = f.glyphs[AtlasCode(cp) - kFirstChar];
      if (g.h <= 0) continue;
      inkTop = std::max(inkTop, baseline - g.yoff * scale);
      inkBottom = std::min(inkBottom, baseline - (g.yoff + g.h) * scale);
    }
  }
  return inkTop <= y1 + 1 && inkBottom >= y0 - 1;
}

float UiRenderer::TextPx(float wanted) const { return std::max(wanted, minTextPx_); }

void UiRenderer::Text(const std::string& text, float x0, float y0, float x1, float y1, float px, int align, bool bold,
                      Color c) {
  if (fonts_.empty() || text.empty() || px < 1) return;
  const FontAtlas& f = PickFont(px, bold);
  float scale = px / f.size;
  const std::vector<std::vector<uint32_t>> lines = WrapText(text, x1 - x0, px, bold);
  float lineH = px * kLineHeight;
  float blockH = lineH * static_cast<float>(lines.size());
  float top = (y0 + y1) * 0.5f + blockH * 0.5f;
  for (size_t i = 0; i < lines.size(); ++i) {
    float w = TextWidth(lines[i], f, scale);
    float x = align == 0 ? x0 : align == 1 ? (x0 + x1 - w) * 0.5f : x1 - w;
    float baseline = top - lineH * static_cast<float>(i) - px * 0.93f;
    for (uint32_t cp : lines[i]) {
      uint32_t k = AtlasCode(cp);
      const Glyph& g = f.glyphs[k - kFirstChar];
      if (g.w > 0) {
        float gx0 = x + g.xoff * scale, gx1 = gx0 + g.w * scale;
        float gyTop = baseline - g.yoff * scale, gyBot = gyTop - g.h * scale;
        Quad(gx0, gyBot, gx1, gyTop, g.u0, g.v1, g.u1, g.v0, c, atlas_);
      }
      x += g.advance * scale;
    }
  }
}

// Keeps one GL texture for each Texture address and uploads again when its version changes. If the
// size is zero or pixels are missing, the old contents stay and the version is not noted, so the
// next call tries again.
GLuint UiRenderer::TextureFor(const Texture& t) {
  Uploaded& u = textures_[&t];
  if (u.id == 0) glGenTextures(1, &u.id);
  if (u.version != t.version && t.width > 0 && t.height > 0 &&
      t.pixels.size() >= static_cast<size_t>(t.width) * t.height) {
    std::vector<unsigned char> rgba(static_cast<size_t>(t.width) * t.height * 4);
    for (size_t i = 0; i < rgba.size() / 4; ++i) {
      const Color& c = t.pixels[i];
      // Clamped first, as a value out of range would not fit a byte, then rounded: 0.5 becomes
      // 128.
      rgba[i * 4 + 0] = static_cast<unsigned char>(std::clamp(c.r, 0.0f, 1.0f) * 255 + 0.5f);
      rgba[i * 4 + 1] = static_cast<unsigned char>(std::clamp(c.g, 0.0f, 1.0f) * 255 + 0.5f);
      rgba[i * 4 + 2] = static_cast<unsigned char>(std::clamp(c.b, 0.0f, 1.0f) * 255 + 0.5f);
      rgba[i * 4 + 3] = static_cast<unsigned char>(std::clamp(c.a, 0.0f, 1.0f) * 255 + 0.5f);
    }
    glBindTexture(GL_TEXTURE_2D, u.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    GLint filter = t.bilinear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    u.version = t.version;
  }
  return u.id;
}

void UiRenderer::Draw(World& world, int width, int height) {
  std::vector<Element> elements;
  ++frame_;
  Collect(world, width, height, elements, true);
  // The cards the game stopped showing slide back out.
  const double now = world.RealTime();
  for (auto& [key, card] : cards_) {
    if (card.lastFrame == frame_) continue;
    card.leaving = true;
    card.progress -= static_cast<float>((now - card.updated) / card.look.seconds);
    card.updated = now;
  }
  Begin(width, height);
  drawnTexts_.clear();
  const Card* moving = nullptr;
  for (const Element& el : elements) {
    if (el.leaving) {
      if (el.card->progress > 0) DrawLeaving(*el.card);
      moving = nullptr;
      motion_ = Motion{};
      continue;
    }
    if (el.card != moving) {
      // A card's subtree is drawn in one run, its own element first: what it drew last frame is replaced.
      moving = el.card;
      capture_ = el.card;
      motion_ = el.card ? el.card->Now() : Motion{};
      if (el.card) {
        el.card->drawn.clear();
        el.card->batches.clear();
      }
    }
    GameObject* o = el.object;
    if (auto* img = o->GetComponent<Image>(); img && img->IsEnabled()) {
      Color c = Mul(img->color, el.tint);
      if (c.a > 0.001f) {
        if (img->texture) {
          // Pixels are stored bottom row first, the way GL reads them: no flip.
          Quad(el.x0, el.y0, el.x1, el.y1, img->uvMin.x, img->uvMin.y, img->uvMax.x, img->uvMax.y, c,
               TextureFor(*img->texture));
        } else {
          SpriteLook look = LookOf(img->sprite);
          Quad(el.x0, el.y0, el.x1, el.y1, 0, 0, 1, 1, Mul(c, look.tint), 0);
          if (look.mark != nullptr) {
            float px = (el.y1 - el.y0) * 0.7f;
            Text(look.mark, el.x0, el.y0, el.x1, el.y1, px, 1, true, {1, 1, 1, c.a});
          }
        }
      }
    }
    if (auto* t = o->GetComponent<g22::Text>(); t && t->IsEnabled()) {
      const UiRect* rect = o->GetComponent<UiRect>();
      float unitsToPx = (el.x1 - el.x0) / std::max(1e-3f, rect ? rect->CanvasBox().w : 1.0f);
      // The floor lifts what the canvas's fit to the screen shrinks; an element's own scale (a card growing in,
      // a part scaled away) still applies on top of it.
      const Canvas* canvas = rect ? rect->FindCanvas() : nullptr;
      const float canvasScale = canvas ? std::min(static_cast<float>(width) / canvas->referenceWidth,
                                                  static_cast<float>(height) / canvas->referenceHeight)
                                       : unitsToPx;
      const float lift = TextPx(static_cast<float>(t->fontSize) * canvasScale) /
                         std::max(1e-3f, static_cast<float>(t->fontSize) * canvasScale);
      Color c = Mul(t->color, el.tint);
      if (c.a > 0.001f && !t->text.empty()) {
        const float px = static_cast<float>(t->fontSize) * unitsToPx * lift;
        Text(t->text, el.x0, el.y0, el.x1, el.y1, px, static_cast<int>(t->align), t->bold, c);
        drawnTexts_.push_back({o, px, TextFits(t->text, el.x0, el.y0, el.x1, el.y1, px, t->bold)});
      }
    }
  }
  capture_ = nullptr;
  // A card whose place in the drawing order is gone (its object destroyed, or its canvas hidden) leaves on top.
  for (auto& [key, card] : cards_)
    if (card.leaving && card.progress > 0 && card.replayed != frame_) DrawLeaving(card);
  motion_ = Motion{};
  Flush();
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  // Cards all the way out are dropped; one shown again later comes in from the start.
  std::erase_if(cards_, [](const auto& entry) { return entry.second.leaving && entry.second.progress <= 0; });
}

// The box reaches to four window widths, so ordinary lines do not wrap. It is 1.2 sizes high,
// which puts the baseline of a single line about a quarter of the size above y.
void UiRenderer::DrawOverlayText(const std::string& text, float x, float y, float px, Color color, int width,
                                 int height) {
  Begin(width, height);
  Text(text, x, y, static_cast<float>(width) * 4, y + px * 1.2f, px, 0, false, color);
  Flush();
  glDisable(GL_BLEND);
}

// A separate pass with its own Begin and Flush, placed in pixels from the lower left corner of the
// window.
void UiRenderer::DrawOverlayRect(float x, float y, float w, float h, Color color, int width, int height) {
  Begin(width, height);
  Quad(x, y, x + w, y + h, 0, 0, 1, 1, color, 0);
  Flush();
  glDisable(GL_BLEND);
}

UiRenderer::Hit UiRenderer::HitTest(World& world, Vec3 pixel, int width, int height) {
  std::vector<Element> elements;
  Collect(world, width, height, elements);
  std::vector<UiElement> drawn;
  drawn.reserve(elements.size());
  for (const Element& e : elements) {
    // A card leaving is only a picture: it never takes the pointer.
    if (e.leaving) continue;
    UiElement u;
    u.object = e.object;
    u.x0 = e.x0;
    u.x1 = e.x1;
    u.y0 = e.y0;
    u.y1 = e.y1;
    if (e.card != nullptr) {
      // Hit where the card is drawn on its way in.
      Motion m = e.card->Now();
      u.x0 = m.pivotX + (e.x0 - m.pivotX) * m.scale + m.slideX;
      u.x1 = m.pivotX + (e.x1 - m.pivotX) * m.scale + m.slideX;
      u.y0 = m.pivotY + (e.y0 - m.pivotY) * m.scale + m.slideY;
      u.y1 = m.pivotY + (e.y1 - m.pivotY) * m.scale + m.slideY;
    }
    drawn.push_back(u);
  }
  UiHit h = HitTestUi(drawn, pixel);
  Hit hit;
  hit.button = h.button;
  hit.field = h.field;
  hit.blocked = h.blocked;
  return hit;
}

}  // namespace g22::app
