// The game world: the list of game objects and the whole game state.
//
// One world, GameWorld, is made by the main form at start-up and freed at
// shut-down. It steps, collides, draws and frees its objects; objects reach
// it through TOBJ::Owner or GameWorld.
//
// Two ways to make one:
//   TOBJList(device)                         a bare world: the managers (when
//                                            a device is given), empty shared
//                                            textures and every default; it
//                                            reads no file (unit tests);
//   TOBJList(device, TOBJList::LoadAll)      the game's world: the same, then
//                                            the settings, the shared textures,
//                                            the definitions, the scores,
//                                            music and sound, and the first
//                                            scene change.
// A data file that is missing or damaged at start-up is reported in a message
// box and the program is asked to end (StartupError holds the text).
//
// Object lifetime: Kill only marks an object. The step frees dead objects in
// two phases (every Teardown first, while all are allocated, then every
// destructor), so no object ever touches a freed one; references that can
// outlive their target are TObjectRef (Player, Bloom, StageSelect,
// DemoManager, LoadingScreen here).
//
// Determinism: gameplay draws random numbers only from GameRandom (the
// world's seeded generator). A call of GameRandom while the world draws
// aborts in debug builds and is counted in release builds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/ScoreFile.h"
#include "core/Settings.h"
#include "core/WorldLinks.h"
#include "engine/base/Define.h"

class TBrennox;
class TBXTexture;
class TSpriteEXManager;
class TSceneManager;
class TJoyPad;
class TMusicPlayer;
class TSoundEffect;

// Phases of the world.
constexpr int PhaseMenu = 0;
constexpr int PhasePlaying = 1;
constexpr int PhasePaused = 2;
constexpr int PhaseGameOver = 3;
constexpr int PhaseReady = 4;  // intro and get-ready: input recorded, no scripts, no time loss
constexpr int PhaseResult = 5;

// Scene indexes: 0..4 the episodes.
constexpr int SceneEnding = 98;
constexpr int SceneMenu = 99;

// Scene requests (0 = none), handled at the end of the step.
constexpr int RequestStartStage = 1;
constexpr int RequestRestart = 2;
constexpr int RequestTitle = 3;
constexpr int RequestPause = 4;
constexpr int RequestResume = 5;
constexpr int RequestReplayEnd = 6;
constexpr int RequestWeaponSelect = 7;
constexpr int RequestReady = 8;
constexpr int RequestLoadStage = 9;
constexpr int RequestOpeningMovie = 10;
constexpr int RequestEnding = 11;

// Boost states of the ship (BoostState).
constexpr int32_t BoostNormal = 1;
constexpr int32_t BoostStart = 2;
constexpr int32_t BoostActive = 3;
constexpr int32_t BoostEnd = 4;

inline constexpr int LockSlotCount = 64;
inline constexpr int IdTableSize = 4096;
inline constexpr int32_t FullMotherShipHP = 12000;
inline constexpr int32_t FullShield = 7000;
inline constexpr int32_t LimitTimeMs = 180000;

// For tests that fly whole episodes with a scripted pilot: while on, a hit
// leaves the ship's shield as it was (the knock-back, the invincibility and
// the sounds still come). Nothing else is spared: an enemy that gets away,
// a deadline, the eraser and whatever writes the ship's hit points directly
// still act. It is no setting: nothing saves or records it, it acts in
// recording and playback alike, and a run flown with it stays rankable.
void SetShieldsHoldForTesting(bool On);
bool ShieldsHoldForTesting();

// The archive of the definitions and its members in loading order.
inline constexpr const char* SpritesArchiveName = "./Data/sprites.BIN";
inline constexpr const char* SharedTexturesArchiveName = "./Data/Ich.BIN";
extern const char* const DefinitionMembers[21];

struct TIntPos {
  int32_t X = 0, Y = 0;
  bool operator==(const TIntPos&) const = default;
};

// The player ship as other objects read it: the fields of the ship object
// itself. The world keeps the ones the ship had when it was freed, so that
// readers after its death see its last values (the ship object of the
// original stayed readable after it was destroyed).
struct TPlayerState {
  bool Exists = false;  // a ship was made in this world (alive, dead or freed)
  bool Freed = false;   // the ship object is gone; these are its last values
  std::string Name;
  int32_t Age = 0;
  int32_t Id = -1;
  uint8_t Group = 0;
  bool Dead = false;
  int32_t Damage = 0;
  int32_t AttackSerial = 0;
  float DirX = 0, DirY = 0;
  int32_t X = 0, Y = 0;
  int32_t HP = 0;       // the shield
  int32_t MaxHP = 0;
  std::array<bool, MaxObjectParts> PartHit{};
};

