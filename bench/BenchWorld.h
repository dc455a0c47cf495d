// What the world benchmarks share: one null device for every world (made
// once, 640 x 480 with a depth buffer as the program makes it), the
// draw-list build that follows a step, and the whole program on the gl
// device (Mesa's software renderer) on a synthetic program folder.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Unit1.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/app/App.h"
#include "platform/app/Window.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"
#include "tests/support/EpisodeSetup.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/TempDir.h"

namespace vlbench {

inline TBrennox& SharedNullDevice() {
  static std::unique_ptr<TBrennox> d = [] {
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::input::SetInjectionForTesting(true);
    SetObjectFactoryLog([](const std::string&) {});
    auto dev = std::make_unique<TBrennox>(nullptr);
    dev->Loaded();
    dev->ToWindowMode(640, 480, FormatsDepth, 0, 1, 0, 0);
    return dev;
  }();
  return *d;
}

// Every object's Draw, the sort and the vertex build, on a fresh list.
// Returns the sprites queued.
inline size_t BuildDrawList(TOBJList& w) {
  TSpriteEXManager& m = *w.Sprites;
  m.Clear();
  for (TOBJ* o : w.Items)
    if (!o->Dead) o->Draw();
  m.Sort();
  m.BuildVertices();
  return m.Sprites.size();
}

// The gl device on SDL's offscreen driver, Mesa's software renderer with as
// many rasterizer threads as it takes by itself (one per processor the
// process may run on), as the game runs it; LP_NUM_THREADS in the caller's
// environment holds it to another count.
inline void UseSoftwareGl() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
}

// The program started on a program folder of its own, on the gl device:
// its window, device and main form, the keys injected; everything put back
// when it goes.
struct GlProgram {
  vlfix::TempDir Dir;
  std::unique_ptr<plat::app::Window> Window;
  std::unique_ptr<TBrennox> Device;
  std::unique_ptr<TForm1> Form;
  TOBJList* World = nullptr;
  std::string Error;

  explicit GlProgram(const char* tag) : Dir(tag) {}
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;

  // The folder written and entered, the window, the device and the main
  // form; false with Error set when any of them cannot be had.
  bool Open(const vlfix::ProgramOptions& options = {}) {
    UseSoftwareGl();
    if (std::string why = vlepisode::EnterFolder(Dir.Path(), options); !why.empty()) return Fail(why);
    plat::gfx::SetBackend(plat::gfx::Backend::Gl);
    Window.reset(plat::app::Window::Create("bench", 640, 480));
    if (!Window || !plat::gfx::GlContextAvailable()) return Fail("no OpenGL 3.3 context");
    Device = std::make_unique<TBrennox>(Window.get());
    Device->DebugOption = TBXDebugOptions{};
    Device->Loaded();
    vlepisode::TakeInput();
    SetObjectFactoryLog([](const std::string&) {});
    std::string why;
    Form = vlepisode::StartProgram(*Device, Window.get(), &why);
    if (!Form) return Fail(why);
    World = Form->World;
    return true;
  }
  bool Fail(const std::string& why) {
    Error = why;
    return false;
  }
  ~GlProgram() {
    Form.reset();
    Device.reset();
    Window.reset();
    SetObjectFactoryLog(nullptr);
    vlepisode::ReleaseInput();
    plat::fs::SetProgramFolderForTesting("");
    if (chdir("/") != 0) Error = "cannot leave the folder";
  }
};

}  // namespace vlbench
