/*
 * Runs the configuration screen as one object that rebuilds its page on demand. ShowPage fills
 * Rows through AddRow, which adds a label panel to Panels and an item to the glass cursor; for a
 * row with options it also adds a value panel through ShowValue, so Row, RowCount, Rows and the
 * cursor's items stay in step. Each step Move hands input to HandleInput, which confirms, goes
 * back, moves the row or changes an option. Back writes a page to the global settings with
 * ApplyPage before the top menu is rebuilt. Leave saves and starts the exit count; at its end Kill
 * applies the extra-effects choice, and Teardown asks for the title.
 */
#include "core/screens/Config.h"

#include <algorithm>

#include "core/DisplayLink.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SettingsButtons.h"
#include "core/screens/MenuLines.h"
#include "effects/Filters.h"
#include "engine/audio/MusicPlayer.h"
#include "engine/graphics/SpriteEXM.h"
#include "engine/input/JoyScan.h"

namespace {

// Set through SetDisplayHost; while it is null, ApplyPage changes the graphics settings without
// switching the display mode.
TDisplayHost* gDisplayHost = nullptr;

// Rows start at y 104 on every page.
constexpr int32_t FirstRowY = 104;
// The top menu's rows and cursor are 296 wide; every other page's are 576.
constexpr int32_t TopRowWidth = 296, PageRowWidth = 576;
// Values are centred on this x; the arrows stand at these.
constexpr int32_t ValueCentreX = 408, LeftArrowX = 304, RightArrowX = 576;
// Arrow kinds: pointing left, pointing right.
constexpr int32_t ArrowLeft = 2, ArrowRight = 0;

// Indexed by page number, PageTop (0) to PageNetwork (5), for the title line of each page.
const char* const kPageTitles[6] = {"top menu",       "game settings",  "key assign",
                                    "graphic settings", "sound settings", "network settings"};

// Turns a stored byte into an option index: 0 picks the first option, any other value picks the
// second.
int32_t Flag(uint8_t v) { return v != 0 ? 1 : 0; }

// Option i reads as 10 times i, so the chosen index is the volume step itself, which ApplyPage
// stores and ShowValue passes to the music player.
std::vector<std::string> Volumes() {
  std::vector<std::string> v;
  for (int i = 0; i <= MaxVolume; ++i) v.push_back(std::to_string(10 * i));
  return v;
}

// Option j names button j, so KeyCapture can show a captured button by passing its number as the
// option index.
std::vector<std::string> Buttons() {
  std::vector<std::string> v;
  for (int i = 0; i < JoystickButtonCount; ++i) v.push_back("button " + std::to_string(i));
  return v;
}

}  // namespace

TDisplayHost* DisplayHost() { return gDisplayHost; }
void SetDisplayHost(TDisplayHost* Host) { gDisplayHost = Host; }

TConfig2::TConfig2(TOBJList* Owner_) : TOBJ(Owner_), Input(Owner_) {
  Name = "TConfig2";
  Group = GroupScreen;
  // The screen edits copies: the extra-effects choice and the four button assignments are written
  // back only through Kill, ApplyPage and Leave.
  ExEffectsChoice = ExEffects != 0;
  Row = 0;
  for (int i = 0; i < 4; ++i) ButtonMap[size_t(i)] = JoyButtonMap[i];
  Page = PageTop;
  SlideX = SlideY = 0;
  Panels = std::make_unique<TCursorList>(Owner);
  Caution = std::make_unique<TCursorList>(Owner);
  // The arrows are made once and stay hidden until UpdateArrows puts them on a row with options;
  // every use checks the reference, so a failed cast only leaves an arrow out.
  LeftArrow = dynamic_cast<TArrowLink*>(SpawnObject(*Owner, "TArrow", {LeftArrowX, FirstRowY + 16, ArrowLeft}));
  RightArrow = dynamic_cast<TArrowLink*>(SpawnObject(*Owner, "TArrow", {RightArrowX, FirstRowY + 16, ArrowRight}));
  if (TArrowLink* a = LeftArrow.Get()) a->Hide();
  if (TArrowLink* a = RightArrow.Get()) a->Hide();
  // FirstDisplay is still true here, so the first page enters from -640.
  ShowPage(PageTop);
  // The glass-cube filter exists only when extra effects were on at the start; Leave closes it
  // under the same test.
  if (ExEffects) Filter = SpawnObject(*Owner, "TGlassCubeFilter", {1});
}

TConfig2::~TConfig2() = default;