// The finished run, for the replay header and the upload.
struct TRunRecord {
  std::string FileName;  // empty in the run record
  TPlayerName Name{47, 47, 47, 47, 47, 47, 47, 47};
  int32_t Score = 0;
  int32_t TimeLeft = 0;
  uint8_t BoostType = 0;
  uint8_t WeaponType = 0;
  int32_t FrameSkip = 0;
  int32_t Year = 0, Month = 0, Day = 0;
  uint8_t Episode = 0;
  int32_t BaseScore = 0;
  int32_t BossKillMultiplier = 0;
  int32_t ShieldBonus = 0;
  int32_t NoDamageBonus = 0;
  int32_t HitCount = 0;
  int32_t BonusTotal = 0;
};

class TOBJList {
 public:
  struct LoadAllTag {};
  static constexpr LoadAllTag LoadAll{};

  // A bare world (see the file comment). device may be null: then no sprite
  // or scene manager and no textures exist, and drawing does nothing.
  explicit TOBJList(TBrennox* device);
  // The game's world: bare construction, then the common loading.
  TOBJList(TBrennox* device, LoadAllTag);
  // Writes "Score.BIN" and "Config.BIN" (each failure on its own), then
  // frees every object and resource.
  virtual ~TOBJList();
  TOBJList(const TOBJList&) = delete;
  TOBJList& operator=(const TOBJList&) = delete;

  // --- the list ---
  // Appends the object (the creator adds it right after construction).
  void Add(TOBJ* Object);
  int Count() const { return int(Items.size()); }
  TOBJ* GetObject(int Index) const { return Index >= 0 && Index < Count() ? Items[size_t(Index)] : nullptr; }
  // Marks every object dead.
  void KillAll();
  // The free pass: teardown of every dead object, then release; dead objects
  // leave the list, the others keep their order. Returns how many it freed.
  int FreeDeadObjects();

  // --- the main loop's calls ---
  virtual void Step();
  virtual void Draw();
  // The two halves of Draw: the draw list (the pass markers, every object's
  // Draw, the billboards, the sort and the vertex build) and its submission
  // (the 3D passes, the sprite passes, the present). Separate for measuring.
  void BuildFrame();
  void SubmitFrame();
  // Told by BuildFrame after each object's Draw, with the index in the
  // sprite list of the first sprite the object handed over (the list's
  // length before its Draw): what each object puts on the screen, for
  // checks that read it; told once more with no object after the 3D
  // background has queued its billboards. Nothing is told while it is null.
  using TDrawWatch = void (*)(void* Context, const TOBJ* Object, size_t FirstSprite);
  TDrawWatch DrawWatch = nullptr;
  void* DrawWatchContext = nullptr;
  // Between the catch-up steps of one main-loop pass: the frame just stepped
  // was not drawn.
  virtual void MarkFrameSkipped();
  // Release and restore passes around a display-mode change.
  virtual void ReleaseDevice();
  virtual void RestoreDevice();
  // Mutes or unmutes the music when music is on (focus loss and return).
  virtual void SetMusicMute(bool mute);

  // --- loading ---
  void LoadCommon();
  bool LoadConfig();
  bool SaveConfig();
  // Appends the definition(s) of a member of "./Data/sprites.BIN". Throws
  // EDefinitionError (bad text) or the archive reader's errors.
  void LoadSprites(const std::string& Member);
  void LoadMotions(const std::string& Member);

  // --- stage and attempt ---
  void ResetStage();
  void StartReady();
  void SpawnPlayer();
  void AddHud();
  void FillRunRecord();
  void ComputeFrameSkip();
  void ForceTimeOver();
  void ResetStage2Camera();

  // --- step pieces ---
  void PollInput();
  void ReadPauseAndReplayButtons();
  void Collide();
  void AcquireLockOn(int Salvo, int Missile);
  void RebuildIdTable();
  void UpdateQuake();

  // --- scenes ---
  void ChangeScene(int Scene, int Action);
  void RunPendingAction();
  void LoadSceneResources();
  void FreeSceneResources();
  void SetupScene(int Scene);
  void HandleSceneRequest(int Request);
  void StartStageIntro();
  void GoToTitle();
  // A scene whose resources could not be loaded: reported, then back to the
  // title scene (or, when the title scene itself fails, the program ends).
  void SceneLoadFailed(const std::string& Reason);

  // Render targets other objects draw with (null until they exist).
  TBXTexture* TextureAdditiveLayer() const;
  TBXTexture* TextureAlphaLayer() const;
  TBXTexture* TextureSceneLayer() const;

