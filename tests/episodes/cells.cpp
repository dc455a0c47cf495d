#include <algorithm>
#include <cmath>
#include <set>

#include "core/Main.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/SpriteEXM.h"
#include "tests/episodes/CellCheck.h"
#include "tests/episodes/EpisodeCheck.h"

namespace vlcheck {

std::string ToString(const TexelRect& r) {
  return "(" + std::to_string(r.Left) + ", " + std::to_string(r.Top) + ")-(" + std::to_string(r.Right) + ", " +
         std::to_string(r.Bottom) + ")";
}

bool TexelDraws(uint32_t argb, uint8_t blendMode) {
  const uint32_t a = argb >> 24, rgb = argb & 0xFFFFFFu;
  switch (blendMode) {
    case sbAlpha:          // source alpha over the screen
    case sbDestColor:      // source weighted by its alpha, on top of the screen squared
      return a != 0;
    case sbPremultiplied:  // the colour added as it is, the screen kept by 1 - alpha
      return a != 0 || rgb != 0;
    case sbAdd:            // the colour weighted by its alpha, added
      return a != 0 && rgb != 0;
    case sbMax:            // the brighter of colour and screen
      return rgb != 0;
    case sbMultiply:       // the screen times the colour
      return rgb != 0xFFFFFFu;
    default: return false;
  }
}

bool TexelDrawsIn3D(uint32_t argb, int32_t renderMode) {
  const uint32_t a = argb >> 24, rgb = argb & 0xFFFFFFu;
  switch (renderMode) {
    case rmOpaque: return true;                    // written as it is
    case rmAdditive: return a != 0 && rgb != 0;    // weighted by its alpha, added
    case rmAlphaBlend: return a != 0;              // alpha over the screen
    case rmDarken: return rgb != 0;                // the screen times 1 - the colour
    case rmMultiply: return rgb != 0xFFFFFFu;      // the screen times the colour
    case rmAlphaTest: return a > 128;              // cut out at the scene's reference alpha
    default: return false;
  }
}

namespace {

// The texel rule of a noted use's blend code.
bool Writes(uint32_t argb, uint8_t blend) {
  return blend >= CellWatch::kIn3D ? TexelDrawsIn3D(argb, blend - CellWatch::kIn3D) : TexelDraws(argb, blend);
}

std::string BlendText(uint8_t blend) {
  return blend >= CellWatch::kIn3D ? "3D render mode " + std::to_string(blend - CellWatch::kIn3D)
                                   : "blend mode " + std::to_string(blend);
}

// Whether a sprite's colour lets nothing of its texture through in its
// blend mode (the colour is multiplied into the texel at every corner).
bool ColourHidesIt(const TSpriteEX& s) {
  bool alpha = false, rgb = false, any = false;
  for (const TSpriteVertex& v : s.Vertices) {
    alpha = alpha || (v.diffuse >> 24) != 0;
    rgb = rgb || (v.diffuse & 0xFFFFFFu) != 0;
    any = any || v.diffuse != 0;
  }
  switch (s.BlendMode) {
    case sbAlpha:
    case sbDestColor: return !alpha;
    case sbAdd: return !alpha || !rgb;
    case sbPremultiplied: return !any;
    default: return false;
  }
}

// Whether a billboard's alpha (its colour is white) lets nothing of its
// texture through in its render mode.
bool AlphaHidesIt(int32_t renderMode, uint8_t alpha) {
  return alpha == 0 && (renderMode == rmAdditive || renderMode == rmAlphaBlend || renderMode == rmAlphaTest);
}

// Whether the quad covers nothing: wholly outside the 640 x 480 screen, or
// of no area (a trail's quads lie collapsed on their first sample until the
// trail has grown over them).
bool DrawsNoArea(const TSpriteEX& s) {
  double area = 0;
  for (int t = 0; t < 2; ++t) {
    const TSpriteVertex* v = s.Vertices + 3 * t;
    area += std::abs(double(v[1].x - v[0].x) * double(v[2].y - v[0].y) -
                     double(v[2].x - v[0].x) * double(v[1].y - v[0].y)) / 2;
  }
  if (area < 0.01) return true;
  float x0 = s.Vertices[0].x, x1 = x0, y0 = s.Vertices[0].y, y1 = y0;
  for (const TSpriteVertex& v : s.Vertices) {
    x0 = std::min(x0, v.x);
    x1 = std::max(x1, v.x);
    y0 = std::min(y0, v.y);
    y1 = std::max(y1, v.y);
  }
  return x1 <= 0 || y1 <= 0 || x0 >= 640 || y0 >= 480;
}

// The texels one axis of a sprite samples: its coordinates' span on a
// texture side of n texels, in one or two pieces (the sampler wraps: a span
// that runs over the texture's edge goes on from its other edge; one that
// covers a whole side or more is the whole side).
int Span(float lo, float hi, int n, int (&from)[2], int (&to)[2]) {
  const double shift = std::floor(lo);
  const double a = (double(lo) - shift) * n, b = (double(hi) - shift) * n;
  if (b - a >= n) {
    from[0] = 0;
    to[0] = n;
    return 1;
  }
  int x0 = int(std::lround(a)), x1 = int(std::lround(b));
  if (x1 <= x0) {
    // A line or a point of texels.
    x0 = std::min(int(std::floor(a)), n - 1);
    x1 = x0 + 1;
  }
  if (x1 <= n) {
    from[0] = x0;
    to[0] = x1;
    return 1;
  }
  if (x0 >= n) {
    // It begins on the far edge: all of it lies past it.
    from[0] = 0;
    to[0] = x1 - n;
    return 1;
  }
  from[0] = x0;
  to[0] = n;
  from[1] = 0;
  to[1] = x1 - n;
  return 2;
}

// The same for a billboard, whose sampler clamps: coordinates outside the
// texture read its edge texels.
void ClampedSpan(float lo, float hi, int n, int& from, int& to) {
  const double a = std::clamp(double(lo), 0.0, 1.0) * n, b = std::clamp(double(hi), 0.0, 1.0) * n;
  from = int(std::lround(a));
  to = int(std::lround(b));
  if (to <= from) {
    from = std::clamp(int(std::floor(a)), 0, n - 1);
    to = from + 1;
  }
}

// Patterns divide by the bitmap's size, the sampler reads the texture's:
// either missing, nothing of the texture can be placed.
bool HasNoSize(const TBXTexture& t) { return t.Width == 0 || t.Height == 0 || t.TexWidth == 0 || t.TexHeight == 0; }

const char kNoSize[] = "the texture has no size (it did not load)";
const char kUnreadable[] = "its pixels cannot be read";
const char kNotNumbers[] = "its texture coordinates are not numbers";

}  // namespace

struct CellWatch::Sheet {
  int Id = 0;
  uint32_t Width = 0, Height = 0;
  // What the texture was when it was read, and the step it was last found
  // so (a texture freed with its scene may leave its address to another).
  std::string Name;
  const void* Device = nullptr;
  int Step = -1;
  bool NoSize = false;          // the texture (or the bitmap its patterns divide by) has no size
  int Picture = -1;             // -1 when the pixels could not be read
  std::vector<uint32_t> Argb;   // the pixels, while the scene lasts
};

struct CellWatch::Picture {
  uint32_t Width = 0, Height = 0;
  // Per blend code, whether each texel (row by row) draws.
  std::map<uint8_t, std::vector<uint8_t>> Draws;
};

size_t CellWatch::KeyHash::operator()(const Key& k) const {
  uint64_t h = reinterpret_cast<uintptr_t>(k.Class);
  for (const uint64_t v : {uint64_t(k.Sheet), uint64_t(uint32_t(k.Rect.Left)), uint64_t(uint32_t(k.Rect.Top)),
                           uint64_t(uint32_t(k.Rect.Right)), uint64_t(uint32_t(k.Rect.Bottom)), uint64_t(k.Blend)})
    h = (h ^ v) * 0x100000001B3ull + (h >> 29);
  return size_t(h);
}

CellWatch::CellWatch() = default;
CellWatch::~CellWatch() { Detach(); }

void CellWatch::ForgetTextures() { sheets_.clear(); }

CellWatch::Sheet* CellWatch::SheetOf(TBXTexture* t) {
  // The effect layers and captures the sprite manager draws into are no
  // sheets: what they hold is this frame's.
  if (t->Usage & plat::gfx::USAGE_RENDERTARGET) return nullptr;
  if (auto it = sheets_.find(t); it != sheets_.end()) {
    Sheet& known = *it->second;
    if (known.Step == step_) return &known;
    if (known.Device == t->Texture && known.Width == t->TexWidth && known.Height == t->TexHeight &&
        known.Name == t->Name && known.NoSize == HasNoSize(*t)) {
      known.Step = step_;
      return &known;
    }
    sheets_.erase(it);
  }
  auto s = std::make_unique<Sheet>();
  s->Name = t->Name;
  s->Device = t->Texture;
  s->Step = step_;
  // The sheet's name: the bitmap's ("stage4enemy.bmp" for "./Data/Stage4.BIN,
  // member stage4enemy.bmp"; "Stage1.BIN picture 0" for the episode-1 file's).
  std::string name = !t->Name.empty()       ? t->Name
                     : !t->FileName.empty() ? t->FileName
                                            : "texture " + std::to_string(t->ID);
  if (const size_t m = name.find(", member "); m != std::string::npos) name = name.substr(m + 9);
  if (name.rfind("./Data/", 0) == 0) name = name.substr(7);
  auto [id, fresh] = sheetIds_.emplace(name, int(sheetNames_.size()));
  if (fresh) sheetNames_.push_back(name);
  s->Id = id->second;
  s->Width = t->TexWidth;
  s->Height = t->TexHeight;
  s->NoSize = HasNoSize(*t);
  int32_t pitch = 0;
  void* bits = nullptr;
  const int bytes = GetFormatBitsPerPixel(t->Format) / 8;
  if (!s->NoSize && t->Texture && bytes > 0 && t->LockRect(0, nullptr, plat::gfx::LOCK_READONLY, pitch, bits)) {
    s->Argb.resize(size_t(s->Width) * s->Height);
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint32_t y = 0; y < s->Height; ++y) {
      const auto* row = static_cast<const uint8_t*>(bits) + size_t(y) * size_t(pitch);
      for (uint32_t x = 0; x < s->Width; ++x) {
        uint32_t v = 0;
        for (int b = 0; b < bytes; ++b) v |= uint32_t(row[size_t(x) * bytes + b]) << (8 * b);
        const uint32_t argb = UnpackColor(v, t->Format);
        s->Argb[size_t(y) * s->Width + x] = argb;
        hash = (hash ^ argb) * 0x100000001B3ull;
      }
    }
    t->Unlock();
    // A sheet read again in a later scene is the same picture when its
    // pixels are.
    auto [pic, made] = pictureIds_.emplace(std::make_tuple(s->Id, s->Width, s->Height, hash), int(pictures_.size()));
    if (made) {
      pictures_.push_back(std::make_unique<Picture>());
      pictures_.back()->Width = s->Width;
      pictures_.back()->Height = s->Height;
    }
    s->Picture = pic->second;
  }
  return sheets_.emplace(t, std::move(s)).first->second.get();
}

