/*
 * Runs the replay browser. The constructor fades the music, makes the portraits and opens the list
 * through SetPage(2), which scans the world's replay folder into List. SetPage switches between
 * the list (2), the details (3) and the return to the list (4). It kills the cursor, sends the
 * current page's lines sliding off and builds the new page. Each Move draws the title, the bands
 * and any error box, then HandleInput routes confirm, back and the browsing keys. Confirm on the
 * details page hands the chosen entry to PlayEntry, which loads it and asks the world for the
 * stage scene.
 */
#include "core/screens/LocalReplayViewer.h"

#include <algorithm>
#include <cstdio>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/SettingsButtons.h"
#include "core/screens/MenuLines.h"
#include "engine/audio/MusicPlayer.h"

TLocalReplayViewer::TLocalReplayViewer(TOBJList* Owner_) : TOBJ(Owner_), Input(Owner_) {
  Name = "TLocalReplayViewer";
  Group = GroupScreen;
  PagePanels = std::make_unique<TCursorList>(Owner);
  HeaderPanels = std::make_unique<TCursorList>(Owner);
  if (MusicOn && Owner->Music) Owner->Music->FadeOut(2, 0, 0.5);
  Portraits = MakePortraits(Owner);
  // At this point PagePanels is empty and no cursor exists, so SetPage(2) only builds the list.
  SetPage(2);
  // A button still held from the screen before does nothing here.
  for (int i = 0; i < 8; ++i) ButtonsLatched[i] = 1;
}

TLocalReplayViewer::~TLocalReplayViewer() = default;

void TLocalReplayViewer::Teardown() {
  PagePanels.reset();
  HeaderPanels.reset();
  if (TGlassCursorLink* c = Cursor.Get()) c->Kill();
  KillPortraits(Portraits);
}

void TLocalReplayViewer::NewCursor(int32_t Y) {
  // The cast gives null if the spawn fails, and every later use goes through Get and checks it.
  Cursor = dynamic_cast<TGlassCursorLink*>(SpawnObject(*Owner, "TGlassCursor", {16, Y, 576}));
}

void TLocalReplayViewer::Scan() {
  // The list is rebuilt each time the list page opens, so replays saved or removed since then are
  // taken into account.
  List.clear();
  if (TReplay* replay = EnsureWorldReplay(Owner)) {
    replay->ScanReplayFolder();
    // The clamp keeps a negative or oversized EntryCount from indexing past Entries.
    const int n = std::clamp(replay->EntryCount, 0, ReplayListSize);
    // Only runs that scored are listed; the list numbers count these.
    for (int i = 0; i < n; ++i)
      if (replay->Entries[size_t(i)].Score > 0) List.push_back(replay->Entries[size_t(i)]);
  }
  Count = int32_t(List.size());
}

