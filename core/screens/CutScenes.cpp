/*
 * Three overlay objects run the scenes the player only watches. TDemoManager loads a cut scene's
 * pictures from a stage archive and draws two letterbox bars. Each step it runs script ScriptIndex
 * on itself, and the script builds and moves sprites through the numbered slot methods; button 0
 * skips the scene. Its Kill starts the next scene once: the episode-2 start for kind 0, the title
 * otherwise. TMovieManager covers the screen and plays the opening movie through the movie host,
 * going back to the title when the movie ends, fails or is stopped by a press; TEndingStarter
 * fades the music and asks for the ending after 240 steps.
 */
#include "core/screens/CutScenes.h"

#include <algorithm>
#include <cstdio>

#include "core/Main.h"
#include "core/MovieLink.h"
#include "core/ObjectFactory.h"
#include "core/ScriptEngine.h"
#include "core/SettingsButtons.h"
#include "core/screens/ScreenParts.h"
#include "engine/audio/MusicPlayer.h"
#include "engine/audio/SoundEffect.h"
#include "engine/base/Stream.h"
#include "engine/base/ZRArc.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"

namespace {

// Set through SetMovieHost; while it is null, TMovieManager goes straight back to the title.
TMovieHost* gMovieHost = nullptr;

// An archive and the member in it that lists texture members, one name per line; a texture's line
// number becomes its index in Textures.
struct TDemoSource {
  const char* Archive;
  const char* List;
};
// Kind 0: the episode-2 opening cut scene; kind 1: the ending.
const TDemoSource kDemoSources[2] = {{"./Data/Stage2.BIN", "stage2demotex.txt"},
                                     {"./Data/Stage5.BIN", "stage5demotex.txt"}};

// Values are clamped before narrowing, so they saturate and do not wrap: -5 gives 0, 70000 gives
// 65535, and 300 gives 255 in Clamp8.
uint16_t Clamp16(int32_t V) { return uint16_t(std::clamp(V, 0, 65535)); }
uint8_t Clamp8(int32_t V) { return uint8_t(std::clamp(V, 0, 255)); }

}  // namespace

TMovieHost* MovieHost() { return gMovieHost; }
void SetMovieHost(TMovieHost* Host) { gMovieHost = Host; }

// ---------------------------------------------------------------------------
// TDemoManager

TDemoManager::TDemoManager(TOBJList* Owner, int32_t AKind) : TOBJ(Owner) {
  Name = "TDemoManager";
  Group = GroupOverlay;
  Kind = AKind;
  // Kind 0 runs script 6 and any other kind script 7, the same split LoadTextures uses to pick its
  // source.
  ScriptIndex = Kind == 0 ? 6 : 7;
  LoadTextures();
  // The letterbox bars.
  for (int i = 0; i < 2; ++i) {
    // Two 640 by 60 bars at y 0 and 420; their colour components 1 to 3 are set to 0, making them
    // black, and alpha is left as it is.
    if (TJoint* bar = AddBlankPart(i, 0, i == 0 ? 0 : 420, 640, 60, 10, sbAlpha)) {
      for (int c = 1; c <= 3; ++c) bar->Sprite->SetColorComponent(0, c);
    }
  }
  // The scene set-up makes the manager exactly when its cut scene starts.
  Start();
}

TDemoManager::~TDemoManager() {
  // Sprites first: they point at the textures.
  Sprites.clear();
  Textures.clear();
}

