/*
 * Runs the scripted scenes of the episodes as timelines on the object's Age. Each Move compares
 * Age with fixed frame numbers to move the player's ship body, spawn named objects and allies, and
 * set the world's SceneRequest. TCutSceneBase gives every scene the same helpers: a skip latch on
 * the shot button, letterbox bars, ship moves, and sound and music calls that do nothing when the
 * setting is off or no player exists. Skipping in episodes 2, 3 and 5 sets Age to one below the
 * hand-over age, so the normal timeline code performs the hand-over. Episode 1 instead asks for a
 * restart. Each class is registered by name at static initialisation so it can be spawned by that
 * name.
 */
#include "core/screens/Demos.h"

#include <algorithm>

#include "actors/Friend.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "core/SettingsButtons.h"
#include "core/WorldLinks.h"
#include "effects/MotherShip.h"
#include "effects/ScreenFx.h"
#include "engine/audio/MusicPlayer.h"
#include "engine/audio/SoundEffect.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

// Starting spot and scale of one ally in an opening.
struct TAllyPlace {
  int32_t X, Y;
  float Scale;
};

// Move loops over Allies.size(), so each table must hold at least as many entries as the Allies
// array it fills.
constexpr TAllyPlace kStage1Allies[10] = {{200, 200, 0.75f}, {400, 250, 0.5f},  {150, 150, 0.65f}, {400, 100, 0.75f},
                                          {150, 300, 0.65f}, {340, 200, 0.55f}, {87, 295, 0.85f},  {35, 80, 0.75f},
                                          {0, 330, 0.65f},   {180, 55, 0.55f}};
// Used twice: for creation, and at age 155 as the final place shifted by (30, 40).
constexpr TAllyPlace kStage2Allies[10] = {{550, 200, 0.65f}, {500, 380, 0.65f}, {400, 300, 0.5f},  {400, 150, 0.75f},
                                          {380, 105, 0.55f}, {340, 250, 0.55f}, {287, 355, 0.85f}, {200, 250, 0.75f},
                                          {150, 350, 0.65f}, {135, 130, 0.75f}};
constexpr TAllyPlace kStage3Allies[5] = {
    {550, 200, 0.65f}, {200, 380, 0.85f}, {0, 550, 0.75f}, {100, 550, 0.65f}, {-50, 350, 0.75f}};
constexpr TAllyPlace kStage5Allies[5] = {
    {550, 120, 0.85f}, {400, 380, 0.85f}, {287, 300, 0.7f}, {150, 150, 0.75f}, {135, 350, 0.75f}};
// The carrier of episodes 2 and 5, created with type 5.
constexpr TAllyPlace kCarrier = {500, 240, 0.95f};
// Entry i is the age at which ally i of episode 3 gets Command(1).
constexpr int32_t kStage3Launches[5] = {350, 380, 420, 450, 470};

}  // namespace

// Linear in X: X=0 gives 80, X=320 gives 40, X=640 gives 0. An X past 640 gives a negative delay,
// so that ally launches as soon as the window opens.
int32_t AllyLaunchDelay(int32_t X) { return RoundToInt((1.0 - double(X) / 640.0) * 80.0); }

// ---------------------------------------------------------------------------
// Common pieces

TCutSceneBase::TCutSceneBase(TOBJList* Owner) : TOBJ(Owner) { Group = GroupScreen; }

// ShotLatch starts at 1, so a shot button already held when the scene starts cannot skip it. The
// button must first be released.
bool TCutSceneBase::SkipPressed() {
  if (!ButtonsNow[ButtonShot]) {
    ShotLatch = 0;
    return false;
  }
  if (ShotLatch != 0) return false;
  ShotLatch = 1;
  return true;
}

void TCutSceneBase::Letterbox() {
  // Called on every Move while the scene shows, so the bars are spawned again each frame. They
  // cover rows 0 to 32 and 448 to 480 across a width of 640.
  SpawnObject(*Owner, "TBox", {0, 0, 640, 32, 0, 200, 255});
  SpawnObject(*Owner, "TBox", {0, 448, 640, 480, 0, 200, 255});
}

// May return null when the world has no player.
TOBJ* TCutSceneBase::Ship() const { return Owner->Player.Get(); }