void CellWatch::Attach(TOBJList& world) {
  Detach();
  world_ = &world;
  world.DrawWatch = &CellWatch::Drawn;
  world.DrawWatchContext = this;
  scene_ = world.SceneManager.get();
  if (scene_) {
    scene_->BillboardWatch = &CellWatch::Billboard;
    scene_->BillboardWatchContext = this;
  }
}

void CellWatch::Detach() {
  if (world_ && world_->DrawWatchContext == this) {
    world_->DrawWatch = nullptr;
    world_->DrawWatchContext = nullptr;
  }
  if (scene_ && scene_->BillboardWatchContext == this) {
    scene_->BillboardWatch = nullptr;
    scene_->BillboardWatchContext = nullptr;
  }
  world_ = nullptr;
  scene_ = nullptr;
  billboards_.clear();
}

void CellWatch::Drawn(void* self, const TOBJ* o, size_t firstSprite) {
  static_cast<CellWatch*>(self)->Note(o, firstSprite);
}

void CellWatch::Billboard(void* self, TBXTexture* t, const TQMUVRect& uv, int32_t renderMode, uint8_t alpha,
                          float width, float height) {
  // Whose it is is known when the object that queued it has been drawn.
  static_cast<CellWatch*>(self)->billboards_.push_back(
      {t, std::min(uv.Left, uv.Right), std::min(uv.Top, uv.Bottom), std::max(uv.Left, uv.Right),
       std::max(uv.Top, uv.Bottom), renderMode, alpha, width, height});
}

