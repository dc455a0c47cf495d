#include "core/Main.h"

#include "core/Trace.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "core/Definitions.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/PassMarkers.h"
#include "engine/graphics/RenderProbe.h"
#include "platform/base/Memory.h"
#include "core/PersonText.h"
#include "core/SettingsButtons.h"
#include "core/Unit1.h"
#include "engine/audio/MusicPlayer.h"
#include "engine/audio/SoundEffect.h"
#include "engine/base/ZRArc.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"
#include "engine/input/JoyScan.h"
#include "platform/app/App.h"

TOBJList* GameWorld = nullptr;
int32_t BoostState = BoostNormal;
int32_t HazeCount = 0;
TScoreTables Rankings;
TBXTexture* TexJiki = nullptr;
TBXTexture* TexFont = nullptr;
TBXTexture* TexFontGothic = nullptr;
TBXTexture* TexEffects1 = nullptr;
TBXTexture* TexEffects2 = nullptr;
TBXTexture* TexEffects4 = nullptr;
TBXTexture* TexEffects5 = nullptr;
TBXTexture* TexEffects9 = nullptr;
TBXTexture* TexGauge = nullptr;
TBXTexture* TexStageEnemy = nullptr;

const char* const DefinitionMembers[21] = {
    "stage2boss1.spr", "stage2boss1.mot", "stage2guard.spr", "stage2guard.mot", "guardbws.spr",
    "stage2boss2.spr", "Spider.spr",      "Spider.mot",      "stage3boss.spr",  "stage3boss.mot",
    "stage4boss2.spr", "stage4boss2.mot", "stage4guard.spr", "stage5boss1.spr", "stage5boss1.mot",
    "stage5boss2.spr", "stage5boss2.mot", "stage5boss3.spr", "stage5boss3.mot", "friend.spr",
    "friend.mot"};