// Acts on the ship's body part Parts[1]. Absolute places it at (DX, DY); otherwise it moves it by
// that amount. Does nothing without a ship or that part.
void TCutSceneBase::ShipBody(float DX, float DY, bool Absolute) {
  TOBJ* s = Ship();
  if (!s || !s->Parts[1]) return;
  if (Absolute) s->Parts[1]->MoveTo(DX, DY);
  else s->Parts[1]->MoveBy(DX, DY);
}

void TCutSceneBase::Sound(int Id, int Channel) const {
  if (SoundOn && Owner->SoundEffects) Owner->SoundEffects->Play(Id, Channel);
}
void TCutSceneBase::StopSounds() const {
  if (SoundOn && Owner->SoundEffects) Owner->SoundEffects->StopAll();
}
void TCutSceneBase::PlayMusic(int Slot) const {
  if (MusicOn && Owner->Music) Owner->Music->PlayLooped(Slot);
}
void TCutSceneBase::FadeMusicOut(int Slot) const {
  if (MusicOn && Owner->Music) Owner->Music->FadeOut(Slot, 0.0, 0.5);
}
void TCutSceneBase::StopMusic() const {
  if (MusicOn && Owner->Music) Owner->Music->StopAll();
}

// The new ally is added to the owner's list. Callers keep the returned pointer in TObjectRef
// fields.
TFriend* TCutSceneBase::MakeAlly(int32_t X_, int32_t Y_, float Scale, int32_t Type) {
  auto* a = new TFriend(Owner, X_, Y_, Scale, Type);
  Owner->Add(a);
  return a;
}

// ---------------------------------------------------------------------------
// Episode 1

TStage1StartingDemo::TStage1StartingDemo(TOBJList* Owner) : TCutSceneBase(Owner) {
  Name = "TStage1StartingDemo";
  // The ship starts in boost pose, 496 px left of where it stands, with the scroll forced to -20.
  Owner->CutScene = true;
  Owner->AutoScrollSpeed = false;
  Owner->FixedScrollSpeed = -20;
  if (auto* s = dynamic_cast<TJikiBase*>(Ship())) s->SetBoostPose(true);
  ShipBody(-496, 0, false);
  Sound(14, 1);
  PlayMusic(0);
}

void TStage1StartingDemo::Move() {
  TOBJ::Move();
  TOBJList& w = *Owner;
  Letterbox();
  // For 30 frames the ship gains 11 - ScrollSpeed px per frame, and the forced speed is set one
  // step above the current speed.
  if (Age >= 60 && Age <= 89) {
    ShipBody(float(11 - w.ScrollSpeed), 0, false);
    w.FixedScrollSpeed = w.ScrollSpeed + 1;
  }
  if (Age == 40) {
    // Each ally is put in boost pose and its body moved 550 px left, off the screen edge, to fly
    // in with the mothership.
    MotherShip = SpawnObject(w, "TMotherShip", {-100, 250});
    for (size_t i = 0; i < Allies.size(); ++i) {
      const TAllyPlace& p = kStage1Allies[i];
      TFriend* a = MakeAlly(p.X, p.Y, p.Scale, 3);
      a->SetBoostPose(true);
      if (a->Body()) a->Body()->MoveBy(-550, 0);
      Allies[i] = a;
    }
  }
  if (Age == 90) {
    w.AutoScrollSpeed = true;
    // Snaps the ship to the screen centre once automatic scrolling resumes.
    ShipBody(320, 240, true);
  }
  if (Age == 150) Eraser = SpawnObject(w, "TDemoEraser");
  if (Age == 240) {
    // Only allies still alive explode; each leaves a small explosion at its spot before vanishing.
    for (auto& r : Allies)
      if (TFriend* a = r.Get(); a && !a->Dead) {
        SpawnObject(w, "TExpSmall", {a->X, a->Y, 0, 5, 0});
        a->Vanish();
      }
    // Start is called only when the spawned object really is a TMotherShip.
    if (auto* m = dynamic_cast<TMotherShip*>(MotherShip.Get())) m->Start();
    // The ship, driven by the input record during the scene, boosts.
    if (w.Replay) w.Replay->Input[4] = 1;
  }
  // Hand-over to the get-ready overlay, then the scene ends.
  if (Age == 430) {
    w.SceneRequest = RequestReady;
    Kill();
  }
  // The Dead test keeps a skip from running on the frame the scene already killed itself.
  if (!Dead && SkipPressed()) Skip();
}