const std::string* CellWatch::BillboardName(const std::string* cls) {
  auto it = billboardNames_.find(cls);
  if (it == billboardNames_.end()) it = billboardNames_.emplace(cls, "billboard of " + *cls).first;
  return &it->second;
}

void CellWatch::Note(const TOBJ* o, size_t firstSprite) {
  static const std::string kBackground = "the 3D background";
  const std::string* cls = o ? &ClassOf(*o) : &kBackground;
  auto unread = [this](const std::string* c, const Sheet& s, const char* why) {
    unread_.emplace(std::make_tuple(*c, s.Id, std::string(why)), step_);
  };
  // The billboards queued since the last object was told are this one's.
  if (!billboards_.empty()) {
    const std::string* name = BillboardName(cls);
    for (const Queued& b : billboards_) {
      if (!b.Texture || AlphaHidesIt(b.RenderMode, b.Alpha)) continue;
      Sheet* s = SheetOf(b.Texture);
      if (!s) continue;
      if (s->NoSize) {
        unread(name, *s, kNoSize);
        continue;
      }
      if (!std::isfinite(b.U0) || !std::isfinite(b.U1) || !std::isfinite(b.V0) || !std::isfinite(b.V1)) {
        unread(name, *s, kNotNumbers);
        continue;
      }
      if (!(std::abs(b.Width) >= 0.01f && std::abs(b.Height) >= 0.01f)) continue;
      // The scene draws a render mode it does not know as a solid one.
      const bool known = b.RenderMode >= rmOpaque && b.RenderMode <= rmAlphaTest;
      const uint8_t blend = uint8_t(kIn3D + (known ? b.RenderMode : rmOpaque));
      TexelRect r;
      ClampedSpan(b.U0, b.U1, int(s->Width), r.Left, r.Right);
      ClampedSpan(b.V0, b.V1, int(s->Height), r.Top, r.Bottom);
      if (notes_.emplace(Key{name, s->Id, r, blend}, Seen{step_, s->Picture}).second) {
        if (s->Picture >= 0) Learn(*s, blend);
        else unread(name, *s, kUnreadable);
      }
    }
    billboards_.clear();
  }
  const TSpriteEXManager* m = world_ ? world_->Sprites.get() : nullptr;
  if (!m || m->Sprites.size() <= firstSprite) return;
  for (size_t k = firstSprite; k < m->Sprites.size(); ++k) {
    const TSpriteEX& sp = *m->Sprites[k];
    if (sp.BlendMode < sbAlpha || sp.BlendMode > sbMultiply) continue;
    TBXTexture* t = sp.GetTexture();
    if (!t) continue;
    Sheet* s = SheetOf(t);
    if (!s) continue;
    // (Whether this sprite draws at all is asked only of what is not
    // noted yet.)
    int drawn = -1;
    auto draws = [&drawn, &sp] {
      if (drawn < 0) drawn = !ColourHidesIt(sp) && !DrawsNoArea(sp);
      return drawn == 1;
    };
    if (s->NoSize) {
      if (draws()) unread(cls, *s, kNoSize);
      continue;
    }
    float u0 = sp.Vertices[0].tu, u1 = u0, v0 = sp.Vertices[0].tv, v1 = v0;
    bool finite = true;
    for (const TSpriteVertex& v : sp.Vertices) {
      finite = finite && std::isfinite(v.tu) && std::isfinite(v.tv);
      u0 = std::min(u0, v.tu);
      u1 = std::max(u1, v.tu);
      v0 = std::min(v0, v.tv);
      v1 = std::max(v1, v.tv);
    }
    if (!finite) {
      if (draws()) unread(cls, *s, kNotNumbers);
      continue;
    }
    int x0[2], x1[2], y0[2], y1[2];
    const int nx = Span(u0, u1, int(s->Width), x0, x1), ny = Span(v0, v1, int(s->Height), y0, y1);
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) {
        const Key key{cls, s->Id, {x0[i], y0[j], x1[i], y1[j]}, sp.BlendMode};
        if (notes_.count(key)) continue;
        if (!draws()) break;
        notes_.emplace(key, Seen{step_, s->Picture});
        if (s->Picture >= 0) Learn(*s, sp.BlendMode);
        else unread(cls, *s, kUnreadable);
      }
  }
}

