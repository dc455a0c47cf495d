// Per-scene resources, standing objects and the return paths after a result.
#include "core/SceneLoad.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/PersonText.h"
#include "core/ScriptEngine.h"
#include "core/Settings.h"
#include "core/Stage1File.h"
#include "engine/audio/MusicPlayer.h"
#include "engine/base/Stream.h"
#include "engine/base/ZRArc.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/QMlib9.h"
#include "platform/app/App.h"

// Per-scene texture slots. Each is null until LoadSceneData, LoadEpisode1 or AdoptSceneTexture
// points it at a texture owned by gTextures. FreeSceneData nulls them all again.
TBXTexture* TexStageSky = nullptr;
TBXTexture* TexStageSky2 = nullptr;
TBXTexture* TexStage1Glow = nullptr;
TBXTexture* TexStage1Bitmap6 = nullptr;
TBXTexture* TexStageExtra = nullptr;
TBXTexture* TexStageCloud = nullptr;
TBXTexture* TexStageSea = nullptr;
TBXTexture* TexStageBoss = nullptr;
TBXTexture* TexStageBoss2 = nullptr;
TBXTexture* TexStageTunnel = nullptr;
TBXTexture* TexStageWarp = nullptr;
TBXTexture* TexStageMissile = nullptr;
TBXTexture* TexStageStorm = nullptr;
TBXTexture* TexStage1Boss = nullptr;
TBXTexture* TexWeaponRifle = nullptr;
TBXTexture* TexWeaponBlade = nullptr;
TBXTexture* TexWeaponRifleBump = nullptr;
TBXTexture* TexWeaponBladeBump = nullptr;

// Mesh slots, owned through gMeshes. The menu scene fills each of the 30 MeshCubes from the same
// archive member, so each slot holds its own copy of the cube.
TQMMesh* MeshSea = nullptr;
TQMMesh* MeshCloud = nullptr;
TQMMesh* MeshUndersea = nullptr;
TQMMesh* MeshUndersea2 = nullptr;
TQMMesh* MeshMissile = nullptr;
std::array<TQMMesh*, MeshCubeCount> MeshCubes{};

// Only views: the bitmaps themselves are owned by gBitmap4 and gBitmap5 and go when those are
// reset.
TBitmap32* Stage1Bitmap4 = nullptr;
TBitmap32* Stage1Bitmap5 = nullptr;

