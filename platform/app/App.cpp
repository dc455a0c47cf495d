/*
 * Wraps SDL video and its event queue behind one Application. Initialize brings video up once, and
 * Run or ProcessMessages drain the queue through Dispatch. Dispatch turns SDL key codes into
 * virtual-key numbers and calls the keyDown_, keyUp_ and resize_ callbacks. Quit or window close
 * set terminated_, which ends both loops. Every other SDL call here is skipped while video is
 * down.
 */
#include "platform/app/App.h"

#include <SDL.h>

#include <cstdio>

#include "platform/app/Window.h"

namespace plat::app {

bool EnsureSdlVideo(std::string* err) {
  // A later call after success returns at once without setting the hint again.
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (err) *err = SDL_GetError();
    return false;
  }
  return true;
}

Application& Application::Instance() {
  // Built on the first call and shared by every caller afterwards.
  static Application app;
  return app;
}

bool Application::Initialize(std::string* err) {
  videoUp_ = EnsureSdlVideo(err);
  return videoUp_;
}

int VirtualKeyFromSdl(int k) {
  // Letters map to upper-case codes and function keys count up from 112: F1 gives 112, F12 gives
  // 123.
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12) return 112 + (k - SDLK_F1);
  switch (k) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_LALT: case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_KP_0: return 96;
    case SDLK_KP_1: return 97;
    case SDLK_KP_2: return 98;
    case SDLK_KP_3: return 99;
    case SDLK_KP_4: return 100;
    case SDLK_KP_5: return 101;
    case SDLK_KP_6: return 102;
    case SDLK_KP_7: return 103;
    case SDLK_KP_8: return 104;
    case SDLK_KP_9: return 105;
    case SDLK_COMMA: return 188;
    case SDLK_MINUS: return 189;
    case SDLK_PERIOD: return 190;
    case SDLK_SLASH: return 191;
    // Zero marks an unmapped key; Dispatch drops those events without calling back.
    default: return 0;
  }
}

void Application::Dispatch(const void* ev) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(ev);
  switch (e.type) {
    case SDL_QUIT:
      terminated_ = true;
      break;
    case SDL_KEYDOWN: {
      int vk = VirtualKeyFromSdl(e.key.keysym.sym);
      if (vk && keyDown_) keyDown_(vk);
      break;
    }
    case SDL_KEYUP: {
      int vk = VirtualKeyFromSdl(e.key.keysym.sym);
      if (vk && keyUp_) keyUp_(vk);
      break;
    }
    case SDL_WINDOWEVENT:
      // Restoring a minimised window is handled the same as a resize.
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED ||
          e.window.event == SDL_WINDOWEVENT_RESTORED) {
        if (resize_) resize_();
      } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        terminated_ = true;
      }
      break;
    default:
      break;
  }
}

void Application::ProcessMessages() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event e;
  while (!terminated_ && SDL_PollEvent(&e)) Dispatch(&e);
}

void Application::Run() {
  while (!terminated_) {
    bool queued = false;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
      SDL_Event e;
      while (!terminated_ && SDL_PollEvent(&e)) {
        Dispatch(&e);
        queued = true;
      }
    }
    if (terminated_) break;
    bool done = true;
    // The idle callback may leave done true. Only then, and only when no event arrived this pass,
    // the loop waits up to 10 ms instead of spinning. The null event pointer leaves any arriving
    // event queued for the next poll.
    if (idle_) idle_(done);
    if (done && !queued && SDL_WasInit(SDL_INIT_VIDEO)) SDL_WaitEventTimeout(nullptr, 10);
  }
}

bool Application::Active() const {
  // A non-negative override decides; with no main window the application counts as active.
  if (activeOverride_ >= 0) return activeOverride_ == 1;
  if (!main_) return true;
  return main_->HasFocus();
}

void Application::MessageBox(const std::string& text, const std::string& caption) {
  // The text always goes to stderr, as caption: text, or the text alone when the caption is empty;
  // the dialog follows only with video up and VL_NO_MESSAGEBOX unset.
  std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
  if (SDL_WasInit(SDL_INIT_VIDEO) && !SDL_getenv("VL_NO_MESSAGEBOX")) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption.c_str(), text.c_str(),
                             main_ ? static_cast<SDL_Window*>(main_->NativeHandle()) : nullptr);
  }
}

void Application::ShowCursor(bool show) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace plat::app
