/*
 * Runs the name entry and the two yes/no questions as screen objects whose Move is called each
 * step. TNameEntry2 builds two cursor lists: a key grid made once, and a one-line name display
 * that is rebuilt on every edit. It also holds two glass cursors whose positions it mirrors in
 * KeyPos and NamePos. Input edits NameEdit; Confirm copies it into the global PlayerName and
 * starts a countdown, after which Move kills the screen and requests the next scene. TQuestion
 * holds the shared panels and a two-item cursor; its subclasses read Choice when shot is pressed,
 * TConnectAsk to set AutoUpload and open the name entry, TReplayAsk2 to try saving the replay
 * before going on.
 */
#include "core/screens/NameEntry.h"

#include <cstdio>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Replay.h"
#include "core/SceneLoad.h"
#include "core/SettingsButtons.h"
#include "core/screens/MenuLines.h"
#include "core/screens/TextSprites.h"
#include "effects/Filters.h"

namespace {

// The name line and its cursor.
constexpr int32_t NameX = 208, NameY = 96, NameAdvance = 24;
// The glyphs of the command keys: entries 48, 49 and 50 of the glyph table.
constexpr int CommandGlyph = 48;
// Fonts of the name line while editing and once confirmed.
constexpr int32_t FontEditing = 0, FontConfirmed = 5;

// Positions below KeyAdvance are letters and use their own glyph index. The three command keys map
// past the letters, so P = 47, 48 and 49 read glyphs 48, 49 and 50.
char KeyGlyph(int P) {
  const int g = P < TNameEntry2::KeyAdvance ? P : CommandGlyph + (P - TNameEntry2::KeyAdvance);
  return GlyphChars[size_t(g)];
}

}  // namespace

// ---------------------------------------------------------------------------
// TNameEntry2

int TNameEntry2::StartPosition(const TPlayerName& Name) {
  // Only slots down to 1 are tested, because slot 0 gives 0 either way.
  for (int j = NameLength - 1; j > 0; --j)
    if (Name[size_t(j)] != NameBlankIndex) return j;
  return 0;
}

TNameEntry2::TNameEntry2(TOBJList* Owner_, int32_t Mode_) : TOBJ(Owner_), Input(Owner_) {
  Name = "TNameEntry2";
  Group = GroupScreen;
  Owner->Phase = PhaseMenu;
  Mode = Mode_;
  // Editing starts from the stored name; the global PlayerName changes only in Confirm.
  NameEdit = PlayerName;
  Keys = std::make_unique<TCursorList>(Owner);
  NameLine = std::make_unique<TCursorList>(Owner);
  // The name box and the bar under it come from the left.
  Keys->SetEntryOffset(-640, 0);
  // The name box (bar kind 2, centred) and the divider bar (kind 3) have delays 0 and 1, so the
  // divider arrives a beat later.
  Keys->AddLine("", 176, NameY, 0, 256, 0, 0, 2, 1);
  Keys->AddLine("", 32, 144, 0, 576, 1, 0, 3, 0);
  // The grid rows come alternately from the right and the left.
  KeyCursor = dynamic_cast<TGlassCursorLink*>(SpawnObject(*Owner, "TGlassCursor", {KeyX(0), KeyY(0), 16}));
  // KeyCount / 10 gives five rows of ten. Row r uses delay 2 + r, so the rows follow the two bars
  // one after another. Keys are added to KeyCursor in grid order, so cursor item p is grid key p.
  for (int r = 0; r < KeyCount / 10; ++r) {
    Keys->SetEntryOffset(r % 2 == 0 ? 640 : -640, 0);
    for (int k = 0; k < 10; ++k) {
      const int p = 10 * r + k;
      Keys->AddLine(std::string(1, KeyGlyph(p)), KeyX(p), KeyY(p), 0, 16, 2 + r, 0, 2, 0);
      if (TGlassCursorLink* c = KeyCursor.Get()) c->AddItem(KeyX(p), KeyY(p));
    }
  }
  // One name-cursor item per name slot, NameAdvance pixels apart.
  NameCursor = dynamic_cast<TGlassCursorLink*>(SpawnObject(*Owner, "TGlassCursor", {NameX, NameY, 16}));
  if (TGlassCursorLink* c = NameCursor.Get())
    for (int j = 0; j < NameLength; ++j) c->AddItem(NameX + NameAdvance * j, NameY);
  // Both cursor links start on item 0 and NamePos starts at 0, so this moves both to the start
  // slot together; MoveBy is relative, which is why NamePos must always mirror the link.
  MoveNameCursor(StartPosition(NameEdit));
  RefreshName(FontEditing);
  // Filter is kept only so Confirm can close it; with ExEffects off it stays empty and Confirm's
  // cast finds nothing.
  if (ExEffects) Filter = SpawnObject(*Owner, "TGlassCubeFilter", {0});
}

