/*
 * Builds the screen fades and the pause backdrop out of one-frame boxes. Each step TBoxContrl
 * looks up its mode's row in kFades and adds a fresh TBox a little larger than the screen, and
 * each box kills itself on its first move. TBlur shows the sprite manager's backdrop and fades it
 * in. After Close it fades the backdrop out, sets the world's SceneRequest to RequestResume and
 * dies.
 */
#include "core/Fades.h"

#include <algorithm>
#include <cstdlib>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"

namespace {

// Packs the channels as 0xAARRGGBB: Argb(255, 16, 0, 0) gives 0xFF100000.
uint32_t Argb(uint8_t A, uint8_t R, uint8_t G, uint8_t B) {
  return uint32_t(A) << 24 | uint32_t(R) << 16 | uint32_t(G) << 8 | uint32_t(B);
}

// One row of the fade table: level of a step (from the low byte of the age),
// priority, box mode and last age.
struct TFadeRow {
  // Levels are computed in int and cut to a byte, so each row ends before its formula wraps: 2 *
  // 127 = 254, while age 128 would give 0.
  uint8_t (*Level)(uint8_t A);
  uint16_t Priority;
  int32_t BoxMode;
  int32_t LastAge;
};

// A controller adds a box at every age from 0 to LastAge. Mode 0 adds 128 boxes with levels 0, 2,
// ..., 254, and mode 5 ends at 255 - 8 * 31 = 7.
const TFadeRow kFades[10] = {
    {[](uint8_t a) { return uint8_t(2 * a); }, 0, TBox::ModeBlack, 127},          // fade to black
    {[](uint8_t a) { return uint8_t(255 - 2 * a); }, 0, TBox::ModeBlack, 127},    // fade from black
    {[](uint8_t a) { return uint8_t(2 * a); }, 0, TBox::ModeGrey, 127},           // fade to white
    {[](uint8_t a) { return uint8_t(255 - 2 * a); }, 0, TBox::ModeGrey, 127},     // fade from white
    {[](uint8_t) { return uint8_t(255); }, 23000, TBox::ModeGrey, 2},             // white flash
    {[](uint8_t a) { return uint8_t(255 - 8 * a); }, 23000, TBox::ModeGrey, 31},  // short white flash fading
    {[](uint8_t a) { return uint8_t(255 - 8 * a); }, 23000, TBox::ModeRed, 2},    // red flash
    {[](uint8_t a) { return uint8_t(255 - 7 * a); }, 0, TBox::ModeBlack, 32},     // quick fade from black
    {[](uint8_t) { return uint8_t(255); }, 23000, TBox::ModeBlack, 2},            // black
    {[](uint8_t a) { return a; }, 0, TBox::ModeGrey, 255},                        // slow fade to white
};

}  // namespace

// ---------------------------------------------------------------------------
// TBox

TBox::TBox(TOBJList* Owner, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Mode, uint16_t Priority,
           uint8_t Level)
    : TOBJ(Owner), Mode(Mode), Level(Level) {
  Name = "TBox";
  Group = GroupScreen;
  X = X1;
  Y = Y1;
  // 64-bit differences cannot overflow; the controller's (-32, -32)-(672, 512) box comes out 704 x
  // 544.
  const int64_t w = std::llabs(int64_t(X2) - int64_t(X1));
  const int64_t h = std::llabs(int64_t(Y2) - int64_t(Y1));
  TJoint* j = AddBlankPart(0, 0, 0, int(std::min<int64_t>(w, 65535)), int(std::min<int64_t>(h, 65535)), Priority,
                           Mode == ModeGrey ? sbAdd : sbAlpha);
  TSpriteEX* s = j->Sprite.get();
  s->AddPattern(TexEffects1, 17, 1, 31, 15);
  switch (Mode) {
    // ModeBlack varies alpha only; unknown modes keep the part's default white.
    case ModeBlack: s->SetColor(Argb(Level, 0, 0, 1)); break;
    case ModeGrey: s->SetColor(Argb(255, Level, Level, Level)); break;
    case ModeRed: s->SetColor(Argb(255, Level, 0, 0)); break;
    default: break;
  }
  s->Visible = 1;
  s->MoveTo(float(X1), float(Y1));
}