void CellWatch::Learn(const Sheet& s, uint8_t blend) {
  Picture& p = *pictures_[size_t(s.Picture)];
  if (p.Draws.count(blend)) return;
  std::vector<uint8_t>& draws = p.Draws[blend];
  draws.resize(s.Argb.size());
  for (size_t i = 0; i < s.Argb.size(); ++i) draws[i] = Writes(s.Argb[i], blend) ? 1 : 0;
}

std::vector<CellWatch::Use> CellWatch::Collect(bool judge) const {
  // Per sheet, the rectangles each class draws there (in any blend mode).
  std::unordered_map<int, std::vector<std::pair<const std::string*, TexelRect>>> bySheet;
  if (judge) {
    std::set<std::tuple<int, const std::string*, TexelRect>> seen;
    for (const auto& [k, n] : notes_)
      if (seen.emplace(k.Sheet, k.Class, k.Rect).second) bySheet[k.Sheet].emplace_back(k.Class, k.Rect);
  }
  std::vector<Use> out;
  out.reserve(notes_.size());
  std::vector<uint8_t> covered;
  for (const auto& [k, n] : notes_) {
    Use u{*k.Class, sheetNames_[size_t(k.Sheet)], k.Rect, k.Blend, n.FirstStep, n.Picture >= 0, false};
    if (judge && u.Read) {
      const Picture& p = *pictures_[size_t(n.Picture)];
      const std::vector<uint8_t>& draws = p.Draws.at(k.Blend);
      const TexelRect& r = k.Rect;
      const int w = r.Right - r.Left;
      // The texels of the rectangle that other classes draw too. Two cells
      // cut a texel apart are one cell ((128, 0)-(191, 63) and
      // (127, 1)-(191, 63)): a texel's margin around another class's
      // rectangle that meets this one counts as that class's.
      bool shared = false;
      for (const auto& [c, o] : bySheet[k.Sheet]) {
        if (c == k.Class || !r.Overlaps(o)) continue;
        if (!shared) covered.assign(size_t(w) * size_t(r.Bottom - r.Top), 0);
        shared = true;
        const TexelRect m{std::max(r.Left, o.Left - 1), std::max(r.Top, o.Top - 1), std::min(r.Right, o.Right + 1),
                          std::min(r.Bottom, o.Bottom + 1)};
        for (int y = m.Top; y < m.Bottom; ++y)
          std::fill_n(covered.begin() + (ptrdiff_t(y - r.Top) * w + (m.Left - r.Left)), m.Right - m.Left, uint8_t(1));
      }
      // Its own texels draw; wholly shared, any of them.
      bool own = false;
      for (int y = r.Top; y < r.Bottom && !u.Draws; ++y)
        for (int x = r.Left; x < r.Right && !u.Draws; ++x) {
          if (shared && covered[size_t(y - r.Top) * size_t(w) + size_t(x - r.Left)]) continue;
          own = true;
          u.Draws = draws[size_t(y) * p.Width + size_t(x)] != 0;
        }
      if (shared && !own)
        for (int y = r.Top; y < r.Bottom && !u.Draws; ++y)
          for (int x = r.Left; x < r.Right && !u.Draws; ++x) u.Draws = draws[size_t(y) * p.Width + size_t(x)] != 0;
    }
    out.push_back(std::move(u));
  }
  std::sort(out.begin(), out.end(), [](const Use& a, const Use& b) {
    if (a.Class != b.Class) return a.Class < b.Class;
    if (a.Sheet != b.Sheet) return a.Sheet < b.Sheet;
    if (!(a.Rect == b.Rect)) return a.Rect < b.Rect;
    return a.Blend < b.Blend;
  });
  return out;
}