void TStage1StartingDemo::Skip() {
  StopSounds();
  // A skip here asks for a restart, not the ready request, and clears the cut-scene flag itself.
  Owner->SceneRequest = RequestRestart;
  Owner->CutScene = false;
  Kill();
}

// Removes any allies still present and gives scrolling back to automatic control.
void TStage1StartingDemo::Teardown() {
  for (auto& r : Allies)
    if (TFriend* a = r.Get()) a->Vanish();
  Owner->AutoScrollSpeed = true;
}

static const bool kReg1 = RegisterObjectClass<TStage1StartingDemo>("TStage1StartingDemo");

// ---------------------------------------------------------------------------
// Episode 2

TStage2StartingDemo::TStage2StartingDemo(TOBJList* Owner) : TCutSceneBase(Owner) {
  Name = "TStage2StartingDemo";
  Owner->CutScene = true;
  Owner->AutoScrollSpeed = false;
  Blur = SpawnObject(*Owner, "TStage2ScrollBlur");
  Owner->FixedScrollSpeed = -20;
  SetBloomParams(Owner, 255, 0, 60, 47, 47);
  if (Owner->Phase == PhaseReady) {
    // Skip runs before the music calls below, so a retry still restarts music slot 1.
    Skip();  // a retry goes straight to the hand-over
  } else {
    // A fresh start places the world at distance 2000 with the 3D camera offset by 1400, then
    // spawns the boss at (-100, 240).
    Owner->ScrollDistance = 2000;
    if (Owner->Background3D) Owner->Background3D->SetCameraOffset(1400, 0, 0);
    Sound(14, 1);
    SpawnObject(*Owner, "TStage2Boss2", {-100, 240});
  }
  StopMusic();
  PlayMusic(1);
}

void TStage2StartingDemo::SetBlur(bool On) {
  // Does nothing once the blur object is gone or is not a TStage2ScrollBlur.
  if (auto* b = dynamic_cast<TStage2ScrollBlur*>(Blur.Get())) b->SetActive(On);
}

void TStage2StartingDemo::MakeAllies() {
  // The guard stops a skip followed by age 120 from making the squadron twice.
  if (AlliesMade) return;
  AlliesMade = true;
  for (size_t i = 0; i < Allies.size(); ++i) {
    const TAllyPlace& p = kStage2Allies[i];
    TFriend* a = MakeAlly(p.X, p.Y, p.Scale, 6);
    // The left shift grows with size: scale 0.5 moves the body 275 px and scale 0.85 moves it
    // 467.5 px.
    if (a->Body()) a->Body()->MoveBy(-550.0f * p.Scale, 0);
    Allies[i] = a;
  }
  TFriend* c = MakeAlly(kCarrier.X, kCarrier.Y, kCarrier.Scale, 5);
  if (c->Body()) c->Body()->MoveBy(-550.0f * kCarrier.Scale, 0);
  Carrier = c;
}