TNameEntry2::~TNameEntry2() = default;

void TNameEntry2::Teardown() {
  // The way on was taken when the screen closed itself: a screen torn down
  // with its world (a scene change, the end of the program) makes nothing.
  Keys.reset();
  NameLine.reset();
  // The cursors are objects of the world, not lines of the lists, so each is killed on its own.
  if (TGlassCursorLink* c = KeyCursor.Get()) c->Kill();
  if (TGlassCursorLink* c = NameCursor.Get()) c->Kill();
}

std::string TNameEntry2::NameText() const {
  std::string s;
  // NameBlankIndex and any index outside 0..NameBlankIndex-1 print as a space, so the text always
  // has one character per slot.
  for (int32_t c : NameEdit) s += c >= 0 && c < NameBlankIndex ? GlyphChars[size_t(c)] : ' ';
  return s;
}

void TNameEntry2::RefreshName(int32_t Font) {
  // The old name line fades out where it stands over 10 steps. The new one, added with delay -1
  // and no entry offset, appears at once at (NameX, NameY), so every edit cross-fades the line.
  NameLine->FadeOutAll(10);
  NameLine->SetEntryOffset(0, 0);
  NameLine->AddLine(NameText(), NameX, NameY, 8, 640, -1, Font, 0, 0);
}

void TNameEntry2::MoveKeyCursor(int To) {
  // Wrapping keeps KeyPos within 0..KeyCount-1; the link moves by the difference from KeyPos
  // because MoveBy is relative.
  To = WrapIndex(To, 0, KeyCount);
  if (TGlassCursorLink* c = KeyCursor.Get()) c->MoveBy(To - KeyPos);
  KeyPos = To;
}

void TNameEntry2::MoveNameCursor(int To) {
  To = WrapIndex(To, 0, NameLength);
  if (TGlassCursorLink* c = NameCursor.Get()) c->MoveBy(To - NamePos);
  NamePos = To;
}

void TNameEntry2::PressKey(int P) {
  // Out-of-range positions are ignored, without a sound.
  if (P < 0 || P >= KeyCount) return;
  // 1./2.
  if (P < KeyAdvance) NameEdit[size_t(NamePos)] = P;
  // Letters and the advance key both step the name cursor; at the last slot the step wraps NamePos
  // to 0.
  if (P <= KeyAdvance) MoveNameCursor(NamePos + 1);
  // 3.
  if (P == KeyDelete) Delete();
  if (P == KeyEnd) Confirm();
  // 4. Passing the eighth letter confirms.
  if (P <= KeyAdvance) {
    // NamePos is 0 here only when the step above wrapped past the last slot. For example, a letter
    // typed at slot 7 of the eight-letter name moves to 8, which wraps to 0 and confirms.
    if (NamePos == 0) Confirm();
    else RefreshName(FontEditing);
  }
  // 5.
  PlayConfirmSound(Owner);
}

void TNameEntry2::Delete() {
  // The slot under the cursor is blanked and then the cursor steps back, so repeated presses clear
  // the name from right to left; at slot 0 the cursor stays.
  NameEdit[size_t(NamePos)] = NameBlankIndex;
  if (NamePos > 0) MoveNameCursor(NamePos - 1);
  RefreshName(FontEditing);
}