std::vector<CellWatch::Use> CellWatch::Uses() const { return Collect(true); }

std::vector<std::string> CellWatch::EmptyCells(const std::vector<BlankCell>& blank) const {
  auto onPurpose = [&blank](const Use& u) {
    for (const BlankCell& b : blank)
      if (b.Sheet == u.Sheet && b.Rect == u.Rect &&
          std::find(b.Classes.begin(), b.Classes.end(), u.Class) != b.Classes.end())
        return true;
    return false;
  };
  std::vector<std::string> out;
  for (const Use& u : Uses())
    if (u.Read && !u.Draws && !onPurpose(u))
      out.push_back(u.Class + " draws nothing from " + u.Sheet + " " + ToString(u.Rect) + " (" + BlendText(u.Blend) +
                    ", from step " + std::to_string(u.FirstStep) + ")");
  return out;
}

std::vector<std::string> CellWatch::UnreadCells() const {
  std::vector<std::string> out;
  for (const auto& [k, step] : unread_)
    out.push_back(std::get<0>(k) + " draws from " + sheetNames_[size_t(std::get<1>(k))] + ", which cannot be judged: " +
                  std::get<2>(k) + " (from step " + std::to_string(step) + ")");
  return out;
}

std::vector<std::string> CellWatch::ShownHidden(const std::vector<HiddenPart>& hidden) const {
  std::vector<std::string> out;
  for (const Use& u : Collect(false))
    for (const HiddenPart& h : hidden)
      if (h.Sheet == u.Sheet && u.Rect.Overlaps(h.Rect) &&
          std::find(h.Classes.begin(), h.Classes.end(), u.Class) != h.Classes.end())
        out.push_back(u.Class + " shows " + u.Sheet + " " + ToString(u.Rect) + " (" + BlendText(u.Blend) +
                      ", from step " + std::to_string(u.FirstStep) + "), over " + ToString(h.Rect) +
                      ", which the rules keep hidden: " + h.Why);
  return out;
}