void TConfig2::Teardown() {
  Panels.reset();
  Caution.reset();
  if (TGlassCursorLink* c = Cursor.Get()) c->Kill();
  if (TArrowLink* a = LeftArrow.Get()) a->Kill();
  if (TArrowLink* a = RightArrow.Get()) a->Kill();
  Rows.clear();
  // The title comes back once the screen is gone.
  Owner->SceneRequest = RequestTitle;
}

void TConfig2::Kill() {
  // Dead makes a second call do nothing, and Applied keeps the extra-effects choice from being
  // applied twice.
  if (Dead) return;
  TOBJ::Kill();
  if (Applied) return;
  Applied = true;
  const uint8_t choice = ExEffectsChoice ? 1 : 0;
  // The sprite manager is switched only when the choice differs from the effects in force; the
  // globals are set either way.
  if (choice != ExEffects && Owner->Sprites) Owner->Sprites->SetEffects(choice, choice);
  ExEffects = choice;
  ExEffectsActive = choice;
}

int TConfig2::ExitRow(int N) {
  // Index of the "exit" row on each page, counted from the rows ShowPage adds: 5 on the top, game
  // and key pages, 6 on graphics, 2 on sound, 1 on network; any other N gives 0.
  static const int kExit[6] = {5, 5, 5, 6, 2, 1};
  return N >= 0 && N <= 5 ? kExit[N] : 0;
}

void TConfig2::AddRow(const std::string& Label, int32_t Y, std::vector<std::string> Options, int32_t Value,
                      bool Marker) {
  // The row's index is the vector's size before the push; it serves as the entry order of both the
  // label and the value, so rows enter one after the other.
  const int index = int(Rows.size());
  TRow r;
  r.Label = Label;
  r.Y = Y;
  r.HasOptions = !Options.empty();
  r.Options = std::move(Options);
  Panels->SetEntryOffset(SlideX, SlideY);
  TMojiAndGlassCursor* line =
      Panels->AddLine(Label, 16, Y, 0, Page == PageTop ? TopRowWidth : PageRowWidth, index, 0, 2, 0);
  if (line && r.HasOptions && Marker) line->AddMarker(240);
  r.LabelPanel = line;
  // One cursor item per row, at the row's y, keeps the cursor's items in the same order as Rows.
  if (TGlassCursorLink* c = Cursor.Get()) c->AddItem(16, Y);
  Rows.push_back(std::move(r));
  RowCount += 1;
  // ShowValue wraps Value, so a stored value past the last option shows the first; each value
  // shown here also plays the cursor sound.
  if (Rows.back().HasOptions) ShowValue(SlideX, SlideY, index, Value, index);
}

