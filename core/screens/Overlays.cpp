/*
 * Runs three overlays on the screen, each advanced once per step by Move. TGameOver draws a top
 * band whose title depends on Kind and a "game over" band at the bottom. It pauses the world for
 * kinds 0 and 2. After age 60 a shot press ends the replay, returns to the title, or hands over to
 * the result ranking. TReady counts TimeLeft down from age 31 over a widening band, then starts
 * play. TDying keeps the world paused until age 121 or a skip.
 */
#include "core/screens/Overlays.h"

#include <algorithm>
#include <string>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SettingsButtons.h"
#include "core/screens/MenuLines.h"
#include "core/screens/ScreenParts.h"
#include "engine/audio/MusicPlayer.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

// ---------------------------------------------------------------------------
// TGameOver

TGameOver::TGameOver(TOBJList* Owner, int32_t Kind_) : TOBJ(Owner), Kind(Kind_), Input(Owner) {
  Name = "TGameOver";
  Group = GroupScreen;
  if (MusicOn && Owner->Music) Owner->Music->StopAll();
  Lines = std::make_unique<TCursorList>(Owner);
  // The mothership picture, turning about its centre; shown for kind 1.
  if (TJoint* j = screens::MakePart(this, 0, 320 - 56, 128 - 40, 112, 80, 100, sbAlpha, TexGauge, 289, 225, 400, 304)) {
    // Half of the part's 112 x 80 size, so it can turn about its middle.
    screens::ShiftCentre(j->Sprite.get(), 56, 40);
    j->Sprite->Visible = 0;
    // PartCount is set only when MakePart succeeded, which is why Move checks Parts[0] before use.
    PartCount = 1;
  }
}

TGameOver::~TGameOver() = default;

void TGameOver::Teardown() { Lines.reset(); }

void TGameOver::Kill() {
  TOBJ::Kill();
  // Either reference may still be empty: Blur appears at age 30, and Gauge only at age 40 for kind
  // 1.
  if (TOBJ* b = Blur.Get()) b->Kill();
  if (TOBJ* g = Gauge.Get()) g->Kill();
}

void TGameOver::Move() {
  // Once handed to the ranking, the notice stops drawing and reading input but stays in the list.
  if (Done) {
    TOBJ::Move();
    return;
  }
  // 1.
  if (Age == 30) Blur = SpawnObject(*Owner, "TBlur");
  // 2.
  AddBand(Owner, 0, 31);
  switch (Kind) {
    case 0:
      DrawScreenTitle(Owner, "you died", 32);
      // From age 31, kinds 0 and 2 freeze the world; kind 1 never sets Paused here.
      if (Age >= 31) Owner->Paused = true;
      break;
    case 1:
      DrawScreenTitle(Owner, "the ship is sunk", 16);
      // At age 40 the gauge and the picture appear, and the three lines enter from 640 to the
      // left, delayed 0, 1 and 2.
      if (Age == 40) {
        Gauge = SpawnObject(*Owner, "TMSGauge2", {208, 192, 1});
        if (Parts[0]) Parts[0]->Sprite->Visible = 1;
        Lines->SetEntryOffset(-640, 0);
        Lines->AddLine("The mothership was destroyed", 0, 240, -6, 640, 0, 4, 7, 1);
        Lines->AddLine("because you let too many enemies pass by.", 0, 272, -6, 640, 1, 4, 7, 1);
        Lines->AddLine("watch out for the mothership's health gauge.", 0, 304, -6, 640, 2, 4, 7, 1);
      }
      break;
    default:
      DrawScreenTitle(Owner, "time over", 16);
      if (Age >= 31) Owner->Paused = true;
      break;
  }
  // 3.
  AddBand(Owner, 448, 480);
  DrawScreenTitle(Owner, "game over", 32, 448);
  // 4. A press before age 61 is used up, not kept for later.
  Input.BeginStep();
  if (Age < 61) {
    if (ButtonsNow[ButtonShot]) ButtonsLatched[ButtonShot] = 1;
  } else if (Input.Press(ButtonShot)) {
    Lines->LeaveAll(-640, 0);
    if (Parts[0]) Parts[0]->Sprite->Visible = 0;
    if (TOBJ* g = Gauge.Get()) g->Kill();
    // Resetting the reference keeps a later Kill from killing the gauge a second time.
    Gauge.Reset();
    // A replay always ends here, whatever its ranking state.
    if (Owner->ReplayPlaying) {
      Owner->SceneRequest = RequestReplayEnd;
      Kill();
    } else if (Owner->Unrankable || !SpawnObject(*Owner, "TNetRanking")) {
      // (Without the result ranking the run leaves as an unrankable one
      // does, rather than waiting for ever.)
      Owner->SceneRequest = RequestTitle;
      Owner->Paused = false;
      Kill();
    } else {
      // The notice is not killed, only marked Done, while TNetRanking runs.
      Done = true;
    }
  }
  // 5.
  TOBJ::Move();
}