namespace {

// Alpha textures take A8R8G8B8, else A4R4G4B4; opaque ones X8R8G8B8,
// R8G8B8, R5G6B5.
const TBXFormatList kAlphaFormats{plat::gfx::FMT_A8R8G8B8, plat::gfx::FMT_A4R4G4B4};
const TBXFormatList kOpaqueFormats{plat::gfx::FMT_X8R8G8B8, plat::gfx::FMT_R8G8B8, plat::gfx::FMT_R5G6B5};

// What the scene owns, by slot.
std::vector<std::pair<TBXTexture**, std::unique_ptr<TBXTexture>>> gTextures;
// Owners keyed by the slot's address. AdoptSceneTexture and AdoptMesh erase any earlier entry for
// the same slot first, so a slot never has two entries. Erasing an entry destroys its object, so
// the slot must be repointed or nulled at the same time.
std::vector<std::pair<TQMMesh**, std::unique_ptr<TQMMesh>>> gMeshes;
std::unique_ptr<TBitmap32> gBitmap4, gBitmap5;

// Filled from other files' static initialisers: made on first use.
std::function<std::unique_ptr<TBG3DManagerBase>(TOBJList&)>& BackgroundMaker() {
  static std::function<std::unique_ptr<TBG3DManagerBase>(TOBJList&)> maker;
  return maker;
}
// Empty means ReportSceneFailure falls back to DefaultReporter.
std::function<void(const std::string&, bool)> gFailureReporter;

struct TTextureEntry {
  TBXTexture** Slot;
  const char* Member;
  bool Opaque;
};
struct TMeshEntry {
  TQMMesh** Slot;
  const char* Member;
};
struct TTrackEntry {
  int Slot, Track;
};

// One row per scene. Opaque picks the texture format list. Stage3D asks the 3D background to load
// the scene's stage. Music lists (slot, track) pairs for the music player.
struct TSceneTable {
  int Scene;
  const char* Archive;
  std::vector<TTextureEntry> Textures;
  std::vector<TMeshEntry> Meshes;
  bool Stage3D;
  std::vector<TTrackEntry> Music;
};

// Shared by scene 1 and the menu scene, which use the same four sea and cloud meshes.
const std::vector<TMeshEntry> kSeaMeshes = {
    {&MeshSea, "sea.qm"}, {&MeshCloud, "cloud.qm"}, {&MeshUndersea, "Undersea.qm"}, {&MeshUndersea2, "Undersea2.qm"}};

// Scene 0 lists no textures or meshes: LoadEpisode1 takes them from the episode-1 stage file, and
// its archive here only answers SceneArchiveName. SceneEnding loads nothing but its music.
const TSceneTable kScenes[] = {
    {0, "./Data/Stage1.BIN", {}, {}, false, {{0, 0}}},
    {1,
     "./Data/Stage2.BIN",
     {{&TexStageCloud, "Dawncloud.bmp", false},
      {&TexStageSea, "sea4.bmp", false},
      {&TexStageSky2, "dawnsky1_2.bmp", true},
      {&TexStageEnemy, "Zako.bmp", false},
      {&TexStageBoss, "boss_stage2_1.bmp", false},
      {&TexStageTunnel, "tunnel.bmp", false},
      {&TexStageExtra, "submarine.bmp", false},
      {&TexStageWarp, "warp.bmp", false}},
     kSeaMeshes,
     true,
     {{0, 5}, {1, 6}}},
    {2,
     "./Data/Stage3.BIN",
     {{&TexStageCloud, "cloud0.bmp", false},
      {&TexStageMissile, "missiletex.bmp", false},
      {&TexStageEnemy, "stage3enemy.bmp", false}},
     {{&MeshMissile, "Missile.qm"}},
     true,
     {{0, 11}}},
    {3,
     "./Data/Stage4.BIN",
     {{&TexStageWarp, "warp.bmp", false},
      {&TexStageEnemy, "stage4enemy.bmp", false},
      {&TexStageBoss, "stage4boss1.bmp", false}},
     {},
     true,
     {{0, 7}, {1, 8}}},
    {4,
     "./Data/Stage5.BIN",
     {{&TexStageCloud, "cloud0.bmp", false},
      {&TexStageSea, "stage5storm.bmp", false},
      {&TexStageEnemy, "stage5enemy.bmp", false},
      {&TexStageBoss, "stage5boss1.bmp", false},
      {&TexStageBoss2, "stage5boss3.bmp", false}},
     {},
     true,
     {{0, 9}, {1, 10}}},
    {SceneEnding, "", {}, {}, false, {{0, 12}}},
    {SceneMenu,
     "./Data/Stage100.BIN",
     {{&TexStageEnemy, "Machines.bmp", false},
      {&TexStageSky, "sky2_s.bmp", true},
      {&TexStageSky2, "dawnsky1_2.bmp", true},
      {&TexWeaponRifle, "BShot_rifle.bmp", false},
      {&TexWeaponBlade, "BShot_blade.bmp", false},
      {&TexWeaponRifleBump, "BShot_rifle_bump.bmp", false},
      {&TexWeaponBladeBump, "BShot_blade_bump.bmp", false},
      {&TexStageCloud, "DawnCloud.bmp", false},
      {&TexStageSea, "sea4.bmp", false},
      {&TexStageStorm, "stage5storm.bmp", false},
      {&TexStageExtra, "stageselect.bmp", false}},
     kSeaMeshes,
     true,
     {{3, 3}}},
};

// Linear search in table order. Null for a scene with no row, which LoadSceneData turns into an
// error and the other lookups into empty results.
const TSceneTable* FindScene(int Scene) {
  for (const TSceneTable& t : kScenes)
    if (t.Scene == Scene) return &t;
  return nullptr;
}

constexpr const char* kMiscArchive = "./Data/Misc.BIN";

// Little-endian reads with no bounds check: CheckBitmapBytes reads them only after proving at
// least 54 bytes.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Checks that a member is a BMP the texture reader takes: the magic, an
// information header, a sane size and pixel data inside the file.
void CheckBitmapBytes(const uint8_t* d, size_t n, const std::string& what) {
  // 54 bytes are the 14-byte file header plus the 40-byte information header that the fields below
  // are read from.
  if (n < 54 || d[0] != 'B' || d[1] != 'M') throw ESceneLoadError(what + " is not a bitmap");
  const uint32_t offset = U32(d + 10);
  const int32_t w = int32_t(U32(d + 18));
  const int32_t h = int32_t(U32(d + 22));
  const uint16_t bits = U16(d + 28);
  const uint32_t comp = U32(d + 30);
  // The width must be positive. A negative height marks rows stored top-down and passes as long as
  // its magnitude is within kMaxBitmapSide.
  if (w <= 0 || h == 0 || w > kMaxBitmapSide || h > kMaxBitmapSide || h < -kMaxBitmapSide)
    throw ESceneLoadError(what + ": bitmap size " + std::to_string(w) + "x" + std::to_string(h) + " refused");
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
    throw ESceneLoadError(what + ": " + std::to_string(bits) + "-bit bitmaps are not read");
  if (comp != 0 && comp != 3) throw ESceneLoadError(what + ": compressed bitmaps are not read");
  // Rows are padded to 4 bytes. For example, w = 10 at 24 bits gives 30 bytes, which rounds up to
  // 32. The arithmetic is 64-bit so offset + stride × |h| cannot wrap.
  const uint64_t stride = (uint64_t(w) * bits / 8 + 3) & ~uint64_t(3);
  const uint64_t need = uint64_t(offset) + stride * uint64_t(h < 0 ? -int64_t(h) : h);
  // An offset below 54 would place pixels inside the headers. need > n means the last row would
  // run past the file.
  if (offset < 54 || need > n) throw ESceneLoadError(what + ": pixel data cut short");
}

// Rewraps any archive failure so the message names both the archive and the member.
std::unique_ptr<TMemoryStream> Extract(const std::string& Archive, const std::string& Member) {
  try {
    return ExtractFromArchive(Archive, Member);
  } catch (const std::exception& e) {
    throw ESceneLoadError(Archive + ", member " + Member + ": " + ErrorText(e));
  }
}

// The bytes are checked before the texture is made, so a bad picture throws ESceneLoadError with
// Name. Without a device an empty Texture is accepted. Adopting frees whatever the slot held
// before.
void LoadTextureInto(TOBJList& World, TBXTexture*& Slot, TMemoryStream& Bytes, bool Opaque,
                     const std::string& Name) {
  Bytes.SetPosition(0);
  CheckBitmapBytes(static_cast<const uint8_t*>(Bytes.Memory()), size_t(Bytes.Size()), Name);
  auto tex = std::make_unique<TBXTexture>(World.Device, Opaque ? kOpaqueFormats : kAlphaFormats, 0,
                                          plat::gfx::POOL_MANAGED, 1, Name);
  // CheckBitmapBytes reads the memory directly; the stream is rewound again so the texture reader
  // starts at the magic.
  Bytes.SetPosition(0);
  tex->LoadFromStream(Bytes);
  if (World.Device->HasDevice() && !tex->Texture) throw ESceneLoadError(Name + ": the picture could not be read");
  AdoptSceneTexture(Slot, std::move(tex));
}

// Same ownership rule as AdoptSceneTexture: the old entry, and with it the old mesh, goes before
// the slot is repointed.
void AdoptMesh(TQMMesh*& Slot, std::unique_ptr<TQMMesh> Mesh) {
  for (auto it = gMeshes.begin(); it != gMeshes.end(); ++it)
    if (it->first == &Slot) {
      gMeshes.erase(it);
      break;
    }
  Slot = Mesh.get();
  gMeshes.emplace_back(&Slot, std::move(Mesh));
}

void LoadMeshInto(TOBJList& World, TQMMesh*& Slot, const std::string& Archive, const std::string& Member) {
  std::unique_ptr<TMemoryStream> s = Extract(Archive, Member);
  // The vertex and index buffer names are derived from the member name.
  auto mesh = std::make_unique<TQMMesh>(World.Device, Member + ".vb", Member + ".ib");
  try {
    mesh->LoadFromStream(*s);
  } catch (const std::exception& e) {
    throw ESceneLoadError(Archive + ", member " + Member + ": " + ErrorText(e));
  }
  AdoptMesh(Slot, std::move(mesh));
}

// Episode 1 reads one stage file instead of an archive. Its pictures 0, 1, 2, 3, 6 and 7 become
// textures, pictures 4 and 5 become CPU-side bitmaps, and picture 3 is only used when ExEffects is
// on.
void LoadEpisode1(TOBJList& World) {
  TStage1Data data;
  std::string error;
  const TStage1Status st = LoadStage1Episode(World, Stage1FileName, data, error);
  struct TPic {
    TBXTexture** Slot;
    int Index;
    bool Opaque;
  };
  const TPic pics[] = {{&TexStageEnemy, 0, false}, {&TexStageSky, 1, true},       {&TexStageSky2, 2, true},
                       {&TexStage1Glow, 3, false}, {&TexStage1Bitmap6, 6, false}, {&TexStageExtra, 7, true}};
  // Loaded falls through to the real pictures below. Missing and ForeignVersion give placeholder
  // textures and empty bitmaps. Damaged throws with the reader's error.
  switch (st) {
    case TStage1Status::Loaded: break;
    case TStage1Status::Missing:
    case TStage1Status::ForeignVersion: {
      // The episode still loads: its textures and the two bitmaps exist but
      // stay empty, and the event table is the cleared one (no events).
      std::fprintf(stderr, "%s %s: episode 1 plays without its pictures and events\n", Stage1FileName,
                   st == TStage1Status::Missing ? "is missing" : "has a version this program does not read");
      for (const TPic& p : pics) {
        if (p.Index == 3 && !ExEffects) continue;
        AdoptSceneTexture(*p.Slot, std::make_unique<TBXTexture>(World.Device, p.Opaque ? kOpaqueFormats : kAlphaFormats,
                                                                0, plat::gfx::POOL_MANAGED, 1,
                                                                std::string(Stage1FileName) + " picture " +
                                                                    std::to_string(p.Index)));
      }
      gBitmap4 = std::make_unique<TBitmap32>();
      gBitmap5 = std::make_unique<TBitmap32>();
      Stage1Bitmap4 = gBitmap4.get();
      Stage1Bitmap5 = gBitmap5.get();
      return;
    }
    case TStage1Status::Damaged: throw ESceneLoadError(std::string(Stage1FileName) + " is damaged: " + error);
  }
  // Each picture's bytes are copied into a fresh memory stream, because LoadTextureInto reads from
  // a stream.
  for (const TPic& p : pics) {
    if (p.Index == 3 && !ExEffects) continue;
    const auto& bytes = data.Pictures[size_t(p.Index)];
    TMemoryStream s;
    s.Write(bytes.data(), bytes.size());
    LoadTextureInto(World, *p.Slot, s, p.Opaque, std::string(Stage1FileName) + " picture " + std::to_string(p.Index));
  }
  for (int i : {4, 5}) {
    const auto& bytes = data.Pictures[size_t(i)];
    const std::string what = std::string(Stage1FileName) + " picture " + std::to_string(i);
    // Checked first so a bad picture throws ESceneLoadError with its name. A failure inside
    // DecodeBitmap32 is rewrapped the same way.
    CheckBitmapBytes(bytes.data(), bytes.size(), what);
    auto bmp = std::make_unique<TBitmap32>();
    try {
      *bmp = DecodeBitmap32(bytes.data(), bytes.size());
    } catch (const std::exception& e) {
      throw ESceneLoadError(what + ": " + e.what());
    }
    // Assigning the owner destroys any previous bitmap before the global is repointed at the new
    // one.
    if (i == 4) {
      gBitmap4 = std::move(bmp);
      Stage1Bitmap4 = gBitmap4.get();
    } else {
      gBitmap5 = std::move(bmp);
      Stage1Bitmap5 = gBitmap5.get();
    }
  }
}

// Used when no reporter is set. A fatal report ends the program after the box is shown.
void DefaultReporter(const std::string& Text, bool Fatal) {
  // The message box writes the text to standard error as well: once.
  auto& app = plat::app::Application::Instance();
  app.MessageBox(Text, "varnolith");
  if (Fatal) app.TerminateWithError();
}

}  // namespace

