/*
 * Builds on-screen text from one game object per character. Lookup functions turn a character into
 * a table index, and an index into a texel rectangle of a font atlas. Each glyph class cuts its
 * sprite from one of those rectangles in its constructor. TSprSentence maps a string to indexes,
 * creates one glyph per byte, adds each glyph to the world and hangs it under an invisible root
 * joint, so moving the root moves the whole line. The sentence's setters recolour or fade every
 * live glyph at once. Glyph lifetimes are tied to the sentence through Teardown on both sides.
 */
#include "core/screens/TextSprites.h"

#include <algorithm>

#include "core/Main.h"
#include "core/ScoreRecord.h"
#include "core/Settings.h"
#include "core/ObjectFactory.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

using screens::MakePart;

namespace {

// Index 47 of GlyphChars is the space; BrightGlyphRect draws it for any index it cannot show.
constexpr int kBlankGlyph = 47;

// The glyph of index Index held to the small-font-and-icon range.
int SmallIndex(int Index) { return std::clamp(Index, 0, GlyphCharsCount - 1); }

// Sets the green and blue channels (components 2 and 3) of part 0's sprite. With 0 only red is
// left, which is how the styles below tint a glyph red or blink it.
void GreenBlue(TOBJ* Obj, uint8_t V) {
  if (TSpriteEX* s = screens::Spr(Obj, 0)) {
    s->SetColorComponent(V, 2);
    s->SetColorComponent(V, 3);
  }
}

}  // namespace

// The first 48 entries are the name alphabet.
static_assert(GlyphChars.substr(0, NameAlphabetSize) == std::string_view(NameAlphabet, NameAlphabetSize));

int FindGlyph(char C) {
  for (int i = 0; i < GlyphCharsCount; ++i)
    if (GlyphChars[i] == C) return i;
  return -1;
}

int FindGlyphLarge(char C) {
  for (int i = 0; i < GlyphCharsLargeCount; ++i)
    if (GlyphCharsLarge[i] == C) return i;
  return -1;
}

// Indexes 48..52 are 32-wide icon cells in one row at y 305, e.g. 50 gives k 2 and {176, 305, 207,
// 336}. Font cells are 16 x 32, ten on the first row and thirteen on each of the next three; e.g.
// 12 lies on row two at cx 32 and gives {33, 32, 48, 64}, skipping the cell's left texel column.
TGlyphRect SmallGlyphRect(int Index) {
  const int i = SmallIndex(Index);
  if (i > 47) {
    const int k = i - 48;
    return {112 + 32 * k, 305, 143 + 32 * k, 336};
  }
  int cx, cy;
  if (i <= 9) cx = 16 * i, cy = 0;
  else if (i <= 22) cx = 16 * (i - 10), cy = 32;
  else if (i <= 35) cx = 16 * (i - 23), cy = 64;
  else cx = 16 * (i - 36), cy = 96;
  return {cx + 1, cy, cx + 16, cy + 32};
}

// Same row layout as the small font at twice the width, starting at y 176; e.g. 12 gives {64, 208,
// 96, 240}.
TGlyphRect BrightGlyphRect(int Index) {
  const int i = (Index >= 0 && Index <= 47) ? Index : kBlankGlyph;
  int cx, cy;
  if (i <= 9) cx = 32 * i, cy = 176;
  else if (i <= 22) cx = 32 * (i - 10), cy = 208;
  else if (i <= 35) cx = 32 * (i - 23), cy = 240;
  else cx = 32 * (i - 36), cy = 272;
  return {cx, cy, cx + 32, cy + 32};
}

// Five 80 x 64 digits per row: 7 gives cx 160, cy 64.
TGlyphRect GothicDigitRect(int Digit) {
  const int d = std::clamp(Digit, 0, 9);
  const int cx = 80 * (d % 5), cy = 64 * (d / 5);
  return {cx, cy, cx + 80, cy + 64};
}

TGlyphRect GothicSuffixRect(int U) { return {U, 128, U + 96, 176}; }

// Digits fill a row at y 304, indexes 10..73 fill four rows of sixteen from y 336, and 74..86 a
// last row at y 464; e.g. 40 gives column 14, row 1, {448, 368, 479, 399}.
TGlyphRect OrangeGlyphRect(int Index) {
  const int i = std::clamp(Index, 0, GlyphCharsLargeCount - 1);
  int cx, cy;
  if (i <= 9) cx = 32 * i, cy = 304;
  else if (i <= 73) cx = 32 * ((i - 10) % 16), cy = 336 + 32 * ((i - 10) / 16);
  else cx = 32 * (i - 74), cy = 464;
  return {cx, cy, cx + 31, cy + 31};
}