namespace {

bool Lists(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::vector<std::string> CellWatch::ForeignCells(const std::vector<Sharing>& allowed) const {
  // Two classes may share the texels where the rectangles meet.
  auto shares = [&allowed](const std::string& sheet, const std::string& a, const TexelRect& ra, const std::string& b,
                           const TexelRect& rb) {
    const TexelRect meet{std::max(ra.Left, rb.Left), std::max(ra.Top, rb.Top), std::min(ra.Right, rb.Right),
                         std::min(ra.Bottom, rb.Bottom)};
    for (const Sharing& s : allowed)
      if ((s.Sheets.empty() || Lists(s.Sheets, sheet)) && Lists(s.Classes, a) && Lists(s.Classes, b) &&
          s.Region.Contains(meet))
        return true;
    return false;
  };
  // Per sheet, each class's distinct rectangles with the first step.
  struct Cell {
    std::string Class;
    TexelRect Rect;
    int FirstStep;
  };
  std::map<std::string, std::vector<Cell>> bySheet;
  {
    std::map<std::tuple<std::string, std::string, TexelRect>, int> first;
    for (const Use& u : Collect(false)) {
      auto [it, fresh] = first.emplace(std::make_tuple(u.Sheet, u.Class, u.Rect), u.FirstStep);
      if (!fresh) it->second = std::min(it->second, u.FirstStep);
    }
    for (const auto& [k, step] : first) bySheet[std::get<0>(k)].push_back({std::get<1>(k), std::get<2>(k), step});
  }
  std::vector<std::string> out;
  for (const auto& [sheet, cells] : bySheet) {
    for (size_t i = 0; i < cells.size(); ++i) {
      std::set<std::string> others;
      for (size_t j = 0; j < cells.size(); ++j)
        if (cells[j].Class != cells[i].Class && cells[i].Rect.Overlaps(cells[j].Rect) &&
            !shares(sheet, cells[i].Class, cells[i].Rect, cells[j].Class, cells[j].Rect))
          others.insert(cells[j].Class);
      if (others.empty()) continue;
      std::string line = cells[i].Class + " draws " + sheet + " " + ToString(cells[i].Rect) + " (from step " +
                         std::to_string(cells[i].FirstStep) + "), over the cells of";
      for (const std::string& o : others) line += " " + o;
      out.push_back(line);
    }
  }
  return out;
}


// The sheets the rules share between classes, and why. A class's own cells
// (its animation frames, its glow and distortion copies, a trail's slices)
// are its own business; these are the texels two classes draw alike.
const std::vector<Sharing>& AllowedSharings() {
  // The enemy sheet of each episode (the episode-1 file's first picture,
  // "Zako.bmp", "stage3enemy.bmp" ...): the later enemies cut the same cells
  // from whichever sheet their episode loaded.
  static const std::vector<std::string> kEnemySheets = {"Stage1.BIN picture 0", "Zako.bmp", "stage3enemy.bmp",
                                                        "stage4enemy.bmp", "stage5enemy.bmp"};
  static const std::vector<Sharing> list = {
      // "Effects1.bmp"
      {{"Effects1.bmp"}, {1, 1, 16, 17}, {"TShot", "TParticle", "TParticle2", "TFunLight", "TSpreadBeam2"},
       "the spark (1, 1)-(15, 16): the gun ship's bullet, the sparks, the pods' light and the spreading beam's head"},
      {{"Effects1.bmp"}, {17, 1, 31, 15}, {"TBox", "TLoadingScreen", "TSunShine", "TTitle2", "TEnemyGauge", "TBoss"},
       "the plain patch (17, 1)-(31, 15), tinted by its user: the fades and flashes, the loading screen's black, "
       "the title's bands, the sunshine, the small gauge; the episode-1 boss cuts its part 17 at (20, 1), 3 x 16"},
      {{"Effects1.bmp"},
       {1, 17, 176, 192},
       {"TExpSmall", "TExpmiddle", "TExplarge", "TMissileFlash", "TStageSelectScreenMng"},
       "the explosion flash (1, 17)-(175, 191): the explosions and the missile flash; the menu's ripple overlay "
       "reads (65, 81)-(112, 128) inside it"},
      {{"Effects1.bmp"}, {176, 113, 208, 145}, {"TZ01Shot", "TZ01Shot2", "TZ01Shot3", "TBossShot0"},
       "the enemy bullet (176, 113)-(207, 144), for every aimed bullet and the episode-1 boss's turret"},
      {{"Effects1.bmp"}, {0, 192, 64, 256},
       {"TLight", "TMissile", "TZ05Missile", "TZako04", "billboard of TMissile3D", "billboard of TFireBall"},
       "the round glow (1, 193)-(63, 255): the light, both missiles' glow and the drone's glow (0, 192)-(64, 256); "
       "the 3D missiles' flare and their fireballs are billboards of the quarter (0, 0.75)-(0.25, 1)"},
      // "Effects2.bmp"
      {{"Effects2.bmp"}, {0, 0, 256, 192},
       {"TBFire", "TZ01BFire", "TExpSS", "TEraserPart", "TFunBeamPart", "TTransBeamPart", "TZBeamPart", "TZBeamPart2"},
       "the twelve flame frames (three rows of four 64-px cells): the booster and exhaust flames and the spark "
       "burst; the beam sparks and the eraser's pieces are the frame (0, 128)-(63, 191)"},
      // "Effects9.bmp"
      {{"Effects9.bmp"}, {128, 1, 257, 128},
       {"TExpBasic2", "TExpBasic3", "TExpSmoke", "TMotherShipFire", "TShotFireLarge", "TShotFireWithSmoke",
        "TEyeLaserParts", "THomingTrace", "TBoss2BeamTrace"},
       "the fireball (129, 1)-(255, 127): fireballs, their smoke, the mothership's fire, the large muzzle flashes, "
       "the eye laser's pieces ((128, 1)-(135, 127) and (136, 1)-(255, 127)), the homing trails' slices "
       "(129 + 128 i / N) and the boss beam's, which are cut as the homing trail's"},
      {{"Effects9.bmp"}, {33, 129, 64, 160},
       {"TSmoke", "TExpSmoke2", "TCloud", "TCloudFast", "TKagerouBasic2", "TMotherShip", "TMotherShipSmoke", "TRain",
        "TVapor2", "TBlood"},
       "the smoke puff (33, 129)-(64, 160): missile smoke, explosion smoke, the clouds, the heat haze, the "
       "mothership's wake and smoke, the rain streaks, vapour trails and blood"},
      {{"Effects9.bmp"}, {97, 129, 144, 172}, {"TBlood", "TSplashBasic"}, "the splash (97, 129)-(144, 172)"},
      {{"Effects9.bmp"}, {1, 128, 32, 160}, {"TBossEyeLight", "TEnergyBall", "THomingTrace2", "TParticle5"},
       "the ball (1, 128)-(31, 160): the boss's eye light, the energy ball, the particles and the second homing "
       "trail's slices (16 + 16 i / N)"},
      {{"Effects9.bmp"}, {192, 128, 240, 176},
       {"TEnergyBall", "TEyeLaser", "TParticle_charge", "TSlashedEffect", "TZakoHomingCore2"},
       "the flash (192, 128)-(239, 175): the energy ball's flash, the eye laser, the charge particles, the slash "
       "and the homing core"},
      {{"Effects9.bmp"}, {192, 192, 256, 256}, {"TBLight", "TZakoHomingCore"},
       "the light (192, 192)-(255, 255), also the homing core's muzzle glow"},
      {{"Effects9.bmp"}, {48, 1, 96, 48}, {"TGlassCursor", "TMojiAndGlassCursor"},
       "the glass bar (48, 1)-(96, 48): the selection bar and the glowing panel kind"},
      // "gauge.bmp"
      {{"gauge.bmp"}, {1, 1, 224, 96}, {"THPGauge2", "TMSGauge2", "TEnemyGauge2", "TBossGauge2"},
       "the bar's frame, fill, back and glow (1, 1)-(224, 96): the shield and mothership bars share all five "
       "parts, the enemy and boss bars cut theirs from the same cells"},
      {{"gauge.bmp"}, {1, 192, 240, 224}, {"TFPSIndicator", "TMojiBack", "TMojiAndGlassCursor"},
       "the dark plates (1, 192)-(239, 224) behind the counters and the panels of kinds 5 and 6"},
      {{"gauge.bmp"}, {209, 257, 288, 288}, {"TWarningGauge2", "TWarningGaugePart"},
       "the warning's segment (209, 257)-(244, 288) meets its part 4 (241, 257)-(288, 288)"},
      // the fonts
      {{"font.bmp"}, {128, 128, 256, 192}, {"TBladeTrace", "TEnemyBladeTrace2"},
       "the blade band (128, 128)-(192, 191): the enemy blade trail is cut as the player's, in finer slices"},
      {{"font.bmp"}, {0, 0, 1, 1}, {"TLandscape", "TShutter", "TElevator"},
       "the set pieces' collision parts stretch the single texel (0, 0)"},
      {{"font_gothic.bmp"}, {0, 0, 400, 128}, {"TMoji_gothic", "TCountDown", "THitCount", "TMultiple"},
       "the gothic digits, for the countdown, the hit count and the multiplier"},
      {{"font_gothic.bmp"}, {0, 304, 320, 336}, {"TMoji_orange", "TMoji_counter"},
       "the orange digits 0-9 are the counter's patterns 0-9 (32 i, 304)"},
      // the ships
      {{"jiki.bmp"}, {0, 0, 256, 256}, {"TJiki", "TJiki2", "TFriend"},
       "the blade ship and the allied ships are built from the gun ship's texture rows"},
      {{"jiki.bmp"}, {144, 0, 176, 32}, {"TMissile", "TZ05Missile"},
       "the missile (144, 0)-(175, 31), the player's and the enemy's"},
      // the enemy sheets
      {kEnemySheets, {1, 65, 193, 145}, {"TZako2_05", "TZako2_05_2", "TYarareZako"},
       "the beam ship's hull (1, 65)-(193, 145): the last boss's orbiters and the craft of the allies' cut "
       "scene are the same hull"},
      {kEnemySheets, {160, 256, 224, 288}, {"TBoss3Shot", "TLongBeam", "TPolyLine2D"},
       "the bullet (160, 256)-(223, 287): the bosses' bullets, the long beam and the curved laser's strip"},
      {kEnemySheets, {224, 224, 320, 320},
       {"TSlowBeam", "TOrthLaserPart", "TStage3BossBit", "TZako01", "TZako02"},
       "the orb (224, 256)-(287, 319) of the slow beam, the laser ring and the bits' ring; in episode 5 the "
       "episode-1 fighter (256, 224)-(320, 288) and charger (176, 288)-(287, 335) cut their pictures over it"},
      {kEnemySheets, {240, 320, 320, 352}, {"TPolyLine2D", "TZako02"},
       "the homing shot's strip (256, 320)-(319, 351) meets the charger's wing (240, 320)-(303, 351)"},
      {kEnemySheets, {1, 145, 64, 208}, {"TZBeam2", "TBeamShotEffect", "TPolyLine2D", "TStage5Boss3"},
       "the beam (1, 145)-(64, 208): the long beam's glow and body, its flash, the spreading laser's strip "
       "(24, 145)-(48, 208) and the last boss's death glow"},
      {kEnemySheets, {288, 80, 369, 177}, {"TZako2_03", "TRevBarBasic", "TZako2_04"},
       "the bar's glow (289, 113)-(320, 144) and after-image (289, 81)-(320, 112) lie under the turret's "
       "overlay (289, 97)-(368, 176)"},
      {kEnemySheets, {288, 0, 512, 384}, {"TZako3_01", "TZako2_04", "TLightning"},
       "the large ship's picture (352, 0)-(512, 384) lies under the turret's overlays (289, 97)-(368, 176) and "
       "(338, 178)-(511, 353) and the lightning's head (288, 256)-(368, 336)"},
      {kEnemySheets, {192, 48, 240, 96}, {"TMissile3D", "TZako2_05", "TZako2_06"},
       "the diving missile's cell (192, 48)-(239, 95) touches the fighter's last row (texture y 1..49) and the "
       "beam ship's last column (x 192)"},
      {kEnemySheets, {96, 192, 320, 256}, {"TThunderSword", "TThunderSwordPart"},
       "the thunder sword's after-images repeat its picture (96, 192)-(320, 256)"},
      // the bosses' and the scenes' own sheets
      {{"stage4boss1.bmp"}, {0, 0, 256, 128}, {"TStage4Boss1", "TStage4Boss1Exp"},
       "the core's blast is cut from the core's columns"},
      {{"stageselect.bmp"}, {81, 129, 256, 256}, {"TStSelCursor", "TTitle2"},
       "the band (81, 129)-(255, 255) is also the title's menu panel"},
      {{"BShot_rifle.bmp", "BShot_blade.bmp"}, {128, 64, 512, 80}, {"TBustShot", "TWeaponSelect"},
       "the portrait (32, 64)-(511, 511) and the weapon select's name plate (128, 1)-(511, 79) meet in rows 64-78"},
      {{"Stage1.BIN picture 6"}, {48, 0, 80, 128}, {"TSun2", "TDemoEraser"},
       "the sun's cell (1, 1)-(127, 127) and the wipe's central flash (48, 0)-(79, 128)"},
  };
  return list;
}

const std::vector<BlankCell>& BlankByRule() {
  static const std::vector<BlankCell> list = {
      {"font.bmp", {177, 96, 192, 128}, {"TMoji"}, "the blank of the small font (glyph 47)"},
      {"font_gothic.bmp", {352, 272, 384, 304}, {"TMoji_blight"}, "the blank of the bright font (glyph 47)"},
      {"font_gothic.bmp", {160, 400, 191, 431}, {"TMoji_orange"}, "the blank of the orange font (glyph 47)"},
      {"font_gothic.bmp", {352, 304, 383, 335}, {"TMoji_counter"}, "the counter's empty position (pattern 11)"},
      {"font.bmp", {0, 0, 1, 1}, {"TLandscape", "TShutter", "TElevator"},
       "the set pieces' collision parts show the texel (0, 0) of the small font: nothing"},
  };
  return list;
}

const std::vector<HiddenPart>& HiddenByRule() {
  static const std::vector<HiddenPart> list = [] {
    std::vector<HiddenPart> l = {
        {"Effects9.bmp", {129, 1, 255, 127}, {"TZakoHomingCore"},
         "the harmless homing core's part 0 (129, 1)-(255, 127) is an invisible joint that carries its trail; only "
         "the trail and the muzzle glow show"},
    };
    // The homing head and the boss's homing beam cut the bullet (160, 256)-
    // (223, 287) of whichever enemy sheet their episode loaded, for a head
    // that is never shown: only their trails are.
    for (const char* sheet : {"Stage1.BIN picture 0", "Zako.bmp", "stage3enemy.bmp", "stage4enemy.bmp",
                              "stage5enemy.bmp"})
      l.push_back({sheet, {160, 256, 224, 288}, {"TZakoHomingCore3", "TBoss3Beam"},
                   "the homing head's and the homing beam's part 0 is an invisible joint that carries the trail"});
    return l;
  }();
  return list;
}

}  // namespace vlcheck