// ---------------------------------------------------------------------------

TBitmap32 DecodeBitmap32(const uint8_t* d, size_t n) {
  // The pixel buffer is zero-filled at Width × Height, then LoadBMP writes it as A8R8G8B8 rows
  // with a pitch of Width × 4 bytes. The file is copied into a memory stream because LoadBMP reads
  // from one.
  CheckBitmapBytes(d, n, "bitmap");
  TBitmap32 b;
  b.Width = int32_t(U32(d + 18));
  const int32_t h = int32_t(U32(d + 22));
  b.Height = h < 0 ? -h : h;
  if (h < 0) throw std::runtime_error("top-down bitmaps are not read");
  b.Pixels.assign(size_t(b.Width) * size_t(b.Height), 0);
  TMemoryStream s;
  s.Write(d, n);
  s.SetPosition(0);
  plat::gfx::LockedRect lr{b.Width * 4, b.Pixels.data()};
  plat::gfx::Rect r{0, 0, b.Width, b.Height};
  plat::gfx::SurfaceDesc desc{};
  desc.Format = plat::gfx::FMT_A8R8G8B8;
  desc.Width = uint32_t(b.Width);
  desc.Height = uint32_t(b.Height);
  if (!LoadBMP(lr, r, desc, s)) throw std::runtime_error("the bitmap could not be read");
  return b;
}