// Twelve 32-pixel cells in one row at y 304; pattern 10 starts at x 320.
TGlyphRect CounterRect(int Pattern) {
  const int p = std::clamp(Pattern, 0, 11);
  return {32 * p, 304, 32 * p + 31, 335};
}

// ---------------------------------------------------------------------------
// TMoji

TMoji::TMoji(TOBJList* Owner_, int32_t Index, int32_t X_, int32_t Y_, int32_t OffsetX, int32_t OffsetY,
             int32_t Style_)
    : TGlyph(Owner_) {
  Name = "TMoji";
  X = X_;
  Y = Y_;
  Style = Style_;
  uint16_t prio = 100;
  Group = GroupScreen;
  // Styles 1, 2 and 8 go to the overlay group at priority 500 and style 10 at 510; style 9 stays
  // in the screen group at 180; every other style keeps the screen group at priority 100.
  switch (Style) {
    case 1:
    case 2:
    case 8:
      Group = GroupOverlay;
      prio = 500;
      break;
    case 9:
      prio = 180;
      break;
    case 10:
      Group = GroupOverlay;
      prio = 510;
      break;
    default:  // 0, 3..7; styles above 10 are never asked for: drawn like 0
      break;
  }
  // Indexes 48..52 take a 32-wide part from the gauge texture and are shifted 8 right; font glyphs
  // take a 16-wide part from the font texture.
  const int i = SmallIndex(Index);
  const bool icon = i > 47;
  const TGlyphRect r = SmallGlyphRect(i);
  TJoint* j = MakePart(this, 0, float(X), float(Y), icon ? 32 : 16, 32, prio, sbAlpha, icon ? TexGauge : TexFont, r.X1,
                      r.Y1, r.X2, r.Y2);
  TSpriteEX* s = j->Sprite.get();
  if (icon) s->X += 8;
  s->X += float(OffsetX);
  s->Y += float(OffsetY);
  s->Visible = 1;
  s->MoveTo(float(X), float(Y));
  // Filtering is on from ResolutionIndex 2 up, and forced on for style 5, which is shrunk to 0.7.
  s->Filter = ResolutionIndex >= 2 ? 1 : 0;
  // Style 4 is tinted red, 6 and 8 are doubled in size, and 7 is doubled and red.
  switch (Style) {
    case 4:
      GreenBlue(this, 0);
      break;
    case 5:
      s->SetScale(0.7f, 0.7f);
      s->Filter = 1;
      break;
    case 6:
    case 8:
      s->SetScale(2, 2);
      break;
    case 7:
      s->SetScale(2, 2);
      GreenBlue(this, 0);
      break;
    default:
      break;
  }
}