void TBox::Move() {
  Kill();
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// TBoxContrl

int32_t TBoxContrl::LastAge(int32_t Mode) { return Mode >= 0 && Mode < 10 ? kFades[Mode].LastAge : -1; }

TBoxContrl::TBoxContrl(TOBJList* Owner, int32_t Mode) : TOBJ(Owner), Mode(Mode) { Name = "TBoxContrl"; }

// The box is added before the base Move counts the age, so ages 0 through LastAge each get one
// box. Without an Owner the controller adds nothing but still dies at LastAge.
void TBoxContrl::Move() {
  if (Mode >= 0 && Mode < 10) {
    const TFadeRow& row = kFades[Mode];
    if (Owner)
      Owner->Add(new TBox(Owner, -32, -32, 672, 512, row.BoxMode, row.Priority, row.Level(uint8_t(Age & 0xFF))));
    if (Age == row.LastAge) Kill();
  }
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// TBlur

TBlur::TBlur(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TBlur";
  Group = GroupScreen;
  BuildPart();
}

// PartCount is reset because AddBlankPart counts every addition, and a rebuild would otherwise
// leave it at 2.
void TBlur::BuildPart() {
  if (Parts[0]) {
    delete Parts[0];
    Parts[0] = nullptr;
    PartCount = 0;
  }
  TJoint* j = AddBlankPart(0, 0, 0, 640, 480, Priority, sbAlpha);
  TSpriteEX* s = j->Sprite.get();
  TBXTexture* backdrop = (Owner && Owner->Sprites) ? Owner->Sprites->Backdrop : nullptr;
  if (backdrop) {
    s->AddPattern(backdrop, 0, 0, uint16_t(std::min<uint32_t>(backdrop->Width, 65535)),
                  uint16_t(std::min<uint32_t>(backdrop->Height, 65535)));
  } else {
    // Without a capture there is nothing to show (an untextured quad would
    // be a white veil).
    s->Visible = 0;
  }
  s->SetColorComponent(0, 0);
}

// The base Move runs first, so the first call sees age 1. Ages 2 to 32 raise Alpha by 8 up to 248.
// After Close, each step past age 32 lowers it by 8, reaching exactly 0. A Close before age 33
// lets the fade-in finish first.
void TBlur::Move() {
  TOBJ::Move();
  // Added again every step while closing, since each TBox lives one frame.
  if (Closing && Owner) {
    Owner->Add(new TBox(Owner, 0, 0, 640, 31, TBox::ModeBlack, 200, 255));
    Owner->Add(new TBox(Owner, 0, 448, 640, 480, TBox::ModeBlack, 200, 255));
    DrawText(Owner, "pause", 320, 0, 32, 3);
    DrawText(Owner, "varnolith", 320, 448, 32, 3);
  }
  if (Age == 1 && Owner && Owner->Sprites) Owner->Sprites->RequestScreenCapture();
  TSpriteEX* s = Parts[0] ? Parts[0]->Sprite.get() : nullptr;
  if (Age >= 2 && Age <= 32) {
    Alpha = std::min(Alpha + 8, 255);
    if (s) s->SetColorComponent(uint8_t(Alpha), 0);
  } else if (Age > 32 && Closing) {
    Alpha = std::max(Alpha - 8, 0);
    if (s) s->SetColorComponent(uint8_t(Alpha), 0);
    if (Alpha == 0) {
      if (Owner) Owner->SceneRequest = RequestResume;
      Kill();
    }
  }
}

// Closing is kept, so a restore during the fade-out first fades the new capture in to 248, then
// out again.
void TBlur::DeviceRestored() {
  TOBJ::DeviceRestored();
  Age = 0;
  Alpha = 0;  // the fade-in starts over with the new capture
  BuildPart();
}

void TBlur::Close() { Closing = true; }

// ---------------------------------------------------------------------------
// Registration

static const bool kRegBox =
    RegisterObjectClass<TBox, int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t, uint8_t>("TBox");
static const bool kRegBoxContrl = RegisterObjectClass<TBoxContrl, int32_t>("TBoxContrl");
static const bool kRegBlur = RegisterObjectClass<TBlur>("TBlur");
