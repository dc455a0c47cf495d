// The application object: event pump, idle-loop driver, focus, message box,
// cursor and termination. One per program, main thread only.
//
// Run() pumps window events; whenever the event queue is empty it calls the
// idle handler, which says through its `done` flag whether it wants to be
// called again at once (false) or only after the next event (true).
#pragma once

#include <functional>
#include <string>

namespace plat::app {

class Window;

// Windows virtual-key codes of the keys the game uses are the codes handed to
// the key handler (letters 'A'..'Z', digits '0'..'9', VK_ESCAPE 27, VK_RETURN 13,
// VK_SPACE 32, arrows 37..40, VK_SHIFT 16, VK_CONTROL 17, F1..F12 112..123).
constexpr int VK_RETURN = 13;
constexpr int VK_SHIFT = 16;
constexpr int VK_CONTROL = 17;
constexpr int VK_ESCAPE = 27;
constexpr int VK_SPACE = 32;
constexpr int VK_LEFT = 37;
constexpr int VK_UP = 38;
constexpr int VK_RIGHT = 39;
constexpr int VK_DOWN = 40;

// Maps an SDL key code (SDL_Keycode value) to a virtual-key code; 0 when the
// key has none.
int VirtualKeyFromSdl(int sdlKeycode);

class Application {
 public:
  static Application& Instance();

  // Starts the video subsystem. False with a reason when there is no display.
  bool Initialize(std::string* err = nullptr);

  void SetTitle(const std::string& titleUtf8) { title_ = titleUtf8; }
  const std::string& Title() const { return title_; }

  void SetMainWindow(Window* w) { main_ = w; }
  Window* MainWindow() const { return main_; }

  void SetIdleHandler(std::function<void(bool& done)> h) { idle_ = std::move(h); }
  void SetKeyDownHandler(std::function<void(int vk)> h) { keyDown_ = std::move(h); }
  void SetKeyUpHandler(std::function<void(int vk)> h) { keyUp_ = std::move(h); }
  // Called when the main window changes size or leaves/enters full screen.
  void SetResizeHandler(std::function<void()> h) { resize_ = std::move(h); }

  // Runs the message loop until Terminate(); returns at once when Terminate()
  // was called before.
  void Run();
  // Handles pending events without calling the idle handler.
  void ProcessMessages();
  void Terminate() { terminated_ = true; }
  // Ends the program because something failed: the message loop ends as
  // with Terminate, and the program's exit status is ExitCode (not 0).
  void TerminateWithError(int ExitCode = 1) {
    terminated_ = true;
    if (exitCode_ == 0) exitCode_ = ExitCode != 0 ? ExitCode : 1;
  }
  bool Terminated() const { return terminated_; }
  // 0 unless TerminateWithError was called: the status the program exits with.
  int ExitCode() const { return exitCode_; }
  // Tests: forget an earlier termination and its status.
  void ResetTerminationForTesting() {
    terminated_ = false;
    exitCode_ = 0;
  }

  // True while the main window has the input focus (the application is active).
  bool Active() const;
  // Overrides Active() for tests; clear with ClearActiveOverride().
  void SetActiveOverride(bool active) {
    activeOverride_ = active ? 1 : 0;
  }
  void ClearActiveOverride() { activeOverride_ = -1; }

  // A modal message box (text and caption as UTF-8). The text is also
  // written to standard error, once, so that it is seen without a display
  // (and in logs of a run without one).
  void MessageBox(const std::string& textUtf8, const std::string& captionUtf8);

  void ShowCursor(bool show);

 private:
  Application() = default;
  void Dispatch(const void* sdlEvent);

  std::string title_;
  Window* main_ = nullptr;
  std::function<void(bool&)> idle_;
  std::function<void(int)> keyDown_, keyUp_;
  std::function<void()> resize_;
  bool terminated_ = false;
  int exitCode_ = 0;
  bool videoUp_ = false;
  int activeOverride_ = -1;
};

}  // namespace plat::app
