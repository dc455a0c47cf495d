#include "platform/app/WindowSaver.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/app/App.h"
#include "platform/app/Window.h"

namespace plat::app {

namespace {

std::vector<SavedWindow> gSaved;
bool gToldOnce = false;

void TellOnce(const std::string& why) {
  if (gToldOnce) return;
  gToldOnce = true;
  std::fprintf(stderr, "varnolith: other windows' positions are not saved: %s\n", why.c_str());
}

struct XTarget {
  Display* Dpy = nullptr;
  ::Window Ours = 0;
};

// The X display and our window, when SDL runs on x11.
bool Target(XTarget& t) {
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
  if (!driver || std::strcmp(driver, "x11") != 0) {
    TellOnce(std::string("the video driver is ") + (driver ? driver : "not started") + ", not x11");
    return false;
  }
  Window* main = Application::Instance().MainWindow();
  auto* sdlWin = main ? static_cast<SDL_Window*>(main->NativeHandle()) : nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdlWin || !SDL_GetWindowWMInfo(sdlWin, &info) || info.subsystem != SDL_SYSWM_X11) {
    TellOnce("the main window is not an X11 window");
    return false;
  }
  t.Dpy = info.info.x11.display;
  t.Ours = info.info.x11.window;
  return t.Dpy != nullptr;
}

// Errors of requests on windows that may have gone are collected here while
// the temporary handler is in place (Xlib's default handler ends the program).
int gXErrors = 0;
int CountError(Display*, XErrorEvent*) {
  ++gXErrors;
  return 0;
}

class ErrorTrap {
 public:
  explicit ErrorTrap(Display* d) : d_(d) {
    XSync(d_, False);
    gXErrors = 0;
    old_ = XSetErrorHandler(CountError);
  }
  ~ErrorTrap() {
    XSync(d_, False);
    XSetErrorHandler(old_);
  }
  // Errors so far (after the requests reached the server).
  int Errors() {
    XSync(d_, False);
    return gXErrors;
  }

 private:
  Display* d_;
  int (*old_)(Display*, XErrorEvent*) = nullptr;
};

bool HasProperty(Display* d, ::Window w, Atom prop) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  const int r = XGetWindowProperty(d, w, prop, 0, 0, False, AnyPropertyType, &type, &format, &n, &after, &data);
  if (data) XFree(data);
  return r == Success && type != None;
}

// The client inside a top-level window: itself when it has WM_STATE, else
// the first descendant that has it (a window manager's frame), else itself.
::Window ClientOf(Display* d, ::Window top, Atom wmState, int depth = 0) {
  if (HasProperty(d, top, wmState)) return top;
  if (depth > 4) return 0;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  ::Window found = 0;
  if (XQueryTree(d, top, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = ClientOf(d, children[i], wmState, depth + 1);
    if (children) XFree(children);
  }
  return depth == 0 && !found ? top : found;
}

std::string NameOf(Display* d, ::Window w, Atom netName, Atom utf8) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, netName, 0, 512, False, utf8, &type, &format, &n, &after, &data) == Success && data &&
      format == 8)
    name.assign(reinterpret_cast<char*>(data), n);
  if (data) XFree(data);
  if (!name.empty()) return name;
  char* wmName = nullptr;
  if (XFetchName(d, w, &wmName) && wmName) {
    name = wmName;
    XFree(wmName);
  }
  return name;
}

bool IsDesktop(Display* d, ::Window w, Atom type, Atom desktop) {
  XClassHint hint{};
  bool progman = false;
  if (XGetClassHint(d, w, &hint)) {
    progman = (hint.res_class && std::strcmp(hint.res_class, "Progman") == 0) ||
              (hint.res_name && std::strcmp(hint.res_name, "Progman") == 0);
    if (hint.res_class) XFree(hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
  }
  if (progman) return true;
  Atom actual = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  bool isDesktop = false;
  if (XGetWindowProperty(d, w, type, 0, 32, False, XA_ATOM, &actual, &format, &n, &after, &data) == Success && data &&
      format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < n; ++i)
      if (atoms[i] == desktop) isDesktop = true;
  }
  if (data) XFree(data);
  return isDesktop;
}

// The top-level window holding w: the child of the root among w and its
// ancestors (a window manager's frame, or w itself); 0 when w is gone.
::Window TopLevelOf(Display* d, ::Window w) {
  for (int depth = 0; depth < 16 && w; ++depth) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    if (parent == root) return w;
    w = parent;
  }
  return 0;
}

// What to ask of a client window so that its top-level window ends up on a
// saved outer rectangle.
struct FrameRequest {
  int X = 0, Y = 0, Width = 0, Height = 0;
};