// Freeing first keeps one owner entry per slot. A null Texture just leaves the slot freed and
// null.
void AdoptSceneTexture(TBXTexture*& Slot, std::unique_ptr<TBXTexture> Texture) {
  FreeSceneTexture(Slot);
  if (!Texture) return;
  Slot = Texture.get();
  gTextures.emplace_back(&Slot, std::move(Texture));
}

// A slot with no entry, for example one never adopted, is still set to null.
void FreeSceneTexture(TBXTexture*& Slot) {
  for (auto it = gTextures.begin(); it != gTextures.end(); ++it)
    if (it->first == &Slot) {
      gTextures.erase(it);
      break;
    }
  Slot = nullptr;
}

// Only used by a later LoadSceneData, and only while the world has no 3D background yet.
void SetBackground3DMaker(std::function<std::unique_ptr<TBG3DManagerBase>(TOBJList&)> Maker) {
  BackgroundMaker() = std::move(Maker);
}

// "" both for a scene with no row and for SceneEnding, whose row names no archive.
std::string SceneArchiveName(int Scene) {
  const TSceneTable* t = FindScene(Scene);
  return t ? t->Archive : "";
}

// Follows LoadSceneData's order. Scene 0 lists its stage file with an empty member. The menu lists
// cube.qm once, although it is extracted once per cube slot.
TSceneFiles SceneFiles(int Scene) {
  TSceneFiles f;
  const TSceneTable* t = FindScene(Scene);
  if (!t) return f;
  if (Scene == 0) f.Members.emplace_back(Stage1FileName, "");
  for (const TTextureEntry& e : t->Textures) f.Members.emplace_back(t->Archive, e.Member);
  for (const TMeshEntry& e : t->Meshes) f.Members.emplace_back(t->Archive, e.Member);
  if (Scene == SceneMenu) f.Members.emplace_back(kMiscArchive, "cube.qm");
  for (const TTrackEntry& m : t->Music) f.Tracks.emplace_back(m.Slot, m.Track);
  return f;
}