void TConfig2::ShowPage(int N) {
  // Page numbers outside 0..5 are ignored and the current page stays.
  if (N < PageTop || N > PageNetwork) return;
  RowCount = 0;
  Rows.clear();
  if (TGlassCursorLink* c = Cursor.Get()) c->Kill();
  Cursor = dynamic_cast<TGlassCursorLink*>(
      SpawnObject(*Owner, "TGlassCursor", {16, FirstRowY, N == PageTop ? TopRowWidth : PageRowWidth}));
  // Only a return to the top menu enters from 640; the first display and every other page enter
  // from -640.
  SlideX = N == PageTop && !FirstDisplay ? 640 : -640;
  SlideY = 0;
  FirstDisplay = false;
  Row = 0;
  // The page is known before its values are shown, so that the caution of
  // the game page stands as soon as the page opens.
  Page = N;
  // On the paths in this file, ClosePage has already sent the old page's panels away before this
  // new list replaces them.
  Panels = std::make_unique<TCursorList>(Owner);
  Panels->SetEntryOffset(SlideX, SlideY);
  Panels->AddLine(kPageTitles[N], 16, 56, 4, 48, 0, 1, 0, 0);
  if (TMojiAndGlassCursor* bar = Panels->AddLine("", 16, 80, 0, 608, 0, 0, 3, 0)) bar->FadeTo(200, 10, 0);
  const std::vector<std::string> finite = {"finite", "infinite"};
  const std::vector<std::string> offOn = {"off", "on"};
  switch (N) {
    case PageTop:
      AddRow("game settings", 104, {}, 0, false);
      AddRow("control settings", 144, {}, 0, false);
      AddRow("graphic settings", 184, {}, 0, false);
      AddRow("sound settings", 224, {}, 0, false);
      AddRow("network settings", 264, {}, 0, false);
      AddRow("exit", 304, {}, 0, false);
      break;
    case PageGame:
      AddRow("shield", 104, finite, Flag(InfiniteShield), true);
      AddRow("mothership", 144, finite, Flag(InfiniteMotherShip), true);
      AddRow("collision", 184, offOn, Flag(CollisionOn), true);
      AddRow("time", 224, finite, Flag(InfiniteTime), true);
      AddRow("game speed", 264, {"normal", "slow"}, Flag(SlowSpeed), true);
      AddRow("exit", 344, {}, 0, false);
      break;
    case PageKeys: {
      const char* const labels[4] = {"shot", "missile", "boost", "pause"};
      for (int i = 0; i < 4; ++i) AddRow(labels[i], 104 + 40 * i, Buttons(), ButtonMap[size_t(i)], false);
      Panels->SetEntryOffset(SlideX, SlideY);
      // The boost heading and its bar take order 4, the same as the boost-type row, so they enter
      // together.
      Panels->AddLine("select boost type", 16, 272, 4, 48, 4, 1, 0, 0);
      if (TMojiAndGlassCursor* bar = Panels->AddLine("", 16, 296, 0, 608, 4, 0, 3, 0)) bar->FadeTo(200, 10, 28);
      AddRow("boost type", 320, {"alternate", "momentary"}, BoostType != 0 ? 1 : 0, true);
      AddRow("exit", 384, {}, 0, false);
      // Only buttons pressed from now on are taken: the press that opened
      // the page (or any button still held) is not.
      const TJoyPad* pad = Owner->JoyPad.get();
      for (int j = 0; j < JoystickButtonCount; ++j)
        JoyLatch[size_t(j)] = (pad && pad->GetButton(j)) || ButtonsNow[j];
      break;
    }
    case PageGraphics:
      AddRow("effect level", 104, {"low", "middle", "high"}, EffectLevel, true);
      AddRow("color mode", 144, {"16bit", "32bit"}, ColorMode, true);
      AddRow("screen mode", 184, {"window", "fullscreen"}, Flag(FullScreen), true);
      AddRow("smoothing", 224, offOn, Flag(Smoothing), true);
      AddRow("resolution", 264, {"320 x 240", "640 x 480", "1024 x 768", "1280 x 960"}, ResolutionIndex, true);
      AddRow("ex-effects", 304, offOn, ExEffectsChoice ? 1 : 0, true);
      AddRow("exit", 384, {}, 0, false);
      break;
    case PageSound:
      AddRow("se volume", 104, Volumes(), SeVolume, true);
      AddRow("bgm volume", 144, Volumes(), BgmVolume, true);
      AddRow("exit", 224, {}, 0, false);
      break;
    case PageNetwork:
      AddRow("auto-upload", 104, {"no", "yes"}, Flag(AutoUpload), true);
      AddRow("exit", 184, {}, 0, false);
      break;
  }
  UpdateArrows();
}

void TConfig2::ShowValue(int32_t DX, int32_t DY, int32_t Order, int32_t Index, int RowIndex) {
  if (RowIndex < 0 || RowIndex >= int(Rows.size())) return;
  TRow& r = Rows[size_t(RowIndex)];
  if (!r.HasOptions) return;
  // 1.
  const int32_t n = int32_t(r.Options.size());
  if (Index >= n) Index = 0;
  if (Index < 0) Index = n - 1;
  // 2.
  if (TMojiAndGlassCursor* old = r.ValuePanel.Get()) {
    // The old value glides by (-DX, -DY), fades out over 5 steps and is killed where the glide
    // ends; erasing it from Panels->Items leaves the list with only the current value of each row.
    old->SetGlideDivisors(5, 5);
    old->GlideTo(old->X - DX, old->Y - DY, 0);
    old->FadeTo(0, 5, 0);
    old->SetKillPoint(old->X - DX, old->Y - DY);
    auto& items = Panels->Items;
    items.erase(std::remove_if(items.begin(), items.end(), [old](const auto& l) { return l.Get() == old; }),
                items.end());
  }
  r.ValuePanel = nullptr;
  // 3.
  const std::string& text = r.Options[size_t(Index)];
  // Half of 16 pixels per character centres the text on 408: "off" starts at 408 - 24 = 384.
  const int32_t x0 = ValueCentreX - 8 * int32_t(text.size());
  Panels->SetEntryOffset(DX, DY);
  if (TMojiAndGlassCursor* v = Panels->AddLine(text, x0, r.Y, 0, 48, Order, 0, 0, 3)) {
    v->SetTextRGB(128, 255, 128);
    r.ValuePanel = v;
  }
  // 4.
  r.Option = Index;
  // 5.
  if (Page == PageGame) UpdateCaution();
  // Only the BGM row (row 1 of the sound page) is heard at once, and only with music on; the SE
  // volume just waits for ApplyPage.
  if (Page == PageSound && RowIndex == 1 && MusicOn && Owner->Music) Owner->Music->SetVolume(Index);
  // 6.
  PlayCursorSound(Owner);
}