// A window manager reads a client's move request by the client's window
// gravity: it places the frame so that the frame's reference point (a corner,
// an edge's middle or the centre) lies where the client's own reference point
// would lie at the position asked for; under static gravity the client
// itself goes there. Asking for the saved corner as it stands would put the
// client there, and the frame one frame's width further left and up. So the
// request is worked out from the frame as it is now: its extents around the
// client and the client's offset inside it. Without a frame both are 0 and
// the request is the saved rectangle, border aside.
bool RequestForFrame(Display* d, ::Window w, const SavedWindow& s, FrameRequest& r) {
  const ::Window top = TopLevelOf(d, w);
  if (!top) return false;
  XWindowAttributes fa{}, ca{};
  if (!XGetWindowAttributes(d, top, &fa) || !XGetWindowAttributes(d, w, &ca)) return false;
  int cx = 0, cy = 0;
  ::Window child = 0;
  if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &cx, &cy, &child)) return false;
  const int cb = ca.border_width;
  const int frameW = fa.width + 2 * fa.border_width, frameH = fa.height + 2 * fa.border_width;
  // The frame's size beyond the client's outer size, and the client's outer
  // corner inside the frame.
  const int extraW = frameW - (ca.width + 2 * cb), extraH = frameH - (ca.height + 2 * cb);
  const int offX = (cx - cb) - fa.x, offY = (cy - cb) - fa.y;
  r.Width = (s.Right - s.Left) - extraW - 2 * cb;
  r.Height = (s.Bottom - s.Top) - extraH - 2 * cb;
  if (r.Width <= 0 || r.Height <= 0) return false;
  int gravity = NorthWestGravity;
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(d, w, &hints, &supplied) && (hints.flags & PWinGravity)) gravity = hints.win_gravity;
  if (gravity == StaticGravity) {
    r.X = s.Left + offX;
    r.Y = s.Top + offY;
    return true;
  }
  // Where the reference point sits along each axis: 0 the left (top) edge,
  // 1 the middle, 2 the right (bottom) edge.
  int hx = 0, hy = 0;
  switch (gravity) {
    case NorthGravity: hx = 1; break;
    case NorthEastGravity: hx = 2; break;
    case WestGravity: hy = 1; break;
    case CenterGravity: hx = 1, hy = 1; break;
    case EastGravity: hx = 2, hy = 1; break;
    case SouthWestGravity: hy = 2; break;
    case SouthGravity: hx = 1, hy = 2; break;
    case SouthEastGravity: hx = 2, hy = 2; break;
    default: break;  // north-west, and "forget" (the manager's choice)
  }
  r.X = s.Left + hx * extraW / 2;
  r.Y = s.Top + hy * extraH / 2;
  return true;
}

}  // namespace

const std::vector<SavedWindow>& SavedWindows() { return gSaved; }

bool StoreSavedWindow(std::vector<SavedWindow>& Table, const SavedWindow& Entry) {
  if (Table.size() >= size_t(MaxSavedWindows)) return false;
  Table.push_back(Entry);
  return true;
}

int RestoreEntryOf(const std::vector<SavedWindow>& Table, unsigned long Handle) {
  for (size_t i = 0; i < Table.size(); ++i) {
    if (Table[i].Handle != Handle) continue;
    return i + 1 < Table.size() ? int(i) : -1;
  }
  return -1;
}

bool SaveWindowPositions() {
  gSaved.clear();
  XTarget t;
  if (!Target(t)) return true;
  Display* d = t.Dpy;
  ErrorTrap trap(d);
  const ::Window root = DefaultRootWindow(d);
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
  const Atom desktop = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  ::Window r = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, root, &r, &parent, &children, &n)) return true;
  for (unsigned i = 0; i < n; ++i) {
    const ::Window top = children[i];
    XWindowAttributes a{};
    // A window that goes away while we look is simply not saved.
    if (!XGetWindowAttributes(d, top, &a) || a.map_state != IsViewable || a.c_class == InputOnly) continue;
    const ::Window w = ClientOf(d, top, wmState);
    if (!w || w == t.Ours || top == t.Ours) continue;
    ::Window owner = 0;
    if (XGetTransientForHint(d, w, &owner)) continue;
    if (NameOf(d, w, netName, utf8).empty()) continue;
    if (IsDesktop(d, w, type, desktop)) continue;
    // The rectangle is the top-level window's: the frame a window manager
    // drew around the client (title bar and border included), or the window
    // itself with its border when nothing framed it.
    const int b = 2 * a.border_width;
    if (!StoreSavedWindow(gSaved, SavedWindow{w, a.x, a.y, a.x + a.width + b, a.y + a.height + b})) break;
  }
  if (children) XFree(children);
  return true;
}

bool RestoreWindowPositions() {
  XTarget t;
  if (!Target(t)) return true;
  Display* d = t.Dpy;
  ErrorTrap trap(d);
  // Every saved window goes back to its first entry, except the window
  // stored last, which stays where it is; one that was closed meanwhile
  // makes an error that the trap swallows and is skipped.
  for (size_t i = 0; i < gSaved.size(); ++i) {
    const SavedWindow& s = gSaved[i];
    if (RestoreEntryOf(gSaved, s.Handle) != int(i)) continue;
    FrameRequest r;
    if (!RequestForFrame(d, ::Window(s.Handle), s, r)) continue;
    XMoveResizeWindow(d, ::Window(s.Handle), r.X, r.Y, unsigned(r.Width), unsigned(r.Height));
  }
  XFlush(d);
  return true;
}

}  // namespace plat::app