// Table order: 0 to 4, then SceneEnding, then SceneMenu.
std::vector<int> SceneNumbers() {
  std::vector<int> n;
  for (const TSceneTable& t : kScenes) n.push_back(t.Scene);
  return n;
}

// Order: the background is made, then textures, meshes and cubes, then the 3D stage, then music. A
// throw at any step leaves the earlier steps' resources in their slots for FreeSceneData. The
// background is made before an unknown scene is refused.
void LoadSceneData(TOBJList& World) {
  if (!World.Background3D && BackgroundMaker()) World.Background3D = BackgroundMaker()(World);
  const int scene = World.Stage;
  const TSceneTable* t = FindScene(scene);
  if (!t) throw ESceneLoadError("scene " + std::to_string(scene) + " does not exist");
  // Only a damaged stage file is an error here; a missing or foreign one is accepted silently.
  if (!World.Device) {
    // A bare world (no device) holds no pictures or meshes; it only takes
    // episode 1's tables when the file is there.
    if (scene == 0) {
      TStage1Data data;
      std::string error;
      if (LoadStage1Episode(World, Stage1FileName, data, error) == TStage1Status::Damaged)
        throw ESceneLoadError(std::string(Stage1FileName) + " is damaged: " + error);
    }
  } else if (scene == 0) {
    LoadEpisode1(World);
  } else {
    for (const TTextureEntry& e : t->Textures) {
      std::unique_ptr<TMemoryStream> s = Extract(t->Archive, e.Member);
      LoadTextureInto(World, *e.Slot, *s, e.Opaque, std::string(t->Archive) + ", member " + e.Member);
    }
    for (const TMeshEntry& e : t->Meshes) LoadMeshInto(World, *e.Slot, t->Archive, e.Member);
    // Each of the 30 slots extracts and loads the member anew, giving 30 separate meshes.
    if (scene == SceneMenu)
      for (auto& slot : MeshCubes) LoadMeshInto(World, slot, kMiscArchive, "cube.qm");
  }
  // A background that does not implement TBG3DStageLoader skips this step without error.
  if (t->Stage3D)
    if (auto* loader = dynamic_cast<TBG3DStageLoader*>(World.Background3D.get())) {
      try {
        loader->LoadStage(scene);
      } catch (const std::exception& e) {
        throw ESceneLoadError("the 3D stage of scene " + std::to_string(scene) + ": " + ErrorText(e));
      }
    }
  // Music is optional: each failed track is logged and the rest still load.
  if (MusicOn && World.Music)
    for (const TTrackEntry& m : t->Music) {
      try {
        World.Music->LoadTrack(m.Slot, m.Track);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "music track %d not loaded (the scene plays without it): %s\n", m.Track,
                     ErrorText(e).c_str());
      }
    }
}

