/*
 * Builds the menu lines that screen lists use. TMojiAndGlassCursor is one line: a bar of sprite
 * slices chosen by Kind, with texts hung under its root part. Each step it glides toward a target,
 * fades by a fixed step, and can kill itself at a point or when faded. TCursorList holds a batch
 * of lines by weak reference and places new ones at an entry offset so that they glide in. It
 * kills the lines still held when destroyed; LeaveAll and FadeOutAll hand them off first. Part 0
 * is the root that every other part and text hangs under, so moving it moves the whole line.
 */
#include "core/screens/MenuLines.h"

#include <algorithm>
#include <cstdlib>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/screens/ScreenParts.h"
#include "core/screens/TextSprites.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

using screens::MakePart;
using screens::Spr;

namespace {

// Texture rectangle, given as its two corners.
struct TRect {
  int X1, Y1, X2, Y2;
};

// Three slices from (X, Y): the left one at X, the middle one scaled by
// Width / 16 and moved 16 px right, the right one moved Width + 16 px
// right; all hung under Root (or the first becomes the root when Root is
// null). Parts First .. First + 2.
void AddSlices(TOBJ* Obj, TJoint* Root, int First, float X, float Y, int W, int H, uint16_t Prio, uint8_t Blend,
               TBXTexture* Tex, const TRect (&R)[3], uint32_t Color, bool Filter, int32_t Width) {
  TJoint* j[3];
  for (int k = 0; k < 3; ++k)
    j[k] = MakePart(Obj, First + k, X, Y, W, H, Prio, Blend, Tex, R[k].X1, R[k].Y1, R[k].X2, R[k].Y2, Color, Filter);
  // If any slice fails, none is moved or hung.
  if (!j[0] || !j[1] || !j[2]) return;
  // The 16 px middle slice is stretched to Width. With Width 576 the scale is 36 and it covers 576
  // px from X + 16, so the right slice starts at X + 592.
  j[1]->Sprite->SetScale(float(Width) / 16.0f, 1.0f);
  j[1]->MoveBy(16, 0);
  j[2]->MoveBy(float(Width) + 16.0f, 0);
  // Without Root, j[0] stays unhung and becomes the root of the other two.
  if (Root) screens::Hang(Root, j[0]);
  screens::Hang(Root ? Root : j[0], j[1]);
  screens::Hang(Root ? Root : j[0], j[2]);
}

// Maps an alpha A of 0..255 onto 0..Max in 64-bit arithmetic; for example, A 128 with Max 180
// gives 90.
int32_t Scaled(int32_t A, int32_t Max) { return int32_t(int64_t(A) * Max / 255); }

}  // namespace

// ---------------------------------------------------------------------------
// TMojiAndGlassCursor