std::string TConfig2::ValueText(int RowIndex) const {
  if (RowIndex < 0 || RowIndex >= int(Rows.size())) return "";
  const TRow& r = Rows[size_t(RowIndex)];
  // An empty string stands for a bad row index, a row without options or an option out of range.
  if (!r.HasOptions || r.Option < 0 || r.Option >= int32_t(r.Options.size())) return "";
  return r.Options[size_t(r.Option)];
}

void TConfig2::UpdateArrows() {
  // Arrows show only on a row with options, 16 pixels below its y; on a label row, or with Rows
  // empty after ClosePage, both are hidden.
  const bool shown = Row >= 0 && Row < int(Rows.size()) && Rows[size_t(Row)].HasOptions;
  const int32_t y = shown ? Rows[size_t(Row)].Y + 16 : 0;
  if (TArrowLink* a = LeftArrow.Get()) {
    if (shown) {
      a->SetPos(LeftArrowX, y);
      a->Show();
    } else {
      a->Hide();
    }
  }
  if (TArrowLink* a = RightArrow.Get()) {
    if (shown) {
      a->SetPos(RightArrowX, y);
      a->Show();
    } else {
      a->Hide();
    }
  }
}

bool TConfig2::CautionShown() const { return Caution && Caution->Count() > 0; }

void TConfig2::UpdateCaution() {
  // The game page's first five rows are the options judged here; with fewer rows, as while AddRow
  // is still filling the page, nothing is done.
  if (Rows.size() < 5 || !Caution) return;
  auto opt = [&](int i) { return Rows[size_t(i)].Option; };
  // A run is rankable only with shield, mothership and time finite, normal speed and collision on;
  // for example, collision off (option 0) brings the caution up.
  const bool unrankable = opt(0) != 0 || opt(1) != 0 || opt(3) != 0 || opt(4) != 0 || opt(2) != 1;
  if (unrankable) {
    // The two lines are added once; a later change that keeps the run unrankable leaves them
    // standing.
    if (CautionShown()) return;
    Caution->SetEntryOffset(0, 0);
    Caution->AddLine("Caution : Your score and replay data", 0, 384, -6, 640, 0, 4, 7, 1);
    Caution->AddLine("aren't to be saved under this setting.", 0, 408, -6, 640, 0, 4, 7, 1);
  } else if (CautionShown()) {
    Caution->FadeOutAll(15);
  }
}

void TConfig2::ClosePage(int32_t DX) {
  if (Panels) Panels->LeaveAll(DX, 0);
  if (Caution) Caution->LeaveAll(DX, 0);
  // With Rows empty, ApplyPage would read every option as 0, so Back applies the page before
  // closing it.
  Rows.clear();
  RowCount = 0;
}

void TConfig2::Confirm() {
  if (Page == PageTop) {
    // Top-menu row i opens page i + 1: row 0 (game settings) opens PageGame (1), and row 4 opens
    // PageNetwork (5); row 5 is exit.
    const int chosen = Row;
    ClosePage(640);
    if (chosen == ExitRow(PageTop)) Leave();
    else ShowPage(chosen + 1);
    PlayConfirmSound(Owner);
    return;
  }
  // On the other pages confirm acts only on the exit row; options change with left and right.
  if (Row == ExitRow(Page)) {
    Back();
    PlayConfirmSound(Owner);
  }
}

void TConfig2::Back() {
  if (Page == PageTop) {
    Leave();
    PlayConfirmSound(Owner);
    return;
  }
  // A button row takes the back button as a key to assign.
  if (Page == PageKeys && Row >= 0 && Row <= 3) return;
  ApplyPage();
  // The page slides off by -640, and the top menu, being a return, enters from 640.
  ClosePage(-640);
  ShowPage(PageTop);
}