void TStage2StartingDemo::Move() {
  TOBJ::Move();
  TOBJList& w = *Owner;
  if (w.CutScene) {
    Letterbox();
    // The scene advances the distance itself while the world flags a cut scene, wrapping through
    // WrapAdd.
    w.ScrollDistance = WrapAdd(w.ScrollDistance, w.ScrollSpeed);
  }
  // Raises the forced scroll speed one step per frame in two windows: ages 0 to 30, and 130 to
  // 154.
  if ((Age >= 0 && Age <= 30) || (Age >= 130 && Age <= 154)) w.FixedScrollSpeed = w.ScrollSpeed + 1;
  if (Age == 10) SetBlur(false);
  if (Age == 80) w.FixedScrollSpeed = -20;
  if (Age == 90) SetBlur(true);
  if (Age == 120) MakeAllies();
  if (Age >= 121 && Age <= 155) ShipBody(float(5 - w.ScrollSpeed), 0, false);
  if (Age == 128) {
    // Jumps to distance 2355 with the camera reset, under the blur that age 129 then turns off.
    w.ScrollDistance = 2355;
    if (w.Background3D) w.Background3D->SetCameraOffset(0, 0, 0);
  }
  if (Age == 129) SetBlur(false);
  if (Age == 155) {
    // Hand-over at age 155: each ally is moved to its table spot plus (30, 40), scroll speed is
    // set to 5, the ready request is raised, and the carrier receives Command(2).
    w.StartDistance = 2115;
    auto putBack = [](TFriend* a, const TAllyPlace& p) {
      if (a && a->Body()) a->Body()->MoveTo(float(p.X + 30), float(p.Y + 40));
    };
    for (size_t i = 0; i < Allies.size(); ++i) putBack(Allies[i].Get(), kStage2Allies[i]);
    putBack(Carrier.Get(), kCarrier);
    w.ScrollSpeed = 5;
    w.SceneRequest = RequestReady;
    w.AutoScrollSpeed = true;
    ShipBody(320, 240, true);
    if (TFriend* c = Carrier.Get()) c->Command(2);
  }
  // The squadron departs while the player already plays.
  if (Age >= 255 && Age <= 600 && Launched <= 9) {
    // An ally launches once Age - 255 reaches its delay. For example, ally 0 at X=550 waits 11
    // frames and goes at age 266. Launched counts launches and ends the window after the tenth.
    for (size_t i = 0; i < Allies.size(); ++i) {
      TFriend* a = Allies[i].Get();
      if (!a || a->Dead) continue;
      if (int32_t(i) >= Launched && Age - 255 >= AllyLaunchDelay(a->X)) {
        a->Command(1);
        Launched += 1;
      }
    }
  }
  if (Age == 601) Kill();
  // Skipping only means something before the hand-over.
  if (!Dead && w.CutScene && SkipPressed()) Skip();
}

void TStage2StartingDemo::Skip() {
  // One below the hand-over age. The scroll is forced to -1000, the camera is reset and the blur
  // is removed, and the allies are made if age 120 has not made them yet.
  Age = 154;
  StopSounds();
  Owner->FixedScrollSpeed = -1000;
  if (Owner->Background3D) Owner->Background3D->SetCameraOffset(0, 0, 0);
  if (TOBJ* b = Blur.Get()) b->Kill();
  Blur = nullptr;
  MakeAllies();
}

void TStage2StartingDemo::Teardown() {
  // Removes the blur if a skip has not already done so.
  if (TOBJ* b = Blur.Get()) b->Kill();
  Owner->AutoScrollSpeed = true;
}

static const bool kReg2 = RegisterObjectClass<TStage2StartingDemo>("TStage2StartingDemo");

// ---------------------------------------------------------------------------
// Episode 3

TStage3StartingDemo::TStage3StartingDemo(TOBJList* Owner) : TCutSceneBase(Owner) {
  Name = "TStage3StartingDemo";
  Owner->CutScene = true;
  Owner->ScrollDistance = 0;
  ShipBody(320, 240, true);
  // The allies stand at their table spots from the first frame, with no offset.
  for (size_t i = 0; i < Allies.size(); ++i) {
    const TAllyPlace& p = kStage3Allies[i];
    Allies[i] = MakeAlly(p.X, p.Y, p.Scale, 7);
  }
  PlayMusic(0);
  if (Owner->Phase == PhaseReady) Skip();
}

void TStage3StartingDemo::Move() {
  TOBJ::Move();
  TOBJList& w = *Owner;
  if (w.CutScene) {
    Letterbox();
    w.ScrollDistance = WrapAdd(w.ScrollDistance, w.ScrollSpeed);
  }
  if (Age == 1) Sound(57, 0);
  // Each ally launches at its own age from kStage3Launches; a missing ally is passed over.
  for (size_t i = 0; i < 5; ++i)
    if (Age == kStage3Launches[i])
      if (TFriend* a = Allies[i].Get()) a->Command(1);
  // Hand-over at 520. The remaining allies vanish at the same moment.
  if (Age == 520) {
    w.StartDistance = 2600;
    w.ScrollSpeed = 5;
    w.SceneRequest = RequestReady;
    w.AutoScrollSpeed = true;
    for (auto& r : Allies)
      if (TFriend* a = r.Get()) a->Vanish();
  }
  if (Age == 701) Kill();
  if (!Dead && w.CutScene && SkipPressed()) Skip();
}