TMojiAndGlassCursor::TMojiAndGlassCursor(TOBJList* Owner_, int32_t X_, int32_t Y_, int32_t Width, int32_t Kind_)
    : TOBJ(Owner_) {
  Name = "TMojiAndGlassCursor";
  Group = GroupScreen;
  X = X_;
  Y = Y_;
  // Any Kind outside 0..8 is treated as 0, which builds only the bar.
  Kind = (Kind_ >= 0 && Kind_ <= 8) ? Kind_ : 0;
  // Current and target start equal, so the line stays still until GlideTo is called.
  CurX = TargetX = X;
  CurY = TargetY = Y;
  const float fx = float(X), fy = float(Y);

  const TRect bar[3] = {{0, 48, 16, 80}, {16, 48, 32, 80}, {32, 48, 48, 80}};
  // The dark bar, parts 0..2, is built for every Kind and is the root of all later parts, but it
  // is visible only for Kind 1.
  AddSlices(this, nullptr, 0, fx, fy, 16, 32, 200, sbAlpha, TexEffects9, bar, MakeARGB(128, 0, 0, 0), false, Width);
  for (int i = 0; i < 3; ++i)
    if (TSpriteEX* s = Spr(this, i)) s->Visible = Kind == 1 ? 1 : 0;
  TJoint* root = Parts[0];

  switch (Kind) {
    case 2:
    case 4: {
      // Kinds 2 and 4 add a frame (parts 3..5) and a filtered strip (parts 6..8).
      const TRect frame[3] = {{0, 1, 16, 48}, {16, 1, 32, 48}, {32, 1, 48, 48}};
      AddSlices(this, root, 3, fx, fy, 16, 48, 190, sbAlpha, TexEffects9, frame, MakeARGB(140, 255, 255, 255), false,
                Width);
      const TRect strip[3] = {{0, 81, 16, 96}, {16, 81, 32, 96}, {32, 81, 48, 96}};
      AddSlices(this, root, 6, fx, fy, 16, 16, 170, sbAlpha, TexEffects9, strip, MakeARGB(180, 255, 255, 255), true,
                Width);
      if (Kind == 4) {
        const TRect glow[3] = {{48, 1, 64, 48}, {64, 1, 80, 48}, {80, 1, 96, 48}};
        // Kind 4 adds a glow (parts 9..11) drawn additively and raised 7 px.
        AddSlices(this, root, 9, fx, fy, 16, 48, 189, sbAdd, TexEffects9, glow, MakeARGB(255, 190, 90, 0), true,
                  Width);
        for (int i = 9; i < 12; ++i)
          if (Parts[size_t(i)]) Parts[size_t(i)]->MoveBy(0, -7);
      }
      break;
    }
    case 3:
      if (TJoint* j = MakePart(this, 3, fx, fy, 16, 16, 200, sbAlpha, TexEffects9, 1, 97, 16, 112)) {
        j->Sprite->SetScale(float(Width) / 16.0f, 1.0f);
        screens::Hang(root, j);
      }
      break;
    case 5:
    case 6:
    case 7: {
      // Kinds 5, 6 and 7 each take a different plate from TexGauge, 10 px below the line's Y.
      const TRect plate = Kind == 5 ? TRect{120, 192, 239, 223} : Kind == 6 ? TRect{1, 192, 111, 223}
                                                                            : TRect{1, 192, 231, 223};
      screens::Hang(root, MakePart(this, 3, fx, fy + 10, Width, 32, 200, sbAlpha, TexGauge, plate.X1, plate.Y1,
                                  plate.X2, plate.Y2, MakeARGB(196, 255, 255, 255), false));
      break;
    }
    case 8:
      screens::Hang(root, MakePart(this, 3, fx, fy + 2, Width, 32, 200, sbAlpha, TexGauge, 161, 449, 336, 480,
                                  MakeARGB(196, 255, 255, 255), true));
      break;
    default:
      break;
  }
  // Parts added after construction, such as markers, start at BaseParts; SetAlpha scales them by
  // 180.
  BaseParts = PartCount;
}

void TMojiAndGlassCursor::Move() {
  // X and Y were last copied from the root sprite, so this fires once a glide lands exactly on the
  // stored kill point.
  if (X == KillX && Y == KillY) Kill();
  if (GlideTimer >= GlideDelay) {
    auto step = [](int32_t Target, int32_t Cur, int32_t Div) {
      // The step is the remaining distance over Div, truncated, but at least 1 toward the target,
      // so the line lands exactly. From 0 to 640 with Div 5 the steps run 128, 102, 82 … 1.
      int32_t d = int32_t((int64_t(Target) - Cur) / Div);
      if (d == 0) d = Target > Cur ? 1 : -1;
      return d;
    };
    if (TargetX != CurX) {
      StepX = step(TargetX, CurX, DivX);
      CurX += StepX;
      // Only the root is moved; everything hung under it follows.
      Parts[0]->MoveBy(float(StepX), 0);
    }
    if (TargetY != CurY) {
      StepY = step(TargetY, CurY, DivY);
      CurY += StepY;
      Parts[0]->MoveBy(0, float(StepY));
    }
  }
  if (AlphaStep != 0 && FadeTimer >= FadeDelay) {
    const int32_t a = Alpha + AlphaStep;
    SetAlpha(a);
    // The last step is cut to the remainder. From 0 to 255 at 25 a step, Alpha reaches 250, then
    // 255, and then the step becomes 0 and fading stops. A step of 0 from FadeTo means no fade
    // happens.
    if (std::abs(TargetAlpha - a) < std::abs(AlphaStep)) AlphaStep = TargetAlpha - a;
  }
  if (KillWhenFaded && Alpha <= 0) Kill();
  // X and Y follow the root sprite, rounded, so callers see the glided position.
  X = RoundToInt(Parts[0]->Sprite->X);
  Y = RoundToInt(Parts[0]->Sprite->Y);
  GlideTimer += 1;
  FadeTimer += 1;
  TOBJ::Move();
}

void TMojiAndGlassCursor::Teardown() {
  for (TSprSentence* s : LiveSentences()) s->Kill();
}

std::vector<TSprSentence*> TMojiAndGlassCursor::LiveSentences() const {
  // Texts already freed elsewhere are skipped.
  std::vector<TSprSentence*> out;
  for (const auto& s : Sentences)
    if (TSprSentence* p = s.Get()) out.push_back(p);
  return out;
}

