// What every regular enemy shares: the step frame (position read from the
// root sprite, graze latch, escape, defeat, gauge hiding, flash restore),
// the hit rules with their two feedback variants, the commander tint, and
// the spawner base with its two release clocks.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "core/GameObject.h"

class TEnemyGauge2;
class TSpriteEX;

// How an enemy answers damage: pushed away by the damage (the episode-1
// small enemies) or flashed and nudged 3 px (the larger and later ones).
enum class TEnemyFeedback : uint8_t { Push, Flash };

class TEnemy : public TOBJ {
 public:
  // Name, group, hit points (HP, MaxHP, LockHP), Damage, score, commander
  // flag and bonus base, and the next gameplay id.
  TEnemy(TOBJList* Owner, const char* ClassName, int32_t X, int32_t Y, int32_t HitPoints, int32_t Power,
         int32_t Score, int32_t Bonus, bool Commander, TEnemyFeedback Feedback);

  void Hit(TOBJ* Other) override;
  void Kill() override;

  bool GrazeLatch = false;
  int32_t GrazeAge = 0;
  int32_t GaugeAge = 0;
  int32_t FlashAge = 0;
  TEnemyFeedback Feedback = TEnemyFeedback::Push;
  TObjectRef<TEnemyGauge2> Gauge;

  // The usual bounds; classes widen or drop sides.
  virtual bool Escaped() const { return X > 704 || Y > 544 || Y < -64 || X < -64; }
  // What an escape costs the mothership.
  virtual int32_t EscapeCost() const { return Damage / 2; }

 protected:
  // X and Y from the root sprite's pivot: truncated or rounded.
  void ReadPosition(bool Truncate);
  // Graze latch released 40 steps after it was set.
  void ReleaseGrazeLatch();
  // The escape test: Kill, the mothership's loss and its marker when
  // Escaped(). Returns whether the enemy escaped.
  bool EscapeTest();
  // Gauge hidden 120 steps after the last damaging hit.
  void GaugeHideTest();
  // Flash restore, two steps after the last damaging hit (flash feedback).
  void FlashRestoreTest();
  // Red 255, green and blue 64 on the listed parts when a commander.
  void CommanderTint(std::initializer_list<int> PartIndexes);
  // A gauge at (OffsetX, OffsetY) from the enemy, added to the world.
  void MakeGauge(int32_t OffsetX, int32_t OffsetY);
  void ShowGauge();

  // The damage rules. Push: the root joint moves D px to the right for a
  // shot, D px away from the attacker for a blade or missile. Flash: the
  // flashing parts lose their red, the root moves 3 px right.
  virtual void ShotDamage(TOBJ* Other);
  virtual void BladeDamage(TOBJ* Other);
  virtual void MissileDamage(TOBJ* Other);
  // X and Y are truncated from the sprite (else rounded).
  bool TruncPosition = false;
  // The push angle of a missile hit is rounded instead of truncated.
  bool RoundMissilePush = false;
  // Sounds of a hit: a shot on channel 1 and a missile on channel 7 (the
  // charger), none otherwise.
  bool PushSounds = false;
  // Parts whose red channel flashes.
  int FlashParts[4] = {0, -1, -1, -1};
  // Every part flashes instead (the multi-part enemies).
  bool FlashAllParts = false;
  // A blade hit of the flash variant left no hit points (the sliced death).
  virtual void BladeKill(TOBJ* Other) {}

 private:
  void SetFlashRed(uint8_t Red);
  void Push(TOBJ* Other, bool Rounded);
  void Flash(TOBJ* Other);
};

// A spawner: no parts, never scrolled; X and Y are the release point.
class TSpawner : public TOBJ {
 public:
  TSpawner(TOBJList* Owner, const char* ClassName, int32_t X, int32_t Y, int32_t Pattern);
  int32_t Pattern = 0;
  int32_t SpawnCount = 0;
  int32_t Progress = 0;

 protected:
  // The distance clock's test for the next release (the caller counts the
  // release and then adds to Progress).
  bool DistanceDue(int32_t Interval) const { return Progress >= SpawnCount * Interval; }
  // Adds an object the spawner made to the world.
  void Release(TOBJ* Obj);
};

// The spin of a hull cut down by the blade. Starting it stops every part
// colliding and returns the signed rate: Rate when the ship is below the
// hull (PlayerY > Y), else -Rate.
int32_t StartSlicedSpin(TOBJ& Obj, int32_t Rate);
// One step of the spin, Step counting from 0: in step 4 the slash explosion
// at (X + 80, Y - 32); from step 3 on the root turns by Rate and drifts
// right by |Rate| / 7, and Rate falls to Trunc(Rate x 0.6); then Step += 1.
// The spin is over once Rate is 0.
void SlicedSpinStep(TOBJ& Obj, int32_t& Rate, int32_t& Step);

// 12-bit angle from (X1, Y1) to (X2, Y2) rounded (not reduced).
int32_t EnemyAimAngle(double X1, double Y1, double X2, double Y2);
// The world's sound effect Id on Channel, only while sounds are on.
void EnemySound(TOBJList* World, int Id, int Channel);

// Draws GameRandom(World, N) until Accept takes a value, at most MaxDraws
// times; when none is taken the last draw stands. Within one step the
// generator's factor is fixed, so an unbounded redraw could circle forever
// through values that are never taken.
int32_t GameRandomUntil(TOBJList* World, int32_t N, const std::function<bool(int32_t)>& Accept, int MaxDraws = 100);
