// The base of every game object (TOBJ) and the weak references between
// objects.
//
// An object lives in the world list (TOBJList), which steps, collides, draws
// and frees it. It is drawn as up to 49 parts; each part is a TJoint that
// owns one sprite, and joints carry child joints, so moving or turning one
// part carries the parts hung on it.
//
// Lifetime. The world owns every object; Kill only marks it dead. The world's
// free pass runs in two phases: first Teardown of every dead object while all
// of them are still allocated (a teardown may kill or detach others: those
// go in the next pass), then the memory of all of them is released. A
// destructor therefore frees only what the object owns (its parts, its own
// buffers); whatever touches another object belongs in Teardown.
//
// A reference to another object that can outlive it is a TObjectRef: the
// object's serial slot and generation, checked against the table of
// allocated objects, so it reads null once the object is freed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TOBJList;
class TJoint;
class TBXTexture;
class TBrennox;
class TStream;

// Groups of TOBJ::Group: collision pairing, scrolling, and which objects
// still move while paused.
inline constexpr uint8_t GroupPlayer = 0;
inline constexpr uint8_t GroupPlayerShot = 1;
inline constexpr uint8_t GroupEnemy = 2;
inline constexpr uint8_t GroupEnemyShot = 3;
inline constexpr uint8_t GroupEffect = 4;
inline constexpr uint8_t GroupPlayerMissile = 5;
inline constexpr uint8_t GroupEnemyMissile = 6;
inline constexpr uint8_t GroupScreen = 7;  // the only group that moves while paused
inline constexpr uint8_t GroupScenery = 8;
inline constexpr uint8_t GroupSpawner = 9;
inline constexpr uint8_t GroupOverlay = 10;  // neither scrolled nor collided (HUD, text, ribbons ...)
inline constexpr uint8_t GroupMotherShip = 11;
inline constexpr uint8_t GroupScrolled = 12;
inline constexpr uint8_t GroupFunnel = 13;
inline constexpr uint8_t GroupObstacle = 14;

// Parts an object can hold.
inline constexpr int MaxObjectParts = 49;

// Identity of an allocated object: a slot of the object table and the
// generation of that slot (a freed slot's generation moves on, so an old
// identity never matches a new object).
struct TObjectSerial {
  uint32_t Slot = 0xFFFFFFFFu;
  uint32_t Generation = 0;
  bool operator==(const TObjectSerial&) const = default;
};

class TOBJ {
 public:
  // Age 0, Id -1, ScoreMultiplier 1, everything else zero or empty. The
  // object is not in the world: its creator adds it.
  explicit TOBJ(TOBJList* Owner);
  // Frees the parts. Must not touch other objects (see Teardown).
  virtual ~TOBJ();
  TOBJ(const TOBJ&) = delete;
  TOBJ& operator=(const TOBJ&) = delete;

  // --- the virtual operations, in slot order ---
  // Age += 1. Every override calls it.
  virtual void Move();
  // Called on both objects of a touching pair. Empty.
  virtual void Hit(TOBJ* Other);
  // Dead := true; freeing is the world's.
  virtual void Kill();
  // Hands the sprite of every part among the first PartCount that exists to
  // the sprite manager; returns how many it handed over.
  virtual int Draw();
  // AwardScore, then Kill.
  virtual void Defeated();
  // The ranking screens receive their HTTP responses here. Empty.
  virtual void OnResponse(TStream* Response);
  // 3D objects draw themselves here inside the 3D pass. Returns 0.
  virtual int Draw3D();
  // Objects that own device resources release and rebuild them here.
  virtual void DeviceLost();
  virtual void DeviceRestored();

  // Not one of the original slots: the first phase of the free pass (see the
  // file comment). Empty.
  virtual void Teardown();

  int GetAge() const { return Age; }

  // Score, hit count, pop-ups and commander bonus of a defeat.
  void AwardScore();

