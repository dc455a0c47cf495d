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

}  // namespace

const std::vector<SavedWindow>& SavedWindows() { return gSaved; }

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
  for (unsigned i = 0; i < n && int(gSaved.size()) < MaxSavedWindows; ++i) {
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
    XWindowAttributes ca{};
    if (!XGetWindowAttributes(d, w, &ca)) continue;
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child)) continue;
    gSaved.push_back(SavedWindow{w, x, y, x + ca.width, y + ca.height});
  }
  if (children) XFree(children);
  return true;
}

bool RestoreWindowPositions() {
  XTarget t;
  if (!Target(t)) return true;
  Display* d = t.Dpy;
  ErrorTrap trap(d);
  // Every saved window, the last one too; one that was closed meanwhile
  // makes an error that the trap swallows.
  for (const SavedWindow& s : gSaved) {
    const int w = s.Right - s.Left, h = s.Bottom - s.Top;
    if (w <= 0 || h <= 0) continue;
    XMoveResizeWindow(d, ::Window(s.Handle), s.Left, s.Top, unsigned(w), unsigned(h));
  }
  XFlush(d);
  return true;
}

}  // namespace plat::app