void TConfig2::ApplyPage() {
  // Rows missing from the page read as option 0.
  auto opt = [&](int i) { return i < int(Rows.size()) ? Rows[size_t(i)].Option : 0; };
  switch (Page) {
    case PageGame:
      InfiniteShield = opt(0) == 1;
      InfiniteMotherShip = opt(1) == 1;
      CollisionOn = opt(2) == 1;
      InfiniteTime = opt(3) == 1;
      SlowSpeed = opt(4) == 1;
      break;
    case PageKeys:
      for (int i = 0; i < 4; ++i) ButtonMap[size_t(i)] = opt(i);
      // BoostType keeps the low byte of the option index.
      BoostType = opt(4) & 0xFF;
      for (int i = 0; i < 4; ++i) JoyButtonMap[i] = ButtonMap[size_t(i)];
      break;
    case PageGraphics:
      // The switch compares with the settings in force, so it runs first.
      if (TDisplayHost* host = DisplayHost()) host->SwitchDisplayMode(opt(4), opt(2) == 1 ? 1 : 0, opt(1));
      EffectLevel = opt(0);
      ColorMode = opt(1);
      FullScreen = opt(2) == 1;
      Smoothing = opt(3) == 1;
      ResolutionIndex = opt(4);
      ExEffectsChoice = opt(5) == 1;
      break;
    case PageSound:
      SeVolume = opt(0);
      BgmVolume = opt(1);
      break;
    case PageNetwork:
      AutoUpload = opt(0) == 1;
      break;
    default:
      break;
  }
}

void TConfig2::Leave() {
  for (int i = 0; i < 4; ++i) JoyButtonMap[i] = ButtonMap[size_t(i)];
  // Written before the extra-effects choice applies: the file keeps the
  // value in force when the screen opened until the world writes it again
  // at shut-down. A failure is logged with its reason by the world.
  Owner->SaveConfig();
  ClosePage(640);
  // ExitAge marks the step of leaving: from here Move stops reading input, and it kills the screen
  // once more than ExitSteps steps have passed.
  ExitAge = Age;
  if (ExEffects)
    if (auto* f = dynamic_cast<TGlassCubeFilter*>(Filter.Get())) f->Close();
  if (TGlassCursorLink* c = Cursor.Get()) c->Hide();
  if (TArrowLink* a = LeftArrow.Get()) a->Hide();
  if (TArrowLink* a = RightArrow.Get()) a->Hide();
}

void TConfig2::KeyCapture() {
  const TJoyPad* pad = Owner->JoyPad.get();
  if (!pad) return;
  // A latch is released only when neither the pad nor ButtonsNow reports the button down, so a
  // button held since the page opened stays latched until it is let go.
  for (int j = 0; j < JoystickButtonCount; ++j)
    if (!pad->GetButton(j) && !ButtonsNow[j]) JoyLatch[size_t(j)] = false;
  // Only the lowest-numbered newly pressed button is taken in a step, and it is latched so that
  // holding it does not repeat. It is assigned only on rows 0 to 3: pressing button 6 on row 1
  // sets ButtonMap[1] to 6 and shows option 6.
  for (int j = 0; j < JoystickButtonCount; ++j) {
    if (JoyLatch[size_t(j)] || !pad->GetButton(j)) continue;
    JoyLatch[size_t(j)] = true;
    if (Row >= 0 && Row <= 3) {
      ButtonMap[size_t(Row)] = j;
      ShowValue(0, 0, 0, j, Row);
    }
    break;
  }
}

void TConfig2::HandleInput() {
  // 1.
  Input.BeginStep(LogicalButtonCount - 1);
  // Capture runs before the shot and missile checks, so a press on a button row is assigned;
  // Confirm then does nothing there, and Back returns early.
  if (Page == PageKeys) KeyCapture();
  // 2.
  if (Input.Press(ButtonShot)) {
    Confirm();
    return;
  }
  if (Input.Press(ButtonMissile)) {
    Back();
    return;
  }
  // 3.
  if (const int d = Input.RepeatY(); d != 0 && RowCount > 0) {
    if (TGlassCursorLink* c = Cursor.Get()) c->MoveBy(d);
    Row = WrapIndex(Row, d, RowCount);
    UpdateArrows();
    PlayCursorSound(Owner);
  }
  // 4.
  if (const int d = Input.SingleX(); d != 0 && Row >= 0 && Row < int(Rows.size()) && Rows[size_t(Row)].HasOptions)
    ShowValue(64 * d, 0, 0, Rows[size_t(Row)].Option + d, Row);
}

void TConfig2::Move() {
  TOBJ::Move();
  if (ExitAge == 0) HandleInput();
  AddBands(Owner);
  DrawScreenTitle(Owner, "config", 32);
  // With ExitSteps at 60, the screen is killed 61 steps after Leave.
  if (ExitAge > 0 && Age - ExitAge > ExitSteps) Kill();
}

static const bool kRegConfig = RegisterObjectClass<TConfig2>("TConfig2");