// Styles 1, 2 and 8 rise half a pixel per step and die at Age 50. Styles 2, 8 and 10 turn red each
// step and white again on every fourth, so they flash; 10 flashes in place and lives on. Style 9
// stays until something else kills it. Any other style is killed on its first Move, so it shows
// for one frame and must be recreated each step to stay visible.
void TMoji::Move() {
  switch (Style) {
    case 1:
      Parts[0]->MoveBy(0, -0.5f);
      if (Age >= 50) Kill();
      break;
    case 2:
    case 8:
      GreenBlue(this, 0);
      Parts[0]->MoveBy(0, -0.5f);
      if (Age % 4 == 0) GreenBlue(this, 255);
      if (Age >= 50) Kill();
      break;
    case 9:
      break;
    case 10:
      GreenBlue(this, 0);
      if (Age % 4 == 0) GreenBlue(this, 255);
      break;
    default:  // one frame
      Kill();
      break;
  }
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// TMoji_blight, TMoji_gothic, TMoji_orange, TMoji_counter

TMoji_blight::TMoji_blight(TOBJList* Owner_, int32_t Index, int32_t X_, int32_t Y_, uint8_t Blink_)
    : TGlyph(Owner_) {
  Name = "TMoji_blight";
  Group = GroupScreen;
  X = X_;
  Y = Y_;
  Blink = Blink_;
  const TGlyphRect r = BrightGlyphRect(Index);
  MakePart(this, 0, float(X), float(Y), 32, 32, 100, sbAlpha, TexFontGothic, r.X1, r.Y1, r.X2, r.Y2, 0xFFFFFFFFu, true);
}

// Blinks only while Blink is set and the owning list is in the playing phase: red, turning white
// on every third Age.
void TMoji_blight::Move() {
  TOBJ::Move();
  if (Blink && Owner && Owner->Phase == PhasePlaying) {
    GreenBlue(this, 0);
    if (Age % 3 == 0) GreenBlue(this, 255);
  }
}

TMoji_gothic::TMoji_gothic(TOBJList* Owner_, int32_t Index, int32_t X_, int32_t Y_, uint16_t Priority)
    : TGlyph(Owner_) {
  Name = "TMoji_gothic";
  Group = GroupScreen;
  X = X_;
  Y = Y_;
  // Indexes below 10, negatives included, are digits, which GothicDigitRect holds to 0..9. Other
  // indexes are looked up in GlyphChars, where 's', 'n' and 'r' choose the st, nd and rd cells.
  // Everything else, including indexes past the table, takes the th cell at 288.
  if (Index < 10) {
    const TGlyphRect r = GothicDigitRect(Index);
    MakePart(this, 0, float(X), float(Y), 80, 64, Priority, sbAlpha, TexFontGothic, r.X1, r.Y1, r.X2, r.Y2,
            0xFFFFFFFFu, true);
    return;
  }
  const char c = Index < GlyphCharsCount ? GlyphChars[Index] : 0;
  const int u = c == 's' ? 0 : c == 'n' ? 96 : c == 'r' ? 192 : 288;
  const TGlyphRect r = GothicSuffixRect(u);
  TJoint* j =
      MakePart(this, 0, float(X), float(Y), 96, 48, 141, sbAlpha, TexFontGothic, r.X1, r.Y1, r.X2, r.Y2, 0xFFFFFFFFu, true);
  // The suffix uses the fixed priority 141 and sits 8 right and 16 down from the glyph's position.
  j->Sprite->MoveTo(float(X + 8), float(Y + 16));
}

TMoji_orange::TMoji_orange(TOBJList* Owner_, int32_t Index, int32_t X_, int32_t Y_, int32_t Priority)
    : TGlyph(Owner_) {
  Name = "TMoji_orange";
  Group = GroupScreen;
  X = X_;
  Y = Y_;
  const TGlyphRect r = OrangeGlyphRect(Index);
  // Two copies of the same cell: an additive part 0 and a translucent grey alpha copy one priority
  // higher, hung under part 0 so it follows it.
  TJoint* front = MakePart(this, 0, float(X), float(Y), 32, 32, uint16_t(Priority), sbAdd, TexFontGothic, r.X1, r.Y1,
                          r.X2, r.Y2, 0xFFFFFFFFu, true);
  TJoint* back = MakePart(this, 1, float(X), float(Y), 32, 32, uint16_t(Priority + 1), sbAlpha, TexFontGothic, r.X1,
                         r.Y1, r.X2, r.Y2, MakeARGB(160, 96, 96, 96), true);
  screens::Hang(front, back);
}

TMoji_counter::TMoji_counter(TOBJList* Owner_, int32_t X_, int32_t Y_, uint16_t Priority) : TGlyph(Owner_) {
  Name = "TMoji_counter";
  Group = GroupScreen;
  X = X_;
  Y = Y_;
  TGlyphRect r = CounterRect(0);
  TJoint* j = MakePart(this, 0, float(X), float(Y), 32, 32, Priority, sbAdd, TexFontGothic, r.X1, r.Y1, r.X2, r.Y2);
  // Part 0 starts on pattern 0 and gets patterns 1..11 added, so SetGlyphPattern can switch among
  // all twelve cells, CounterPoint and CounterEmpty included.
  for (int p = 1; p < 12; ++p) {
    r = CounterRect(p);
    j->Sprite->AddPattern(TexFontGothic, uint16_t(r.X1), uint16_t(r.Y1), uint16_t(r.X2), uint16_t(r.Y2));
  }
  j->Sprite->PatternIndex = 0;
  j->Sprite->ApplyPattern();
}

void SetGlyphPattern(TOBJ* Glyph, uint16_t Pattern) {
  TSpriteEX* s = Glyph ? screens::Spr(Glyph, 0) : nullptr;
  // A null glyph, a missing part 0 sprite or an out-of-range pattern leaves everything unchanged.
  if (!s || Pattern >= s->Patterns.size()) return;
  s->PatternIndex = Pattern;
  s->ApplyPattern();
}

// ---------------------------------------------------------------------------
// TSprSentence

std::vector<int> SentenceGlyphIndexes(std::string_view Text, int32_t Kind) {
  std::vector<int> out;
  out.reserve(Text.size());
  // A missing character repeats the previous index; e.g. kind 0 with "a#b" gives {10, 10, 11},
  // since '#' is absent from GlyphChars. A missing first character gives 0. Only kind 4 searches
  // the large table.
  int prev = 0;
  for (char c : Text) {
    int i = Kind == 4 ? FindGlyphLarge(c) : FindGlyph(c);
    if (i < 0) i = prev;
    out.push_back(i);
    prev = i;
  }
  return out;
}

TSprSentence::TSprSentence(TOBJList* Owner_, std::string_view Text, int32_t X_, int32_t Y_, int32_t Spacing,
                           int32_t Kind_)
    : TOBJ(Owner_) {
  Name = "TSprSentence";
  X = X_;
  Y = Y_;
  Group = GroupScreen;
  Kind = Kind_;
  this->Text = std::string(Text);
  // The root is an invisible, texture-less part 0. Glyphs are placed relative to it, and the final
  // MoveTo carries them all to X, Y.
  TJoint* root = MakePart(this, 0, 0, 0, 16, 32, 10000, sbAlpha, nullptr, 0, 0, 0, 0);
  root->Sprite->Visible = 0;
  const std::vector<int> idx = SentenceGlyphIndexes(Text, Kind);
  int advance;
  switch (Kind) {
    case 0:
    case 5:
      advance = 16;
      break;
    case 1:
    case 3:
    case 4:
      advance = 18;
      break;
    default:
      advance = 48;
      break;
  }
  // Without an owner list no glyphs are made, and only the root exists.
  if (Owner) {
    Glyphs.reserve(idx.size());
    for (size_t k = 0; k < idx.size(); ++k) {
      const int n = int(k) + 1;
      // E.g. kind 4 with Spacing -2 steps 16 per glyph, so the third glyph sits at offset 32.
      const int32_t offset = WrapMul(n - 1, advance + Spacing);
      TGlyph* g;
      switch (Kind) {
        case 0:
          g = new TMoji(Owner, idx[k], offset, 0, 0, 0, 9);
          break;
        case 1:
          g = new TMoji_blight(Owner, idx[k], offset, 0, 0);
          break;
        case 3:
          g = new TMoji_blight(Owner, idx[k], offset, 0, 1);
          break;
        case 4:
          g = new TMoji_orange(Owner, idx[k], offset, 0, 141);
          break;
        case 5:
          g = new TMoji(Owner, idx[k], offset, 0, 0, 0, 10);
          break;
        default:
          // Gothic glyph priorities rise with position: 141, 142, and so on.
          g = new TMoji_gothic(Owner, idx[k], offset, 0, uint16_t(140 + n));
          break;
      }
      Owner->Add(g);
      Glyphs.emplace_back(g);
      // Each glyph's Hang links its part 0 under the root, so a glyph freed before the sentence
      // unhooks itself in its own Teardown.
      g->Hang.Set(this, root, g->Parts[0]);
    }
  }
  root->MoveTo(float(X), float(Y));
}

// References whose object is already gone are skipped, so the setters below touch only live
// glyphs.
std::vector<TOBJ*> TSprSentence::LiveGlyphs() const {
  std::vector<TOBJ*> out;
  out.reserve(Glyphs.size());
  for (const auto& g : Glyphs)
    if (TOBJ* o = g.Get()) out.push_back(o);
  return out;
}

void TSprSentence::Teardown() {
  for (TOBJ* g : LiveGlyphs()) g->Kill();
  FHang.Unhook(Parts[0]);
}

void TSprSentence::HangUnder(TOBJ* Holder, TJoint* Parent) { FHang.Set(Holder, Parent, Parts[0]); }

void TSprSentence::SetAlpha(uint8_t A) {
  for (TOBJ* g : LiveGlyphs())
    if (TSpriteEX* s = screens::Spr(g, 0)) s->SetColorComponent(A, 0);
}

void TSprSentence::SetRGB(uint8_t R, uint8_t G, uint8_t B) {
  for (TOBJ* g : LiveGlyphs())
    if (TSpriteEX* s = screens::Spr(g, 0)) {
      s->SetColorComponent(R, 1);
      s->SetColorComponent(G, 2);
      s->SetColorComponent(B, 3);
    }
}

void TSprSentence::SetPriority(uint16_t P) {
  for (TOBJ* g : LiveGlyphs())
    if (TSpriteEX* s = screens::Spr(g, 0)) s->Priority = P;
}

// ---------------------------------------------------------------------------

static const bool kRegMoji =
    RegisterObjectClass<TMoji, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>("TMoji");
// Registers each glyph class under its name with its constructor's argument types after the owner
// list, so it can be spawned by name; TSprSentence is not registered here.
static const bool kRegBlight = RegisterObjectClass<TMoji_blight, int32_t, int32_t, int32_t, uint8_t>("TMoji_blight");
static const bool kRegGothic = RegisterObjectClass<TMoji_gothic, int32_t, int32_t, int32_t, uint16_t>("TMoji_gothic");
static const bool kRegOrange = RegisterObjectClass<TMoji_orange, int32_t, int32_t, int32_t, int32_t>("TMoji_orange");
static const bool kRegCounter = RegisterObjectClass<TMoji_counter, int32_t, int32_t, uint16_t>("TMoji_counter");
