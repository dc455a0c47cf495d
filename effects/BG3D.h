// The 3D stage background: catalogued meshes, billboards and set pieces
// placed along a camera path and switched on and off by the stage clock.
//
// The catalogues come from "./Data/map.bin" when the manager is made and
// stay for the whole run: "meshlist.txt", "billboardlist.txt",
// "effectlist.txt" (comma-separated lines, "//" lines are comments) and
// "texturelist.txt" (one archive member per line). A stage file
// ("stage" + (scene + 1) + ".stg" in the same archive; the third episode and
// the title scene have one) is one value per line, addressed by line number:
//
//   0            an integer, not used
//   1            field of view in degrees
//   2..13        light diffuse, specular, ambient (r, g, b each), direction
//   14           M, then M x 7 material values of catalogue meshes 0..M-1
//   next         T, then T entries of 15 + P lines: type, start, end, hide,
//                camera-relative, x, y, z, angle x, y, z, scale x, y, z, P,
//                then P parameters
//   next         K, then K camera keys of 9 lines: frame, x, y, z, angle x,
//                y, z, speed, spline
//
// Reals use "." whatever the locale. A stage is read and checked whole before
// it replaces the loaded one: every count against the lines left, M against
// the mesh catalogue, every type against the catalogues (0..meshes - 1,
// 256..256 + billboards - 1, 512..551 with its line in "effectlist.txt",
// the parameters its set piece takes and the catalogue meshes it uses).
// Anything else is refused with EBG3DError, which the scene loader reports.
//
// Types: below the mesh count a catalogue mesh; 256..511 a billboard
// (type - 256); 512..551 a set piece, made through the set-piece registry
// (effects/SetPiece.h).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/GameObject.h"
#include "core/SceneLoad.h"
#include "core/WorldLinks.h"
#include "effects/SetPiece.h"
#include "engine/base/Define.h"
#include "engine/base/VectorMath.h"

class TOBJList;
class TBXTexture;
class TQMMesh;
class TFrameManager;

inline constexpr const char kMapArchive[] = "./Data/map.bin";

inline constexpr int32_t kBillboardTypeFirst = 256;
inline constexpr int32_t kBillboardTypeLast = 511;
inline constexpr int32_t kSetPieceTypeFirst = 512;
inline constexpr int32_t kSetPieceTypeLast = 551;

// A catalogue or stage file that cannot be used.
class EBG3DError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One key of the camera path.
struct TCameraKey {
  int32_t Frame = 0;
  float X = 0, Y = 0, Z = 0;
  int32_t AngleX = 0, AngleY = 0, AngleZ = 0;
  float Speed = 0;    // world units per 5 frames
  bool Spline = false;  // the segment ending here follows a Catmull-Rom curve
};

// One line of "meshlist.txt" (the mesh itself is loaded by the manager).
struct TMeshLine {
  std::string Name;
  std::string FileName;
  int32_t TextureIndex = -1;
  bool Lit = false;
  int32_t RenderMode = 0;
};

// What a stage may refer to.
struct TStageLimits {
  int32_t MeshCount = 0;
  int32_t BillboardCount = 0;
  int32_t EffectCount = 0;
};

// A stage as read from its file (entries normalised, nothing spawned).
struct TStageData {
  int32_t FieldOfView = 90;
  float Diffuse[3] = {1, 1, 1};
  float Specular[3] = {1, 1, 1};
  float Ambient[3] = {1, 1, 1};
  float Direction[3] = {0, 0, 1};
  std::vector<TMeshMaterial> Materials;  // catalogue meshes 0..M-1
  std::vector<FrameData> Placed;
  std::vector<TCameraKey> Keys;
};

// Lines as a text list splits them: at CR, LF or CR LF; a break at the very
// end opens no further line.
std::vector<std::string_view> SplitLines(std::string_view Text);

