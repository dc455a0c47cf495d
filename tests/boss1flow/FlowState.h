// The world's state after a step, kept compactly for long runs: the world's
// counters, seed and clocks, then for every object outside the screen group
// its class, group, position, hit points, age and whether it is dead. A live
// run writes one record a step to a file; its playback compares against
// them and names the first step and field that differ. (Screen objects are
// left out: a replay shows its own captions. A log of the game's objects
// alone keeps only the live ship and enemies, without their ages: the ship
// that watched the opening is older than one made when it was skipped.)
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/Main.h"

namespace vltest {

class FlowStateLog {
 public:
  static constexpr const char* kWorldFields[] = {"Frame",        "StepsPlaying", "TimeLeft",     "ScrollDistance",
                                                 "ScrollSpeed",  "RandomSeed",   "Score",        "HitCount",
                                                 "MotherShipHP", "PlayerShield", "MissileStock", "Phase",
                                                 "Paused",       "StageCleared", "CutScene",     "ObjectCount"};
  static constexpr size_t kWorldCount = sizeof(kWorldFields) / sizeof(kWorldFields[0]);
  static constexpr const char* kObjectFields[] = {"Class", "Group", "X", "Y", "HP", "Age", "Dead"};
  static constexpr size_t kObjectCount = sizeof(kObjectFields) / sizeof(kObjectFields[0]);

  explicit FlowStateLog(std::string path, bool gameObjectsOnly = false)
      : path_(std::move(path)), gameOnly_(gameObjectsOnly) {}
  ~FlowStateLog() {
    if (file_) std::fclose(file_);
  }

  bool Counted(const TOBJList& w, const TOBJ* o) const {
    return gameOnly_ ? !o->Dead && (o == w.Player.Get() || o->Group == GroupEnemy) : o->Group != GroupScreen;
  }

  std::vector<int64_t> Capture(const TOBJList& w) const {
    std::vector<int64_t> v;
    int64_t objects = 0;
    for (int i = 0; i < w.Count(); ++i) objects += Counted(w, w.GetObject(i));
    for (int64_t x : {int64_t(w.Frame), int64_t(w.StepsPlaying), int64_t(w.TimeLeft), int64_t(w.ScrollDistance),
                      int64_t(w.ScrollSpeed), int64_t(w.RandomSeed), int64_t(w.Score), int64_t(w.HitCount),
                      int64_t(w.MotherShipHP), int64_t(w.PlayerShield), int64_t(w.MissileStock), int64_t(w.Phase),
                      int64_t(w.Paused), int64_t(w.StageCleared), int64_t(w.CutScene), objects})
      v.push_back(x);
    for (int i = 0; i < w.Count(); ++i) {
      const TOBJ* o = w.GetObject(i);
      if (!Counted(w, o)) continue;
      v.push_back(int64_t(std::hash<std::string>{}(o->Name)));
      for (int64_t x : {int64_t(o->Group), int64_t(o->X), int64_t(o->Y), int64_t(o->HP),
                        int64_t(gameOnly_ ? 0 : o->Age), int64_t(o->Dead)})
        v.push_back(x);
    }
    return v;
  }

  // The live run: one record a step.
  void Write(const TOBJList& w) {
    if (!file_) file_ = std::fopen(path_.c_str(), "w+b");
    if (!file_) return;
    const std::vector<int64_t> v = Capture(w);
    offsets_.push_back(std::ftell(file_));
    sizes_.push_back(v.size());
    std::fwrite(v.data(), sizeof(int64_t), v.size(), file_);
  }
  size_t Steps() const { return offsets_.size(); }

  // The playback: empty while step `step` matches the live run's, else the
  // step and the first field that differ (one report, then quiet).
  std::string Compare(size_t step, const TOBJList& w) {
    if (!mismatch_.empty()) return {};
    const std::vector<int64_t> now = Capture(w);
    if (step >= offsets_.size()) return mismatch_ = "step " + std::to_string(step) + ": past the live run's end";
    std::vector<int64_t> live(sizes_[step]);
    std::fflush(file_);
    std::fseek(file_, offsets_[step], SEEK_SET);
    if (std::fread(live.data(), sizeof(int64_t), live.size(), file_) != live.size())
      return mismatch_ = "step " + std::to_string(step) + ": the live record cannot be read";
    std::fseek(file_, 0, SEEK_END);
    if (live == now) return {};
    size_t i = 0;
    while (i < live.size() && i < now.size() && live[i] == now[i]) ++i;
    std::ostringstream out;
    out << "step " << step << " after the countdown began: ";
    if (i < kWorldCount) {
      out << kWorldFields[i];
    } else {
      const size_t k = (i - kWorldCount) / kObjectCount;
      const size_t f = (i - kWorldCount) % kObjectCount;
      std::string name = "?";
      size_t n = 0;
      for (int j = 0; j < w.Count(); ++j)
        if (Counted(w, w.GetObject(j)) && n++ == k) name = w.GetObject(j)->Name;
      out << "object " << k << " (" << name << " in the playback)." << kObjectFields[f];
    }
    out << ": live " << (i < live.size() ? std::to_string(live[i]) : std::string("-")) << ", playback "
        << (i < now.size() ? std::to_string(now[i]) : std::string("-"));
    return mismatch_ = out.str();
  }
  const std::string& Mismatch() const { return mismatch_; }
  // For the next playback.
  void ResetMismatch() { mismatch_.clear(); }

 private:
  std::string path_;
  bool gameOnly_ = false;
  std::FILE* file_ = nullptr;
  std::vector<long> offsets_;
  std::vector<size_t> sizes_;
  std::string mismatch_;
};

}  // namespace vltest
