#include "support/EpisodeFlow.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Replay.h"
#include "core/Trace.h"
#include "core/screens/LocalReplayViewer.h"
#include "core/screens/NameEntry.h"
#include "core/screens/NetRanking.h"
#include "core/screens/Overlays.h"
#include "core/screens/Result.h"
#include "core/screens/Title.h"
#include "core/screens/WeaponSelect.h"
#include "engine/base/ZRArc.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"
#include "support/EpisodeSetup.h"
#include "support/HitBounds.h"
#include "support/Process.h"
#include "tools/fixtures/Bytes.h"
#include "tools/fixtures/Settings.h"

namespace vltest {

namespace {

std::string Request(int n) { return "request " + std::to_string(n); }

// The playback child's environment.
constexpr const char* kEnvFolder = "VL_FLOW_FOLDER";
constexpr const char* kEnvReplay = "VL_FLOW_REPLAY";
constexpr const char* kEnvHashes = "VL_FLOW_HASHES";
constexpr const char* kEnvResult = "VL_FLOW_RESULT";
constexpr const char* kEnvShields = "VL_FLOW_SHIELDS";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string OwnExecutable() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

// The wave pilot's figures: how far ahead of the ship the gun's shots
// begin to hit and how fast they fly, the ship's pace, and where it waits
// (far left, so that most of the screen is ahead of the gun).
constexpr int kMuzzleX = 64, kMuzzleY = 0;
constexpr double kShotSpeed = 50, kShipSpeed = 5;
constexpr int kHomeX = 48;
// The obstacle dodge: how far ahead of the ship an obstacle is watched (at
// the 5 px a step the background carries it, some 30 steps, time for the
// ship to climb or drop 150 px), and the room kept between the ship's
// centre and an obstacle's edge.
constexpr float kObstacleReach = 160;
constexpr float kObstacleClearance = 28;
// Enemies on screen that call for one of the eight missile salvoes; the
// largest change of pace a step read into where an enemy goes (a turner
// brakes by 0.2 px a step, an arc falls 0.2 px a step faster each step).
constexpr int kSalvoAt = 8;
constexpr double kPaceChange = 0.2;
// Steps between two presses of the boost key (it toggles).
constexpr int kBoostPressGap = 40;

constexpr uint32_t kHashMagic = 0x48464C56;  // "VLFH"
// A record larger than this is no record of ours.
constexpr uint32_t kMaxValues = 1u << 20;

}  // namespace

// --- FlowHashFile -------------------------------------------------------------

bool FlowHashFile::Create(const std::string& path) {
  Close();
  written_ = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  std::fwrite(&kHashMagic, sizeof kHashMagic, 1, file_);
  return true;
}

void FlowHashFile::Write(const vlgame::Snapshot& s, int32_t score) {
  if (!file_) return;
  const uint32_t n = uint32_t(s.Fields.size());
  std::fwrite(&n, sizeof n, 1, file_);
  std::fwrite(&score, sizeof score, 1, file_);
  std::fwrite(&s.Hash, sizeof s.Hash, 1, file_);
  for (const auto& f : s.Fields) std::fwrite(&f.second, sizeof f.second, 1, file_);
  written_ += 1;
}

void FlowHashFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool FlowHashFile::Load(const std::string& path, std::string* why) {
  records_.clear();
  std::ifstream in(path, std::ios::binary);
  auto fail = [&](const std::string& text) {
    records_.clear();
    if (why) *why = path + ": " + text;
    return false;
  };
  if (!in) return fail("cannot be read");
  uint32_t magic = 0;
  if (!in.read(reinterpret_cast<char*>(&magic), sizeof magic) || magic != kHashMagic)
    return fail("not a file of world states");
  for (;;) {
    uint32_t n = 0;
    if (!in.read(reinterpret_cast<char*>(&n), sizeof n)) break;
    Record r;
    if (n > kMaxValues) return fail("record " + std::to_string(records_.size()) + " is too large");
    r.values.resize(n);
    if (!in.read(reinterpret_cast<char*>(&r.score), sizeof r.score) ||
        !in.read(reinterpret_cast<char*>(&r.hash), sizeof r.hash) ||
        !in.read(reinterpret_cast<char*>(r.values.data()), std::streamsize(n * sizeof(int64_t))))
      return fail("record " + std::to_string(records_.size()) + " is cut short");
    records_.push_back(std::move(r));
  }
  return true;
}

std::string FlowHashFile::Compare(size_t step, const vlgame::Snapshot& now, int32_t score) const {
  std::ostringstream out;
  out << "step " << step << " after the countdown began: ";
  if (step >= records_.size()) {
    out << "past the live run's end";
    return out.str();
  }
  const Record& live = records_[step];
  if (live.score != score) {
    out << "score: live " << live.score << ", playback " << score;
    return out.str();
  }
  if (live.hash == now.Hash && live.values.size() == now.Fields.size()) return {};
  size_t i = 0;
  while (i < live.values.size() && i < now.Fields.size() && live.values[i] == now.Fields[i].second) ++i;
  if (i < now.Fields.size()) out << now.Fields[i].first;
  else out << "field " << i << " (past the playback's last)";
  out << ": live " << (i < live.values.size() ? std::to_string(live.values[i]) : std::string("-")) << ", playback "
      << (i < now.Fields.size() ? std::to_string(now.Fields[i].second) : std::string("-"));
  return out.str();
}

// --- EpisodeFlowTest ------------------------------------------------------------

EpisodeFlowTest::EpisodeFlowTest() {
  // The folder every episode run (and every benchmark replaying its tape)
  // starts from: a named player, no opening movie.
  FolderOptions = vlepisode::FolderOptions();
}

EpisodeFlowTest::~EpisodeFlowTest() = default;

void EpisodeFlowTest::SetUp() {
  started_ = true;
  plat::fs::SetOpenObserverForTesting([this](const std::string& path, bool found) {
    if (!found) missing.push_back(path);
    opened.insert(plat::fs::AsciiLower(path.rfind("./", 0) == 0 ? path.substr(2) : path));
  });
  TZRArchive::MemberObserver() = [this](const std::string& archive, const std::string& id, bool found) {
    if (!found) missing.push_back(archive + ": " + id);
    members.insert(plat::fs::AsciiLower(id));
  };
  ProgramWorldTest::SetUp();
  ASSERT_FALSE(HasFatalFailure());
  // Thousands of frames: the null device keeps no list of its calls and
  // leaves its surfaces' pixels alone (nothing here reads them).
  plat::gfx::Null().recordCalls = false;
  plat::gfx::Null().pixelWork = false;
  BeforeStart();
  ASSERT_FALSE(HasFatalFailure());
  hashPath = dir.File("world-states.bin");
  ASSERT_TRUE(OpenTrace(dir.File("trace.txt")));
  trace_.SetPath(dir.File("trace.txt"));
  StartForm();
  ASSERT_FALSE(HasFatalFailure());
  // The default settings with a name: no uploads, every effect.
  EXPECT_EQ(AutoUpload, 0);
  EXPECT_EQ(EffectLevel, 2);
  EXPECT_EQ(ExEffects, 1);
  AfterStep = [this] { AfterEachStep(); };
}

void EpisodeFlowTest::TearDown() {
  if (!started_) return;  // skipped before SetUp began
  hashes.Close();
  ProgramWorldTest::TearDown();
  CloseTrace();
  plat::fs::SetOpenObserverForTesting(nullptr);
  TZRArchive::MemberObserver() = nullptr;
  SetShieldsHoldForTesting(false);
}

bool EpisodeFlowTest::Saw(const std::string& line) const {
  return std::find(lastLines.begin(), lastLines.end(), line) != lastLines.end();
}

bool EpisodeFlowTest::SawSince(const std::string& line, int since) const {
  for (auto it = history.rbegin(); it != history.rend() && it->first > since; ++it)
    if (it->second == line) return true;
  return false;
}

int EpisodeFlowTest::StepOf(const std::string& line, int since) const {
  for (const auto& [step, l] : history)
    if (step > since && l == line) return step;
  return -1;
}

int EpisodeFlowTest::StepsUntilMade(const std::string& cls, int max) {
  for (int i = 1; i <= max; ++i) {
    Fly(0);
    if (Saw("made " + cls)) return i;
  }
  return -1;
}

void EpisodeFlowTest::ExpectInOrder(const std::vector<std::string>& traceLines) {
  size_t at = 0;
  std::string previous = "the start";
  for (const std::string& line : traceLines) {
    size_t i = at;
    while (i < history.size() && history[i].second != line) ++i;
    if (i >= history.size()) {
      const int from = at < history.size() ? history[at].first : stepNo;
      std::string next;
      for (size_t k = at; k < history.size() && k < at + 12; ++k)
        next += " [" + std::to_string(history[k].first) + "] " + history[k].second + ";";
      ADD_FAILURE() << "checkpoint \"" << line << "\" never came after \"" << previous << "\" (searched from step "
                    << from << " to step " << stepNo << "; the lines from there:" << next << ")";
      return;
    }
    previous = line;
    at = i + 1;
  }
}

void EpisodeFlowTest::ExpectNothingMissing() {
  EXPECT_EQ(missing, std::vector<std::string>{}) << "files or members the program opened were not there";
  EXPECT_EQ(factoryLog, std::vector<std::string>{}) << "classes asked for by name that the table could not make";
}

void EpisodeFlowTest::StopHashing() {
  if (hashing) hashes.Close();
  hashing = false;
  hashingDone = true;
}

// Every step: the trace's lines, the keys held, the library generator seeded
// anew when an episode loads (so a live run and its playback draw the same
// jitter from there on, unless the playback asks for another seed), the
// countdown's step, the world's state, a frame drawn and its sprites counted.
void EpisodeFlowTest::AfterEachStep() {
  stepNo += 1;
  lastLines = trace_.Next();
  for (const std::string& l : lastLines) history.emplace_back(stepNo, l);
  tape.Record(vlfix::InputTape::Held());
  if (vlepisode::LoadsAnEpisode(lastLines)) {
    RandSeed = visualSeed;
    drawClock_ = 0;
  }
  // The countdown begins when the opening hands over, or at once when the
  // opening was skipped.
  if (Saw(Request(RequestReady)) || Saw(Request(RequestRestart))) readyStep = stepNo;
  if (readyStep == stepNo && !hashing && !hashingDone && !playback_) hashing = hashes.Create(hashPath);
  const bool counted = hashing || (playback_ && readyStep >= 0);
  if (hashing) {
    hashes.Write(vlgame::Capture(*world), world->Score);
    if (Saw("made TResult2") || Saw("made TGameOver")) StopHashing();
  }
  if (playback_ && readyStep >= 0) {
    const size_t k = size_t(stepNo - readyStep);
    if (k < playback_->Steps()) {
      if (playbackMismatch_.empty()) {
        playbackMismatch_ = playback_->Compare(k, vlgame::Capture(*world), world->Score);
        // Which object a field "object[n]...." belongs to.
        size_t n = 0;
        if (std::sscanf(playbackMismatch_.c_str(), "step %*u after the countdown began: object[%zu]", &n) == 1) {
          size_t i = 0;
          for (int j = 0; j < world->Count(); ++j)
            if (vlgame::GameplayGroup(world->GetObject(j)->Group) && i++ == n) {
              playbackMismatch_ += " (a " + world->GetObject(j)->Name + " in the playback)";
              break;
            }
        }
      }
      playbackCompared_ += 1;
    }
  }
  OnStep();
  if (drawEvery <= 1 || drawClock_++ % drawEvery == 0) world->Draw();
  else return;
  if (counted && world->Sprites) {
    const int32_t sprites = std::max<int32_t>(world->Sprites->SpritesDrawn, int32_t(world->Sprites->Sprites.size()));
    if (sprites > busiestSprites) {
      busiestSprites = sprites;
      busiestStep = long(stepNo) - 1;  // the tape's index of this step
    }
  }
}

void EpisodeFlowTest::Fly(uint32_t mask) {
  vlfix::InputTape::Inject(mask);
  world->Step();
  if (AfterStep) AfterStep();
}

void EpisodeFlowTest::Idle(int n) {
  for (int i = 0; i < n; ++i) Fly(0);
}

void EpisodeFlowTest::Press(int vk) {
  Fly(Key(vk));
  Fly(0);
}

uint32_t EpisodeFlowTest::SteerMask(int tx, int ty, bool shoot, bool salvo) const {
  uint32_t m = 0;
  if (shoot) m |= Key('Z');
  if (salvo) m |= Key('X');
  if (const TOBJ* p = world->Player.Get()) {
    if (p->X < tx - 6) m |= Key(plat::app::VK_RIGHT);
    if (p->X > tx + 6) m |= Key(plat::app::VK_LEFT);
    if (p->Y < ty - 6) m |= Key(plat::app::VK_DOWN);
    if (p->Y > ty + 6) m |= Key(plat::app::VK_UP);
  }
  return m;
}

uint32_t EpisodeFlowTest::ChaseMask() {
  const TOBJ* ship = world->Player.Get();
  int onScreen = 0;
  std::map<int32_t, Track> seen;
  struct Aim {
    int32_t id = -1;
    double leaves = 1e9;
    int y = 240;
  };
  Aim best, kept;
  int dodge = 0;  // -1 up, 1 down
  double nearest = 1e9;
  for (int i = 0; i < world->Count(); ++i) {
    const TOBJ* o = world->GetObject(i);
    if (o->Dead || o->Group != GroupEnemy || o->X < -32 || o->X > 672 || o->Y < -32 || o->Y > 512) continue;
    // Its pace and how that changes, from the last steps (a turner brakes
    // and flies back, a charger speeds up).
    Track tr{double(o->X), double(o->Y), 0, 0, 0, 0};
    if (const auto was = lastSeen_.find(o->Id); was != lastSeen_.end()) {
      tr.vx = tr.x - was->second.x;
      tr.vy = tr.y - was->second.y;
      tr.ax = std::clamp(tr.vx - was->second.vx, -kPaceChange, kPaceChange);
      tr.ay = std::clamp(tr.vy - was->second.vy, -kPaceChange, kPaceChange);
    }
    seen[o->Id] = tr;
    onScreen += 1;
    if (!ship) continue;
    auto at = [&tr](double t, double& ex, double& ey) {
      ex = tr.x + tr.vx * t + 0.5 * tr.ax * t * t;
      ey = tr.y + tr.vy * t + 0.5 * tr.ay * t * t;
    };
    // A body about to run into the ship: a touch knocks it back and stops
    // its gun for a while, so it steps aside first.
    for (int t = 0; t <= 12; t += 3) {
      double ex, ey;
      at(t, ex, ey);
      if (std::abs(ex - ship->X) < 56 && std::abs(ey - ship->Y) < 52) {
        const double d = std::abs(ex - ship->X) + std::abs(ey - ship->Y);
        if (d < nearest) {
          nearest = d;
          dodge = ey > ship->Y ? -1 : 1;
          if (ship->Y < 80) dodge = 1;
          if (ship->Y > 400) dodge = -1;
        }
        break;
      }
    }
    // When it leaves the screen at that pace.
    double leaves = 1e4;
    for (int t = 1; t <= 400; ++t) {
      double ex, ey;
      at(t, ex, ey);
      if (ex < -64 || ex > 704 || ey < -64 || ey > 544) {
        leaves = t;
        break;
      }
    }
    // Where it will be when the ship has lined up and the shot arrives (the
    // shot flies right from the gun, level with the ship, and hits only
    // what is ahead of the gun).
    double t = 0, ex = tr.x, ey = tr.y;
    for (int k = 0; k < 4; ++k) {
      at(t, ex, ey);
      const double flight = std::max(0.0, ex - (ship->X + kMuzzleX)) / kShotSpeed;
      t = std::abs(ey + kMuzzleY - ship->Y) / kShipSpeed + flight;
    }
    if (ex < ship->X + kMuzzleX - 8 || ex > 660 || ey < 8 || ey > 472 || t >= leaves) continue;
    const Aim aim{o->Id, leaves, int(ey + kMuzzleY)};
    if (o->Id == target_) kept = aim;
    // The shots it takes (5 each), one every fourth step, before it leaves.
    const int shots = std::max(1, (o->HP + 4) / 5);
    if (t + 4 * (shots - 1) >= leaves) continue;
    if (leaves < best.leaves) best = aim;
  }
  lastSeen_ = std::move(seen);
  // The target it has stays while it can still be hit: switching wastes
  // the shots in flight.
  const Aim& aim = kept.id >= 0 ? kept : best;
  target_ = aim.id;
  salvoKey_ = !salvoKey_ && onScreen >= kSalvoAt && !world->MissileSalvoActive && world->MissileStock > 0;
  if (!ship) return SteerMask(kHomeX, 240, true, salvoKey_);
  if (dodge != 0) return SteerMask(kHomeX, ship->Y + dodge * 40, true, salvoKey_);
  return SteerMask(kHomeX, aim.id >= 0 ? aim.y : ship->Y, true, salvoKey_);
}

uint32_t EpisodeFlowTest::AroundObstacles(uint32_t mask) const {
  const TOBJ* ship = world->Player.Get();
  if (!ship) return mask;
  // The hit areas of every obstacle that is within reach: its near edge
  // less than kObstacleReach ahead of the ship, its far edge not yet behind.
  std::vector<HitBounds> near;
  for (int i = 0; i < world->Count(); ++i) {
    const TOBJ* o = world->GetObject(i);
    if (o->Dead || o->Group != GroupObstacle) continue;
    const HitBounds b = ObjectHitBounds(*o);
    if (b.Empty() || b.X1 < ship->X - kObstacleClearance || b.X0 > ship->X + kObstacleReach) continue;
    near.push_back(b);
  }
  if (near.empty()) return mask;
  auto clear = [&near](double y) {
    if (y < kObstacleClearance || y > 480 - kObstacleClearance) return false;
    for (const HitBounds& b : near)
      if (y + kObstacleClearance > b.Y0 && y - kObstacleClearance < b.Y1) return false;
    return true;
  };
  if (clear(ship->Y)) return mask;
  double best = -1, bestGap = 1e9;
  for (const HitBounds& b : near)
    for (const double y : {double(b.Y0) - kObstacleClearance - 1, double(b.Y1) + kObstacleClearance + 1})
      if (clear(y) && std::abs(y - ship->Y) < bestGap) {
        best = y;
        bestGap = std::abs(y - ship->Y);
      }
  if (best < 0) return mask;
  const uint32_t arrows = Key(plat::app::VK_LEFT) | Key(plat::app::VK_RIGHT) | Key(plat::app::VK_UP) |
                          Key(plat::app::VK_DOWN);
  return (mask & ~arrows) | (SteerMask(ship->X, int(best), false) & arrows);
}

bool EpisodeFlowTest::EnemyOnScreen() const {
  for (int i = 0; i < world->Count(); ++i) {
    const TOBJ* o = world->GetObject(i);
    if (!o->Dead && o->Group == GroupEnemy && o->X > -32 && o->X < 672 && o->Y > -32 && o->Y < 512) return true;
  }
  return false;
}

uint32_t EpisodeFlowTest::BoostWhileClear(uint32_t mask, bool allowed) {
  const bool boosting = BoostState == 2 || BoostState == 3;
  const bool want = allowed && !EnemyOnScreen();
  if (want != boosting && stepNo - lastBoostPress_ >= kBoostPressGap) {
    lastBoostPress_ = stepNo;
    boostPresses += 1;
    return mask | Key('C');
  }
  return mask;
}

uint32_t EpisodeFlowTest::BoostKeptOn(uint32_t mask) {
  boostKeyDown_ = !boostKeyDown_ && BoostState != BoostStart && BoostState != BoostActive;
  return boostKeyDown_ ? mask | Key('C') : mask;
}

void EpisodeFlowTest::WriteRules(bool infiniteMotherShip, bool collisionsOn) {
  namespace O = vlfix::ConfigFixtureOffset;
  const std::string path = dir.File("Config.BIN");
  vlfix::Bytes config = vlfix::ReadFileBytes(path);
  ASSERT_EQ(config.size(), O::Size) << path;
  config[O::InfiniteMotherShip] = infiniteMotherShip ? 1 : 0;
  config[O::CollisionOn] = collisionsOn ? 1 : 0;
  vlfix::WriteFileBytes(path, config);
}

std::string EpisodeFlowTest::TapePath(const std::string& name) {
  std::string folder = std::filesystem::path(OwnExecutable()).filename().string();
  if (folder.rfind("test_", 0) == 0) folder = folder.substr(5);
  return SourceDir() + "/tests/" + folder + "/" + name + ".tape";
}

void EpisodeFlowTest::KeepTape(const std::string& name) {
  if (busiestStep >= 0) tape.Mark("busiest", size_t(busiestStep));
  const std::string path = TapePath(name);
  if (Env("VARNOLITH_UPDATE_TAPES") == "1") {
    std::string why;
    if (tape.Save(path, &why)) std::printf("[tape] wrote %s (%zu steps, busiest %ld)\n", path.c_str(), tape.Size(), busiestStep);
    else ADD_FAILURE() << why;
    return;
  }
  vlfix::InputTape kept;
  std::string why;
  if (!kept.Load(path, &why)) {
    std::printf("[tape] no checked-in tape %s (%s); VARNOLITH_UPDATE_TAPES=1 writes it\n", path.c_str(), why.c_str());
    return;
  }
  const long diff = vlfix::InputTape::FirstDifference(kept, tape);
  if (diff >= 0)
    std::printf("[tape] %s is stale: the keys differ from step %ld (checked in %zu steps, this run %zu)\n",
                path.c_str(), diff, kept.Size(), tape.Size());
  else if (kept.MarkOf("busiest") != tape.MarkOf("busiest"))
    std::printf("[tape] %s is stale: busiest step %ld checked in, %ld in this run\n", path.c_str(),
                kept.MarkOf("busiest"), tape.MarkOf("busiest"));
}

bool EpisodeFlowTest::FromTitleIntoEpisode(int episode, int ship) {
  if (StepsUntilMade("TMovieManager", 600) < 0) {
    ADD_FAILURE() << "waiting for the movie screen: it never came";
    return false;
  }
  if (StepsUntilMade("TTitle2", 60) < 0) {
    ADD_FAILURE() << "waiting for the title after the movie screen: it never came";
    return false;
  }
  TTitle2* title = Find<TTitle2>();
  if (!title) return false;
  Idle(3);
  // The shot key opens the menu; its first line, "Game Start", goes to the
  // tutorial for a player with a name.
  Press('Z');
  if (title->State[0] != TTitle2::StateMenu) {
    ADD_FAILURE() << "waiting for the title's menu: the title is in state " << title->State[0];
    return false;
  }
  Idle(20);
  const int menuMark = stepNo;
  Press('Z');
  for (int i = 0; i < 200 && !SawSince("made TTutorial", menuMark); ++i) Fly(0);
  if (!SawSince("made TTutorial", menuMark)) {
    ADD_FAILURE() << "waiting for the tutorial after \"Game Start\": it never came; " << RecentLines(8);
    return false;
  }
  Idle(10);
  const int mark = stepNo;
  Press('Z');
  for (int i = 0; i < 60 && !SawSince("made TWeaponSelect", mark); ++i) Fly(0);
  TWeaponSelect* select = Find<TWeaponSelect>();
  if (!select) {
    ADD_FAILURE() << "waiting for the weapon select after the tutorial: it never came";
    return false;
  }
  Idle(5);
  for (int i = 0; i < ship; ++i) Press(plat::app::VK_RIGHT);
  for (int i = 0; i < episode; ++i) Press(plat::app::VK_DOWN);
  if (select->Weapon != ship || select->Episode != episode) {
    ADD_FAILURE() << "the weapon select shows ship " << select->Weapon << " and episode " << select->Episode
                  << ", not " << ship << " and " << episode;
    return false;
  }
  const int chosen = stepNo;
  Fly(Key('Z'));
  int waited = 0;
  while (!SawSince(Request(RequestLoadStage), chosen) && waited++ < 300) Fly(0);
  if (!SawSince(Request(RequestLoadStage), chosen)) {
    ADD_FAILURE() << "waiting for the episode to load after the weapon select: no load request in 300 steps";
    return false;
  }
  waited = 0;
  while (readyStep < 0 && waited++ < 4000) Fly(0);
  if (readyStep < 0) {
    std::string last;
    for (auto it = history.rbegin(); it != history.rend() && it->first > chosen; ++it)
      if (it->second.rfind("made ", 0) == 0) {
        last = it->second;
        break;
      }
    ADD_FAILURE() << "waiting for the countdown (the ready request) of episode " << episode + 1
                  << ": none in 4000 steps; scene " << world->Stage << ", phase " << world->Phase
                  << ", last class made: " << last;
    return false;
  }
  waited = 0;
  while (!(world->Phase == PhasePlaying && !world->CutScene) && waited++ < 600) Fly(0);
  if (world->Phase != PhasePlaying || world->CutScene) {
    ADD_FAILURE() << "waiting for play after the countdown: phase " << world->Phase << ", cut scene "
                  << world->CutScene;
    return false;
  }
  if (world->WeaponType != ship) {
    ADD_FAILURE() << "playing with ship " << int(world->WeaponType) << ", not " << ship;
    return false;
  }
  return true;
}

std::string EpisodeFlowTest::SaveReplayAfterResult() {
  StopHashing();
  if (!Find<TResult2>() && !Find<TGameOver>() && !Find<TNetRanking>()) {
    const int from = stepNo;
    for (int i = 0; i < 3000 && !Find<TResult2>() && !Find<TGameOver>(); ++i) Fly(0);
    if (!Find<TResult2>() && !Find<TGameOver>()) {
      ADD_FAILURE() << "waiting for the result or the game over: neither in " << stepNo - from
                    << " steps; phase " << world->Phase << ", time left " << world->TimeLeft << ", mothership "
                    << world->MotherShipHP;
      return {};
    }
  }
  // A press every 30 steps moves on (a press too early is used up) until
  // the question comes.
  TReplayAsk2* ask = nullptr;
  for (int i = 0; i < 900 && !(ask = Find<TReplayAsk2>()); ++i) Fly(i % 30 == 29 ? Key('Z') : 0);
  if (!ask) {
    ADD_FAILURE() << "waiting for \"save replay ?\" after the result: it never came";
    return {};
  }
  EXPECT_EQ(ask->Position(), TReplayAsk2::ChoiceYes);
  Idle(10);
  int firstFree = 0;
  while (plat::fs::FileExists("Replay/" + ReplayFileName(firstFree))) ++firstFree;
  // (The question goes with the press: only its file is read afterwards.)
  Fly(Key('Z'));
  const std::string saved = ReplayFileName(firstFree);
  if (!plat::fs::FileExists("Replay/" + saved)) {
    ADD_FAILURE() << "\"yes\" to \"save replay ?\" wrote no Replay/" << saved;
    return {};
  }
  return saved;
}

TLocalReplayViewer* EpisodeFlowTest::OpenReplayViewer() {
  Idle(3);
  Press('Z');
  Idle(20);
  Press(plat::app::VK_DOWN);
  Press('Z');
  TLocalReplayViewer* viewer = Find<TLocalReplayViewer>();
  // (The title takes the shot key while it leaves.)
  Idle(40);
  return viewer;
}

void EpisodeFlowTest::PlayBackInFreshProcess(const std::string& replayFile, const std::string& hashFile) {
  hashes.Close();
  const std::string states = hashFile.empty() ? hashPath : hashFile;
  const std::string result = dir.File("playback-result.txt");
  std::remove(result.c_str());
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  ASSERT_NE(info, nullptr);
  const std::string filter =
      std::string("--gtest_filter=") + info->test_suite_name() + "Playback.PlaysASavedReplayBackInAFreshProcess";
  const std::string exe = OwnExecutable();
  ASSERT_FALSE(exe.empty());
  // The shield seam acts in playback as it did in the run.
  ChildProcess child({exe, filter},
                     {{kEnvFolder, dir.Path()}, {kEnvReplay, replayFile}, {kEnvHashes, states}, {kEnvResult, result},
                      {kEnvShields, ShieldsHoldForTesting() ? "1" : "0"}},
                     oldCwd);
  int code = -1;
  ASSERT_TRUE(child.Wait(std::chrono::seconds(560), &code)) << "the playback process did not end in 560 s";
  EXPECT_EQ(code, 0) << "the playback process failed (its output above names the first step and field that differ)";
  std::ifstream in(result);
  size_t compared = 0;
  std::string word;
  in >> word >> compared;
  EXPECT_EQ(word, "compared") << "the playback process wrote no result";
  EXPECT_EQ(compared, hashes.Written()) << "steps compared in the playback process";
}

bool EpisodeFlowTest::PlaybackRequested() { return !Env(kEnvReplay).empty() && !Env(kEnvHashes).empty(); }

void EpisodeFlowTest::RunPlaybackChild() {
  FlowHashFile live;
  std::string why;
  ASSERT_TRUE(live.Load(Env(kEnvHashes), &why)) << why;
  ASSERT_GT(live.Steps(), 0u) << "no live steps to compare";
  const std::string file = Env(kEnvReplay);
  namespace fsys = std::filesystem;
  std::error_code ec;
  fsys::create_directories(fsys::path(dir.Path()) / "Replay", ec);
  fsys::copy_file(fsys::path(Env(kEnvFolder)) / "Replay" / file, fsys::path(dir.Path()) / "Replay" / file,
                  fsys::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << "cannot copy the replay " << file << ": " << ec.message();
  // Another library seed: effects and screens may differ, the game may not.
  visualSeed = 90210;
  SetShieldsHoldForTesting(Env(kEnvShields) == "1");
  ASSERT_GT(StepsUntilMade("TMovieManager", 600), 0) << "waiting for the movie screen";
  ASSERT_GT(StepsUntilMade("TTitle2", 60), 0) << "waiting for the title";
  TLocalReplayViewer* viewer = OpenReplayViewer();
  ASSERT_NE(viewer, nullptr) << "waiting for the replay viewer from the title";
  int row = -1;
  for (size_t i = 0; i < viewer->List.size(); ++i)
    if (viewer->List[i].FileName == file) row = int(i);
  ASSERT_GE(row, 0) << "the replay " << file << " is not listed";
  for (int i = 0; i < row; ++i) Press(plat::app::VK_DOWN);
  Press('Z');
  EXPECT_EQ(viewer->Page, 3) << "the replay's details";
  Idle(20);
  readyStep = -1;
  playback_ = &live;
  playbackCompared_ = 0;
  playbackMismatch_.clear();
  Press('Z');
  EXPECT_TRUE(world->ReplayPlaying);
  for (int i = 0; i < 30000 && playbackCompared_ < live.Steps() && playbackMismatch_.empty(); ++i) Fly(0);
  playback_ = nullptr;
  EXPECT_EQ(playbackMismatch_, "");
  EXPECT_EQ(playbackCompared_, live.Steps()) << "steps compared; the countdown began at step " << readyStep;
  if (playbackMismatch_.empty() && playbackCompared_ == live.Steps()) {
    EXPECT_EQ(world->Score, live.ScoreAt(live.Steps() - 1)) << "the replay scores as the run did";
  }
  // The replay's end: back in the viewer (a press every 30 steps moves the
  // screens on).
  bool back = false;
  for (int i = 0; i < 6000 && !back; ++i) {
    Fly(i % 30 == 29 ? Key('Z') : 0);
    back = Find<TLocalReplayViewer>() != nullptr && !world->ReplayPlaying;
  }
  EXPECT_TRUE(back) << "the playback did not end back in the replay viewer";
  ExpectNothingMissing();
  std::ofstream out(Env(kEnvResult));
  out << "compared " << playbackCompared_ << "\n";
}

std::string EpisodeFlowTest::RecentLines(size_t n) const {
  std::string out = "the last trace lines:";
  for (size_t i = history.size() > n ? history.size() - n : 0; i < history.size(); ++i)
    out += " [" + std::to_string(history[i].first) + "] " + history[i].second + ";";
  return out;
}

std::vector<TOBJ*> EpisodeFlowTest::FindAll(const std::string& cls) const {
  std::vector<TOBJ*> out;
  for (int i = 0; i < world->Count(); ++i)
    if (TOBJ* o = world->GetObject(i); !o->Dead && o->Name == cls) out.push_back(o);
  return out;
}

}  // namespace vltest