void TNameEntry2::Confirm() {
  // ConfirmedAge records Age so Move can count CloseSteps from here; Confirmed() reads it.
  RefreshName(FontConfirmed);
  ConfirmedAge = Age;
  PlayerName = NameEdit;
  if (TGlassCursorLink* c = NameCursor.Get()) c->Hide();
  if (auto* f = dynamic_cast<TGlassCubeFilter*>(Filter.Get())) f->Close();
}

void TNameEntry2::HandleInput() {
  // 1.
  Input.BeginStep();
  // 2.
  if (Input.Press(ButtonShot)) PressKey(KeyPos);
  // A shot that confirmed (the end key or the last letter) ends input for this step, so no back
  // press or cursor move acts on the finished name.
  if (Confirmed()) return;
  if (Input.Press(ButtonMissile)) Delete();
  // 3. The columns stay; row 4 wraps to row 0.
  if (const int d = Input.RepeatY(); d != 0) {
    // For example, key 43 moved down gives 53, which wraps to key 3 in the same column.
    MoveKeyCursor(KeyPos + 10 * d);
    PlayCursorSound(Owner);
  }
  // 4. Within the row.
  if (const int d = Input.RepeatX(); d != 0) {
    const int column = KeyPos % 10;
    // Only the column wraps: KeyPos - column is the row start, so stepping right from key 29
    // (column 9) lands on key 20.
    MoveKeyCursor(KeyPos - column + WrapIndex(column, d, 10));
    PlayCursorSound(Owner);
  }
}

void TNameEntry2::Move() {
  TOBJ::Move();
  DrawScreenTitle(Owner, "enter your name", 16);
  AddBands(Owner);
  if (!Confirmed()) {
    HandleInput();
    return;
  }
  // The screen closes CloseSteps after ConfirmedAge; confirmed at age 200, it is killed at age
  // 291.
  if (Age - ConfirmedAge < CloseSteps) return;
  Kill();
  // The way on is taken here, while the world runs; never from the
  // teardown.
  if (Mode == ModeFirstTime) {
    // Without the tutorial the first game goes where it ends.
    if (!SpawnObject(*Owner, "TTutorial")) Owner->SceneRequest = RequestWeaponSelect;
  } else {
    Owner->SceneRequest = RequestTitle;
  }
}

// Registered with an int32_t argument so TConnectAsk can spawn it by name with a mode.
static const bool kRegNameEntry = RegisterObjectClass<TNameEntry2, int32_t>("TNameEntry2");

// ---------------------------------------------------------------------------
// The questions

TQuestion::TQuestion(TOBJList* Owner_, const std::string& Question, int32_t Y0, int32_t Y1)
    : TOBJ(Owner_), Input(Owner_, false) {
  Group = GroupScreen;
  Lines = std::make_unique<TCursorList>(Owner);
  Lines->SetEntryOffset(-640, 0);
  // The question, the bar, "yes" and "no" enter from the left with delays 0 to 3, one after
  // another.
  Lines->AddLine(Question, 0, 120, 1, 640, 0, 1, 0, 1);
  Lines->AddLine("", 32, 152, 0, 576, 1, 0, 3, 0);
  Lines->AddLine("yes", 224, 192, 16, 160, 2, 0, 2, 1);
  Lines->AddLine("no", 224, 256, 16, 160, 3, 0, 2, 1);
  // Cursor item 0 sits at Y0 and item 1 at Y1, so the meaning of Choice 0 depends on the subclass.
  // TConnectAsk passes 256 then 192 and starts on "no" (ChoiceNo = 0). TReplayAsk2 passes 192 then
  // 256 and starts on "yes" (ChoiceYes = 0).
  Cursor = dynamic_cast<TGlassCursorLink*>(SpawnObject(*Owner, "TGlassCursor", {224, Y0, 160}));
  if (TGlassCursorLink* c = Cursor.Get()) {
    c->AddItem(224, Y0);
    c->AddItem(224, Y1);
  }
}