void TStage3StartingDemo::Skip() {
  // One below the hand-over age. The allies already exist from construction, so only the sounds
  // need stopping.
  Age = 519;
  StopSounds();
}

static const bool kReg3 = RegisterObjectClass<TStage3StartingDemo>("TStage3StartingDemo");

// ---------------------------------------------------------------------------
// Episode 4

TStage4StartingDemo::TStage4StartingDemo(TOBJList* Owner) : TCutSceneBase(Owner) {
  // Sets no cut-scene flag and draws no letterbox, so it has no skip. Its only work is the ready
  // request at age 1 and the boost pose, until the boost ends at age 150.
  Name = "TStage4StartingDemo";
  Owner->ScrollDistance = 520;
  Owner->StartDistance = 520;
  Owner->ScrollSpeed = 5;
  ShipBody(320, 240, true);
  PlayMusic(0);
  FadeMusicOut(1);
}

void TStage4StartingDemo::Move() {
  TOBJ::Move();
  if (Age == 1) {
    Owner->SceneRequest = RequestReady;
    if (auto* s = dynamic_cast<TJikiBase*>(Ship())) s->SetBoostPose(true);
  }
  if (Age == 150)
    if (auto* s = dynamic_cast<TJikiBase*>(Ship())) s->SetBoostActive(false);
  if (Age == 151) Kill();
}

static const bool kReg4 = RegisterObjectClass<TStage4StartingDemo>("TStage4StartingDemo");

// ---------------------------------------------------------------------------
// Episode 5

TStage5StartingDemo::TStage5StartingDemo(TOBJList* Owner) : TCutSceneBase(Owner) {
  Name = "TStage5StartingDemo";
  Owner->CutScene = true;
  Owner->StartDistance = 0;
  ShipBody(320, 240, true);
  // Skip runs before the music calls, so a retry still plays slot 0 and fades slot 1.
  if (Owner->Phase == PhaseReady) Skip();
  PlayMusic(0);
  FadeMusicOut(1);
}

void TStage5StartingDemo::MakeAllies() {
  if (AlliesMade) return;
  AlliesMade = true;
  for (size_t i = 0; i < Allies.size(); ++i) {
    const TAllyPlace& p = kStage5Allies[i];
    // Unlike episode 2, allies appear in place without a left shift.
    Allies[i] = MakeAlly(p.X, p.Y, p.Scale, 6);
  }
  Carrier = MakeAlly(kCarrier.X, kCarrier.Y, kCarrier.Scale, 5);
}

void TStage5StartingDemo::Move() {
  TOBJ::Move();
  TOBJList& w = *Owner;
  if (w.CutScene) {
    Letterbox();
    w.ScrollDistance = WrapAdd(w.ScrollDistance, w.ScrollSpeed);
  }
  if (Age == 1) MakeAllies();
  if (Age == 60) {
    w.StartDistance = 300;
    w.SceneRequest = RequestReady;
    ShipBody(320, 240, true);
    if (TFriend* c = Carrier.Get()) c->Command(2);
  }
  // Same launch rule as episode 2, counted from age 160 and stopping after five launches.
  if (Age >= 160 && Age <= 600 && Launched <= 4) {
    for (size_t i = 0; i < Allies.size(); ++i) {
      TFriend* a = Allies[i].Get();
      if (!a || a->Dead) continue;
      if (int32_t(i) >= Launched && Age - 160 >= AllyLaunchDelay(a->X)) {
        a->Command(1);
        Launched += 1;
      }
    }
  }
  if (Age == 601) Kill();
  if (!Dead && w.CutScene && SkipPressed()) Skip();
}

void TStage5StartingDemo::Skip() {
  // One below the hand-over at 60. The allies are made here because age 1 may not have passed yet.
  Age = 59;
  MakeAllies();
}

static const bool kReg5 = RegisterObjectClass<TStage5StartingDemo>("TStage5StartingDemo");

// ---------------------------------------------------------------------------
// After episode 2: the ship climbs away and the submarine surfaces.