TSprSentence* TMojiAndGlassCursor::AddText(std::string_view Text, int32_t OffsetX, int32_t Spacing, uint8_t R,
                                           uint8_t G, uint8_t B, int32_t FontKind) {
  if (!Owner) return nullptr;
  // The text starts at the line's X plus OffsetX. Hanging it under the root makes it glide with
  // the line.
  auto* s = new TSprSentence(Owner, Text, WrapAdd(X, OffsetX), Y, Spacing, FontKind);
  s->SetRGB(R, G, B);
  Sentences.emplace_back(s);
  Owner->Add(s);
  s->HangUnder(this, Parts[0]);
  return s;
}

TSprSentence* TMojiAndGlassCursor::AddTextRight(std::string_view Text, int32_t RightX, int32_t Spacing, uint8_t R,
                                                uint8_t G, uint8_t B, int32_t FontKind) {
  const int32_t L = int32_t(Text.size());
  // Right-aligns with 16 px glyphs. "123" with Spacing 2 ending at RightX 500 starts at 500 - 48 -
  // 4 = 448.
  const int32_t offset = RightX - 16 * L - Spacing * (L - 1);
  return AddText(Text, offset, Spacing, R, G, B, FontKind);
}

// Gives only the suffix's first letter. 11 to 13 in the last two digits give 't', so 112 gives 't'
// and 21 gives 's'. A negative N always falls to 't'.
char OrdinalSuffix(int32_t N) {
  const int32_t m = N % 100;
  if (m == 11 || m == 12 || m == 13) return 't';
  switch (m % 10) {
    case 1:
      return 's';
    case 2:
      return 'n';
    case 3:
      return 'r';
    default:
      return 't';
  }
}

TSprSentence* TMojiAndGlassCursor::AddOrdinal(int32_t N) {
  const std::string text = std::to_string(N) + OrdinalSuffix(N);
  return AddText(text, 0, 0, 255, 255, 255, 2);
}

void TMojiAndGlassCursor::AddMarker(int32_t OffsetX) {
  // The marker is appended as a new part, 3 px below the line's Y, and widened 1.6 times before it
  // is hung.
  TJoint* j = MakePart(this, PartCount, float(X + OffsetX), float(Y + 3), 16, 16, 169, sbAlpha, TexEffects9, 1, 97, 16,
                      112, MakeARGB(180, 255, 255, 255), false);
  if (!j) return;
  j->Sprite->SetScale(1.6f, 1.0f);
  j->Rotate(1024);
  screens::Hang(Parts[0], j);
}

void TMojiAndGlassCursor::SetAlpha(int32_t A) {
  Alpha = A;
  auto alpha = [this](int i, int32_t v) {
    if (TSpriteEX* s = Spr(this, i)) screens::SetAlpha(s, v);
  };
  // Each group is scaled to the alpha it was built with (128, 140, 180), so A 255 restores the
  // build colors.
  for (int i = 0; i < 3; ++i) alpha(i, Scaled(A, 128));
  if (Kind == 2 || Kind == 4) {
    for (int i = 3; i < 6; ++i) alpha(i, Scaled(A, 140));
    for (int i = 6; i < 9; ++i) alpha(i, Scaled(A, 180));
  }
  if (Kind == 4)
    for (int i = 9; i < 12; ++i)
      if (TSpriteEX* s = Spr(this, i)) {
        // The glow fades by scaling two color components toward the 190 and 90 it was built with,
        // not through its alpha.
        s->SetColorComponent(uint8_t(std::clamp(Scaled(A, 190), 0, 255)), 1);
        s->SetColorComponent(uint8_t(std::clamp(Scaled(A, 90), 0, 255)), 2);
      }
  if (Kind == 3 || Kind == 5 || Kind == 6) alpha(3, A);
  // Bounded by MaxObjectParts so that extra parts never index past the part array.
  for (int i = BaseParts; i < std::min(PartCount, MaxObjectParts); ++i) alpha(i, Scaled(A, 180));
  for (TSprSentence* s : LiveSentences()) s->SetAlpha(uint8_t(std::clamp(A, 0, 255)));
}

void TMojiAndGlassCursor::SetTextRGB(uint8_t R, uint8_t G, uint8_t B) {
  for (TSprSentence* s : LiveSentences()) s->SetRGB(R, G, B);
}

void TMojiAndGlassCursor::SetGlideDivisors(int32_t DX, int32_t DY) {
  // A divisor of at least 1 keeps the glide step from dividing by zero.
  DivX = std::max(DX, 1);
  DivY = std::max(DY, 1);
}