void FreeSceneData(TOBJList&) {
  // Every slot is cleared before its object goes, so nothing reads a freed one.
  for (auto& [slot, tex] : gTextures) *slot = nullptr;
  for (auto& [slot, mesh] : gMeshes) *slot = nullptr;
  Stage1Bitmap4 = Stage1Bitmap5 = nullptr;
  gTextures.clear();
  gMeshes.clear();
  gBitmap4.reset();
  gBitmap5.reset();
}

bool SceneDataHeld() { return !gTextures.empty() || !gMeshes.empty() || gBitmap4 || gBitmap5; }

// rewind and reset3D do nothing when the script manager or the 3D background is absent. The
// numbers passed to rewind are script indices chosen per scene.
void SetupSceneObjects(TOBJList& World, int Scene) {
  auto rewind = [](int i) {
    if (GameScriptManager) GameScriptManager->Rewind(i);
  };
  auto reset3D = [&World] {
    if (World.Background3D) World.Background3D->Reset();
  };
  switch (Scene) {
    // The two boss slots are emptied when episode 1 is set up; the episode-1 boss fills
    // TexStage1Boss itself through AdoptSceneTexture.
    case 0:
      SpawnObject(World, "TSky2");
      SpawnObject(World, "TCloudMaker", {0});
      SpawnObject(World, "TCloudMaker4", {0});
      FreeSceneTexture(TexStageBoss);
      FreeSceneTexture(TexStage1Boss);
      break;
    case 1:
      SpawnObject(World, "TSea", {0.0, 3.0});
      SpawnObject(World, "TUnderSea");
      SpawnObject(World, "TDawncloud");
      World.ResetStage2Camera();
      if (World.SceneManager) World.SceneManager->SetFog(0xEE3390, 5.0f, 20.0f);
      reset3D();
      rewind(1);
      rewind(2);
      SetBloomColor(&World, 255, 0, 60, 47, 47);
      // On a restart, whether already being handled or still requested, the intro cut scene, its
      // script and the looped music are skipped.
      if (World.HandlingRequest != RequestRestart && World.SceneRequest != RequestRestart) {
        // The cut scene starts itself when it is created.
        World.DemoManager = SpawnObject(World, "TDemoManager", {0});
        rewind(6);
        if (MusicOn && World.Music) World.Music->PlayLooped(0);
      }
      break;
    case 2:
      reset3D();
      rewind(3);
      break;
    case 3:
      reset3D();
      rewind(4);
      SetBloomColor(&World, 255, 0, 47, 47, 47);
      break;
    case 4:
      reset3D();
      rewind(5);
      SpawnObject(World, "TSandStorm", {0, 0});
      if (World.SceneManager) World.SceneManager->SetFog(0xFF9F4242, 2.0f, 10.0f);
      break;
    case SceneEnding:
      World.DemoManager = SpawnObject(World, "TDemoManager", {1});
      rewind(7);
      if (MusicOn && World.Music) World.Music->PlayOnce(0);
      break;
    case SceneMenu:
      reset3D();
      SpawnObject(World, "TSky_StageSelect");
      SpawnObject(World, "TCloudMaker", {0});
      SpawnObject(World, "TCloudMaker4", {0});
      SpawnObject(World, "TSandStorm", {0, 0});
      if (World.Background3D) World.Background3D->Update(0);
      World.StageSelect = SpawnObject(World, "TStageSelectScreenMng");
      break;
    default:
      break;
  }
}

