// What each object of an episode really puts on the screen, watched frame by
// frame: the world draws its frame as the program does, and after each
// object's Draw the sprites it handed over are read with its class; so are
// the billboards of the 3D pass (queued by the object, named "billboard of
// <class>", or by the 3D background after every object, "billboard of the 3D
// background"). Nothing else of the 3D pass (its meshes, ribbons and screen
// overlays) is read.
//
// For every sprite that draws (handed over, so visible; a blend mode that
// writes; not at a colour that lets nothing of its texture through; a quad of
// some area on the screen), and every billboard that draws (not at an alpha
// that hides it in its render mode, of some size), the texel rectangle it
// samples of its sheet is noted with the sheet's pixels (read from the
// texture the scene loaded: the null device keeps each texture's pixels).
// Render targets (the effect layers and captures) are no sheets and are not
// read.
//
// The faults the notes show:
//   - an unread cell: a class draws from a texture the check cannot judge:
//     one of no size (it did not load), one whose pixels cannot be read, or
//     at texture coordinates that are not numbers (a pattern cut from the
//     texture before it had its size divided by 0). None counts as drawn;
//   - an empty cell: a class draws a rectangle in which no texel of its own
//     draws (all transparent for the blend modes that weigh the texture's
//     alpha, all black for the additive ones): the part is invisible. The
//     texels of its own are those outside every rectangle another class
//     draws on the same sheet, in any scene, and outside the texel's margin
//     around each (cells cut a texel apart are one cell); a rectangle with
//     none of its own is judged whole;
//   - a foreign cell: two classes sample overlapping rectangles of one
//     sheet, and no rule makes them share: one of them shows the other's art;
//   - a hidden part shown: a class draws anything over a rectangle that the
//     rules keep invisible (a joint that only carries a trail).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

class TOBJ;
class TOBJList;
class TBXTexture;
class TSceneManager;
struct TQMUVRect;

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

// A part the rules keep invisible (a joint that only carries a trail or
// other parts): the class must never draw the rectangle, nor anything over
// it, from the sheet.
struct HiddenPart {
  std::string Sheet;
  TexelRect Rect;
  std::vector<std::string> Classes;
  std::string Why;
};
const std::vector<HiddenPart>& HiddenByRule();

// How a texel of a sheet counts for a blend mode: whether it writes
// anything when drawn in that mode.
bool TexelDraws(uint32_t argb, uint8_t blendMode);
// The same for a render mode of the 3D pass (solid, additive, alpha blend,
// darken, multiply, cut-out), drawn at full alpha.
bool TexelDrawsIn3D(uint32_t argb, int32_t renderMode);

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
  // textures is forgotten (the notes, and what they need of the pixels,
  // stay).
  void ForgetTextures();

  // Billboards are noted under a blend code of their own: kIn3D plus the
  // render mode.
  static constexpr uint8_t kIn3D = 0x10;

  struct Use {
    std::string Class, Sheet;
    TexelRect Rect;
    uint8_t Blend = 0;  // a sprite's blend mode, or kIn3D + a render mode
    int FirstStep = 0;
    bool Read = true;    // the sheet's pixels were read (else UnreadCells names it)
    bool Draws = false;  // some texel of the class's own in the rectangle draws
  };
  // Every noted use, ordered by class, sheet and rectangle.
  std::vector<Use> Uses() const;
  // One line per class x sheet x rectangle in which nothing of the class's
  // own draws (but the blank cells listed).
  std::vector<std::string> EmptyCells(const std::vector<BlankCell>& blank) const;
  // One line per class x sheet x rectangle that overlaps a rectangle of
  // another class on the same sheet, unless a sharing lets the pair meet
  // there.
  std::vector<std::string> ForeignCells(const std::vector<Sharing>& allowed) const;
  // One line per class x sheet x reason for what could not be judged: a
  // texture of no size, pixels that cannot be read, texture coordinates
  // that are not numbers.
  std::vector<std::string> UnreadCells() const;
  // One line per class x sheet x rectangle drawn over a part the rules
  // keep hidden.
  std::vector<std::string> ShownHidden(const std::vector<HiddenPart>& hidden) const;

 private:
  struct Sheet;
  struct Picture;
  static void Drawn(void* self, const TOBJ* o, size_t firstSprite);
  static void Billboard(void* self, TBXTexture* t, const TQMUVRect& uv, int32_t renderMode, uint8_t alpha,
                        float width, float height);
  void Note(const TOBJ* o, size_t firstSprite);
  Sheet* SheetOf(TBXTexture* t);
  // What the sheet's picture draws in the blend mode, worked out once.
  void Learn(const Sheet& s, uint8_t blend);
  const std::string* BillboardName(const std::string* cls);
  // The uses, with their verdicts when judged.
  std::vector<Use> Collect(bool judge) const;

  TOBJList* world_ = nullptr;
  TSceneManager* scene_ = nullptr;
  int step_ = 0;
  std::unordered_map<const TBXTexture*, std::unique_ptr<Sheet>> sheets_;
  // The sheets' names, each once (a class is keyed by the name ClassOf
  // keeps for its type).
  std::vector<std::string> sheetNames_;
  std::map<std::string, int> sheetIds_;
  // What each distinct picture (a sheet's name, size and pixels) draws in
  // each blend mode it was used in, kept after its scene.
  std::vector<std::unique_ptr<Picture>> pictures_;
  std::map<std::tuple<int, uint32_t, uint32_t, uint64_t>, int> pictureIds_;
  // The billboards queued since the last object's Draw was told, and the
  // names they are noted under.
  struct Queued {
    TBXTexture* Texture;
    float U0, V0, U1, V1;
    int32_t RenderMode;
    uint8_t Alpha;
    float Width, Height;
  };
  std::vector<Queued> billboards_;
  std::map<const std::string*, std::string> billboardNames_;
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
    int Picture;  // -1 when the pixels could not be read
  };
  std::unordered_map<Key, Seen, KeyHash> notes_;
  // What could not be judged: class x sheet x reason, with the first step.
  std::map<std::tuple<std::string, int, std::string>, int> unread_;
};

}  // namespace vlcheck
