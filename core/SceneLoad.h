// The per-scene part of the world: the resources each scene loads (textures,
// meshes, the episode-1 pictures, the 3D background stage, music), the
// standing objects each scene sets up, and the return paths after a result.
//
// Exactly one scene's resources are in memory at a time: a scene change
// frees the current scene's slots before the loading screen runs, and the
// load fills the new scene's. The slots are globals that the objects of every
// part of the game read; they are null while their scene is not loaded.
//
// The world calls these through TOBJList::LoadSceneResources,
// FreeSceneResources and SetupScene (a hook set in WorldHooks() takes their
// place, for tests).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class TOBJList;
class TBXTexture;
class TQMMesh;
class TBG3DManagerBase;

// ---- per-scene slots -------------------------------------------------------
// (TexStageEnemy, the pass markers' texture, is declared with the world.)
extern TBXTexture* TexStageSky;
extern TBXTexture* TexStageSky2;
extern TBXTexture* TexStage1Glow;
extern TBXTexture* TexStage1Bitmap6;
extern TBXTexture* TexStageExtra;
extern TBXTexture* TexStageCloud;
extern TBXTexture* TexStageSea;
extern TBXTexture* TexStageBoss;
extern TBXTexture* TexStageBoss2;
extern TBXTexture* TexStageTunnel;
extern TBXTexture* TexStageWarp;
extern TBXTexture* TexStageMissile;
extern TBXTexture* TexStageStorm;
extern TBXTexture* TexStage1Boss;  // made by the episode-1 boss (AdoptSceneTexture)
extern TBXTexture* TexWeaponRifle;
extern TBXTexture* TexWeaponBlade;
extern TBXTexture* TexWeaponRifleBump;
extern TBXTexture* TexWeaponBladeBump;

extern TQMMesh* MeshSea;
extern TQMMesh* MeshCloud;
extern TQMMesh* MeshUndersea;
extern TQMMesh* MeshUndersea2;
extern TQMMesh* MeshMissile;
inline constexpr int MeshCubeCount = 30;
extern std::array<TQMMesh*, MeshCubeCount> MeshCubes;

// A picture held in memory as 32-bit pixels (ARGB, top row first).
struct TBitmap32 {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t Pixel(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && x < Width && y < Height ? Pixels[size_t(y) * size_t(Width) + size_t(x)] : 0;
  }
};
// Episode-1 pictures 4 and 5 (null while episode 1 is not loaded).
extern TBitmap32* Stage1Bitmap4;
extern TBitmap32* Stage1Bitmap5;

// Decodes a BMP file (1/4/8/16/24/32 bits, uncompressed or bit fields;
// bottom-up or top-down) into 32-bit pixels. 24-bit and palette pictures get
// alpha 255. Throws std::runtime_error for a damaged or unsupported file.
TBitmap32 DecodeBitmap32(const uint8_t* Data, size_t Size);

// Stores a texture in a per-scene slot; the scene owns it from then on and
// frees it with the scene (or when the slot is filled again).
void AdoptSceneTexture(TBXTexture*& Slot, std::unique_ptr<TBXTexture> Texture);
// Frees the texture of a per-scene slot now (null afterwards).
void FreeSceneTexture(TBXTexture*& Slot);

// ---- the 3D background -----------------------------------------------------
// The 3D background manager also loads a scene's stage file through this
// interface (a manager that does not derive from it loads nothing).
class TBG3DStageLoader {
 public:
  virtual ~TBG3DStageLoader() = default;
  virtual void LoadStage(int Scene) = 0;
};
// Makes the world's 3D background manager at the first scene load; without a
// maker the world has none (and no 3D stage is loaded).
void SetBackground3DMaker(std::function<std::unique_ptr<TBG3DManagerBase>(TOBJList&)> Maker);

// ---- loading, freeing, setting up ------------------------------------------
class ESceneLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The archive a scene reads its textures and meshes from ("" for none).
std::string SceneArchiveName(int Scene);
// What loading a scene opens, for checking a program folder: the archive
// members it reads as (archive, member) (episode 1 reads its whole stage
// file: member empty), and the music tracks it loads as (slot, track).
// Empty for a scene that does not exist.
struct TSceneFiles {
  std::vector<std::pair<std::string, std::string>> Members;
  std::vector<std::pair<int, int>> Tracks;
};
TSceneFiles SceneFiles(int Scene);
// Every scene that can be loaded, in table order.
std::vector<int> SceneNumbers();
// Loads the resources of World.Stage. Throws ESceneLoadError (naming the
// archive and member) when the scene's archive is missing or damaged or a
// member is missing or not a picture or mesh; the resources loaded up to
// then stay in their slots (FreeSceneData frees them). Music that cannot be
// loaded is only logged: the scene plays without it. A world without a
// device (unit tests) loads no pictures or meshes and reads only episode
// 1's tables, when that file exists.
void LoadSceneData(TOBJList& World);
// Frees every per-scene slot (whichever scene filled it).
void FreeSceneData(TOBJList& World);
// True while any per-scene texture, mesh or bitmap is held.
bool SceneDataHeld();
// The standing objects of a scene (the part of TOBJList::SetupScene after
// the filters every scene has).
void SetupSceneObjects(TOBJList& World, int Scene);

// Where a failed scene load is reported: the text, and whether the game can
// go on (false: not even the title scene loads and the program ends). The
// default writes the text to the log, shows it in a message box and, when
// fatal, ends the program. Null puts the default back.
void SetSceneFailureReporter(std::function<void(const std::string& Text, bool Fatal)> Reporter);
void ReportSceneFailure(const std::string& Text, bool Fatal);

// After the result and ranking screens: the cut scene, the ending, or back
// to the replay list or the title.
void AfterResult(TOBJList& World);