// An empty function puts the default back, since ReportSceneFailure tests for it.
void SetSceneFailureReporter(std::function<void(const std::string&, bool)> Reporter) {
  gFailureReporter = std::move(Reporter);
}

void ReportSceneFailure(const std::string& Text, bool Fatal) {
  if (gFailureReporter) gFailureReporter(Text, Fatal);
  else DefaultReporter(Text, Fatal);
}

// Stage 1 cleared, with the submarine demo allowed, spawns the demo and sets no request.
// Otherwise, stages 0 to 3 and a failed live stage 4 unpause and go to the title. Replays end in
// RequestReplayEnd, and a cleared live stage 4 starts the ending. Any other stage, such as the
// menu or the ending, sets nothing.
void AfterResult(TOBJList& World) {
  const int s = World.Stage;
  if (s == 1 && World.StageCleared && !World.NoSubmarineDemo) {
    SpawnObject(World, "TSubmarineDemo");
    return;
  }
  if (s >= 0 && s <= 3) {
    if (World.ReplayPlaying) {
      World.SceneRequest = RequestReplayEnd;
    } else {
      World.Paused = false;
      World.SceneRequest = RequestTitle;
    }
  } else if (s == 4) {
    if (World.ReplayPlaying) {
      World.SceneRequest = RequestReplayEnd;
    } else if (World.StageCleared) {
      SpawnObject(World, "TEndingStarter");
    } else {
      World.Paused = false;
      World.SceneRequest = RequestTitle;
    }
  }
}
