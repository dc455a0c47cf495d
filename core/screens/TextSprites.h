// Text drawn as sprites: every character on screen is a glyph object of its
// own, cut from the font atlases, living in the world like any object.
//
//   TMoji          the small 16 x 32 font of "font.bmp" (and five icons of
//                  "gauge.bmp"), with a style that sets layer, colour, size
//                  and lifetime;
//   TMoji_blight   the bright 32 x 32 font, optionally blinking red;
//   TMoji_gothic   large 80 x 64 digits and the suffixes st, nd, rd, th;
//   TMoji_orange   the orange 32 x 32 font with capitals, in two layers;
//   TMoji_counter  a 32 x 32 additive digit whose pattern its owner switches.
//
// TSprSentence lays a string out as a row of glyphs hung under one root
// joint, so the whole line moves, fades and recolours as one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/GameObject.h"
#include "core/screens/ScreenParts.h"

// The character tables. GlyphChars: 53 entries, the first 48 also the
// alphabet of player names; 48..52 select the icons of TMoji.
// GlyphCharsLarge: 87 entries, used by the orange font only.
inline constexpr int GlyphCharsCount = 53;
inline constexpr int GlyphCharsLargeCount = 87;
inline constexpr std::string_view GlyphChars =
    "0123456789abcdefghijklmnopqrstuvwxyz.,:;\"+-*/!? "
    "^~|_{";
inline constexpr std::string_view GlyphCharsLarge =
    "0123456789abcdefghijklmnopqrstuvwxyz.,:;'+-*/!? "
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "<>\"#$%&()=~\\@";
static_assert(GlyphChars.size() == GlyphCharsCount);
static_assert(GlyphCharsLarge.size() == GlyphCharsLargeCount);

// Index of C in the table (first equal entry), or -1.
int FindGlyph(char C);
int FindGlyphLarge(char C);

// Texel rectangles of the fonts (x1, y1, x2, y2).
struct TGlyphRect {
  int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  bool operator==(const TGlyphRect&) const = default;
};
// Small font 0..47, icons 48..52 (indexes outside 0..52 are held to it).
TGlyphRect SmallGlyphRect(int Index);
// Bright font 0..47; the icon indexes 48..52 (and anything outside) draw
// the blank, 47.
TGlyphRect BrightGlyphRect(int Index);
// Gothic digit 0..9 (held to it).
TGlyphRect GothicDigitRect(int Digit);
// Ordinal suffix cell: st 0, nd 96, rd 192, th 288.
TGlyphRect GothicSuffixRect(int U);
// Orange font 0..86 (held to it).
TGlyphRect OrangeGlyphRect(int Index);
// Counter pattern 0..11: digits, then the decimal point and the empty cell.
TGlyphRect CounterRect(int Pattern);

inline constexpr int CounterPoint = 10;
inline constexpr int CounterEmpty = 11;

// The common base of the glyph classes: a glyph hung under a sentence's
// root joint unhooks itself when it is freed first.
class TGlyph : public TOBJ {
 public:
  using TOBJ::TOBJ;
  void Teardown() override { Hang.Unhook(Parts[0]); }
  screens::THangLink Hang;
};

class TMoji : public TGlyph {
 public:
  TMoji(TOBJList* Owner, int32_t Index, int32_t X, int32_t Y, int32_t OffsetX, int32_t OffsetY, int32_t Style);
  void Move() override;
  int32_t Style = 0;
};

class TMoji_blight : public TGlyph {
 public:
  TMoji_blight(TOBJList* Owner, int32_t Index, int32_t X, int32_t Y, uint8_t Blink);
  void Move() override;
  uint8_t Blink = 0;
};

class TMoji_gothic : public TGlyph {
 public:
  TMoji_gothic(TOBJList* Owner, int32_t Index, int32_t X, int32_t Y, uint16_t Priority);
};

class TMoji_orange : public TGlyph {
 public:
  TMoji_orange(TOBJList* Owner, int32_t Index, int32_t X, int32_t Y, int32_t Priority);
};

class TMoji_counter : public TGlyph {
 public:
  TMoji_counter(TOBJList* Owner, int32_t X, int32_t Y, uint16_t Priority);
};

// Pattern of the sprite of part 0 (the HUD counters); a pattern the sprite
// does not have is ignored.
void SetGlyphPattern(TOBJ* Glyph, uint16_t Pattern);

class TSprSentence : public TOBJ {
 public:
  // Kind: 0 small font (style 9), 1 bright, 3 bright blinking, 4 orange,
  // 5 small font (style 10), 2 and any other gothic. The glyphs are added to
  // the world here; the sentence itself is added by its creator.
  TSprSentence(TOBJList* Owner, std::string_view Text, int32_t X, int32_t Y, int32_t Spacing, int32_t Kind);
  // Kills the glyphs (they die with the sentence, not with its Kill).
  void Teardown() override;

  void SetAlpha(uint8_t A);
  void SetRGB(uint8_t R, uint8_t G, uint8_t B);
  void SetPriority(uint16_t P);
  // The glyphs still allocated, in text order.
  std::vector<TOBJ*> LiveGlyphs() const;
  // Hangs the root joint under a joint of another object (a menu line).
  void HangUnder(TOBJ* Holder, TJoint* Parent);
  TJoint* Root() const { return Parts[0]; }

  std::vector<TObjectRef<>> Glyphs;
  int32_t Kind = 0;
  // The text it was made with.
  std::string Text;

 private:
  screens::THangLink FHang;
};

// The glyph index a sentence of Kind shows for each byte of Text: a
// character missing from the table repeats the one before it (0 first).
std::vector<int> SentenceGlyphIndexes(std::string_view Text, int32_t Kind);