// The catalogue readers. Name labels the errors (EBG3DError naming the
// member, the line and the column).
std::vector<TMeshLine> ReadMeshList(std::string_view Text, const std::string& Name = "meshlist.txt");
std::vector<BBData> ReadBillboardList(std::string_view Text, const std::string& Name = "billboardlist.txt");
std::vector<EffectData> ReadEffectList(std::string_view Text, const std::string& Name = "effectlist.txt");
std::vector<std::string> ReadTextureList(std::string_view Text);
// Reads and checks a whole stage file.
TStageData ReadStage(std::string_view Text, const TStageLimits& Limits, const std::string& Name);

// The number of parameters the set piece of a type takes (0 outside
// 512..551), and the catalogue meshes it is made from.
int32_t SetPieceParamCount(int32_t Type);
std::vector<int32_t> SetPieceMeshes(int32_t Type);

// The Catmull-Rom weights of (T^3, T^2, T, 1) applied to four points; passes
// through P1 at T = 0 and P2 at T = 1.
float CatmullRom(float T, float P0, float P1, float P2, float P3);

class TBG3DManager : public TBG3DManagerBase, public TBG3DStageLoader {
 public:
  // Reads the catalogues and the texture list from the map archive. Throws
  // EBG3DError (or the archive reader's error) when they cannot be used.
  explicit TBG3DManager(TOBJList& World);
  ~TBG3DManager() override;
  TBG3DManager(const TBG3DManager&) = delete;
  TBG3DManager& operator=(const TBG3DManager&) = delete;

  // --- lifecycle ---
  void LoadCatalogs();
  void LoadTextureList();
  // The stage of a scene: the third episode (2) and the title scene (99)
  // read theirs; every other scene only clears.
  void LoadStage(int Scene) override;
  // Checks a stage text whole and, when it is sound, replaces the loaded one.
  void ApplyStage(std::string_view Text, const std::string& Name);
  void EnsureTexture(int32_t Type);
  void ApplyFirstKey();
  void Clear() override;
  void Reset() override;
  void SetCameraOffset(float X, float Y, float Z) override;

  // --- every frame ---
  void Update(int32_t Frame) override;
  void UpdateCameraPath(int32_t Frame);
  void SpawnEntry(size_t Index);
  void ApplyEffectParams(size_t Index);
  void ApplyMeshScroll() override;
  void DrawBillboards() override;

  // The set piece of an entry while it lives, else null. (The entries'
  // SetPiece field stays null: a set piece is held only by a weak
  // reference, and an entry's Object is dropped once its set piece ended.)
  TSetPiece* SetPieceOf(size_t Index) const;
  // The catalogue texture a type uses (null when none or not loaded).
  TBXTexture* TextureOfType(int32_t Type) const;
  TStageLimits Limits() const;

  std::vector<FrameData> Placed;
  std::vector<MeshData> Meshes;
  std::vector<TCameraKey> CameraKeys;
  std::vector<BBData> Billboards;
  std::vector<TMeshMaterial> Materials;
  std::vector<EffectData> Effects;
  std::vector<std::string> TextureNames;
  float DriftStep = 0.1f;
  std::vector<std::unique_ptr<TBXTexture>> Textures;  // empty until first needed
  TVector3 CameraOffset{};

 private:
  // What the manager keeps per placed entry besides its record.
  struct TEntryState {
    std::unique_ptr<TFrameManager> Owned;  // a mesh's or billboard's object
    TObjectRef<TSetPiece> Piece;           // a set piece (the world owns it)
  };
  int32_t TextureIndexOfType(int32_t Type) const;
  void FreeEntryObject(size_t Index);
  // Forgets an entry's set piece once it has ended (dead or freed).
  TSetPiece* LivePiece(size_t Index);
  void Place(size_t Index);

  TOBJList& FWorld;
  std::vector<std::unique_ptr<TQMMesh>> FMeshes;  // same index as Meshes
  std::vector<TEntryState> FState;                // same index as Placed
  std::set<int32_t> FMissingMakers;               // set-piece types already reported
  std::vector<uint8_t> FScrolled;                 // per catalogue mesh, ApplyMeshScroll's scratch
};