  // --- fields ---
  int Frame = 0;
  int32_t TimeWarningFrame = 0;
  std::array<bool, 100> SceneLoaded{};
  std::array<int32_t, IdTableSize> IdTable{};
  int32_t QuakeAmplitude = 0;
  bool QuakeActive = false;
  int32_t QuakeStart = 0;
  int32_t QuakeDuration = 0;
  int32_t FramesDrawnPlaying = 0;
  int32_t StepsPlaying = 0;
  uint32_t RandomSeed = 1;
  uint8_t PendingAction = 0;
  // A scene change waits for its resources. The loading screen loads them;
  // without one (or when it went away first) the world loads them itself at
  // the end of the step, so a scene change always completes.
  bool SceneLoadPending = false;
  // The title scene could not be loaded: the program is ending.
  bool SceneLoadFatal = false;
  TObjectRef<> LoadingScreen;
  TObjectRef<> DemoManager;
  std::unique_ptr<TBG3DManagerBase> Background3D;
  int32_t HiScore = 0;
  int32_t PlayerX = 0, PlayerY = 0;
  bool PlayerDied = false;
  int32_t PlayerShield = 0;
  int32_t Score = 0;
  bool PlayerInvincible = false;
  bool ShootingEnabled = false;
  std::array<int32_t, LockSlotCount> LockTargetId{};
  std::array<TIntPos, LockSlotCount> LockTargetPos{};
  std::array<bool, LockSlotCount> LockLost{};
  bool MissileSalvoActive = false;
  int32_t MissileStock = 0;
  int32_t TimeLeft = 0;
  int32_t HitCount = 0;
  bool Paused = false;
  int Phase = PhaseMenu;
  int32_t ScrollSpeed = 0;
  int32_t ScrollDistance = 0;
  int32_t ScrollOffsetX = 0, ScrollOffsetY = 0;
  int32_t MotherShipHP = 0;
  uint8_t Stage1BossSignal = 0;
  uint8_t FunnelVariant = 0;
  int32_t BossMinionCount = 0;
  bool StageCleared = false;
  int32_t BossKillMultiplier = 0;
  int32_t ClearFrame = 0;
  bool BoostHeldOver = false;
  // Index of the next episode-1 event (the event table's cursor).
  int32_t NextStage1Event = 0;
  std::unique_ptr<TJoyPad> JoyPad;
  // The player's name is the settings global PlayerName.
  int SceneRequest = 0;
  // The request being carried out (0 outside HandleSceneRequest): the step
  // clears SceneRequest before handling it, and the scene setup asks which
  // request brought it there.
  int HandlingRequest = 0;
  std::array<TIntPos, 100> StagePopUpPoints{};     // StagePaths: 100 pop-up points
  std::array<TIntPos, 8> StageFormationPoints{};   // 8 formation points
  std::array<TIntPos, 256> StageFunnelPath{};      // 256 funnel path points
  bool SkipDraw = false;
  bool ResultShown = false;
  uint8_t SkyFlag = 0;
  uint8_t WeaponType = 0;
  std::unique_ptr<TReplayTracks> Replay;
  bool ReplayPlaying = false;
  int32_t NetReplayEntry = -1;
  bool Unrankable = false;
  int Stage = SceneMenu;
  std::unique_ptr<TSoundEffect> SoundEffects;
  std::unique_ptr<TMusicPlayer> Music;
  int32_t FrameSkipPerMille = 0;
  bool ScreenshotRequest = false;
  int32_t ComBonusRows = 0;
  int StepsThisTick = 0;
  uint8_t SpeedMode = 1;  // 0 slow (half rate), 1 normal, 2 double (replay fast-forward)
  bool CutScene = false;
  // The ship object (a weak handle: null once the ship is freed; the world
  // never clears it otherwise). PlayerState and PlayerPosition give its
  // fields, or once it is freed the last values it had.
  TObjectRef<> Player;
  TPlayerState PlayerState() const;
  // The ship's X and Y as GameRandom reads them: (0, 0) before any ship.
  TIntPos PlayerPosition() const;
  bool AutoScrollSpeed = false;
  int32_t FixedScrollSpeed = 0;
  std::vector<TSpriteDataList> SpriteDefs;
  std::vector<TMotionData> MotionDefs;
  int32_t StartDistance = 0;
  bool NoSubmarineDemo = false;
  TObjectRef<> Bloom;
  TObjectRef<> StageSelect;
  TRunRecord RunRecord;

  // The engine objects of the world.
  TBrennox* Device = nullptr;
  std::unique_ptr<TSpriteEXManager> Sprites;
  std::unique_ptr<TSceneManager> SceneManager;
  std::vector<std::unique_ptr<TBXTexture>> SharedTextures;

  // Counters for diagnostics.
  uint64_t StepsRun = 0;
  uint64_t FramesDrawn = 0;
  // True while Draw runs (GameRandom checks it).
  bool InDraw = false;
  // Empty, or why the start-up loading failed.
  std::string StartupError;

  // The objects, in list order.
  std::vector<TOBJ*> Items;

 protected:
  // Frees every object of the list, dead or alive (shut-down).
  void FreeAllObjects();

