// The program's one window (an SDL window). The gl graphics backend draws
// into it; the null backend ignores it.
#pragma once

#include <cstdint>
#include <string>

namespace plat::app {

class Window {
 public:
  // Creates a hidden window whose client area is width x height, centred on
  // the screen, not resizable by the user, ready for an OpenGL 3.3 core
  // context. Returns null (and fills err) when the video system cannot start.
  static Window* Create(const std::string& titleUtf8, int width, int height, std::string* err = nullptr);
  ~Window();

  // SDL_Window* of the window (only for the platform layer).
  void* NativeHandle() const { return handle_; }

  int ClientWidth() const;
  int ClientHeight() const;
  // Sets the client area; the outer size follows.
  void SetClientSize(int width, int height);
  void GetPosition(int& x, int& y) const;
  void SetPosition(int x, int y);
  void Show();
  void Hide();
  bool Visible() const;
  void SetTitle(const std::string& titleUtf8);
  // Full screen at the given mode (exclusive) or back to a window.
  bool SetFullScreen(bool on, uint32_t width = 0, uint32_t height = 0, uint32_t refreshRate = 0,
                     uint32_t bitsPerPixel = 32);
  bool FullScreen() const;
  // Input focus.
  bool HasFocus() const;

 private:
  explicit Window(void* h) : handle_(h) {}
  void* handle_;
};

}  // namespace plat::app