  // Builds parts from sprite definition SprIndex of the world (a second,
  // distorting copy of each part WithHaze). Returns false, and adds nothing,
  // when the index is out of range or the parts do not fit into the free
  // slots.
  bool AddSpriteParts(int SprIndex, TBXTexture* Texture, int Priority, bool WithHaze);
  // One part from a texture rectangle (priority PriorityLevel * 100, blend
  // mode 1, optional hit quad, red tint). Index outside 0..48: nothing,
  // returns null.
  TJoint* AddPart(TBrennox* Device, TBXTexture* Texture, int Index, int TexX, int TexY, int Width, int Height,
                  int PriorityLevel, int HitX, int HitY, int HitW, int HitH, int OffsetX, int OffsetY, bool RedTint);
  // One part with an empty sprite at (X, Y). Index outside 0..48: nothing,
  // returns null. A part already in the slot is freed first (and removed
  // from the child lists of this object's other parts).
  TJoint* AddBlankPart(int Index, int X, int Y, int Width, int Height, uint16_t Priority, uint8_t BlendMode);
  // Turns the parts one step towards motion Row's angles.
  void PlayMotion(int Row);
  // Turns every part of motion Row by the row's angle at once.
  void SetMotion(int Row);

  // The object's identity in the table of allocated objects.
  TObjectSerial Serial() const { return FSerial; }

  // --- fields, in the order of the original ---
  std::string Name;           // the class name; every descendant's constructor stores it
  int32_t Age = 0;            // steps lived
  int32_t Id = -1;            // gameplay id, -1 none; 0..4095 are entered in the world's IdTable
  uint8_t Group = 0;
  TOBJList* Owner = nullptr;
  bool Dead = false;
  int32_t Damage = 0;         // dealt on contact
  int32_t Armour = 0;
  int32_t ScoreValue = 0;
  int32_t LockSlot = 0;       // lock-on slot of a player missile
  int32_t PartCount = 0;
  bool IsCommander = false;
  int32_t CommanderBonus = 0;
  float DirX = 0, DirY = 0;   // unit direction (SteerDirection)
  int32_t RootPart = 0;       // the part the world shifts with the scroll
  int32_t AttackSerial = 0;   // serial of the current melee attack
  std::array<TJoint*, MaxObjectParts> Parts{};
  int32_t X = 0, Y = 0;
  int32_t HP = 0;
  int32_t LockHP = 0;         // hit points not yet claimed by locked-on missiles
  std::array<bool, MaxObjectParts> PartHit{};
  int32_t SortKey = 0;
  int32_t ScoreMultiplier = 1;
  std::array<int32_t, 8> Work{};
  int32_t MaxHP = 0;

 private:
  TObjectSerial FSerial;
};

// The allocated object of a serial, or null once it was freed.
TOBJ* LookupObject(TObjectSerial Serial);
// Objects currently allocated (for tests and diagnostics).
size_t AllocatedObjectCount();

// A weak reference to a game object: null once the object is freed.
template <class T = TOBJ>
class TObjectRef {
 public:
  TObjectRef() = default;
  TObjectRef(std::nullptr_t) {}
  TObjectRef(T* Object) { Set(Object); }
  TObjectRef& operator=(T* Object) {
    Set(Object);
    return *this;
  }
  TObjectRef& operator=(std::nullptr_t) {
    FSerial = {};
    return *this;
  }
  void Set(T* Object) { FSerial = Object ? static_cast<const TOBJ*>(Object)->Serial() : TObjectSerial{}; }
  void Reset() { FSerial = {}; }
  // The object while it is allocated (dead or alive), else null.
  T* Get() const { return static_cast<T*>(LookupObject(FSerial)); }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const T* Object) const { return Get() == Object; }
  TObjectSerial Serial() const { return FSerial; }

 private:
  TObjectSerial FSerial;
};

// Adds (DX, DY) to the object's direction and normalises the sum to unit
// length (a zero sum stays zero).
void SteerDirection(TOBJ* Obj, float DX, float DY);
// List-sort comparison by SortKey, ascending: -1, 0, 1.
int CompareBySortKey(const TOBJ* A, const TOBJ* B);

// Gameplay id counter: every ship, enemy and boss constructor takes its Id
// from it (NextObjectId++); the stage reset sets it to 0.
extern int32_t NextObjectId;