void TLocalReplayViewer::SetPage(int N) {
  if (TGlassCursorLink* c = Cursor.Get()) c->Kill();
  Cursor = nullptr;
  // Details lines leave to the left (-640) and list lines to the right (+640). LeaveAll empties
  // the old list, so replacing it next does not kill the lines mid-slide; they kill themselves at
  // their kill point.
  if (PagePanels) PagePanels->LeaveAll(Page == 3 ? -624 - 16 : 656 - 16, 0);
  PagePanels = std::make_unique<TCursorList>(Owner);
  DetailIndex = -1;
  switch (N) {
    case 2:
      // The cursor waits hidden at the first row until there is a row to put it on.
      NewCursor(104);
      if (TGlassCursorLink* c = Cursor.Get()) c->Hide();
      Row = 0;
      Age = 0;
      SlideX = 0;
      SlideY = 480;
      Page = 2;
      Scan();
      // A shorter list than before starts again at its first page.
      if (PageStart >= Count) PageStart = 0;
      Rows = PageRowCount(PageStart, Count);
      // With an empty list, neither rows nor cursor appear; only the header is built.
      if (Count > 0) {
        if (TGlassCursorLink* c = Cursor.Get()) c->Show();
        ShowRows();
        UpdateSelection();
      }
      HeaderPanels = std::make_unique<TCursorList>(Owner);
      AddTableHeader(*HeaderPanels, -640, 0, false);
      break;
    case 3:
      // These offsets last only if ShowDetails finds no valid entry; otherwise it sets its own.
      SlideX = 16;
      SlideY = 128;
      if (HeaderPanels) HeaderPanels->LeaveAll(-640, 0);
      Page = 3;
      ShowDetails();
      break;
    case 4:
      // Back from the details, the cursor returns to the same Row at Y 104 + 40 * Row (row 2 at
      // 184), and the list lines come in from 656 px to the right.
      NewCursor(104 + 40 * Row);
      SlideX = 656;
      SlideY = 0;
      Page = 2;
      ShowRows();
      if (TGlassCursorLink* c = Cursor.Get()) c->MoveBy(Row);
      HeaderPanels = std::make_unique<TCursorList>(Owner);
      AddTableHeader(*HeaderPanels, -640, 0, false);
      UpdateSelection();
      break;
    // Any other number leaves the page and Page as they were.
    default:
      return;
  }
  // Request 4 is a way back to the list, so it is stored as page 2.
  Page = N == 4 ? 2 : N;
}

void TLocalReplayViewer::ShowRows() {
  if (Count <= 0) return;
  PagePanels = std::make_unique<TCursorList>(Owner);
  if (TGlassCursorLink* c = Cursor.Get()) c->ClearItems();
  Rows = PageRowCount(PageStart, Count);
  // The number shown is the entry's index in List, so the first replay is listed as 0.
  AddBrowserRows(*PagePanels, Cursor.Get(), SlideX, SlideY, Age == 0, Rows, [&](int i, TMojiAndGlassCursor* l) {
    const int e = PageStart + i;
    const TReplayEntry& r = List[size_t(e)];
    FillRankingRow(l, std::to_string(e), r.Name, false, r.Score, r.TimeLeft, r.Year, r.Month, r.Day);
  });
}

void TLocalReplayViewer::ShowDetails() {
  const int index = Row + PageStart;
  // An out-of-range Row + PageStart leaves the current panels and DetailIndex untouched.
  if (index < 0 || index >= Count || index >= int(List.size())) return;
  PagePanels = std::make_unique<TCursorList>(Owner);
  SlideX = -640;
  SlideY = 0;
  DetailIndex = index;
  const TReplayEntry& r = List[size_t(index)];
  TRunDetails d;
  d.Name = r.Name;
  d.Score = r.Score;
  d.TimeLeft = r.TimeLeft;
  d.BoostType = r.BoostType;
  d.WeaponType = r.WeaponType;
  d.Year = r.Year;
  d.Month = r.Month;
  d.Day = r.Day;
  d.FrameSkip = r.FrameSkip;
  PagePanels->SetEntryOffset(SlideX, SlideY);
  AddRunDetails(*PagePanels, d);
  AddDetailsBar(*PagePanels);
}

void TLocalReplayViewer::NextPage() {
  if (Count <= 0) return;
  PageStart = NextPageStart(PageStart, Count);
  TurnBrowserPage(true, Page, PageStart, Count, Rows, SlideX, SlideY, PagePanels.get(), [this] { ShowRows(); });
}

void TLocalReplayViewer::PreviousPage() {
  if (Count <= 0) return;
  PageStart = PreviousPageStart(PageStart, Count);
  // (The details page counts its rows too, so that browsing them stays
  // within the list.)
  TurnBrowserPage(false, Page, PageStart, Count, Rows, SlideX, SlideY, PagePanels.get(), [this] { ShowRows(); });
}