void TMojiAndGlassCursor::GlideTo(int32_t TX, int32_t TY, int32_t Delay) {
  TargetX = TX;
  TargetY = TY;
  GlideDelay = Delay;
  // Resetting the timer delays the glide by Delay frames from now.
  GlideTimer = 0;
}

void TMojiAndGlassCursor::FadeTo(int32_t Target, int32_t Steps, int32_t Delay) {
  TargetAlpha = Target;
  FadeDelay = Delay;
  // The step is an integer division; Steps 0 or less jumps to Target in one step.
  AlphaStep = Steps > 0 ? (Target - Alpha) / Steps : Target - Alpha;
  FadeTimer = 0;
}

void TMojiAndGlassCursor::SetKillPoint(int32_t KX, int32_t KY) {
  KillX = KX;
  KillY = KY;
}

void TMojiAndGlassCursor::FadeOutInPlace(int32_t Steps) {
  FadeTo(0, Steps, 0);
  KillWhenFaded = true;
}

// ---------------------------------------------------------------------------
// TCursorList

TCursorList::TCursorList(TOBJList* World_) : World(World_) {}

// Only lines still in Items are killed; lines handed off by LeaveAll or FadeOutAll have already
// left the list.
TCursorList::~TCursorList() {
  for (auto& l : Items)
    if (TMojiAndGlassCursor* p = l.Get()) p->Kill();
}

void TCursorList::SetEntryOffset(int32_t X, int32_t Y) {
  OffsetX = X;
  OffsetY = Y;
}

TMojiAndGlassCursor* TCursorList::Line(int Index) const {
  return Index >= 0 && Index < Count() ? Items[size_t(Index)].Get() : nullptr;
}

TMojiAndGlassCursor* TCursorList::AddLine(std::string_view Text, int32_t X, int32_t Y, int32_t Spacing, int32_t Width,
                                          int32_t Delay, int32_t FontKind, int32_t BarKind, int32_t Align) {
  if (!World) return nullptr;
  // The line is created shifted by the entry offset. Only when Delay is 0 or more does it glide
  // back to X, Y.
  auto* line = new TMojiAndGlassCursor(World, X + OffsetX, Y + OffsetY, Width, BarKind);
  World->Add(line);
  Items.emplace_back(line);
  if (!Text.empty()) {
    // Glyph widths are 18 px for fonts 1 and 4, 48 for font 2 and 16 otherwise. Centering four 16
    // px glyphs at X 16 gives w 64 and offset 272, so the text spans 288..352 once the line is in
    // place.
    const int32_t l = (FontKind == 1 || FontKind == 4) ? 18 : FontKind == 2 ? 48 : 16;
    const int32_t L = int32_t(Text.size());
    const int32_t w = l * L + Spacing * (L - 1);
    int32_t offset;
    switch (Align) {
      case 0:
        offset = l;
        break;
      case 1:
        offset = 320 - w / 2 - X;
        break;
      case 2:
        // Right alignment leaves two glyph widths between the text's end and Width.
        offset = Width - w - 2 * l;
        break;
      default:
        offset = 0;
        break;
    }
    line->AddText(Text, offset, Spacing, 255, 255, 255, FontKind);
  }
  if (Delay >= 0) {
    // Line k of a batch (Delay k) glides after 5k frames and fades in over 10 steps after 7k
    // frames, so rows enter one after another.
    line->SetGlideDivisors(5, 5);
    line->GlideTo(X, Y, 5 * Delay);
    line->SetAlpha(0);
    line->FadeTo(255, 10, 7 * Delay);
  }
  return line;
}

void TCursorList::FadeOutAll(int32_t Steps) {
  for (auto& l : Items)
    if (TMojiAndGlassCursor* p = l.Get()) p->FadeOutInPlace(Steps);
  // Emptying the list keeps the destructor from cutting the fade short; each line kills itself
  // once its alpha reaches 0.
  Items.clear();
}

void TCursorList::LeaveAll(int32_t DX, int32_t DY) {
  for (auto& l : Items)
    if (TMojiAndGlassCursor* p = l.Get()) {
      p->SetGlideDivisors(5, 5);
      p->GlideTo(p->X + DX, p->Y + DY, 0);
      p->FadeTo(0, 15, 0);
      // The kill point equals the glide target, so each line dies on arrival. Its 15-step fade
      // from 255 (steps of -17) runs alongside.
      p->SetKillPoint(p->X + DX, p->Y + DY);
    }
  Items.clear();
}

static const bool kRegLine =
    RegisterObjectClass<TMojiAndGlassCursor, int32_t, int32_t, int32_t, int32_t>("TMojiAndGlassCursor");
