// Helpers of the script and episode-1 event tests: a creation table that
// records what it was asked to create, and objects the tests can age.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/GameObject.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"

namespace scrtest {

// One creation: the class name and the constructor's arguments after the
// owner.
struct TCreated {
  std::string Name;
  std::vector<double> Args;
  TOBJ* Object = nullptr;
};

// A plain object of the world with a name.
class TProbe : public TOBJ {
 public:
  TProbe(TOBJList* owner, std::string name) : TOBJ(owner) { Name = std::move(name); }
};

// Stands in for every class name the scripts and the event table create
// with a constructor that records the call and makes a TProbe, so that the
// class and the constructor arguments are checked whether or not the game
// registers the class itself. Names in `skip` are taken out of the table for
// the lifetime of the object (to test a class that is not available). Every
// registration the game had is put back when the object goes away.
class TRecordingFactory {
 public:
  static const std::vector<std::string>& ClassNames() {
    static const std::vector<std::string> names = {
        "TWarningGauge2", "TZ01Gene",     "TZ02Gene",     "TZ03Gene",         "TZ04Gene",     "TZ04Warn",
        "TZako05",        "TVScroll",     "TDownScroll",  "TBoss",            "TZ02_6Gene",   "TStage4Guard",
        "TAttractionCursor", "TZ02_1Gene", "TZako2_02",   "TZako2_03",        "TZako2_04",    "TZ02_5Gene",
        "TZako2_06",      "TZako3_01",    "TStage2Boss1", "TStage2Boss2",     "TStage3Boss",  "TStage4Boss1",
        "TStage4Boss2Gene", "TStage5Boss1", "TStage5Boss2", "TStage5Boss3",   "TFriend",      "TFriend2",
        "TNightVision",   "TBoxContrl"};
    return names;
  }

  explicit TRecordingFactory(std::vector<std::string> skip = {}) {
    for (const std::string& n : ClassNames()) {
      bool skipped = false;
      for (const std::string& s : skip) skipped |= s == n;
      TObjectClass game = FindObjectClass(n);
      // A class the game registers keeps its signature, so the calls under
      // test are checked against the real parameter list.
      TObjectSignature signature = game ? game.Signature : TObjectSignature::Any();
      if (game) Saved.push_back({n, std::move(game)});
      if (skipped) {
        UnregisterObjectClass(n);
        continue;
      }
      RegisterObjectClass(n, signature, [this, n](TOBJList& world, const TObjectArgs& args) -> TOBJ* {
        auto* p = new TProbe(&world, n);
        Created.push_back({n, args.Numbers(), p});
        return p;
      });
      Mine.push_back(n);
    }
    SetObjectFactoryLog([this](const std::string& line) { Log.push_back(line); });
    ResetObjectFactoryLog();
  }
  ~TRecordingFactory() {
    for (const std::string& n : Mine) UnregisterObjectClass(n);
    for (auto& [n, game] : Saved) RegisterObjectClass(n, game);
    SetObjectFactoryLog(nullptr);
    ResetObjectFactoryLog();
  }
  TRecordingFactory(const TRecordingFactory&) = delete;
  TRecordingFactory& operator=(const TRecordingFactory&) = delete;

  // Whether this factory records the class (every listed class not skipped).
  bool Records(const std::string& name) const {
    for (const std::string& n : Mine)
      if (n == name) return true;
    return false;
  }

  // Whether it records every class of the list (none was skipped).
  bool RecordsAll() const { return Mine.size() == ClassNames().size(); }

  std::vector<TCreated> Created;
  std::vector<std::string> Log;
  std::vector<std::string> Mine;

 private:
  // The game's own registrations, put back at the end.
  std::vector<std::pair<std::string, TObjectClass>> Saved;
};

}  // namespace scrtest
