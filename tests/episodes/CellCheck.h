// What each object of an episode really puts on the screen, watched frame by
// frame: the world draws its frame as the program does, and after each
// object's Draw the sprites it handed over are read with its class. For
// every sprite that draws (handed over, so visible; a blend mode that
// writes; not at a colour that lets nothing of its texture through; a quad of
// some area on the screen) the texel rectangle it samples of its sheet is
// noted, with whether any texel there draws in its blend mode (read from the
// texture the scene loaded: the null device keeps each texture's pixels).
//
// Two faults follow from the notes:
//   - an empty cell: a class draws a rectangle in which no texel draws
//     (all transparent for the blend modes that weigh the texture's alpha,
//     all black for the additive ones): the part is invisible;
//   - a foreign cell: two classes sample overlapping rectangles of one
//     sheet, and no rule makes them share: one of them shows the other's art.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

class TOBJ;
class TOBJList;
class TBXTexture;

namespace vlcheck {

// A rectangle of texels, [Left, Right) x [Top, Bottom).
struct TexelRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TexelRect&) const = default;
  bool operator<(const TexelRect& o) const {
    if (Left != o.Left) return Left < o.Left;
    if (Top != o.Top) return Top < o.Top;
    if (Right != o.Right) return Right < o.Right;
    return Bottom < o.Bottom;
  }
  bool Overlaps(const TexelRect& o) const {
    return Left < o.Right && o.Left < Right && Top < o.Bottom && o.Top < Bottom;
  }
  bool Contains(const TexelRect& o) const {
    return Left <= o.Left && o.Right <= Right && Top <= o.Top && o.Bottom <= Bottom;
  }
};
std::string ToString(const TexelRect& r);
inline void PrintTo(const TexelRect& r, std::ostream* out) { *out << ToString(r); }

// Texels the rules let several classes share: on the named sheets (every
// sheet when none is named), any two of the classes may sample the same
// texels inside the region.
struct Sharing {
  std::vector<std::string> Sheets;
  TexelRect Region;
  std::vector<std::string> Classes;
  std::string Why;
};
// The sharings the rules make (cells.cpp, with the reason of each).
const std::vector<Sharing>& AllowedSharings();

// A cell that the rules leave empty on purpose (a blank glyph), drawn by
// the class without showing anything.
struct BlankCell {
  std::string Sheet;
  TexelRect Rect;
  std::vector<std::string> Classes;
  std::string Why;
};
const std::vector<BlankCell>& BlankByRule();

// How a texel of a sheet counts for a blend mode: whether it writes
// anything when drawn in that mode.
bool TexelDraws(uint32_t argb, uint8_t blendMode);

class CellWatch {
 public:
  CellWatch();
  ~CellWatch();

  // Watches the world's frames from now on (until Detach or the end of the
  // watch); the notes name the step set last.
  void Attach(TOBJList& world);
  void Detach();
  void SetStep(int step) { step_ = step; }
  // The sheets a scene loaded may be freed with it: what was read of the
  // textures is forgotten (the notes stay).
  void ForgetTextures();

  struct Use {
    std::string Class, Sheet;
    TexelRect Rect;
    uint8_t Blend = 0;
    int FirstStep = 0;
    bool Draws = false;  // some texel of the rectangle draws in the blend mode
  };
  // Every noted use, ordered by class, sheet and rectangle.
  std::vector<Use> Uses() const;
  // One line per class x sheet x rectangle in which nothing draws (but the
  // blank cells listed).
  std::vector<std::string> EmptyCells(const std::vector<BlankCell>& blank) const;
  // One line per class x sheet x rectangle that overlaps a rectangle of
  // another class on the same sheet, unless a sharing lets the pair meet
  // there.
  std::vector<std::string> ForeignCells(const std::vector<Sharing>& allowed) const;

 private:
  struct Sheet;
  static void Drawn(void* self, const TOBJ* o, size_t firstSprite);
  void Note(const TOBJ& o, size_t firstSprite);
  Sheet* SheetOf(TBXTexture* t);
  bool Verdict(Sheet& s, const TexelRect& r, uint8_t blend);

  TOBJList* world_ = nullptr;
  int step_ = 0;
  std::unordered_map<const TBXTexture*, std::unique_ptr<Sheet>> sheets_;
  // The sheets' names, each once (a class is keyed by the name ClassOf
  // keeps for its type).
  std::vector<std::string> sheetNames_;
  std::map<std::string, int> sheetIds_;
  struct Key {
    const std::string* Class;
    int Sheet;
    TexelRect Rect;
    uint8_t Blend;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  struct Seen {
    int FirstStep;
    bool Draws;
  };
  std::unordered_map<Key, Seen, KeyHash> notes_;
};

}  // namespace vlcheck