void TLocalReplayViewer::UpdateSelection() {
  const int index = Row + PageStart;
  // With no valid selection, the portraits are shown for weapon type 0 and the menu scene is left
  // as it is.
  const bool any = Count > 0 && index >= 0 && index < int(List.size());
  ShowPortraitFor(Portraits, any, any ? List[size_t(index)].WeaponType : 0);
  if (!any) return;
  const int32_t episode = List[size_t(index)].Episode;
  ShowEpisodeInMenuScene(Owner, episode);
  SetPortraitsType(Portraits, episode);
}

bool TLocalReplayViewer::PlayEntry(int Index) {
  if (Index < 0 || Index >= int(List.size())) return false;
  const TReplayEntry& e = List[size_t(Index)];
  TReplay* replay = EnsureWorldReplay(Owner);
  LoadError.clear();
  // LoadFromFile supplies the reason in LoadError; a missing replay gets its own message.
  if (!replay || !replay->LoadFromFile(e.FileName, &LoadError)) {
    if (!replay) LoadError = "the world holds no replay";
    std::fprintf(stderr, "replay not played: %s\n", LoadError.c_str());
    // A nonzero Error makes Move draw the error box and blocks browsing until confirm or back.
    Error = -2;
    // As the ranking browser after a failed download: the details leave and
    // the message shows alone.
    if (PagePanels) PagePanels->LeaveAll(-624 - 16, 0);
    PagePanels = std::make_unique<TCursorList>(Owner);
    DetailIndex = -1;
    return false;
  }
  // The world loads the episode the menu scene shows: the one the tracks
  // were recorded in.
  ShowEpisodeInMenuScene(Owner, replay->LoadedEpisode);
  // The viewer kills itself before the request, so the world finds no screen left when it loads
  // the stage.
  Kill();
  Owner->ReplayPlaying = true;
  Owner->SceneRequest = RequestLoadStage;
  PlayConfirmSound(Owner);
  return true;
}

void TLocalReplayViewer::MoveRow(int Delta) {
  // Stepping past the last or first row turns the page, but only when there are more entries than
  // one page holds.
  StepBrowserRow(Row, Delta, Rows, Count > BrowserPageRows, [this] { NextPage(); }, [this] { PreviousPage(); });
  if (Page == 3) ShowDetails();
  UpdateSelection();
  PlayCursorSound(Owner);
}

void TLocalReplayViewer::HandleInput() {
  Input.BeginStep();
  if (Input.Press(ButtonShot)) {
    // While the error shows, confirm only clears it and returns to the list page.
    if (Error != 0) {
      Error = 0;
      SetPage(4);
    } else if (Page == 2) {
      if (Rows > 0) SetPage(3);
    } else if (Page == 3 && Count > 0) {
      PlayEntry(Row + PageStart);
    }
    // Each step acts on at most one button, so a confirm never also counts as a browse key.
    return;
  }
  if (Input.Press(ButtonMissile)) {
    if (Page == 2) {
      Kill();
      Owner->NetReplayEntry = -1;
      Owner->SceneRequest = RequestTitle;
    } else {
      Error = 0;
      SetPage(4);
    }
    return;
  }
  // Browsing keys do nothing on an empty list or while the error shows.
  if (Count <= 0 || Error != 0) return;
  BrowseListKeys(
      Input, Cursor, Page, Count, Row, Rows, [this](int d) { MoveRow(d); }, [this] { NextPage(); },
      [this] { PreviousPage(); },
      [this] {
        UpdateSelection();
        PlayCursorSound(Owner);
      });
}

void TLocalReplayViewer::Move() {
  TOBJ::Move();
  DrawScreenTitle(Owner, "replay", 32);
  AddBands(Owner);
  // The box and text are added every step while Error is set, before input is read.
  if (Error != 0) {
    SpawnObject(*Owner, "TBox", {0, 224, 640, 256, 0, 200, 128});
    DrawScreenTitle(Owner, "file not found", 0, 224);
  }
  HandleInput();
}

static const bool kRegLocalReplayViewer = RegisterObjectClass<TLocalReplayViewer>("TLocalReplayViewer");
