// The replay viewer (TLocalReplayViewer): lists the replays saved in the
// folder "Replay", eight rows a page, shows the details of one and plays it
// in its episode with its ship. The world opens a new viewer when a replay
// started here ends.
//
// Pages: 2 the list, 3 the details (4 is only asked for: back from the
// details to the list, on the same page and row). A file that no longer
// loads (removed since the list was read, or damaged) is not played: the
// viewer shows "file not found" until confirm or back returns to the list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/Replay.h"
#include "core/ScreenLinks.h"
#include "core/screens/BrowserParts.h"
#include "core/screens/ScreenInput.h"

class TCursorList;

class TLocalReplayViewer : public TOBJ {
 public:
  explicit TLocalReplayViewer(TOBJList* Owner);
  ~TLocalReplayViewer() override;
  void Move() override;
  // Kills the page and header panels, the cursor and both portraits.
  void Teardown() override;

  void SetPage(int N);
  void ShowRows();
  void ShowDetails();
  void NextPage();
  void PreviousPage();
  // Loads entry Index and asks the world to play it; false (and "file not
  // found") when its file does not load.
  bool PlayEntry(int Index);

  int32_t Page = 2;
  int32_t Row = 0;
  // The listed replays: the scanned entries whose score is above 0, in the
  // folder's order.
  std::vector<TReplayEntry> List;
  int32_t Count = 0;
  int32_t PageStart = 0;
  int32_t Rows = 0;
  // 0, or -2 "file not found".
  int32_t Error = 0;
  int32_t SlideX = 0, SlideY = 480;
  TObjectRef<TGlassCursorLink> Cursor;
  std::unique_ptr<TCursorList> PagePanels, HeaderPanels;
  TPortraitPair Portraits;
  TScreenInput Input;
  // For tests: the entry shown on the details page (-1 none) and why the
  // last entry did not load.
  int DetailIndex = -1;
  std::string LoadError;

 private:
  void Scan();
  void HandleInput();
  void UpdateSelection();
  void MoveRow(int Delta);
  void NewCursor(int32_t Y);
};
