/*
 * Wraps one SDL window behind the opaque handle that Window stores. Create makes sure SDL video is
 * up, sets the OpenGL attributes, opens a hidden centred window and returns the only Window built
 * from it. Every other method casts the handle back with W and forwards to the matching SDL call;
 * visibility, full-screen state and focus are read from the window's flags.
 */
#include "platform/app/Window.h"

#include <SDL.h>

namespace plat::app {

// Valid only while the Window that owns the handle exists; the destructor destroys the SDL window
// it points to.
static SDL_Window* W(void* h) { return static_cast<SDL_Window*>(h); }

bool EnsureSdlVideo(std::string* err);

Window* Window::Create(const std::string& title, int width, int height, std::string* err) {
  if (!EnsureSdlVideo(err)) return nullptr;
  // These attributes are set before SDL_CreateWindow so that the new window's pixel format can
  // carry them.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  // Created hidden, so nothing appears until Show() is called.
  SDL_Window* w = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w) {
    if (err) *err = SDL_GetError();
    return nullptr;
  }
  // The constructor is private, so this is the only way to get a Window; the caller owns the
  // pointer, and deleting it destroys the SDL window.
  return new Window(w);
}

Window::~Window() {
  if (handle_) SDL_DestroyWindow(W(handle_));
}

int Window::ClientWidth() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(W(handle_), &w, &h);
  return w;
}
int Window::ClientHeight() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(W(handle_), &w, &h);
  return h;
}
void Window::SetClientSize(int width, int height) { SDL_SetWindowSize(W(handle_), width, height); }
void Window::GetPosition(int& x, int& y) const { SDL_GetWindowPosition(W(handle_), &x, &y); }
void Window::SetPosition(int x, int y) { SDL_SetWindowPosition(W(handle_), x, y); }
void Window::Show() { SDL_ShowWindow(W(handle_)); }
void Window::Hide() { SDL_HideWindow(W(handle_)); }
bool Window::Visible() const { return (SDL_GetWindowFlags(W(handle_)) & SDL_WINDOW_SHOWN) != 0; }
void Window::SetTitle(const std::string& title) { SDL_SetWindowTitle(W(handle_), title.c_str()); }

bool Window::SetFullScreen(bool on, uint32_t width, uint32_t height, uint32_t refreshRate, uint32_t bpp) {
  if (!on) return SDL_SetWindowFullscreen(W(handle_), 0) == 0;
  // A bitsPerPixel of 16 asks for RGB565 and any other value asks for RGB888; a rate of 0 is
  // passed on unchanged.
  SDL_DisplayMode want{};
  want.w = int(width);
  want.h = int(height);
  want.refresh_rate = int(refreshRate);
  want.format = bpp == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
  SDL_DisplayMode got{};
  // A failed display query (negative index) falls back to display 0.
  int display = SDL_GetWindowDisplayIndex(W(handle_));
  if (display < 0) display = 0;
  // When SDL finds no nearby mode, the requested mode is tried as it stands.
  if (!SDL_GetClosestDisplayMode(display, &want, &got)) got = want;
  // The mode is set before the switch because exclusive full screen uses the window's display
  // mode.
  if (SDL_SetWindowDisplayMode(W(handle_), &got) != 0) return false;
  return SDL_SetWindowFullscreen(W(handle_), SDL_WINDOW_FULLSCREEN) == 0;
}

bool Window::FullScreen() const { return (SDL_GetWindowFlags(W(handle_)) & SDL_WINDOW_FULLSCREEN) != 0; }
bool Window::HasFocus() const { return (SDL_GetWindowFlags(W(handle_)) & SDL_WINDOW_INPUT_FOCUS) != 0; }

}  // namespace plat::app
