// Other programs' window positions, saved before the game takes the whole
// screen and put back when it leaves full screen or loses the focus (a mode
// change of the display makes the desktop rearrange them).
//
// Only under SDL's x11 video driver, on the display and beside the window
// SDL opened (the main window). Saved are the top-level windows (children of
// the root, or the client inside a window manager's frame, the one with
// WM_STATE) that are viewable, not transient for another window, have a
// non-empty name, are not the desktop (class "Progman" or window type
// _NET_WM_WINDOW_TYPE_DESKTOP) and are not ours; at most MaxSavedWindows of
// them, in stacking order. A window's rectangle, relative to the root, is the
// outer one of its top-level window: the window manager's frame around it
// (title bar and borders included), or the window with its border when it
// has no frame. Restoring asks every saved window that still exists, except
// the one stored last in the table, to be moved and sized so that this outer
// rectangle comes back, whatever frame and window gravity it has, so that
// saving and restoring again and again never moves it; windows closed
// meanwhile are skipped, and the window stored last stays where it is. Under
// any other driver both calls do nothing and one line says so (once per run).
#pragma once

#include <cstdint>
#include <vector>

namespace plat::app {

inline constexpr int MaxSavedWindows = 256;

struct SavedWindow {
  unsigned long Handle = 0;  // the X window id of the client (not of its frame)
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Clears the table and saves the windows as above. Always true.
bool SaveWindowPositions();
// Moves the saved windows back. Always true.
bool RestoreWindowPositions();
// The table of the last save.
const std::vector<SavedWindow>& SavedWindows();

// The table's rules, apart from X; the Xlib code above goes through them.
// Stores a qualifying window as the table's next entry while fewer than
// MaxSavedWindows are stored; false (nothing stored) once the table is full.
bool StoreSavedWindow(std::vector<SavedWindow>& Table, const SavedWindow& Entry);
// The entry a restore moves the window Handle back to: its first entry in
// the table, or -1 when it has none or that entry is the table's last (the
// window stored last is never moved back).
int RestoreEntryOf(const std::vector<SavedWindow>& Table, unsigned long Handle);

}  // namespace plat::app
