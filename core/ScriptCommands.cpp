/*
 * Implements the stage-script commands and registers them on a script engine. Each handler gets
 * the world, the entry's object and the parsed arguments. Creating commands turn their arguments
 * into doubles and hand them to SpawnObject by class name. Commands on the script's object cast it
 * to one of the link interfaces, and log once and do nothing when the cast fails. Arguments are
 * read per type: a.Int(k) is the k-th int of the line, not its k-th field, so ints, singles,
 * strings and bools are counted separately.
 */
#include "core/ScriptCommands.h"

#include <string_view>

#include "core/GameObject.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/ScriptEngine.h"
#include "core/Settings.h"
#include "engine/audio/SoundEffect.h"
#include "engine/graphics/QMScene.h"

namespace {

using TArgs = TScriptArgs;

// Creates an object of a class of the creation table and adds it to the
// world (a class not registered yet is skipped with the table's log line).
void Spawn(TOBJList* w, std::string_view name, std::initializer_list<TObjectArg> values, TCallSite where = {}) {
  // A null world skips the creation silently, with no log line.
  if (!w) return;
  SpawnObject(*w, name, TObjectArgs(values), std::move(where));
}

// A command that needs an object of some kind and did not get one.
void WrongObject(const char* command, const char* kind) {
  // Keyed by the command name, so each command reports a wrong object at most once until
  // SetScriptLog clears the keys, however often the script runs it.
  ScriptLogOnce(command, std::string("script command ") + command + " needs " + kind + "; skipped");
}

// dynamic_cast gives null both for a null object and for one of another kind; both cases log, and
// every caller then returns without acting.
template <class T>
T* ObjectAs(TOBJ* obj, const char* command, const char* kind) {
  T* t = dynamic_cast<T*>(obj);
  if (!t) WrongObject(command, kind);
  return t;
}

// Clamps a key direction to -1, 0 or 1, so a script value of 5 becomes 1 and -3 becomes -1.
int32_t Sign(int32_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// --- objects and world ---

void CmdKill(TOBJList*, TOBJ* obj, const TArgs&) {
  // Kill reports through WrongObject too, so a missing object is logged once per command.
  if (obj) obj->Kill();
  else WrongObject("Kill", "an object to run with");
}

// The first two ints are horizontal and vertical, the three bools the buttons.
void CmdKeyBoardInput(TOBJList* w, TOBJ* obj, const TArgs& a) {
  auto* t = ObjectAs<TTutorialLink>(obj, "TKeyBoard_Imput", "the tutorial as the script's object");
  if (!t) return;
  int32_t h = Sign(a.Int(0)), v = Sign(a.Int(1));
  bool b0 = a.Bool(0), b1 = a.Bool(1), b2 = a.Bool(2);
  // The ship reads this record during the tutorial (a cut scene).
  if (w && w->Replay) {
    // The replay input takes vertical first, then horizontal, the reverse of the argument order;
    // the buttons go in as 0 or 1.
    auto& in = w->Replay->Input;
    in[0] = int8_t(v);
    in[1] = int8_t(h);
    in[2] = b0 ? 1 : 0;
    in[3] = b1 ? 1 : 0;
    in[4] = b2 ? 1 : 0;
  }
  // The keyboard display is updated even when the world or its replay is missing.
  t->SetKeys(h, v, b0, b1, b2);
}

void CmdMakeCursor(TOBJList*, TOBJ* obj, const TArgs& a) {
  // a.Str(0) is the text; the five ints follow in field order as X, delay, width, spacing and Y.
  if (auto* t = ObjectAs<TTutorialLink>(obj, "TTutorial_MakeCursor", "the tutorial as the script's object"))
    t->MakeCursor(a.Str(0), a.Int(0), a.Int(1), a.Int(2), a.Int(3), a.Int(4));
}

// The first int selects the class and kinds outside 0..3 create nothing; x, y and pattern are the
// next three ints, TStage4Guard gets only x and y, and TZ01Gene gets a fourth value 0.
void CmdZakoGene(TOBJList* w, TOBJ*, const TArgs& a) {
  double x = a.Int(1), y = a.Int(2), pattern = a.Int(3);
  switch (a.Int(0)) {
    case 0: Spawn(w, "TZ01Gene", {x, y, pattern, 0}); break;
    case 1: Spawn(w, "TZ02Gene", {x, y, pattern}); break;
    case 2: Spawn(w, "TZ02_6Gene", {x, y, pattern}); break;
    case 3: Spawn(w, "TStage4Guard", {x, y}); break;
    default: break;
  }
}

void CmdAttractionCursor(TOBJList* w, TOBJ*, const TArgs& a) {
  Spawn(w, "TAttractionCursor", {double(a.Int(0)), double(a.Int(1)), double(a.Int(2)), double(a.Int(3))});
}

void CmdZako2_01(TOBJList* w, TOBJ*, const TArgs& a) {
  Spawn(w, "TZ02_1Gene", {double(a.Int(0)), double(a.Int(1)), double(a.Int(2))});
}

void CmdZako2_02(TOBJList* w, TOBJ*, const TArgs& a) {
  // The bool, the eighth argument, goes in as 1.0 or 0.0 after the seven ints.
  Spawn(w, "TZako2_02",
        {double(a.Int(0)), double(a.Int(1)), double(a.Int(2)), double(a.Int(3)), double(a.Int(4)), double(a.Int(5)),
         double(a.Int(6)), a.Bool(0) ? 1.0 : 0.0});
}

void CmdZako2_03(TOBJList* w, TOBJ*, const TArgs& a) {
  Spawn(w, "TZako2_03",
        {double(a.Int(0)), double(a.Int(1)), double(a.Int(2)), double(a.Int(3)), double(a.Int(4)),
         a.Bool(0) ? 1.0 : 0.0});
}

void CmdZako2_04(TOBJList* w, TOBJ*, const TArgs& a) {
  Spawn(w, "TZako2_04", {double(a.Int(0)), double(a.Int(1)), double(a.Int(2)), a.Bool(0) ? 1.0 : 0.0});
}

void CmdZako2_05(TOBJList* w, TOBJ*, const TArgs& a) {
  Spawn(w, "TZ02_5Gene", {double(a.Int(0)), double(a.Int(1)), double(a.Int(2)), double(a.Int(3))});
}

void CmdZako2_06(TOBJList* w, TOBJ*, const TArgs& a) {
  Spawn(w, "TZako2_06",
        {double(a.Int(0)), double(a.Int(1)), double(a.Int(2)), double(a.Int(3)), double(a.Int(4)),
         a.Bool(0) ? 1.0 : 0.0});
}

void CmdZako3_01(TOBJList* w, TOBJ*, const TArgs& a) {
  Spawn(w, "TZako3_01",
        {double(a.Int(0)), double(a.Int(1)), double(a.Int(2)), double(a.Int(3)), double(a.Int(4)),
         a.Bool(0) ? 1.0 : 0.0});
}

// Each of these three passes its two ints, in order, to one fixed boss class.
void CmdBoss2_1(TOBJList* w, TOBJ*, const TArgs& a) { Spawn(w, "TStage2Boss1", {double(a.Int(0)), double(a.Int(1))}); }
void CmdBoss2_2(TOBJList* w, TOBJ*, const TArgs& a) { Spawn(w, "TStage2Boss2", {double(a.Int(0)), double(a.Int(1))}); }
void CmdBoss3_1(TOBJList* w, TOBJ*, const TArgs& a) { Spawn(w, "TStage3Boss", {double(a.Int(0)), double(a.Int(1))}); }

// The first int indexes the table of eight class names and the next two are passed on: BossGene 3,
// 100, 50 creates "TStage4Boss1" with 100 and 50, while a kind of 8 or -1 creates nothing.
void CmdBossGene(TOBJList* w, TOBJ*, const TArgs& a) {
  static const char* const kBosses[] = {"TStage2Boss1",     "TStage2Boss2",  "TStage3Boss",   "TStage4Boss1",
                                        "TStage4Boss2Gene", "TStage5Boss1",  "TStage5Boss2",  "TStage5Boss3"};
  int32_t kind = a.Int(0);
  if (kind < 0 || kind >= int32_t(std::size(kBosses))) return;
  Spawn(w, kBosses[kind], {double(a.Int(1)), double(a.Int(2))});
}

void CmdWarningGauge(TOBJList* w, TOBJ*, const TArgs& a) {
  Spawn(w, "TWarningGauge2", {double(a.Int(0)), double(a.Int(1)), double(a.Int(2)), double(a.Int(3))});
}

// The fourth field is the third int, because the single in third place goes to its own list: for
// fields 10, 20, 1.5, 9 the type is 9, so "TFriend2" gets 10, 20, 1.5 and 9; types up to 8 make
// "TFriend".
void CmdShowFriend(TOBJList* w, TOBJ*, const TArgs& a) {
  int32_t type = a.Int(2);
  Spawn(w, type > 8 ? "TFriend2" : "TFriend", {double(a.Int(0)), double(a.Int(1)), double(a.Single(0)), double(type)});
}

// Sets the scroll distance that entries with time base 1 read as their clock in
// TScriptEngine::Run.
void CmdSetDistance(TOBJList* w, TOBJ*, const TArgs& a) {
  if (w) w->ScrollDistance = a.Int(0);
}

void CmdFade(TOBJList* w, TOBJ*, const TArgs& a) { Spawn(w, "TBoxContrl", {double(a.Int(0))}); }

void CmdQuake(TOBJList* w, TOBJ*, const TArgs& a) {
  if (w) Quake(w, a.Int(0), a.Int(1));
}

void CmdSetBloomColor(TOBJList* w, TOBJ*, const TArgs& a) {
  // Only with the extra effects, and only when the world made its filter.
  if (!ExEffects || !w) return;
  // A world holding no filter returns here without a log line; only an object that is not a
  // TBloomLink is reported.
  TOBJ* bloom = w->Bloom.Get();
  if (!bloom) return;
  if (auto* b = ObjectAs<TBloomLink>(bloom, "SetBloomColor", "a bloom filter in the world"))
    b->SetTarget(a.Int(0), a.Int(1), a.Int(2), a.Int(3), a.Int(4));
}

// Does nothing, silently, when sound is off or the world has no sound effects; the three ints go
// to PlayScaled in order.
void CmdWavPlay(TOBJList* w, TOBJ*, const TArgs& a) {
  if (!SoundOn || !w || !w->SoundEffects) return;
  w->SoundEffects->PlayScaled(a.Int(0), a.Int(1), a.Int(2));
}

// --- camera ---

void CmdCameraMove(TOBJList* w, TOBJ*, const TArgs& a) {
  // The camera commands need the world's scene manager and do nothing without it; CameraMove takes
  // three singles, CameraRotate three ints.
  if (w && w->SceneManager) w->SceneManager->SetCameraPosition(a.Single(0), a.Single(1), a.Single(2));
}

void CmdCameraRotate(TOBJList* w, TOBJ*, const TArgs& a) {
  if (w && w->SceneManager) w->SceneManager->SetCameraAngles(a.Int(0), a.Int(1), a.Int(2));
}

void CmdSetClipNear(TOBJList* w, TOBJ*, const TArgs& a) {
  if (w && w->SceneManager) w->SceneManager->SetNearPlane(a.Single(0));
}

// --- night vision ---

void CmdNightVision(TOBJList* w, TOBJ*, const TArgs&) { Spawn(w, "TNightVision", {}); }

// This command calls Fade with false in every case.
void CmdNightVisionFade(TOBJList*, TOBJ* obj, const TArgs&) {
  if (auto* n = ObjectAs<TNightVisionLink>(obj, "NightVisionFade", "the night-vision overlay as the script's object")) n->Fade(false);
}

void CmdNightVisionWhite(TOBJList*, TOBJ* obj, const TArgs&) {
  if (auto* n = ObjectAs<TNightVisionLink>(obj, "NightVisionWhite", "the night-vision overlay as the script's object")) n->WhiteFlash();
}

// --- cut-scene sprites ---

TDemoSpriteLink* Demo(TOBJ* obj, const char* command) {
  return ObjectAs<TDemoSpriteLink>(obj, command, "the cut-scene manager as the script's object");
}

// The fourteen ints go in order as slot, texture, position, priority, size, source rectangle,
// pivot and blend.
void CmdMakeSprite(TOBJList*, TOBJ* obj, const TArgs& a) {
  if (auto* d = Demo(obj, "MakeSprite"))
    d->MakeSprite(a.Int(0), a.Int(1), a.Int(2), a.Int(3), a.Int(4), a.Int(5), a.Int(6), a.Int(7), a.Int(8), a.Int(9),
                  a.Int(10), a.Int(11), a.Int(12), a.Int(13));
}

// Defines CmdOp for an operation on a slot and two floats: the slot is the first int, the floats
// the first two singles, and #Op is the log key.
#define VL_SPRITE_REAL_OP(Op)                                                  \
  void Cmd##Op(TOBJList*, TOBJ* obj, const TArgs& a) {                         \
    if (auto* d = Demo(obj, #Op)) d->Op(a.Int(0), a.Single(0), a.Single(1));   \
  }
// The same for operations on a slot and one int value, taken from the first two ints.
#define VL_SPRITE_INT_OP(Op)                                  \
  void Cmd##Op(TOBJList*, TOBJ* obj, const TArgs& a) {        \
    if (auto* d = Demo(obj, #Op)) d->Op(a.Int(0), a.Int(1));  \
  }
VL_SPRITE_REAL_OP(SprMove)
VL_SPRITE_REAL_OP(SprMoveR)
VL_SPRITE_REAL_OP(SprSlideMoveR)
VL_SPRITE_REAL_OP(SprZoom)
VL_SPRITE_REAL_OP(SprZoomR)
VL_SPRITE_INT_OP(SprRotate)
VL_SPRITE_INT_OP(SprRotateR)
VL_SPRITE_INT_OP(SprColor)
VL_SPRITE_INT_OP(SprColorR)
VL_SPRITE_INT_OP(SprAlpha)
VL_SPRITE_INT_OP(SprAlphaR)
#undef VL_SPRITE_REAL_OP
#undef VL_SPRITE_INT_OP

void CmdSprRelease(TOBJList*, TOBJ* obj, const TArgs& a) {
  if (auto* d = Demo(obj, "SprRelease")) d->SprRelease(a.Int(0));
}

}  // namespace

// The count tells ParseArguments how many fields from field 5 on to read, and word k of the
// signature gives argument k's type; FindCommand takes the first command of a name, so a repeated
// name would never be reached.
void RegisterScriptCommands(TScriptEngine& e) {
  e.AddCommand("Kill", 0, "", CmdKill);
  e.AddCommand("TKeyBoard_Imput", 5, "int,int,bool,bool,bool,", CmdKeyBoardInput);
  e.AddCommand("TTutorial_MakeCursor", 6, "str,int,int,int,int,int,", CmdMakeCursor);
  e.AddCommand("ZakoGene", 4, "int,int,int,int,", CmdZakoGene);
  e.AddCommand("AttractionCursor", 4, "int,int,int,int,", CmdAttractionCursor);
  e.AddCommand("Zako2_01Gene", 3, "int,int,int,", CmdZako2_01);
  e.AddCommand("Zako2_02Gene", 8, "int,int,int,int,int,int,int,bool,", CmdZako2_02);
  e.AddCommand("Zako2_03Gene", 6, "int,int,int,int,int,bool,", CmdZako2_03);
  e.AddCommand("Zako2_04Gene", 4, "int,int,int,bool,", CmdZako2_04);
  e.AddCommand("Zako2_05Gene", 4, "int,int,int,int,", CmdZako2_05);
  e.AddCommand("Zako2_06Gene", 6, "int,int,int,int,int,bool,", CmdZako2_06);
  e.AddCommand("Boss2_1Gene", 2, "int,int,", CmdBoss2_1);
  e.AddCommand("Boss2_2Gene", 2, "int,int,", CmdBoss2_2);
  e.AddCommand("WarningGauge", 4, "int,int,int,int,", CmdWarningGauge);
  e.AddCommand("ShowFriend", 4, "int,int,single,int,", CmdShowFriend);
  e.AddCommand("SetDistance", 1, "int,", CmdSetDistance);
  e.AddCommand("NightVision", 0, "", CmdNightVision);
  e.AddCommand("NightVisionFade", 0, "", CmdNightVisionFade);
  e.AddCommand("Zako3_01Gene", 6, "int,int,int,int,int,bool,", CmdZako3_01);
  e.AddCommand("Boss3_1Gene", 2, "int,int,", CmdBoss3_1);
  e.AddCommand("BossGene", 3, "int,int,int,", CmdBossGene);
  e.AddCommand("SetClipNear", 1, "single,", CmdSetClipNear);
  e.AddCommand("SetBloomColor", 5, "int,int,int,int,int,", CmdSetBloomColor);
  e.AddCommand("NightVisionWhite", 0, "", CmdNightVisionWhite);
  e.AddCommand("MakeSprite", 14, "int,int,int,int,int,int,int,int,int,int,int,int,int,int,", CmdMakeSprite);
  e.AddCommand("SprMove", 3, "int, single, single,", CmdSprMove);
  e.AddCommand("SprMoveR", 3, "int, single, single,", CmdSprMoveR);
  e.AddCommand("SprRotate", 2, "int, int, ", CmdSprRotate);
  e.AddCommand("SprRotateR", 2, "int, int,", CmdSprRotateR);
  e.AddCommand("SprZoom", 3, "int, single, single,", CmdSprZoom);
  e.AddCommand("SprZoomR", 3, "int, single, single,", CmdSprZoomR);
  e.AddCommand("SprColor", 2, "int, int,", CmdSprColor);
  e.AddCommand("SprColorR", 2, "int, int,", CmdSprColorR);
  e.AddCommand("SprAlpha", 2, "int, int,", CmdSprAlpha);
  e.AddCommand("SprAlphaR", 2, "int, int,", CmdSprAlphaR);
  e.AddCommand("Fade", 1, "int,", CmdFade);
  e.AddCommand("SprRelease", 1, "int,", CmdSprRelease);
  e.AddCommand("SprSlideMoveR", 3, "int, single, single,", CmdSprSlideMoveR);
  e.AddCommand("CameraMove", 3, "single, single, single,", CmdCameraMove);
  e.AddCommand("CameraRotate", 3, "int, int, int,", CmdCameraRotate);
  e.AddCommand("WavPlay", 3, "int, int, int,", CmdWavPlay);
  e.AddCommand("Quake", 2, "int, int,", CmdQuake);
}