TSubmarineDemo::TSubmarineDemo(TOBJList* Owner) : TCutSceneBase(Owner) {
  Name = "TSubmarineDemo";
  Owner->CutScene = true;
  Owner->AutoScrollSpeed = false;
  Owner->ScrollDistance = 70000;
  FadeMusicOut(2);
}

void TSubmarineDemo::Move() {
  TOBJ::Move();
  TOBJList& w = *Owner;
  // Each frame the ship body climbs 10 px and the distance grows by 5.
  ShipBody(0, -10, false);
  w.ScrollDistance = WrapAdd(w.ScrollDistance, 5);
  if (Age == 170 && SoundOn && w.SoundEffects) w.SoundEffects->PlayScaled(56, 0, 100);
  if (Age == 180) SpawnObject(w, "TSubmarine", {-700, 300});
  if (Age == 390) SpawnObject(w, "TBoxContrl", {0});
  if (Age == 510) Kill();
}

// Every kill, including one from outside the timeline, sends the world to the replay end when a
// replay plays, and to the title otherwise.
void TSubmarineDemo::Kill() {
  TOBJ::Kill();
  Owner->SceneRequest = Owner->ReplayPlaying ? RequestReplayEnd : RequestTitle;
}

static const bool kRegSub = RegisterObjectClass<TSubmarineDemo>("TSubmarineDemo");

// ---------------------------------------------------------------------------
// The end of episode 4: the ship flies on until the result timer runs.

TStage4EndingDemo::TStage4EndingDemo(TOBJList* Owner) : TCutSceneBase(Owner) {
  Name = "TStage4EndingDemo";
  Owner->AutoScrollSpeed = false;
  Step = 0;
}

void TStage4EndingDemo::Move() {
  // TOBJ::Move runs last here, unlike in the other scenes, so every Age test below sees the value
  // from before that call.
  TOBJList& w = *Owner;
  const bool sound = SoundOn && w.SoundEffects;
  // While Step is 0 or 1, sound 39 repeats on channel 10 each time Age is a multiple of 600.
  if ((Step == 0 || Step == 1) && Mod(Age, 600) == 0 && sound) w.SoundEffects->PlayScaled(39, 10, 150);
  switch (Step) {
    case 0:
      // Steps go 0, 1, 2, 3 in order, each waiting for a scroll distance or one frame.
      if (w.ScrollDistance >= 64300) {
        if (auto* s = dynamic_cast<TJikiBase*>(Ship())) s->SetBoostActive(false);
        Step = 1;
      }
      break;
    case 1:
      if (w.ScrollDistance >= 67500) {
        SpawnObject(w, "TBoxContrl", {5});
        if (sound) {
          w.SoundEffects->Play(13, 0);
          w.SoundEffects->StopChannel(10);
        }
        Step = 2;
        if (!w.ResultShown) StopMusic();
      }
      break;
    case 2:
      w.ClearFrame = w.Frame;  // the world's result timer counts from here
      Step = 3;
      break;
    default:
      break;
  }
  // Adds 5 only while below 72000, so the distance stops between 72000 and 72004.
  if (w.ScrollDistance < 72000) w.ScrollDistance += 5;
  // The result at once, but only once the episode was ever cleared.
  if (!ButtonsNow[ButtonShot]) {
    ButtonsLatched[ButtonShot] = 0;
  } else if (!ButtonsLatched[ButtonShot]) {
    // Stage is clamped into the table's range before it indexes TimeRanking.
    const size_t category = size_t(std::clamp(int(w.Stage), 0, int(TimeRanking.size()) - 1));
    // The best entry's TimeLeft being above 0 is what lets the result be called up early. The
    // latch is set only when the result is spawned.
    if (!w.ResultShown && TimeRanking[category][0].TimeLeft > 0) {
      SpawnObject(w, "TResult2");
      ButtonsLatched[ButtonShot] = 1;
      StopMusic();
    }
  }
  TOBJ::Move();
}

void TStage4EndingDemo::Teardown() {
  // Stops the channel 10 loop started on the first Move.
  if (SoundOn && Owner->SoundEffects) Owner->SoundEffects->StopChannel(10);
}

static const bool kRegEnd4 = RegisterObjectClass<TStage4EndingDemo>("TStage4EndingDemo");