namespace {

// The shared textures in loading order: global, member, opaque.
struct TSharedTexture {
  TBXTexture** Slot;
  const char* Member;
  bool Opaque;
};
const TSharedTexture kSharedTextures[9] = {
    {&TexEffects1, "Effects1.bmp", false}, {&TexEffects2, "Effects2.bmp", false},
    {&TexEffects4, "Effects4.bmp", true},  {&TexEffects5, "Effects5.bmp", true},
    {&TexEffects9, "Effects9.bmp", false}, {&TexJiki, "jiki.bmp", false},
    {&TexFont, "font.bmp", false},         {&TexFontGothic, "font_gothic.bmp", false},
    {&TexGauge, "gauge.bmp", false}};

bool IsBoostingState(int32_t s) { return s == BoostStart || s == BoostActive; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

TOBJList::TOBJList(TBrennox* device) : Device(device) { Construct(); }

TOBJList::TOBJList(TBrennox* device, LoadAllTag) : Device(device) {
  Construct();
  FSaveOnExit = true;
  LoadCommon();
}

void TOBJList::Construct() {
  // 1.
  IdTable.fill(0);
  // 2. The extra effects need bump mapping and three texture stages.
  if (Device && Device->HasDevice()) {
    plat::gfx::Caps caps{};
    if (Device->Device->GetDeviceCaps(&caps) == plat::gfx::D3D_OK) {
      const uint32_t bump = plat::gfx::TEXOPCAPS_BUMPENVMAP | plat::gfx::TEXOPCAPS_BUMPENVMAPLUMINANCE;
      if ((caps.TextureOpCaps & bump) == 0 || caps.MaxSimultaneousTextures < 3) ExEffects = 0;
    }
  }
  // 3.
  InitSpriteSinCos();
  ExEffectsActive = ExEffects != 0 ? 1 : 0;
  if (Device) {
    SceneManager = std::make_unique<TSceneManager>(Device);
    Sprites = std::make_unique<TSpriteEXManager>(Device, ExEffectsActive, ExEffects);
    Sprites->SetScreenScale(float(Device->BackBufferWidth) / 640.0f, float(Device->BackBufferHeight) / 480.0f);
    // 4.
    CreateSharedTextures();
  }
  // 5.
  Background3D.reset();
  Frame = 0;
  PlayerShield = 0;
  Paused = false;
  Phase = PhaseMenu;
  SkipDraw = false;
  TimeWarningFrame = 0;
  Replay = WorldHooks().MakeReplay ? WorldHooks().MakeReplay() : nullptr;
  if (!Replay) Replay = std::make_unique<TReplayTracks>();
  ReplayPlaying = false;
  JoyPad = std::make_unique<TJoyPad>();
  PlayerName.fill(NameBlankIndex);
  SceneRequest = 0;
  // 6.
  Rankings.Clear();
  // 7.
  for (int i = 0; i < 4; ++i) JoyButtonMap[i] = i;
  BoostType = 0;
  CloudsOn = 1;
  Smoothing = 1;
  StartupMusicTrack = 0;
  EffectLevel = 2;
  InfiniteShield = 0;
  InfiniteMotherShip = 0;
  CollisionOn = 1;
  InfiniteTime = 0;
  SlowSpeed = 0;
  ColorMode = 1;
  HitBlinkSetting = 0;
  SeVolume = 8;
  BgmVolume = 10;
  AutoUpload = 0;
  WeaponType = 0;
  // 8.
  FramesDrawnPlaying = 0;
  StepsPlaying = 0;
  Unrankable = false;
  CutScene = false;
  Player = nullptr;
  ScreenshotRequest = false;
  NetReplayEntry = -1;
  QuakeDuration = 0;
  RandomSeed = 1;
  LoadingScreen = nullptr;
  SpeedMode = 1;
  Stage = SceneMenu;
  StagePopUpPoints.fill({});
  StageFormationPoints.fill({});
  StageFunnelPath.fill({});
  SceneLoaded.fill(false);
  LockTargetId.fill(-1);
  LockLost.fill(true);
}

void TOBJList::CreateSharedTextures() {
  for (const TSharedTexture& t : kSharedTextures) {
    SharedTextures.push_back(std::make_unique<TBXTexture>(Device, t.Opaque ? FormatsOpaque : FormatsAlpha, 0,
                                                          plat::gfx::POOL_MANAGED, 1, t.Member));
    *t.Slot = SharedTextures.back().get();
  }
}

TOBJList::~TOBJList() {
  if (FSaveOnExit) {
    // 1./2. Each write on its own: a failed score file never keeps the
    // settings from being written.
    std::string err;
    if (!SaveScoreFile(Rankings, ScoreFileName, &err))
      std::fprintf(stderr, "%s not written: %s\n", ScoreFileName, err.c_str());
    SaveConfig();
  }
  // 3.
  FreeAllObjects();
  // 4.
  if (Device && Device->HasDevice())
    for (uint32_t i = 0; i < 3; ++i) Device->Device->SetTexture(i, nullptr);
  Sprites.reset();
  for (const TSharedTexture& t : kSharedTextures)
    if (!SharedTextures.empty()) *t.Slot = nullptr;
  SharedTextures.clear();
  if (WorldHooks().FreeSceneResources) WorldHooks().FreeSceneResources(*this);
  else FreeSceneData(*this);
  Background3D.reset();
  JoyPad.reset();
  Replay.reset();
  SceneManager.reset();
  Music.reset();
  SoundEffects.reset();
  if (GameWorld == this) GameWorld = nullptr;
}

// ---------------------------------------------------------------------------
// Loading

void TOBJList::ReportStartupError(const std::string& Text) {
  if (!StartupError.empty()) return;
  StartupError = Text;
  auto& app = plat::app::Application::Instance();
  // Shown once (the message box also writes it to standard error); the
  // program then ends with a failure status.
  app.MessageBox("varnolith cannot start: " + Text, "varnolith");
  app.TerminateWithError();
}

namespace {
std::string DescribeLoadError(const std::string& File, const std::exception& e) {
  if (auto* z = dynamic_cast<const EZRAError*>(&e)) {
    switch (z->Kind()) {
      case EZRAError::TKind::NotArchive:
        return "\"" + File + "\" is not a data archive.";
      case EZRAError::TKind::NotFound:
        return "\"" + File + "\" is incomplete (a member is missing).";
      case EZRAError::TKind::Malformed:
        return "\"" + File + "\" is damaged: " + z->Detail();
    }
  }
  if (dynamic_cast<const EDefinitionError*>(&e)) return "\"" + File + "\": " + ErrorText(e);
  return "\"" + File + "\" cannot be read: " + ErrorText(e);
}
}  // namespace

void TOBJList::LoadSharedTextures() {
  // The archive and every member must be there before anything is loaded:
  // the texture loader itself only logs what it misses.
  TZRArchive archive(SharedTexturesArchiveName);
  for (const TSharedTexture& t : kSharedTextures)
    if (!archive.Contains(t.Member))
      throw EZRAError(EZRAError::TKind::NotFound, kZRAMsgNotFound, t.Member, SharedTexturesArchiveName);
  if (!Device) return;
  for (const TSharedTexture& t : kSharedTextures)
    if (*t.Slot) (*t.Slot)->LoadFromFile(t.Member, SharedTexturesArchiveName);
}

void TOBJList::LoadSprites(const std::string& Member) {
  std::unique_ptr<TMemoryStream> s = ExtractFromArchive(SpritesArchiveName, Member);
  std::string_view text(reinterpret_cast<const char*>(s->Memory()), size_t(s->Size()));
  SpriteDefs.push_back(ParseSpriteDefinition(text, Member));
}

void TOBJList::LoadMotions(const std::string& Member) {
  std::unique_ptr<TMemoryStream> s = ExtractFromArchive(SpritesArchiveName, Member);
  std::string_view text(reinterpret_cast<const char*>(s->Memory()), size_t(s->Size()));
  for (auto& m : ParseMotionDefinition(text, Member)) MotionDefs.push_back(std::move(m));
}

void TOBJList::LoadDefinitions() {
  SpriteDefs.clear();
  MotionDefs.clear();
  for (const char* member : DefinitionMembers) {
    std::string m = member;
    if (m.size() > 4 && m.compare(m.size() - 4, 4, ".spr") == 0) LoadSprites(m);
    else LoadMotions(m);
  }
}

bool TOBJList::LoadConfig() { return ::LoadConfig(ConfigFileName); }

bool TOBJList::SaveConfig() {
  std::string err;
  bool ok = ::SaveConfig(ConfigFileName, &err);
  if (!ok) std::fprintf(stderr, "%s not written: %s\n", ConfigFileName, err.c_str());
  return ok;
}

void TOBJList::LoadCommon() {
  // 1.
  if (WorldHooks().ClearStage1Events) WorldHooks().ClearStage1Events(*this);
  // 2. The file's ExEffects replaces the capability check's value; the
  // sprite manager and ExEffectsActive keep the check's result.
  LoadConfig();
  // 3./4.
  bool dataOk = true;
  const char* file = SharedTexturesArchiveName;
  try {
    LoadSharedTextures();
    file = SpritesArchiveName;
    LoadDefinitions();
  } catch (const std::exception& e) {
    dataOk = false;
    ReportStartupError(DescribeLoadError(file, e));
  }
  // 5.
  if (Sprites) {
    Sprites->Smoothing = Smoothing;
    Sprites->DrawEnabled = 1;
  }
  // 6. Read even after a data error, so that the shut-down writes the
  // player's scores back rather than empty tables.
  LoadScoreFile(Rankings, ScoreFileName);
  if (!dataOk) return;
  // 7.
  if (MusicOn) {
    try {
      Music = std::make_unique<TMusicPlayer>(SoundDevice, [] { return BgmVolume; });
      Music->LoadTrack(0, StartupMusicTrack);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "music is off for this session: %s\n", ErrorText(e).c_str());
      Music.reset();
    }
  }
  if (SoundOn && SoundDevice) {
    try {
      SoundEffects = std::make_unique<TSoundEffect>(SoundDevice, [] { return SeVolume; });
    } catch (const std::exception& e) {
      // Named by the archive that failed.
      auto* failed = dynamic_cast<const ESoundArchiveError*>(&e);
      ReportStartupError(DescribeLoadError(failed ? failed->Archive() : std::string("the sound effects"), e));
      return;
    }
  }
  // 8. The title and menu scene, the opening movie first.
  ChangeScene(Stage, RequestOpeningMovie);
}

// ---------------------------------------------------------------------------
// The list

void TOBJList::Add(TOBJ* Object) {
  if (!Object) return;
  Object->Owner = this;
  Items.push_back(Object);
}

void TOBJList::KillAll() {
  for (TOBJ* o : Items) o->Dead = true;
}

int TOBJList::FreeDeadObjects() {
  // While the objects move, one of them may be the caller (a loading screen
  // whose load failed changes the scene): nothing leaves the list until the
  // next step's free pass.
  if (FFreeing || FMoving) return 0;
  FFreeing = true;
  FDeadScratch.clear();
  for (TOBJ* o : Items)
    if (o->Dead) FDeadScratch.push_back(o);
  const int n = int(FDeadScratch.size());
  if (n > 0) {
    // Phase 1: every teardown while all of them are allocated. Objects a
    // teardown kills stay for the next pass; objects it adds are appended.
    for (TOBJ* o : FDeadScratch) o->Teardown();
    // Leave the list (the dead ones were collected in list order).
    size_t w = 0, d = 0;
    for (size_t r = 0; r < Items.size(); ++r) {
      if (d < FDeadScratch.size() && Items[r] == FDeadScratch[d]) {
        ++d;
        continue;
      }
      Items[w++] = Items[r];
    }
    Items.resize(w);
    // Phase 2: release. Readers of the ship keep seeing its last values.
    const TOBJ* ship = Player.Get();
    for (TOBJ* o : FDeadScratch) {
      if (o == ship) KeepLastPlayerState(*o);
      delete o;
    }
    FDeadScratch.clear();
  }
  FFreeing = false;
  return n;
}

namespace {
TPlayerState StateOf(const TOBJ& o) {
  TPlayerState s;
  s.Exists = true;
  s.Name = o.Name;
  s.Age = o.Age;
  s.Id = o.Id;
  s.Group = o.Group;
  s.Dead = o.Dead;
  s.Damage = o.Damage;
  s.AttackSerial = o.AttackSerial;
  s.DirX = o.DirX;
  s.DirY = o.DirY;
  s.X = o.X;
  s.Y = o.Y;
  s.HP = o.HP;
  s.MaxHP = o.MaxHP;
  s.PartHit = o.PartHit;
  return s;
}
}  // namespace

void TOBJList::KeepLastPlayerState(const TOBJ& Ship) {
  FLastPlayer = StateOf(Ship);
  FLastPlayer.Freed = true;
}

TPlayerState TOBJList::PlayerState() const {
  const TOBJ* o = Player.Get();
  return o ? StateOf(*o) : FLastPlayer;
}

TIntPos TOBJList::PlayerPosition() const {
  if (const TOBJ* o = Player.Get()) return {o->X, o->Y};
  return {FLastPlayer.X, FLastPlayer.Y};
}

void TOBJList::FreeAllObjects() {
  // Teardowns may add objects; they go in the next round. The rounds are
  // bounded: whatever is still there after them is released without one.
  for (int round = 0; round < 16 && !Items.empty(); ++round) {
    KillAll();
    FreeDeadObjects();
  }
  std::vector<TOBJ*> rest;
  rest.swap(Items);
  for (TOBJ* o : rest) delete o;
}

void TOBJList::RebuildIdTable() {
  for (size_t k = 0; k < Items.size(); ++k) {
    int32_t id = Items[k]->Id;
    if (id >= 0 && id < IdTableSize) IdTable[size_t(id)] = int32_t(k);
  }
}

// ---------------------------------------------------------------------------
// Stage and attempt

void TOBJList::ResetStage() {
  // 1.
  NextObjectId = 0;
  Frame = 0;
  // A cut-scene flag left over (the tutorial's, or a scene quit halfway)
  // would keep the next attempt's first playing step from running its
  // stage events, and its replay, which starts from the viewer without it,
  // would not play back the same. The scene set-up below raises it again
  // where a scene opens with a cut scene.
  CutScene = false;
  // 2.
  SetupScene(Stage);
  // 3.
  Score = 0;
  PlayerInvincible = false;
  PlayerDied = false;
  ShootingEnabled = true;
  TimeLeft = LimitTimeMs;
  HitCount = 0;
  MissileStock = 8;
  LockTargetId.fill(-1);
  LockTargetPos.fill({});
  LockLost.fill(true);
  StepsThisTick = 0;
  // 4.
  Phase = PhaseMenu;
  MissileSalvoActive = false;
  Paused = false;
  ScrollSpeed = 5;
  ScrollDistance = 0;
  StartDistance = 0;
  QuakeActive = false;
  QuakeStart = 0;
  ScrollOffsetX = 0;
  ScrollOffsetY = 0;
  MotherShipHP = FullMotherShipHP;
  PlayerShield = FullShield;
  NextStage1Event = 0;
  // 5.
  Stage1BossSignal = 0;
  BossMinionCount = 0;
  FunnelVariant = 0;
  StageCleared = false;
  ClearFrame = 0;
  BoostHeldOver = false;
  // 6. The menus and the ending show no score line: 0 there.
  HiScore = (Stage >= 0 && Stage <= 4) ? ScoreRanking[size_t(Stage)][0].Score : 0;
  // 7.
  BossKillMultiplier = 1;
  InitStageLimits();
  HazeCount = 0;
  ResultShown = false;
  SkyFlag = 1;
  AutoScrollSpeed = true;
  FixedScrollSpeed = 0;
  NoSubmarineDemo = false;
  FramesDrawnPlaying = 0;
  StepsPlaying = 0;
  ComBonusRows = 0;
  // 8.
  if (Sprites) Sprites->SetScroll(0, 0);
  if (SceneManager) SceneManager->SetNearPlane(0.01f);
  if (Background3D) Background3D->SetCameraOffset(0, 0, 0);
  // 9.
  Unrankable = InfiniteShield || InfiniteMotherShip || !CollisionOn || InfiniteTime || SlowSpeed;
}

namespace {
bool gShieldsHold = false;
}

void SetShieldsHoldForTesting(bool On) { gShieldsHold = On; }
bool ShieldsHoldForTesting() { return gShieldsHold; }

void TOBJList::StartReady() {
  Frame = 0;
  CutScene = false;
  FramesDrawnPlaying = 0;
  StepsPlaying = 0;
  TimeLeft = LimitTimeMs;
  ScrollDistance = StartDistance;
  RandomSeed = 1;
  if (auto* ship = dynamic_cast<TJikiBase*>(Player.Get())) ship->Reset();
}

void TOBJList::SpawnPlayer() {
  Phase = PhasePlaying;
  if (ReplayPlaying && Replay) WeaponType = Replay->WeaponType;
  Player = SpawnObject(*this, WeaponType != 0 ? "TJiki2" : "TJiki", {320, 240});
  ButtonsLatched[0] = 1;
}

void TOBJList::AddHud() {
  SpawnObject(*this, "THPGauge2", {8, 8});
  SpawnObject(*this, "TMSGauge2", {8, 32, 0});
  SpawnObject(*this, "TMiSGauge2", {8, 56});
  SpawnObject(*this, "TLimitTime", {216, 450});
  SpawnObject(*this, "TMojiBack", {344, 18, 296});
  SpawnObject(*this, "TMojiBack", {376, 42, 296});
  SpawnObject(*this, "TFPSIndicator", {0, 454});
}

void TOBJList::FillRunRecord() {
  RunRecord.Name = PlayerName;
  RunRecord.Score = Score;
  RunRecord.TimeLeft = StageCleared ? TimeLeft : 0;
  RunRecord.BoostType = uint8_t(BoostType);
  RunRecord.WeaponType = WeaponType;
  RunRecord.FrameSkip = FrameSkipPerMille;
  RunRecord.Episode = uint8_t(Stage);
  if (!StageCleared) {
    RunRecord.BaseScore = Score;
    RunRecord.BossKillMultiplier = 0;
    RunRecord.ShieldBonus = 0;
    RunRecord.NoDamageBonus = 0;
    RunRecord.HitCount = 0;
    RunRecord.BonusTotal = 0;
  }
}

void TOBJList::ComputeFrameSkip() {
  if (StepsPlaying != 0)
    FrameSkipPerMille = RoundToInt((1.0 - double(FramesDrawnPlaying) / double(StepsPlaying)) * 1000.0);
}

void TOBJList::ForceTimeOver() {
  Paused = true;
  Phase = PhaseGameOver;
  SpawnObject(*this, "TGameOver", {2});
}

void TOBJList::ResetStage2Camera() {
  if (Stage == 1 && SceneManager) {
    SceneManager->SetCameraAngles(0, 0, 0);
    SceneManager->SetCameraPosition(0, 0, 0);
  }
}

// ---------------------------------------------------------------------------
// Device passes

void TOBJList::ReleaseDevice() {
  for (TOBJ* o : Items)
    if (!o->Dead) o->DeviceLost();
  if (Sprites) Sprites->ReleaseRenderTargets();
  if (SceneManager) SceneManager->ReleaseSceneTexture();
}

void TOBJList::RestoreDevice() {
  if (Sprites) {
    Sprites->CreateRenderTargets();
    // A display-mode change may change the back buffer's size.
    if (Device)
      Sprites->SetScreenScale(float(Device->BackBufferWidth) / 640.0f, float(Device->BackBufferHeight) / 480.0f);
  }
  if (SceneManager) SceneManager->CreateSceneTexture();
  for (size_t i = 0; i < Items.size(); ++i)
    if (!Items[i]->Dead) Items[i]->DeviceRestored();
}

TBXTexture* TOBJList::TextureAdditiveLayer() const { return Sprites ? Sprites->AdditiveLayer : nullptr; }
TBXTexture* TOBJList::TextureAlphaLayer() const { return Sprites ? Sprites->AlphaLayer : nullptr; }
TBXTexture* TOBJList::TextureSceneLayer() const { return SceneManager ? SceneManager->GetSceneTexture() : nullptr; }

void TOBJList::SetMusicMute(bool mute) {
  if (MusicOn && Music) Music->SetMute(mute);
}

void TOBJList::MarkFrameSkipped() {
  if (ReplayPlaying || !(Phase == PhasePlaying || Phase == PhaseReady) || !Replay) return;
  int32_t f = Frame - 1;
  if (f >= 0 && f < ReplayFrames) Replay->SetFrameDrawn(f, false);
}

// ---------------------------------------------------------------------------
// The step

void TOBJList::PollInput() {
  if (JoyPad) PollButtons(*JoyPad);
}

void TOBJList::ReadPauseAndReplayButtons() {
  ClearReleasedLatches(3, 15);
  if (ButtonsNow[ButtonPause] && !ButtonsLatched[ButtonPause]) {
    SceneRequest = RequestPause;
    ButtonsLatched[ButtonPause] = 1;
  }
  if (ReplayPlaying) {
    if (ButtonsNow[0]) SpeedMode = 0;
    if (ButtonsNow[1]) SpeedMode = 2;
  }
}

void TOBJList::StepPlaying() {
  // 1.
  StepsPlaying += 1;
  // 2.
  if (!StageCleared && !CutScene) ReadPauseAndReplayButtons();
  // 3.
  if (AutoScrollSpeed) {
    if (BoostState == BoostNormal || BoostState == BoostEnd) {
      if (Frame % 5 == 0 && ScrollSpeed > 5) ScrollSpeed -= 1;
    } else if (IsBoostingState(BoostState)) {
      if (Frame % 10 == 0 && ScrollSpeed <= 10) ScrollSpeed += 1;
    }
  } else {
    ScrollSpeed = FixedScrollSpeed;
  }
  // 4.
  if (!CutScene) {
    auto& hooks = WorldHooks();
    switch (Stage) {
      case 0:
        if (hooks.RunStage1Events) hooks.RunStage1Events(*this);
        break;
      case 1:
        if (hooks.RunScript) hooks.RunScript(*this, 1);
        break;
      case 2:
      case 3:
      case 4:
        if (hooks.RunScript) hooks.RunScript(*this, Stage + 1);
        break;
      default:
        break;
    }
  }
  // 5.
  HiScore = std::max(HiScore, Score);
  // 6.
  if (PlayerDied) {
    Phase = PhaseGameOver;
    SpawnObject(*this, "TGameOver", {double(TimeLeft <= 0 ? 2 : 0)});
  }
  // 7.
  if (MotherShipHP <= 0) {
    Paused = true;
    Phase = PhaseGameOver;
    if (SoundOn && SoundEffects) SoundEffects->Play(13, 0);
    SpawnObject(*this, "TGameOver", {double(TimeLeft <= 0 ? 2 : 1)});
  }
  // 8.
  if (!CutScene) ScrollDistance = WrapAdd(ScrollDistance, ScrollSpeed);
  // 9.
  if (TimeLeft > 0 && !Paused && !StageCleared && (!InfiniteTime || ReplayPlaying)) TimeLeft -= 17;
  // 10.
  if (TimeLeft > 10000) TimeWarningFrame = Frame;
  else if ((Frame - TimeWarningFrame) % 60 == 0 && SoundOn && SoundEffects) SoundEffects->Play(28, 14);
  TimeLeft = std::max(TimeLeft, 0);
  // 11.
  if (StageCleared && Frame - ClearFrame == 180 && !ResultShown) SpawnObject(*this, "TResult2");
  // 12.
  if (TimeLeft > 0 && InfiniteMotherShip && !ReplayPlaying) MotherShipHP = FullMotherShipHP;
}

void TOBJList::MoveObjects() {
  // Objects added during this loop are first moved in the next step.
  const size_t count = Items.size();
  FMoving = true;
  for (size_t i = 0; i < count && i < Items.size(); ++i) {
    TOBJ* o = Items[i];
    if (o->Dead) continue;
    if (Paused) {
      if (o->Group == GroupScreen) o->Move();
      continue;
    }
    TJoint* root = (o->RootPart >= 0 && o->RootPart < MaxObjectParts) ? o->Parts[size_t(o->RootPart)] : nullptr;
    if (root) {
      switch (o->Group) {
        case GroupEnemy: case GroupEnemyShot: case GroupEffect: case GroupPlayerMissile:
        case GroupScrolled: case GroupFunnel: case GroupObstacle:
          if (ScrollSpeed > 0) root->MoveBy(float(5 - ScrollSpeed), 0);
          break;
        default:
          break;
      }
      switch (o->Group) {
        case GroupEnemy: case GroupEnemyShot: case GroupEffect: case GroupPlayerMissile:
        case GroupScenery: case GroupScrolled: case GroupObstacle:
          root->MoveBy(float(ScrollOffsetX), float(ScrollOffsetY));
          break;
        default:
          break;
      }
    }
    o->Move();
  }
  FMoving = false;
}

void TOBJList::Step() {
  const int phaseBefore = Phase;
  // 1.
  if (Sprites) Sprites->Clear();
  SkipDraw = false;
  // 2.
  PollInput();
  // 3.
  SpeedMode = 1;
  if (SlowSpeed && !ReplayPlaying) SpeedMode = 0;
  // 4.
  if (Phase == PhasePlaying) StepPlaying();
  // 5.
  if ((Phase == PhasePlaying || Phase == PhaseReady || Phase == PhaseResult) && Background3D)
    Background3D->Update(ScrollDistance);
  // 6.
  UpdateQuake();
  // 7.
  if (!StageCleared) Collide();
  // 8.
  FreeDeadObjects();
  // 9.
  RebuildIdTable();
  // 10. Whether this step's keys belong to the replay is settled before the
  // objects move, for the recording (13) as for the playback: a step in
  // which the run ends during the move pass (a boss forcing the time over, a
  // result opened from a boss's death, a closing scene starting) was flown
  // with the ship's keys all the same, and its playback loads them here.
  const bool replayStep = (Phase == PhasePlaying || Phase == PhaseReady) && !CutScene && Replay;
  if (ReplayPlaying && replayStep) {
    Replay->PlaybackFrame(Frame);
    if (Frame >= 0 && Frame < ReplayFrames) SkipDraw = !Replay->FrameDrawn(Frame);
  }
  // 11.
  MoveObjects();
  // 12.
  if (Phase == PhasePlaying && !CutScene) DrawScoreLine(this);
  // 13.
  if (!ReplayPlaying && replayStep) Replay->RecordFrame(Frame);
  // 14.
  if (Phase != PhasePaused) Frame += 1;
  // 15.
  if (ScreenshotRequest) SaveScreenshot(this);
  // 16. The request is taken before it is carried out, so one that the
  // handling itself sets (a pending action of a loaded scene) stays for the
  // next step instead of being lost.
  int request = SceneRequest;
  SceneRequest = 0;
  HandleSceneRequest(request);
  // 17. A scene change whose loading screen could not be made (or went away
  // before it loaded anything) loads here, so the game never waits forever.
  if (SceneLoadPending) {
    TOBJ* ls = LoadingScreen.Get();
    if (!ls || ls->Dead) LoadSceneResources();
  }
  StepsRun += 1;
  if (Phase != phaseBefore && TraceOn()) TraceLine("phase " + std::to_string(Phase));
}

// ---------------------------------------------------------------------------
// The frame

void TOBJList::Draw() {
  BuildFrame();
  SubmitFrame();
}

void TOBJList::BuildFrame() {
  InDraw = true;
  // 1. The render-pass markers of this frame.
  if (ExEffects) {
    Add(new TDummy(this, PrioCaptureModulate));
    Add(new TDummy(this, PrioCaptureDistort));
  }
  Add(new TDummy(this, PrioBloom));
  Add(new TDummy(this, PrioScreenCapture));
  Add(new TDummy(this, PrioOffscreenBegin));
  Add(new TDummy(this, PrioOffscreenEnd));
  // 2.
  for (size_t i = 0; i < Items.size(); ++i) {
    if (Items[i]->Dead) continue;
    const size_t first = Sprites ? Sprites->Sprites.size() : 0;
    Items[i]->Draw();
    if (DrawWatch) DrawWatch(DrawWatchContext, Items[i], first);
  }
  // 3.
  if (Background3D) {
    Background3D->ApplyMeshScroll();
    const size_t first = Sprites ? Sprites->Sprites.size() : 0;
    Background3D->DrawBillboards();
    if (DrawWatch) DrawWatch(DrawWatchContext, nullptr, first);
  }
  // 4. The sprites' order and vertices (the buffer is filled outside the
  // scene's begin and end).
  if (Device && Device->HasDevice() && Sprites) {
    Sprites->Smoothing = Smoothing;
    Sprites->Sort();
    Sprites->BuildVertices();
  }
}

void TOBJList::SubmitFrame() {
  if (Device && Device->HasDevice()) {
    plat::gfx::Device* d = Device->Device;
    // 5.
    d->BeginScene();
    RenderProbeEnter(TRenderPass::Scene3D);
    // 6.
    if (SceneManager) {
      SceneManager->Clear();
      SceneManager->RenderScene();
    }
    // 7.
    for (size_t i = 0; i < Items.size(); ++i)
      if (!Items[i]->Dead) Items[i]->Draw3D();
    // 8.
    RenderProbeEnter(TRenderPass::SceneTexture);
    if (SceneManager) SceneManager->RenderToSceneTexture();
    // 9.
    if (Sprites) Sprites->Render();
    // 10.
    RenderProbeEnter(TRenderPass::Present);
    d->EndScene();
    d->Present();
    RenderProbeEnter(TRenderPass::Done);
  } else {
    for (size_t i = 0; i < Items.size(); ++i)
      if (!Items[i]->Dead) Items[i]->Draw3D();
  }
  // 11.
  if (Phase == PhasePlaying) FramesDrawnPlaying += 1;
  FramesDrawn += 1;
  InDraw = false;
}

// ---------------------------------------------------------------------------
// Scenes

void TOBJList::ChangeScene(int Scene, int Action) {
  TraceScene(Scene);
  PendingAction = uint8_t(Action);
  if (Scene < 0 || Scene >= int(SceneLoaded.size())) {
    // The caller has usually killed every object already: back to the title
    // rather than an empty screen.
    PendingAction = 0;
    ReportSceneFailure("scene " + std::to_string(Scene) + " does not exist\nThe game returns to the title.", false);
    SceneRequest = RequestTitle;
    return;
  }
  if (SceneLoaded[size_t(Scene)]) {
    RunPendingAction();
    return;
  }
  FreeDeadObjects();
  if (Stage == SceneMenu && MusicOn && Music) Music->FadeOut(3, 0.0, 0.5);
  FreeSceneResources();
  SkipDraw = true;
  SceneLoaded[size_t(Scene)] = true;
  SceneLoadPending = true;
  LoadingScreen = SpawnObject(*this, "TLoadingScreen");
}

void TOBJList::RunPendingAction() {
  if (TOBJ* ls = LoadingScreen.Get()) ls->Kill();
  LoadingScreen = nullptr;
  switch (PendingAction) {
    case 1:
    case 9:
      SceneRequest = RequestStartStage;
      break;
    case 3:
      GoToTitle();
      break;
    case 6:
      ResetStage();
      SpawnObject(*this, "TBoxContrl", {7});
      // The menu music comes back: slot 3 from silence to full over two seconds.
      if (MusicOn && Music) Music->FadeIn(3, 1.0, 2.0);
      SpawnObject(*this, NetReplayEntry < 0 ? "TLocalReplayViewer" : "TNetRankingReplayViewer");
      break;
    case 10:
      SpawnObject(*this, "TMovieManager", {0});
      break;
    case 11:
      if (Music) Music->StopAll();
      ResetStage();
      break;
    default:
      break;
  }
  PendingAction = 0;
}

void TOBJList::LoadSceneResources() {
  SceneLoadPending = false;
  try {
    if (WorldHooks().LoadSceneResources) WorldHooks().LoadSceneResources(*this);
    else LoadSceneData(*this);
  } catch (const std::exception& e) {
    SceneLoadFailed(ErrorText(e));
    return;
  }
  // The scene before freed its pictures and objects: their pages go back.
  plat::memory::ReturnFreeMemory();
  RunPendingAction();
}

void TOBJList::SceneLoadFailed(const std::string& Reason) {
  const int failed = Stage;
  if (TOBJ* ls = LoadingScreen.Get()) ls->Kill();
  LoadingScreen = nullptr;
  PendingAction = 0;
  // What the scene loaded before the failure goes again.
  FreeSceneResources();
  const std::string scene = failed == SceneMenu     ? std::string("the title scene")
                            : failed == SceneEnding ? std::string("the ending")
                                                    : "episode " + std::to_string(failed + 1);
  const bool fatal = failed == SceneMenu;
  ReportSceneFailure(scene + " could not be loaded: " + Reason +
                         (fatal ? "\nThe program ends." : "\nThe game returns to the title."),
                     fatal);
  if (fatal) {
    SceneLoadFatal = true;
    KillAll();
    Phase = PhaseMenu;
    return;
  }
  // Back to the title through the request, at the end of the step: the
  // loading screen may be calling from inside the objects' moves, where the
  // list must not change under it.
  ReplayPlaying = false;
  SceneRequest = RequestTitle;
}

void TOBJList::FreeSceneResources() {
  if (WorldHooks().FreeSceneResources) WorldHooks().FreeSceneResources(*this);
  else FreeSceneData(*this);
  if (Background3D) Background3D->Clear();
  if (Stage >= 0 && Stage < int(SceneLoaded.size())) SceneLoaded[size_t(Stage)] = false;
}

void TOBJList::SetupScene(int Scene) {
  // 1./2. The filters every scene has.
  if (ExEffectsActive) Bloom = SpawnObject(*this, "TBloomingBasic", {0, 0, 640, 480, 1100});
  SpawnObject(*this, "TAlphaEffectFilter");
  SpawnObject(*this, "TAddEffectFilter");
  for (int layer = 0; layer < 3; ++layer) SpawnObject(*this, "TCountDown", {-50, 100, double(layer)});
  // 3. The scene's own standing objects.
  if (WorldHooks().SetupScene) WorldHooks().SetupScene(*this, Scene);
  else SetupSceneObjects(*this, Scene);
  // 4.
  SkipDraw = true;
}

void TOBJList::StartStageIntro() {
  switch (Stage) {
    case 0:
      // The opening skipped or the episode restarted goes straight to the
      // countdown: the run starts its clocks and its seed here, as it does
      // when the opening hands over, or the attempt would keep the last
      // run's seed and its replay could not be played back.
      StartReady();
      SpawnObject(*this, "TReady", {3000});
      Phase = PhaseReady;
      break;
    case 1:
      Phase = PhaseReady;
      SpawnObject(*this, "TStage2StartingDemo");
      break;
    case 2:
    case 3:
    case 4: {
      static const char* const kDemos[3] = {"TStage3StartingDemo", "TStage4StartingDemo", "TStage5StartingDemo"};
      if (Background3D) Background3D->Reset();
      Phase = PhaseReady;
      SpawnObject(*this, kDemos[Stage - 2]);
      break;
    }
    case SceneMenu:
      if (Background3D) Background3D->Reset();
      break;
    default:
      break;
  }
}

void TOBJList::GoToTitle() {
  if (MusicOn && Music)
    for (int slot = 0; slot < 3; ++slot) Music->FadeOut(slot, 0.0, 0.5);
  ReplayPlaying = false;
  if (Replay) Replay->Clear();
  ResetStage();
  SpawnObject(*this, "TTitle2");
}

void TOBJList::HandleSceneRequest(int Request) {
  if (Request != 0 && TraceOn()) TraceLine("request " + std::to_string(Request));
  const int outer = HandlingRequest;
  HandlingRequest = Request;
  HandleSceneRequestNow(Request);
  HandlingRequest = outer;
}

void TOBJList::HandleSceneRequestNow(int Request) {
  switch (Request) {
    case RequestStartStage: {
      if (Music) Music->StopAll();
      ResetStage();
      SpawnPlayer();
      SpawnObject(*this, "TBoxContrl", {7});
      static const char* const kIntro[5] = {"TStage1StartingDemo", nullptr, "TStage3StartingDemo",
                                            "TStage4StartingDemo", "TStage5StartingDemo"};
      if (Stage >= 0 && Stage <= 4 && kIntro[Stage]) SpawnObject(*this, kIntro[Stage]);
      break;
    }
    case RequestRestart:
      Paused = false;
      KillAll();
      ResetStage();
      SpawnPlayer();
      SpawnObject(*this, "TBoxContrl", {7});
      StartStageIntro();
      break;
    case RequestTitle:
      Paused = false;
      KillAll();
      ChangeScene(SceneMenu, 3);
      Stage = SceneMenu;
      break;
    case RequestPause:
      Paused = true;
      Phase = PhasePaused;
      SpawnObject(*this, "TPause2");
      break;
    case RequestResume:
      Paused = false;
      Phase = PhasePlaying;
      break;
    case RequestReplayEnd:
      Paused = false;
      ReplayPlaying = false;
      KillAll();
      ChangeScene(SceneMenu, 6);
      Stage = SceneMenu;
      break;
    case RequestWeaponSelect:
      KillAll();
      ResetStage();
      SpawnObject(*this, "TBoxContrl", {7});
      SpawnObject(*this, "TWeaponSelect");
      break;
    case RequestReady:
      Phase = PhaseReady;
      StartReady();
      SpawnObject(*this, "TReady", {3000});
      CutScene = false;
      break;
    case RequestLoadStage: {
      KillAll();
      int s = Stage;
      if (auto* sel = dynamic_cast<TStageSelectLink*>(StageSelect.Get())) s = sel->GetSelected();
      ChangeScene(s, 9);
      if (s >= 0 && s < int(SceneLoaded.size())) Stage = s;
      break;
    }
    case RequestOpeningMovie:
      Paused = false;
      KillAll();
      ChangeScene(SceneMenu, 10);
      Stage = SceneMenu;
      break;
    case RequestEnding:
      Paused = false;
      ReplayPlaying = false;
      KillAll();
      ChangeScene(SceneEnding, 11);
      Stage = SceneEnding;
      break;
    default:
      break;
  }
}
