// Shared definitions of the game: the game-wide sine and cosine tables, the
// rounding and 12-bit angle helpers, a distance test, a quad-edge normal, the
// comma-separated field reader of every text format, the time text of the
// result screen, the rolling draw-priority counters, the library random
// generator, and the records of the definition files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Numeric.h"
#include "engine/base/VectorMath.h"

// ---------------------------------------------------------------------------
// Game-wide sine and cosine tables
// ---------------------------------------------------------------------------

// Indexed by a 12-bit angle (reduce with "& 4095" first); entry 4096 repeats
// entry 0. Entry i is the sine / cosine of i * 360 / 4096 * 3.141592 / 180,
// computed in extended precision and stored as float. Start-up fills them
// with InitSinCosTables; they are also filled before main() runs, so code
// that runs earlier (tests, static objects) sees the same values.
extern float SinTable[4097];
extern float CosTable[4097];
void InitSinCosTables();

// ---------------------------------------------------------------------------
// Arithmetic helpers (RoundToInt and the conversions live in Numeric.h)
// ---------------------------------------------------------------------------

// Turns (X, Y) about (CX, CY) by the 12-bit angle with the game-wide tables:
// X := CX + (dx cos - dy sin), Y := CY + (dx sin + dy cos), in float.
// Angle 1024 turns +x towards +y (down the screen); a multiple of 4096
// leaves the point untouched.
void RotateAround(float& X, float& Y, int32_t Angle, float CX, float CY);

// The signed turn from A to B, -2048..2047 (half a turn gives -2048).
constexpr int32_t AngleDiff(int32_t A, int32_t B) { return SignedAngle12(WrapSub(B, A)); }

// RoundToInt(atan2(Y2 - Y1, X2 - X1) / pi * 2048): the 12-bit direction from
// point 1 to point 2 (0 along +x, 1024 along +y), in -2048..2048, not reduced.
int32_t AngleTo(float X1, float Y1, float X2, float Y2);

// R >= the distance between the two integer points (exact, no overflow).
bool IsWithinDistance(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t R);

// For each edge i from corner i to corner (i + 1) mod 4, the cosine between
// the edge and the vector from corner i to Point; the edge with the largest
// cosine wins (the later edge on a tie); the result is its direction turned
// by 1024 with the game-wide tables and normalised. A zero-length edge or a
// Point on a corner gives no cosine for that edge; when no edge has one the
// result is (0, 0).
TVector2 QuadEdgeNormal(const TVector2& Point, const std::array<TVector2, 4>& Quad);
inline TVector2 QuadEdgeNormal(const TVector2& Point, const TVector2 (&Quad)[4]) {
  return QuadEdgeNormal(Point, std::array<TVector2, 4>{Quad[0], Quad[1], Quad[2], Quad[3]});
}

// Field N (from 0) of a comma-separated line: blanks are dropped, "\" takes
// the next character literally (after an escaped "\" the next character is
// taken literally as well). Empty when the line has fewer fields.
std::string GetCSVField(std::string_view Text, int32_t N);

// Ms div 1000, ".", (Ms div 100) mod 10, (Ms div 10) mod 10: seconds with two
// decimals, the thousandths cut (12345 -> "12.34").
std::string MsToSecondsText(int32_t Ms);

constexpr bool ByteToBool(uint8_t B) { return B != 0; }
constexpr bool IsOne(int32_t V) { return V == 1; }

// ---------------------------------------------------------------------------
// Rolling draw-priority counters
// ---------------------------------------------------------------------------
// Each family of short-lived sprites takes its next priority from its
// counter, adds 1 and wraps the counter into its own band (the bands belong
// to the families). All are 0 at program start.
extern int32_t HazePriorityCounter;        // heat-haze sprites; 5000 at a stage reset
extern int32_t BeamPartPriorityCounter;    // beam sparks and segments (SparkPriorityCounter); 2200
extern int32_t VaporPriorityCounter;       // vapour and missile smoke trails (SmokePriority); 3000
extern int32_t EffectPriorityCounter;      // fireball under-layers, smoke puffs, ...; 19500
extern int32_t CloudBurstPriorityCounter;  // foreground cloud bursts; 12100
extern int32_t ShotPriorityCounter;        // enemy and boss bullets and beams; 3000
extern int32_t SplashPriorityCounter;      // water splashes and blade slash marks; 18000

// Sets the seven counters to their stage-start values (called at every stage reset).
void InitStageLimits();