 private:
  void Construct();
  void CreateSharedTextures();
  void LoadSharedTextures();
  void LoadDefinitions();
  void ReportStartupError(const std::string& Text);
  void MoveObjects();
  void StepPlaying();
  void HandleSceneRequestNow(int Request);
  // Keeps the fields of the ship that is about to be freed.
  void KeepLastPlayerState(const TOBJ& Ship);
  TPlayerState FLastPlayer;
  std::vector<TOBJ*> FDeadScratch;
  std::array<std::vector<TOBJ*>, 6> FBuckets;  // the collision pass's buckets
  bool FFreeing = false;
  bool FMoving = false;  // MoveObjects is walking the list
  bool FSaveOnExit = false;  // only the loading world writes the files back
};

// The one world of the program (created and freed by the main form).
extern TOBJList* GameWorld;

// ---- game-wide state kept with the world ----
// The ship's boost state (1 normal, 2 start, 3 boosting, 4 end).
extern int32_t BoostState;
// Live heat-haze sprites (reset with the stage).
extern int32_t HazeCount;
// The local ranking tables ("Score.BIN").
extern TScoreTables Rankings;
inline std::array<TRankingTable, ScoreCategoryCount>& ScoreRanking = Rankings.ScoreRanking;
inline std::array<TRankingTable, ScoreCategoryCount>& TimeRanking = Rankings.TimeRanking;
// The shared textures of "./Data/Ich.BIN" (owned by the world; null without one).
extern TBXTexture* TexJiki;
extern TBXTexture* TexFont;
extern TBXTexture* TexFontGothic;
extern TBXTexture* TexEffects1;
extern TBXTexture* TexEffects2;
extern TBXTexture* TexEffects4;
extern TBXTexture* TexEffects5;
extern TBXTexture* TexEffects9;
extern TBXTexture* TexGauge;
// The per-scene enemy texture (filled by the scene's resources; the pass
// markers take their pattern from it).
extern TBXTexture* TexStageEnemy;

// ---- world utilities ----
// The world's deterministic generator: an integer in 0..N from the player
// ship's position, the seed and the frame (unsigned 32-bit arithmetic).
// After the ship is freed its last position stays in use (until the next
// ship); before any ship was made the position counts as (0, 0).
int32_t GameRandom(TOBJList* World, int32_t N);
// Calls of GameRandom made while the world was drawing (release builds count
// them; debug builds abort at the first).
extern uint64_t GameRandomCallsInDraw;
// Starts a screen shake.
void Quake(TOBJList* World, int32_t Amplitude, int32_t Duration);
// Asks for a screenshot "Screenshots/VL" + number + ".BMP" of this frame.
// The name is the first free "Screenshots/VL" + at least six digits +
// ".BMP" (the folder is made when missing); the sprite manager writes the
// back buffer as a 24-bit BMP at the end of the frame's Render, so it holds
// every sprite of the frame.
void SaveScreenshot(TOBJList* World);
// The first free screenshot name in Folder (checked without regard to case).
std::string NextScreenshotName(const std::string& Folder = "Screenshots");
// The bloom filter's target: eased over 120 frames, or at once (only when
// the extra effects are on and the world has its bloom filter).
void SetBloomColor(TOBJList* World, int32_t Level, int32_t Alpha, int32_t R, int32_t G, int32_t B);
void SetBloomParams(TOBJList* World, int32_t Level, int32_t Alpha, int32_t R, int32_t G, int32_t B);
// Text forms: the value with leading zeros up to nine characters; the
// alphabet texts of Name[0..LastIndex]; "MM/DD/YYYY"; seconds with two or
// three decimals (the digits beyond are cut, not rounded).
std::string PadScore(int32_t Value);
std::string NameToText(const TPlayerName& Name, int LastIndex);
std::string DateToText(int32_t Year, int32_t Month, int32_t Day);
std::string MsToText2(int32_t Ms);
std::string MsToText3(int32_t Ms);
// Text and numbers as one-step glyph objects ("TMoji").
void DrawText(TOBJList* World, const std::string& Text, int32_t X, int32_t Y, int32_t Spacing, int32_t Style);
void DrawTextLeft(TOBJList* World, const std::string& Text, int32_t X, int32_t Y, int32_t Spacing, int32_t Style);
void DrawTextRight(TOBJList* World, const std::string& Text, int32_t X, int32_t Y, int32_t Spacing, int32_t Style);
void DrawNumber(TOBJList* World, int32_t Value, int32_t X, int32_t Y, bool Highlight);
void DrawScoreLine(TOBJList* World);
// Overlap of two objects' parts (sets PartHit on both); false when B is dead.
bool PartsOverlap(TOBJ* A, TOBJ* B);
// The contact bonus of an enemy or projectile the ship brushed.
void AwardGrazeBonus(TOBJList* World, TOBJ* Obj);