TQuestion::~TQuestion() = default;

void TQuestion::Teardown() {
  Lines.reset();
  if (TGlassCursorLink* c = Cursor.Get()) c->Kill();
}

void TQuestion::StepInput() {
  if (const int d = Input.SingleY(); d != 0) {
    if (TGlassCursorLink* c = Cursor.Get()) c->MoveBy(d);
    // Choice wraps within 0..1, in step with the cursor's two items.
    Choice = WrapIndex(Choice, d, 2);
    PlayCursorSound(Owner);
  }
}

TConnectAsk::TConnectAsk(TOBJList* Owner_) : TQuestion(Owner_, "would you connect to network ?", 256, 192) {
  Name = "TConnectAsk";
  Owner->Phase = PhaseMenu;
}

void TConnectAsk::Move() {
  TOBJ::Move();
  AddBands(Owner);
  Input.BeginStep();
  if (Input.Press(ButtonShot)) {
    // The answer goes to the global AutoUpload, which TNetRanking reads to decide whether to
    // upload a finished run.
    AutoUpload = Choice == ChoiceYes ? 1 : 0;
    SpawnObject(*Owner, "TNameEntry2", {TNameEntry2::ModeFirstTime});
    PlayConfirmSound(Owner);
    Kill();
    return;
  }
  if (Input.Press(ButtonMissile)) {
    // Declining with the back button returns to the title without opening the name entry.
    Owner->SceneRequest = RequestTitle;
    Kill();
    return;
  }
  StepInput();
}

static const bool kRegConnectAsk = RegisterObjectClass<TConnectAsk>("TConnectAsk");

TReplayAsk2::TReplayAsk2(TOBJList* Owner_) : TQuestion(Owner_, "save replay ?", 192, 256) {
  Name = "TReplayAsk2";
  Owner->Phase = PhaseResult;
}

bool TReplayAsk2::SaveRunReplay() {
  // The error text is preset for the case without a recorded replay and cleared before SaveReplay,
  // which is given it to fill.
  std::string error = "no replay was recorded";
  bool saved = false;
  if (Owner->Replay) {
    error.clear();
    // Time left is saved only for a cleared stage, otherwise 0.
    saved = SaveReplay(*Owner->Replay, Owner->Stage, PlayerName, Owner->Score,
                       Owner->StageCleared ? Owner->TimeLeft : 0, uint8_t(BoostType), Owner->WeaponType,
                       Owner->FrameSkipPerMille, &SavedName, &error);
  }
  if (!saved) {
    SavedName.clear();
    // The failure is only printed on stderr here; the player sees the band drawn by Move.
    std::fprintf(stderr, "replay not saved: %s\n", error.c_str());
  }
  return saved;
}

void TReplayAsk2::GoOn() {
  AfterResult(*Owner);
  Kill();
}

void TReplayAsk2::Move() {
  TOBJ::Move();
  AddBands(Owner);
  Input.BeginStep();
  // After a failed save the cursor no longer moves. The step that set SaveFailed already used its
  // shot, so only a later press goes on.
  if (SaveFailed) {
    // Any button goes on; the band stays until then.
    if (Input.AnyPress() >= 0) GoOn();
    else AddMessageBand(Owner, "save failed");
    return;
  }
  if (Input.Press(ButtonShot)) {
    if (Choice == ChoiceYes) {
      // A failed save returns without GoOn and without the confirm sound; the screen stays,
      // showing the band.
      if (!SaveRunReplay()) {
        SaveFailed = true;
        AddMessageBand(Owner, "save failed");
        return;
      }
      PlayConfirmSound(Owner);
    }
    // A shot on "no" goes on without the confirm sound.
    GoOn();
    return;
  }
  // The back button answers "no"; its press is taken here, so the screen
  // that follows does not see it.
  if (Input.Press(ButtonMissile)) {
    GoOn();
    return;
  }
  StepInput();
}

static const bool kRegReplayAsk = RegisterObjectClass<TReplayAsk2>("TReplayAsk2");
