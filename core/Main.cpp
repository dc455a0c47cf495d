#include "core/Main.h"

#include "engine/graphics/Brennox9.h"

TOBJList* GameWorld = nullptr;

TOBJList::TOBJList(TBrennox* device) : Device(device) {}

TOBJList::~TOBJList() = default;

void TOBJList::Step() {
  SkipDraw = false;
  SpeedMode = 1;
  if (!Paused) Frame += 1;
  StepsRun += 1;
  SceneRequest = 0;
}

void TOBJList::Draw() {
  if (!Device || !Device->HasDevice()) return;
  plat::gfx::Device* d = Device->Device;
  d->BeginScene();
  d->Clear(0, nullptr, plat::gfx::CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  d->EndScene();
  d->Present();
  FramesDrawn += 1;
}

void TOBJList::MarkFrameSkipped() {}
void TOBJList::ReleaseDevice() {}
void TOBJList::RestoreDevice() {}
void TOBJList::SetMusicMute(bool) {}
