// The small game of the determinism checks (used by the tests and the replay
// benchmark): a ship that fills the replay's input record from the pad while
// playing live, as the player ships do, and reads only that record; a
// spawner that places enemies by GameRandom; enemies that drift and zig-zag
// by GameRandom and die when shot. Also the world-state snapshot that the
// checks compare step by step. No test framework here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/GameObject.h"
#include "core/Main.h"
#include "core/SettingsButtons.h"
#include "engine/base/Define.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/input/JoyScan.h"
#include "platform/app/App.h"
#include "platform/input/Input.h"

namespace vlgame {

// The state of the world after a step, as named fields.
struct Snapshot {
  std::vector<std::pair<std::string, int64_t>> Fields;
  uint64_t Hash = 1469598103934665603ull;
  void Put(std::string name, int64_t v) {
    Fields.emplace_back(std::move(name), v);
    for (int i = 0; i < 8; ++i) Hash = (Hash ^ uint64_t((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
  }
};

// Whether objects of the group take part in play (the ship, shots,
// enemies, their shots, missiles, spawners, funnels, obstacles). Effects,
// screens and overlays may scatter by the library generator, which a replay
// does not repeat, so they stay out of the comparison.
inline bool GameplayGroup(uint8_t g) {
  switch (g) {
    case GroupPlayer: case GroupPlayerShot: case GroupEnemy: case GroupEnemyShot: case GroupPlayerMissile:
    case GroupEnemyMissile: case GroupSpawner: case GroupFunnel: case GroupObstacle: return true;
    default: return false;
  }
}

// The world's gameplay fields (score, hits, seed, distance, time, shields,
// phase, the bosses' shared signals), then every gameplay object in list
// order: its class, position, hit points, age and the centres of its
// collidable parts.
inline Snapshot Capture(const TOBJList& w) {
  Snapshot s;
  s.Put("Frame", w.Frame);
  s.Put("Score", w.Score);
  s.Put("HitCount", w.HitCount);
  s.Put("RandomSeed", w.RandomSeed);
  s.Put("ScrollDistance", w.ScrollDistance);
  s.Put("ScrollSpeed", w.ScrollSpeed);
  s.Put("TimeLeft", w.TimeLeft);
  s.Put("PlayerShield", w.PlayerShield);
  s.Put("MotherShipHP", w.MotherShipHP);
  s.Put("MissileStock", w.MissileStock);
  s.Put("Phase", w.Phase);
  s.Put("StageCleared", w.StageCleared);
  s.Put("ClearFrame", w.ClearFrame);
  s.Put("Stage1BossSignal", w.Stage1BossSignal);
  s.Put("FunnelVariant", w.FunnelVariant);
  s.Put("BossMinionCount", w.BossMinionCount);
  s.Put("BossKillMultiplier", w.BossKillMultiplier);
  int n = 0;
  for (int i = 0; i < w.Count(); ++i) {
    const TOBJ* o = w.GetObject(i);
    if (!GameplayGroup(o->Group)) continue;
    std::string p = "object[" + std::to_string(n++) + "].";
    uint64_t name = 1469598103934665603ull;
    for (char c : o->Name) name = (name ^ uint8_t(c)) * 1099511628211ull;
    s.Put(p + "Class", int64_t(name));
    s.Put(p + "Group", o->Group);
    s.Put(p + "X", o->X);
    s.Put(p + "Y", o->Y);
    s.Put(p + "HP", o->HP);
    s.Put(p + "Age", o->Age);
    s.Put(p + "Dead", o->Dead);
    for (int k = 0; k < o->PartCount && k < int(o->Parts.size()); ++k) {
      const TJoint* j = o->Parts[size_t(k)];
      if (!j || !j->Sprite || !j->Sprite->Collidable) continue;
      s.Put(p + "part[" + std::to_string(k) + "].X", int64_t(j->Sprite->X * 256));
      s.Put(p + "part[" + std::to_string(k) + "].Y", int64_t(j->Sprite->Y * 256));
    }
  }
  s.Put("ObjectCount", n);
  return s;
}

// Empty when both runs agree; else the first step that differs and the
// fields that differ there.
inline std::string FirstMismatch(const std::vector<Snapshot>& a, const std::vector<Snapshot>& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t step = 0; step < n; ++step) {
    if (a[step].Hash == b[step].Hash) continue;
    std::ostringstream out;
    out << "step " << step << ":";
    size_t m = std::max(a[step].Fields.size(), b[step].Fields.size());
    for (size_t i = 0; i < m; ++i) {
      const auto* fa = i < a[step].Fields.size() ? &a[step].Fields[i] : nullptr;
      const auto* fb = i < b[step].Fields.size() ? &b[step].Fields[i] : nullptr;
      if (fa && fb && fa->first == fb->first && fa->second == fb->second) continue;
      out << " " << (fa ? fa->first : fb->first) << " (" << (fa ? std::to_string(fa->second) : "-") << " vs "
          << (fb ? std::to_string(fb->second) : "-") << ")";
    }
    return out.str();
  }
  if (a.size() != b.size()) return "runs of different length";
  return {};
}

// An object whose Move and Hit run the given actions.
class TGameProbe : public TOBJ {
 public:
  TGameProbe(TOBJList* owner, const char* name, uint8_t group, int x, int y) : TOBJ(owner) {
    Name = name;
    Group = group;
    TJoint* j = AddBlankPart(PartCount, x - 6, y - 6, 12, 12, 1000, 1);
    j->Sprite->AddHitArea({0, 0}, {0, 12}, {12, 12}, {12, 0}, 2);
    j->Sprite->Collidable = 1;
    X = x;
    Y = y;
  }
  void Move() override {
    TOBJ::Move();
    if (OnMove) OnMove(*this);
  }
  void Hit(TOBJ* other) override {
    if (OnHit) OnHit(*this, other);
  }
  std::function<void(TGameProbe&)> OnMove;
  std::function<void(TGameProbe&, TOBJ*)> OnHit;
};

struct Game {
  TOBJList& W;
  explicit Game(TOBJList& w) : W(w) {}

  TGameProbe* Add(const char* name, uint8_t group, int x, int y) {
    auto* p = new TGameProbe(&W, name, group, x, y);
    W.Add(p);
    return p;
  }

  // perturbAt >= 0: at that frame the spawner draws once from the library
  // generator instead (the checker's own test of a fault).
  void Setup(int perturbAt = -1) {
    AddShip();
    AddEnemies(perturbAt);
  }

  void AddShip() {
    TGameProbe* ship = Add("ship", GroupPlayer, 100, 240);
    W.Player = ship;
    ship->OnMove = [this](TGameProbe& s) {
      auto& in = W.Replay->Input;
      // Live play fills the input record from the pad, as the ships do;
      // playback finds it filled by the world.
      if (!W.ReplayPlaying) {
        in[0] = int8_t(W.JoyPad->AxisY);
        in[1] = int8_t(W.JoyPad->AxisX);
        in[2] = int8_t(ButtonsNow[0]);
        in[3] = int8_t(ButtonsNow[1]);
        in[4] = int8_t(ButtonsNow[2]);
      }
      int dx = in[1] * 3, dy = in[0] * 3;
      s.Parts[0]->MoveBy(float(dx), float(dy));
      s.X += dx;
      s.Y += dy;
      if (in[2] && s.Age % 4 == 0) {
        TGameProbe* shot = Add("shot", GroupPlayerShot, s.X + 16, s.Y);
        shot->OnMove = [](TGameProbe& b) {
          b.Parts[0]->MoveBy(8, 0);
          b.X += 8;
          if (b.X > 660) b.Kill();
        };
        shot->OnHit = [](TGameProbe& b, TOBJ*) { b.Kill(); };
      }
    };
  }

  // The spawner and its enemies (the real ships shoot them too).
  void AddEnemies(int perturbAt = -1) {
    TGameProbe* spawner = Add("spawner", GroupSpawner, 0, 0);
    spawner->OnMove = [this, perturbAt](TGameProbe& sp) {
      if (sp.Age % 15 != 0) return;
      int y = 40 + GameRandom(&W, 400);
      if (perturbAt >= 0 && W.Frame == perturbAt) y = 441 + Random(10);
      TGameProbe* e = Add("enemy", GroupEnemy, 640, y);
      e->HP = 1 + GameRandom(&W, 2);
      e->ScoreValue = 100;
      e->OnMove = [this](TGameProbe& en) {
        int dy = GameRandom(&W, 4) - 2;
        en.Parts[0]->MoveBy(-2, float(dy));
        en.X -= 2;
        en.Y += dy;
        if (en.X < -20) en.Kill();
      };
      e->OnHit = [](TGameProbe& en, TOBJ* other) {
        if (other->Group != GroupPlayerShot || en.Dead) return;
        if (--en.HP <= 0) en.Defeated();
      };
    };
  }
};

// The main loop's pattern of catch-up steps while recording: some steps are
// not drawn.
inline bool DrawnWhileRecording(int step) { return step % 5 != 2 && step % 11 != 7; }

// One attempt of `steps` steps on a world that `setup` has made ready (after
// the input was released): recorded live from the keys that `keys(i)`
// injects before step i, drawing as DrawnWhileRecording says and marking the
// other steps as skipped; or played back from the world's loaded replay with
// the speed buttons (shot and missile) and a direction held, drawing what the
// replay says was drawn. Returns the state after every step, with the fields
// that `more` adds. Drawn steps go to `drawn`.
inline std::vector<Snapshot> RunAttempt(TOBJList& w, int steps, bool playback,
                                        const std::function<void(TOBJList&)>& setup,
                                        const std::function<void(int)>& keys, std::vector<int>* drawn,
                                        const std::function<void(const TOBJList&, Snapshot&)>& more = {}) {
  plat::input::InjectReleaseAllKeys();
  ResetButtons();
  setup(w);
  std::vector<Snapshot> out;
  for (int i = 0; i < steps; ++i) {
    plat::input::InjectReleaseAllKeys();
    if (playback) {
      plat::input::InjectKey('Z', true);
      plat::input::InjectKey('X', i % 50 < 25);
      plat::input::InjectKey(plat::app::VK_LEFT, true);
    } else {
      keys(i);
    }
    w.Step();
    if (playback ? !w.SkipDraw : DrawnWhileRecording(i)) {
      w.Draw();
      if (drawn) drawn->push_back(i);
    } else {
      w.MarkFrameSkipped();
    }
    out.push_back(Capture(w));
    if (more) more(w, out.back());
  }
  return out;
}

// A world ready to play the game: episode 1 reset, playing.
inline void StartGame(TOBJList& w) {
  BoostState = BoostNormal;
  w.Stage = 0;
  w.ResetStage();
  // The game is the objects below only: the scene's standing objects (sky,
  // clouds, filters) go, so that object indexes are the game's own.
  w.KillAll();
  w.FreeDeadObjects();
  w.Phase = PhasePlaying;
}

}  // namespace vlgame