// Splits at CR, LF or CR LF (taken as one end), keeps empty lines as empty entries and keeps a
// last line that has no end, while a final line end adds nothing: "a\r\nb\n\nc" gives a, b, "" and
// c.
std::vector<std::string> TDemoManager::SplitTextureList(const std::string& Text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a line has begun since the last line end
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

void TDemoManager::LoadTextures() {
  const TDemoSource& src = kDemoSources[Kind == 0 ? 0 : 1];
  std::vector<std::string> names;
  try {
    std::unique_ptr<TMemoryStream> list = ExtractFromArchive(src.Archive, src.List);
    names = SplitTextureList(
        std::string(reinterpret_cast<const char*>(list->Memory()), size_t(std::max<int64_t>(list->Size(), 0))));
  } catch (const std::exception& e) {
    // Without the list no texture is loaded, so MakeSprite rejects every texture number and only
    // the bars show.
    std::fprintf(stderr, "%s, member %s: %s; the cut scene shows no pictures\n", src.Archive, src.List, e.what());
    return;
  }
  TBrennox* device = Owner ? Owner->Device : nullptr;
  for (const std::string& name : names) {
    auto tex = std::make_unique<TBXTexture>(device, FormatsAlpha, 0, plat::gfx::POOL_MANAGED, 1, name);
    try {
      std::unique_ptr<TMemoryStream> bytes = ExtractFromArchive(src.Archive, name);
      tex->LoadFromStream(*bytes);
    } catch (const std::exception& e) {
      // The picture stays empty; its number still counts.
      std::fprintf(stderr, "%s, member %s: %s\n", src.Archive, name.c_str(), e.what());
    }
    // Each name adds a texture whether or not it loaded, so the indices stay equal to line
    // numbers.
    Textures.push_back(std::move(tex));
  }
}

void TDemoManager::Start() {
  Started = true;
  if (Owner) Owner->CutScene = true;
}

void TDemoManager::Move() {
  TOBJ::Move();
  if (Age == 1) {
    // The ship waits outside the screen on the left.
    if (TOBJ* ship = Owner->Player.Get())
      if (TJoint* body = ship->Parts[1]) body->MoveTo(-230.0f, 240.0f);
  }
  if (!Started || Dead) return;
  // The script may kill the manager, hence the Dead test before the skip check; a skip stops all
  // sound effects before Kill.
  if (GameScriptManager) GameScriptManager->Run(ScriptIndex, this);
  if (!Dead && ButtonsNow[0]) {
    if (SoundOn && Owner->SoundEffects) Owner->SoundEffects->StopAll();
    Kill();
  }
}

int TDemoManager::Draw() {
  TSpriteEXManager* m = Owner ? Owner->Sprites.get() : nullptr;
  // Each non-null slot is handed to the sprite manager on every draw; released or unmade slots are
  // skipped, but the returned count includes them.
  for (const auto& s : Sprites)
    if (s && m) m->Add(s.get());
  TOBJ::Draw();
  return int(Sprites.size());
}

void TDemoManager::Kill() {
  // The script's Kill and the skip can meet in one step: the successor is
  // made once.
  if (Dead) return;
  TOBJ::Kill();
  // Kind 0 hands over to the episode-2 start; any other kind asks for the title.
  if (Kind == 0) SpawnObject(*Owner, "TStage2StartingDemo");
  else Owner->SceneRequest = RequestTitle;
}

TSpriteEX* TDemoManager::Sprite(int32_t Slot) const {
  // Null for a slot out of range or released, so each Spr method does nothing for such a slot.
  if (Slot < 0 || size_t(Slot) >= Sprites.size()) return nullptr;
  return Sprites[size_t(Slot)].get();
}

void TDemoManager::MakeSprite(int32_t Slot, int32_t Texture, int32_t X, int32_t Y, int32_t Priority, int32_t Width,
                              int32_t Height, int32_t SrcX, int32_t SrcY, int32_t SrcW, int32_t SrcH, int32_t PivotX,
                              int32_t PivotY, int32_t Blend) {
  // Slots outside 0..MaxSlot and texture numbers without an entry in Textures are ignored.
  if (Slot < 0 || Slot > MaxSlot) return;
  if (Texture < 0 || size_t(Texture) >= Textures.size()) return;
  Sprites.resize(std::max(Sprites.size() + 1, size_t(Slot) + 1));
  TSpriteCreateInfo info;
  info.Device = Owner ? Owner->Device : nullptr;
  info.Width = Clamp16(Width);
  info.Height = Clamp16(Height);
  info.Color = 0xFFFFFFFFu;
  info.Priority = Clamp16(Priority);
  // Blend 1 adds; any other value blends by alpha.
  info.BlendMode = Blend == 1 ? sbAdd : sbAlpha;
  auto s = std::make_unique<TSpriteEX>(info);
  // The source rectangle runs from (SrcX, SrcY) to (SrcX + SrcW, SrcY + SrcH): SrcX 32 with SrcW
  // 64 cuts columns 32 to 96.
  s->AddPattern(Textures[size_t(Texture)].get(), Clamp16(SrcX), Clamp16(SrcY), Clamp16(SrcX + SrcW),
                Clamp16(SrcY + SrcH));
  screens::ShiftCentre(s.get(), float(PivotX), float(PivotY));
  s->MoveTo(float(X), float(Y));
  s->Visible = 1;
  Sprites[size_t(Slot)] = std::move(s);  // a sprite already there is freed
}

void TDemoManager::SprMove(int32_t Slot, float X, float Y) {
  if (TSpriteEX* s = Sprite(Slot)) s->MoveTo(X, Y);
}
void TDemoManager::SprMoveR(int32_t Slot, float DX, float DY) {
  if (TSpriteEX* s = Sprite(Slot)) s->MoveBy(DX, DY);
}
void TDemoManager::SprSlideMoveR(int32_t Slot, float DX, float DY) {
  if (TSpriteEX* s = Sprite(Slot)) s->MoveLocal(DX, DY);
}
void TDemoManager::SprZoom(int32_t Slot, float ScaleX, float ScaleY) {
  if (TSpriteEX* s = Sprite(Slot)) s->SetScale(ScaleX, ScaleY);
}
void TDemoManager::SprZoomR(int32_t Slot, float ScaleX, float ScaleY) {
  if (TSpriteEX* s = Sprite(Slot)) s->Scale(ScaleX, ScaleY);
}
void TDemoManager::SprRotate(int32_t Slot, int32_t Angle) {
  // Angles keep their low 12 bits, 0 to 4095: -1 becomes 4095 and 4096 becomes 0; SprRotateR masks
  // its step the same way.
  if (TSpriteEX* s = Sprite(Slot)) s->SetAngle(Angle & 4095);
}
void TDemoManager::SprRotateR(int32_t Slot, int32_t Delta) {
  if (TSpriteEX* s = Sprite(Slot)) s->Rotate(Delta & 4095);
}
void TDemoManager::SprColor(int32_t Slot, int32_t Value) {
  // Colour sets components 1 to 3 and alpha sets component 0, both clamped to 0..255; the R forms
  // pass their delta unclamped.
  if (TSpriteEX* s = Sprite(Slot))
    for (int c = 1; c <= 3; ++c) s->SetColorComponent(Clamp8(Value), c);
}
void TDemoManager::SprColorR(int32_t Slot, int32_t Delta) {
  if (TSpriteEX* s = Sprite(Slot))
    for (int c = 1; c <= 3; ++c) s->AddColorComponent(Delta, c);
}
void TDemoManager::SprAlpha(int32_t Slot, int32_t Alpha) {
  if (TSpriteEX* s = Sprite(Slot)) s->SetColorComponent(Clamp8(Alpha), 0);
}
void TDemoManager::SprAlphaR(int32_t Slot, int32_t Delta) {
  if (TSpriteEX* s = Sprite(Slot)) s->AddColorComponent(Delta, 0);
}
void TDemoManager::SprRelease(int32_t Slot) {
  // Releasing frees the sprite but keeps the slot, so the other slot numbers stay put.
  if (Slot >= 0 && size_t(Slot) < Sprites.size()) Sprites[size_t(Slot)].reset();
}

static const bool kRegDemo = RegisterObjectClass<TDemoManager, int32_t>("TDemoManager");

// ---------------------------------------------------------------------------
// TMovieManager

TMovieManager::TMovieManager(TOBJList* Owner, int32_t) : TOBJ(Owner), Input(Owner) {
  Name = "TMovieManager";
  Group = GroupOverlay;
  Stopped = false;
  // The host is told a movie plays from the moment the manager exists.
  if (TMovieHost* host = MovieHost()) host->SetMoviePlaying(true);
  // Hides the game while the movie plays.
  if (TJoint* j = AddBlankPart(0, 0, 0, 640, 480, 0, sbAlpha))
    for (int c = 1; c <= 3; ++c) j->Sprite->SetColorComponent(0, c);
}

void TMovieManager::Move() {
  TOBJ::Move();
  Input.BeginStep();
  TMovieHost* host = MovieHost();
  // The movie starts at step 2; with no host, or a start that fails, the title is asked for at
  // once.
  if (Age == 2) {
    if (!host || !host->PlayOpeningMovie()) {
      Owner->SceneRequest = RequestTitle;
      if (host) host->SetMoviePlaying(false);
      Kill();
      return;
    }
  }
  if (Age < 3) return;
  // Any press stops the movie once; the test below then ends the screen as soon as the host no
  // longer reports it playing.
  if (!Stopped && Input.AnyPress() >= 0) {
    if (host) host->StopMovie();
    Stopped = true;
  }
  if (!host || !host->IsMoviePlaying()) {
    Owner->SceneRequest = RequestTitle;
    Kill();
  }
}

static const bool kRegMovie = RegisterObjectClass<TMovieManager, int32_t>("TMovieManager");

// ---------------------------------------------------------------------------
// TEndingStarter

TEndingStarter::TEndingStarter(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TEndingStarter";
  Group = GroupOverlay;
  // The world is in the menu phase while the ending waits.
  Owner->Phase = PhaseMenu;
  SpawnObject(*Owner, "TBoxContrl", {9});
  if (MusicOn && Owner->Music) {
    Owner->Music->FadeOut(1, 0.0, 0.5);
    Owner->Music->FadeOut(2, 0.0, 0.5);
  }
}

void TEndingStarter::Move() {
  TOBJ::Move();
  // Once Age passes 240 the ending is asked for and the starter ends.
  if (Age > 240) {
    Owner->SceneRequest = RequestEnding;
    Kill();
  }
}

static const bool kRegEnding = RegisterObjectClass<TEndingStarter>("TEndingStarter");
