/*
 * Runs the title screen and the menu scene's 3D backdrop. TTitle2 moves through three states:
 * title, menu and leaving. Its first shot press builds the menu lines and slides the bands. A menu
 * choice spawns the chosen screen by name, or asks the application to end, then sends everything
 * away and kills the title. TStageSelectScreenMng applies one row of a backdrop table per episode.
 * Its Move fades the ripple overlay each step and, on the last episode, loops a slow camera drift.
 */
#include "core/screens/Title.h"

#include <algorithm>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Replay.h"
#include "core/SceneLoad.h"
#include "core/SettingsButtons.h"
#include "core/screens/MenuLines.h"
#include "core/screens/ScreenParts.h"
#include "core/screens/TextSprites.h"
#include "engine/audio/MusicPlayer.h"
#include "engine/base/VectorMath.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/SpriteEX.h"
#include "platform/app/App.h"

namespace {

struct TMenuLine {
  const char* Text;
};
const TMenuLine kMenu[TTitle2::MenuLineCount] = {{"Game Start"}, {"Replay"},     {"Config"}, {"Ranking"},
                                                 {"Netranking"}, {"Name entry"}, {"Quit"}};

constexpr const char* kCopyright = "(c)2026 varnolith";

// True when every entry of PlayerName holds the blank index, an empty name included; a blank name
// sends Game Start to TConnectAsk instead of TTutorial.
bool NameIsBlank() {
  for (int32_t c : PlayerName)
    if (c != NameBlankIndex) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TTitle2

std::string TTitle2::ReleaseText() { return "release no." + std::to_string(int(ReplayVersion)) + "b"; }

TTitle2::TTitle2(TOBJList* Owner) : TOBJ(Owner), Input(Owner, false) {
  Name = "TTitle2";
  Group = GroupScreen;
  using screens::MakePart;
  const uint32_t black = 0xFF000000u;
  // Each black band is a small texel patch stretched to full width. Captions and panel hang under
  // the upper band, so they follow its slides.
  MakePart(this, PartUpperBand, 0, 0, 640, 256, 150, sbAlpha, TexEffects1, 17, 1, 31, 15, black);
  MakePart(this, PartLowerBand, 0, 432, 640, 64, 150, sbAlpha, TexEffects1, 17, 1, 31, 15, black);
  TJoint* upper = Parts[PartUpperBand];
  screens::Hang(upper, MakePart(this, PartCaptionLeft, 0, 224, 240, 32, 140, sbAlpha, TexGauge, 129, 337, 368, 368));
  screens::Hang(upper,
                MakePart(this, PartCaptionRight, 240, 224, 224, 32, 140, sbAlpha, TexGauge, 129, 369, 351, 400));
  // The menu panel turns a quarter turn about its top-left corner (its
  // pivot from creation), which lays it left of that corner behind the menu
  // lines, and starts folded flat onto the corner's row.
  if (TJoint* panel = MakePart(this, PartPanel, 189, 245, 370, 320, 210, sbAlpha, TexStageExtra, 81, 129, 255, 255)) {
    panel->Sprite->SetColorComponent(160, 0);
    panel->Rotate(1024);
    panel->SetScale(1.0f, PanelScale);
    screens::Hang(upper, panel);
  }
  // The highlight grows from its left end.
  if (TJoint* bar = MakePart(this, PartHighlight, -16, 224, 320, 32, 205, sbAlpha, TexGauge, 161, 417, 320, 448))
    bar->SetScale(HighlightScale, 1.0f);
  // Covers the six parts 0..5 made above.
  PartCount = 6;

  auto* copyright = new TSprSentence(Owner, kCopyright, 358, 432, -2, 4);
  Owner->Add(copyright);
  CopyrightLine = copyright;
  auto* release = new TSprSentence(Owner, ReleaseText(), 406, 448, -2, 4);
  Owner->Add(release);
  ReleaseLine = release;

  Menu = std::make_unique<TCursorList>(Owner);
  SpawnObject(*Owner, "TBoxContrl", {3});
}

TTitle2::~TTitle2() = default;

void TTitle2::Teardown() {
  // The menu's lines belong to the world: a menu still up goes with us.
  Menu.reset();
}

// The two lines are separate objects, so they are killed here too; a line already gone yields null
// from Get and is skipped.
void TTitle2::Kill() {
  TOBJ::Kill();
  if (TSprSentence* s = CopyrightLine.Get()) s->Kill();
  if (TSprSentence* s = ReleaseLine.Get()) s->Kill();
}

void TTitle2::Move() {
  TOBJ::Move();
  // Input runs first, so a choice made this step is already handled by the state branch below in
  // the same step.
  InputStep();
  if (State[0] == StateMenu) {
    for (int p : {PartUpperBand, PartLowerBand})
      if (Parts[size_t(p)]) Parts[size_t(p)]->Approach();
    // Panel and highlight grow by 0.08 per step from 0.01: 0.97 after twelve steps and 1.05 on the
    // thirteenth, where growth stops.
    if (PanelScale < 1.0f) {
      PanelScale = float(double(PanelScale) + 0.08);
      if (Parts[PartPanel]) Parts[PartPanel]->SetScale(1.0f, PanelScale);
    }
    if (HighlightScale < 1.0f) {
      HighlightScale = float(double(HighlightScale) + 0.08);
      if (Parts[PartHighlight]) Parts[PartHighlight]->SetScale(HighlightScale, 1.0f);
    }
  } else if (State[0] == StateLeaving) {
    for (int p : {PartUpperBand, PartLowerBand})
      if (Parts[size_t(p)]) Parts[size_t(p)]->Approach();
    // Timer counts leaving steps from 0 and is checked before it is raised, so Kill comes on the
    // step that sees 31.
    if (Timer[0] > 30) Kill();
    Timer[0] += 1;
  }
}

void TTitle2::InputStep() {
  Input.BeginStep();
  // A shot press reaches Act in every state; Act ignores it while leaving.
  if (Input.Press(ButtonShot)) Act();
  if (State[0] != StateMenu) return;
  // Only in the menu: a vertical repeat moves Index within the seven lines and restarts the
  // highlight.
  if (const int d = Input.RepeatY(); d != 0) {
    Index = WrapIndex(Index, d, MenuLineCount);
    MoveHighlight();
    PlayCursorSound(Owner);
  }
}

void TTitle2::MoveHighlight() {
  // Resets the scale so the bar regrows under the new line. Its y matches AddLine's 224 + 28 n;
  // e.g. Index 3 sits at 308.
  HighlightScale = 0.01f;
  if (TJoint* bar = Parts[PartHighlight]) {
    bar->MoveTo(-16.0f, float(224 + 28 * Index));
    bar->SetScale(HighlightScale, 1.0f);
  }
}

void TTitle2::Act() {
  switch (State[0]) {
    case StateTitle: {
      // Lines enter from 320 to their left. The bands move to their menu targets, and both
      // sentence roots jump to x 700, beyond the 640-wide bands.
      Menu->SetEntryOffset(-320, 0);
      for (int n = 0; n < MenuLineCount; ++n) Menu->AddLine(kMenu[n].Text, -16, 224 + 28 * n, -2, 224, n, 4, 8, 0);
      State[0] = StateMenu;
      if (Parts[PartUpperBand]) Parts[PartUpperBand]->SetTarget(0, -48, 16);
      if (Parts[PartLowerBand]) Parts[PartLowerBand]->SetTarget(0, 448, 16);
      for (TSprSentence* s : {CopyrightLine.Get(), ReleaseLine.Get()})
        if (s && s->Root()) s->Root()->MoveTo(700.0f, 0.0f);
      if (MusicOn && Owner->Music) Owner->Music->FadeIn(3, 1.0, 2.0);
      break;
    }
    case StateMenu: {
      TOBJ* next = nullptr;
      switch (Index) {
        case 0:
          next = SpawnObject(*Owner, NameIsBlank() ? "TConnectAsk" : "TTutorial");
          // Without the first-game screens the way still leads where they
          // end: the weapon select.
          if (!next) Owner->SceneRequest = RequestWeaponSelect;
          break;
        case 1:
          next = SpawnObject(*Owner, "TLocalReplayViewer");
          break;
        case 2:
          next = SpawnObject(*Owner, "TConfig2");
          break;
        case 3:
          next = SpawnObject(*Owner, "TLocalRanking");
          break;
        case 4:
          next = SpawnObject(*Owner, "TNetRankingReplayViewer");
          break;
        case 5:
          next = SpawnObject(*Owner, "TNameEntry2", {0});
          break;
        default:
          break;
      }
      // The last line asks the application to end but still runs the leaving sequence below.
      if (Index == MenuLineCount - 1) {
        plat::app::Application::Instance().Terminate();
      } else {
        // A screen that could not be made leaves the menu standing rather
        // than an empty scene.
        if (!next && Index != 0) return;
        PlayConfirmSound(Owner);
      }
      // Lines leave toward x -320, the bands slide off the top and bottom, and the highlight is
      // hidden; Move then kills the title.
      State[0] = StateLeaving;
      Menu->LeaveAll(-320, 224);
      if (Parts[PartUpperBand]) Parts[PartUpperBand]->SetTarget(0, -800, 16);
      if (Parts[PartLowerBand]) Parts[PartLowerBand]->SetTarget(0, 600, 16);
      if (Parts[PartHighlight]) Parts[PartHighlight]->Sprite->Visible = 0;
      break;
    }
    default:
      break;
  }
}

static const bool kRegTitle = RegisterObjectClass<TTitle2>("TTitle2");

// ---------------------------------------------------------------------------
// TStageSelectScreenMng

namespace {

// One row per episode: camera position and angles, field of view (0 keeps the current one), an
// optional light direction, and optional bloom values passed as given to SetBloomColor.
struct TBackdrop {
  TVector3 Camera;
  int32_t AngleX, AngleY, AngleZ;
  int32_t Fov;  // 0: unchanged
  bool HasLight;
  TVector3 Light;
  bool HasBloom;
  int32_t Bloom[5];
};
const TBackdrop kBackdrops[5] = {
    {{-20000, 0, 0}, 0, 0, 0, 0, false, {}, true, {255, 0, 36, 23, 20}},
    {{0, 0.3f, 3}, 3968, 0, 0, 90, true, {0, -0.1f, 1}, true, {255, 0, 60, 47, 47}},
    {{20000, 0, 0}, 320, 0, 0, 90, true, {1, -0.1f, 0}, true, {255, 0, 47, 47, 47}},
    {{30000, -5, 8.7f}, 0, 0, 0, 45, true, {0, 0, 1}, true, {255, 0, 47, 47, 47}},
    {{40000, 6.184f, -4.09f}, 576, 384, 0, 45, true, {1, -0.5f, 1}, false, {}},
};

}  // namespace

TStageSelectScreenMng::TStageSelectScreenMng(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TStageSelectScreenMng";
  Group = GroupScreen;
  // Episode is 0 before SetEpisode(0), so the first call applies backdrop 0 without a ripple and
  // without the sea.
  Episode = 0;
  // The ripple overlay, a 700 x 540 bump effect over the sea texture, exists only with ExEffects;
  // PartCount is set to 1 only when it is made.
  if (ExEffects) {
    if (TJoint* j = screens::MakePart(this, 0, 0, 0, 700, 540, 15000, sbAlpha, TexEffects1, 65, 81, 112, 128,
                                      0xFFC0C0C0u)) {
      TSpriteEX* s = j->Sprite.get();
      s->EffectMode = 1;
      s->EffectZoom = 1.0f;
      s->BumpTexture = TexStageSea;
      s->EffectAmount = 1.0f;
      PartCount = 1;
    }
  }
  SetEpisode(0);
}

TSpriteEX* TStageSelectScreenMng::Overlay() const { return Parts[0] ? Parts[0]->Sprite.get() : nullptr; }

void TStageSelectScreenMng::KillSea() {
  // Kills the sea objects still alive and clears each reference, so a second call or a later Get
  // sees null.
  for (TObjectRef<>* r : {&Sea, &UnderSea, &DawnCloud}) {
    if (TOBJ* o = r->Get()) o->Kill();
    r->Reset();
  }
}

void TStageSelectScreenMng::Teardown() {
  // Only episode 1 holds sea objects.
  if (Episode == 1) KillSea();
}

void TStageSelectScreenMng::SetEpisode(int32_t E) {
  // E.g. 7 shows episode 4 and -1 shows episode 0.
  E = std::clamp(E, 0, 4);
  // 1.
  if (Episode == 1 && E != 1) KillSea();
  // 2.
  const TBackdrop& b = kBackdrops[E];
  // Without a scene manager only the bloom, sea and ripple steps take effect.
  if (TSceneManager* sm = Owner->SceneManager.get()) {
    sm->SetCameraPosition(b.Camera.X, b.Camera.Y, b.Camera.Z);
    sm->SetCameraAngles(b.AngleX, b.AngleY, b.AngleZ);
    if (b.Fov) sm->SetFieldOfView(b.Fov);
    if (b.HasLight && sm->Light) sm->Light->SetDirection(b.Light);
    if (E == 1) sm->SetFog(0xEE3390u, 5.0f, 20.0f);
  }
  if (b.HasBloom) SetBloomColor(Owner, b.Bloom[0], b.Bloom[1], b.Bloom[2], b.Bloom[3], b.Bloom[4]);
  // The sea objects are made only when entering 1 from another episode, so choosing 1 again keeps
  // the ones already up.
  if (E == 1 && Episode != 1) {
    Sea = SpawnObject(*Owner, "TSea", {0.0, 3.0});
    UnderSea = SpawnObject(*Owner, "TUnderSea");
    DawnCloud = SpawnObject(*Owner, "TDawncloud");
  }
  // 3. A new episode ripples the picture again.
  if (E != Episode && ExEffects)
    if (TSpriteEX* s = Overlay()) {
      // Restarts the ripple at full effect and full alpha at the origin; Move then fades it out.
      s->EffectAmount = 1.0f;
      s->SetColorComponent(255, 0);
      s->MoveTo(0, 0);
    }
  // 4.
  Drift = 0;
  // Episode is updated last because every step above compares against the old value.
  Episode = E;
}

void TStageSelectScreenMng::Move() {
  TOBJ::Move();
  if (ExEffects)
    if (TSpriteEX* s = Overlay()) {
      // The effect drops 0.033 per step, so 1.0 goes below zero on step 31. Alpha drops 6 per step
      // and stops at 0, reaching it after 43 steps from 255. The overlay also drifts one pixel up
      // and left per step.
      if (s->EffectAmount > 0) s->EffectAmount = float(double(s->EffectAmount) - 0.033);
      s->SetColorComponent(uint8_t(std::max(0, int(s->GetColorComponent(0)) - 6)), 0);
      s->MoveBy(-1, -1);
    }
  // The camera creeps 0.05 per step. Once Drift reaches 10, after about 200 steps, the camera is
  // moved back by Drift and the remainder is kept, so it loops over ten units.
  if (Episode == 4) {
    TSceneManager* sm = Owner->SceneManager.get();
    if (sm) sm->MoveCamera(0.05f, 0, 0);
    Drift = float(double(Drift) + 0.05);
    if (Drift >= 10) {
      if (sm) sm->MoveCamera(-Drift, 0, 0);
      Drift = float(double(Drift) - 10);
    }
  }
}

static const bool kRegStageSelect = RegisterObjectClass<TStageSelectScreenMng>("TStageSelectScreenMng");