static const bool kRegGameOver = RegisterObjectClass<TGameOver, int32_t>("TGameOver");

// ---------------------------------------------------------------------------
// TReady

const char* TReady::Subtitle(int Episode) {
  static const char* const kSubtitles[5] = {"dawn over the bay", "the drowned city", "into the canyon",
                                            "eye of the storm", "the last gate"};
  // An episode outside 0..4 falls back to the first subtitle, so Subtitle(7) gives the same text
  // as Subtitle(0).
  return kSubtitles[(Episode >= 0 && Episode < 5) ? Episode : 0];
}

TReady::TReady(TOBJList* Owner, int32_t Time) : TOBJ(Owner), TimeLeft(Time) {
  Name = "TReady";
  Group = GroupScreen;
  BandSize = 0;
  Lines = std::make_unique<TCursorList>(Owner);
  Lines->SetEntryOffset(-640, 0);
  Lines->AddLine(Subtitle(Owner->Stage), 0, 1, 16, 640, 0, 0, 0, 1);
  Lines->SetEntryOffset(640, 0);
  Lines->AddLine("get ready", 0, 448, 32, 640, 1, 0, 0, 1);
}

TReady::~TReady() = default;

void TReady::Teardown() { Lines.reset(); }

void TReady::Move() {
  // 1.
  const bool boost = Owner->Replay && Owner->Replay->Input[4] != 0;
  // 2.
  AddBands(Owner, 31);
  // 3.
  if (Age >= 31) {
    // The band grows by 1 px a step up to 16, so it reaches 32 px tall around y 240.
    BandSize = std::min(BandSize + 1, 16);
    SpawnObject(*Owner, "TBox", {0, 240 - BandSize, 640, 240 + BandSize, 0, 200, 128});
    // Clamped so the last frame reads 0.00 rather than going negative. For example, t = 2983 draws
    // "2", ".", "9", "8".
    const int32_t t = std::max(TimeLeft, 0);
    DrawTextRight(Owner, std::to_string(t / 1000), 304, 224, 8, 3);
    DrawTextLeft(Owner, ".", 304, 224, 8, 3);
    DrawTextLeft(Owner, std::to_string((t / 100) % 10), 320, 224, 8, 3);
    DrawTextLeft(Owner, std::to_string((t / 10) % 10), 336, 224, 8, 3);
    // With Time 3000, the 177th decrement (at age 207) takes TimeLeft to -9 and ends the
    // countdown.
    TimeLeft -= 17;
  }
  // 4.
  if (Owner->ReplayPlaying) {
    DrawTextRight(Owner, "button1:slow", 640, 352, 0, 0);
    DrawTextRight(Owner, "button2:skip", 640, 384, 0, 0);
  }
  // 5.
  if (Owner->Stage != 0) Owner->ScrollDistance = WrapAdd(Owner->ScrollDistance, Owner->ScrollSpeed);
  // 6.
  if (TimeLeft <= 0) {
    Kill();
    SpawnObject(*Owner, "TBoxContrl", {4});
    Owner->Phase = PhasePlaying;
    Owner->AddHud();
  }
  // 7.
  Owner->BoostHeldOver = boost;
  // 8.
  TOBJ::Move();
}

static const bool kRegReady = RegisterObjectClass<TReady, int32_t>("TReady");

// ---------------------------------------------------------------------------
// TDying

TDying::TDying(TOBJList* Owner) : TOBJ(Owner), Input(Owner) {
  Name = "TDying";
  Group = GroupScreen;
  Owner->Paused = true;
}

void TDying::Move() {
  // 1.
  AddBand(Owner, 224, 255);
  DrawScreenTitle(Owner, "i just wanted to be free...", 0, 224);
  // 2. Skipping needs episode 1 cleared before.
  if (Age >= 11) {
    Input.BeginStep();
    // The clear is read from the first time table: its top row must have time left.
    if (TimeRanking[0][0].TimeLeft > 0 && Input.Press(ButtonShot)) {
      Owner->Paused = false;
      Kill();
      // A skip goes straight to the result screen.
      SpawnObject(*Owner, "TResult2");
    }
  }
  // 3.
  if (Age >= 121 && !Dead) {
    Owner->Paused = false;
    Kill();
  }
  // 4.
  TOBJ::Move();
}

static const bool kRegDying = RegisterObjectClass<TDying>("TDying");