// ---------------------------------------------------------------------------
// Library random generator (visual jitter only; gameplay uses GameRandom)
// ---------------------------------------------------------------------------
extern uint32_t RandSeed;
// Seeds the generator from the clock.
void Randomize();
// A value in [0, 1).
double Random();
// A value in 0..N-1; 0 when N <= 0.
int32_t Random(int32_t N);

// ---------------------------------------------------------------------------
// Records of the definition files
// ---------------------------------------------------------------------------
// The objects they point at are owned elsewhere (see each field).

class TJoint;
class TQMMesh;
class TFrameManager;
class TOBJ;

// One part row of a sprite definition (".spr").
struct TSpriteData {
  TJoint* Joint = nullptr;  // unused: the shared rows never point at an object's joints (they would outlive them)
  int32_t Parent = -1;      // index of the part that carries this one; -1 for none
  std::string Name;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // texture rectangle, right/bottom exclusive
  int32_t P1x = 0, P1y = 0, P2x = 0, P2y = 0;         // hit quad corners relative to the part;
  int32_t P3x = 0, P3y = 0, P4x = 0, P4y = 0;         // P1x == P4x: no hit quad
  int32_t PivotX = 0, PivotY = 0;                     // turning centre from the quad's centre
  int32_t OffsetX = 0, OffsetY = 0;                   // position relative to the object
  int32_t Angle = 0;                                  // initial 12-bit angle
  int32_t PriorityStep = 0;                           // priority = base + 2 * PriorityStep
};

// A sprite definition.
struct TSpriteDataList {
  int32_t Count = 0;
  std::vector<TSpriteData> Parts;
};

// One row of a motion: the pose of part n.
struct TPartsMotionData {
  std::string Name;
  int32_t Value1 = 0, Value2 = 0;  // stored, not used by the motion player
  int32_t Angle = 0;               // target 12-bit angle
  int32_t Speed = 0;               // divisor of the remaining turn per step
  int32_t Mode = 0;                // -1 decreasing, 0 shortest way, 1 increasing
};

// A motion definition.
struct TMotionData {
  int32_t PartCount = 0;
  std::string Name;
  std::vector<TPartsMotionData> Rows;
};

// One line of the 3D background's mesh catalogue.
struct MeshData {
  std::string Name;
  std::string FileName;
  int32_t TextureIndex = -1;  // negative: no texture
  TQMMesh* Mesh = nullptr;    // owned by the background manager, which frees it
  bool Lit = false;
  int32_t RenderMode = 0;     // 3D render mode 0..5
};

// One line of the billboard catalogue.
struct BBData {
  std::string Name;
  int32_t TextureIndex = 0;
  int32_t U = 0, V = 0;
  int32_t Width = 0, Height = 0;
  int32_t RenderMode = 0;
};

// One line of the set-piece catalogue.
struct EffectData {
  std::string Name;
  int32_t TextureIndex = -1;  // negative: none
  bool Flag = false;          // kept, not used
  int32_t Value = 0;          // kept, not used
  int32_t ParamCount = 0;
  std::vector<std::string> ParamNames;  // kept, not used
  std::vector<float> ParamDefaults;     // kept, not used
};

// One placed entry of a stage file.
struct FrameData {
  int32_t Type = 0;                  // mesh type; 256..511 billboard; 512..551 set piece
  TFrameManager* Object = nullptr;   // spawned 3D object (mesh/billboard: owned by the manager;
                                     // set piece: the set piece's own main object)
  int32_t StartFrame = 0;
  int32_t EndFrame = 0;              // negative: never removed; 0: never created
  bool CameraRelative = false;
  // The set piece created for this entry. The world owns and frees it; this is
  // a creation-time reference the manager forgets at a reset, and it must be
  // checked through the world before it is used after the creating step.
  TOBJ* SetPiece = nullptr;
  int32_t HideFrame = -1;            // negative: never hidden
  bool Spawned = false, Despawned = false;
  bool DrawnOnce = false;            // progress flag cleared with the two above at load
  float ScaleX = 1, ScaleY = 1, ScaleZ = 1;
  float X = 0, Y = 0, Z = 0;
  int32_t AngleX = 0, AngleY = 0, AngleZ = 0;
  int32_t ParamCount = 0;
  std::vector<std::string> ParamNames;  // empty (kept for the record type)
  std::vector<float> Params;
};
