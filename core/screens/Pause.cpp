/*
 * Runs the pause menu. The constructor adds a blur backdrop, a glass cursor and three option rows
 * that enter from the left. Each step draws the "pause" and title bands, then reads input only
 * while the application window is active. A shot press acts on the current row, the pause button
 * resumes, and vertical repeats move the cursor and Row together.
 */
#include "core/screens/Pause.h"

#include "core/Fades.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SettingsButtons.h"
#include "core/screens/MenuLines.h"
#include "engine/audio/MusicPlayer.h"
#include "platform/app/App.h"

namespace {
constexpr int32_t OptionX = 136, OptionWidth = 336;
// Rows sit 40 px apart from y 160: 160, 200, 240.
int32_t OptionY(int k) { return 160 + 40 * k; }
}  // namespace

const char* TPause2::RowText(int Row, bool Replay) {
  switch (Row) {
    case 0:
      return "continue";
    case 1:
      return "restart";
    default:
      // Every row past 1 gives the last row's text.
      return Replay ? "returen" : "title";
  }
}

TPause2::TPause2(TOBJList* Owner) : TOBJ(Owner), Input(Owner) {
  Name = "TPause2";
  Group = GroupScreen;
  Row = 0;
  auto* blur = new TBlur(Owner);
  Owner->Add(blur);
  // Blur is kept by reference so Continue can close it.
  Blur = blur;
  Cursor = dynamic_cast<TGlassCursorLink*>(SpawnObject(*Owner, "TGlassCursor", {OptionX, OptionY(0), OptionWidth}));
  Panels = std::make_unique<TCursorList>(Owner);
  Panels->SetEntryOffset(-640, 0);
  for (int k = 0; k < RowCount; ++k) {
    Panels->AddLine(RowText(k, Owner->ReplayPlaying), OptionX, OptionY(k), 16, OptionWidth, k, 0, 2, 1);
    if (TGlassCursorLink* c = Cursor.Get()) c->AddItem(OptionX, OptionY(k));
  }
}

TPause2::~TPause2() = default;

void TPause2::Teardown() {
  if (Panels) {
    for (int k = 0; k < Panels->Count(); ++k)
      if (TMojiAndGlassCursor* l = Panels->Line(k)) {
        // Row k waits 5k steps, then glides to x 540 and fades out over 10 steps; its kill point
        // is where it stops.
        l->GlideTo(540, l->Y, 5 * k);
        l->FadeTo(0, 10, 5 * k);
        l->SetKillPoint(540, l->Y);
      }
    // The lines finish on their own.
    Panels->Items.clear();
    Panels.reset();
  }
  if (TGlassCursorLink* c = Cursor.Get()) c->Kill();
}

void TPause2::Move() {
  TOBJ::Move();
  AddBand(Owner, 0, 31);
  DrawScreenTitle(Owner, "pause", 32);
  AddBand(Owner, 448, 480);
  DrawScreenTitle(Owner, "varnolith", 32, 448);
  if (plat::app::Application::Instance().Active()) HandleInput();
}

void TPause2::Continue() {
  Kill();
  // With a backdrop, only Close is called here; the resume request is made directly only when the
  // backdrop is gone.
  if (TBlur* b = Blur.Get()) b->Close();
  else Owner->SceneRequest = RequestResume;  // no backdrop to wait for
}

void TPause2::HandleInput() {
  Input.BeginStep();
  if (Input.Press(ButtonShot)) {
    switch (Row) {
      case 0:
        Continue();
        break;
      case 1:
        Kill();
        // A new attempt records from scratch; a replay starts over.
        if (!Owner->ReplayPlaying && Owner->Replay) Owner->Replay->Clear();
        Owner->SceneRequest = RequestRestart;
        break;
      default:
        Kill();
        Owner->SceneRequest = Owner->ReplayPlaying ? RequestReplayEnd : RequestTitle;
        if (MusicOn && Owner->Music) Owner->Music->StopAll();
        break;
    }
    // The confirm sound follows any choice. The return keeps the pause button from also being read
    // in the same step.
    PlayConfirmSound(Owner);
    return;
  }
  if (Input.Press(ButtonPause)) {
    Continue();
    return;
  }
  if (const int d = Input.RepeatY(); d != 0) {
    if (TGlassCursorLink* c = Cursor.Get()) c->MoveBy(d);
    // Row moves by the same d as the cursor.
    Row = WrapIndex(Row, d, RowCount);
    PlayCursorSound(Owner);
  }
}

static const bool kRegPause = RegisterObjectClass<TPause2>("TPause2");
