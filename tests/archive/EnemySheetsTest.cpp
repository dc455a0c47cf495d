// The enemy sheets of the generated program folder held to their inventory
// (tools/fixtures/art/EnemySheets.h): every cell a class of the episode cuts
// shows a picture, no two classes of one episode draw from the same texels
// unless the game's own fixed rectangles make them meet, the folder's sprite
// definitions cut the cells the inventory lists, and the inventory knows
// every class the folder's scripts and episode-1 event table bring. The
// cut-scene actor's figure, another sprite definition of ours, has cells of
// its own on the ships' picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Definitions.h"
#include "core/Stage1File.h"
#include "engine/base/ZRArc.h"
#include "support/ProgramFolderCache.h"
#include "tools/fixtures/Bitmap.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/TempDir.h"
#include "tools/fixtures/art/EnemySheets.h"

namespace {

using vlfix::CellBlend;
using vlfix::EnemySheet;
using vlfix::SheetCell;

// A cell shows a picture when more than this share of its texels is seen:
// alpha of at least kSeen, and for an added cell a colour of at least
// kSeen in some channel (black adds nothing).
constexpr double kFloor = 0.2;
constexpr uint32_t kSeen = 32;

class EnemySheets : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new vlfix::TempDir("sheets");
    vltest::MakeProgramFolder(dir_->File("game"));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string File(const std::string& name) { return dir_->File("game/" + name); }

  // The sheet as the folder holds it: bitmap 0 of "Stage1.BIN", or the
  // member of the episode's scene archive.
  static vlfix::Image SheetFromFolder(const EnemySheet& s) {
    if (s.Episode == 1) {
      TStage1Data data;
      EXPECT_EQ(LoadStage1File(File("Data/Stage1.BIN"), data), TStage1Status::Loaded);
      return vlfix::DecodeBmp(data.Pictures[0]);
    }
    TZRArchive scene(File(vlfix::SceneArchiveFile(s.Episode - 1)));
    return vlfix::DecodeBmp(scene.ExtractBytes(s.Picture));
  }

  static std::string ScriptText(const std::string& member) {
    const std::vector<uint8_t> b = TZRArchive(File("Data/script.BIN")).ExtractBytes(member);
    return std::string(b.begin(), b.end());
  }

 private:
  static vlfix::TempDir* dir_;
};

vlfix::TempDir* EnemySheets::dir_ = nullptr;

std::string Describe(const SheetCell& c) {
  std::ostringstream s;
  s << c.Owner << " " << c.Part << " (" << c.Left << ", " << c.Top << ")-(" << c.Right << ", " << c.Bottom << ")";
  return s.str();
}

double VisibleShare(const vlfix::Image& img, const SheetCell& c) {
  int seen = 0;
  for (int y = c.Top; y < c.Bottom; ++y)
    for (int x = c.Left; x < c.Right; ++x) {
      const uint32_t px = img.At(x, y);
      const uint32_t brightest = std::max({(px >> 16) & 0xFFu, (px >> 8) & 0xFFu, px & 0xFFu});
      seen += (px >> 24) >= kSeen && (c.Blend == CellBlend::Alpha || brightest >= kSeen);
    }
  return double(seen) / (c.Width() * c.Height());
}

TEST_F(EnemySheets, EveryCellAClassCutsShowsAPicture) {
  for (const EnemySheet& s : vlfix::EnemySheets()) {
    SCOPED_TRACE(s.Picture);
    const vlfix::Image img = SheetFromFolder(s);
    EXPECT_EQ(img.width, s.Width);
    EXPECT_EQ(img.height, s.Height);
    for (const SheetCell& c : s.Cells) {
      SCOPED_TRACE(Describe(c));
      if (c.Left < 0 || c.Top < 0 || c.Right > img.width || c.Bottom > img.height || c.Width() <= 0 ||
          c.Height() <= 0) {
        ADD_FAILURE() << "outside the sheet";
        continue;
      }
      EXPECT_GT(VisibleShare(img, c), kFloor)
          << (c.Blend == CellBlend::Additive ? "added, " : "") << "too little shows";
    }
  }
}

TEST_F(EnemySheets, NoTwoClassesOfAnEpisodeShareTexelsUnlessTheGameFixesBoth) {
  for (const EnemySheet& s : vlfix::EnemySheets()) {
    SCOPED_TRACE(s.Picture);
    std::set<std::pair<std::string, std::string>> met;
    for (size_t i = 0; i < s.Cells.size(); ++i)
      for (size_t j = i + 1; j < s.Cells.size(); ++j) {
        const SheetCell& a = s.Cells[i];
        const SheetCell& b = s.Cells[j];
        if (a.Owner == b.Owner || !a.Overlaps(b)) continue;
        met.insert(std::minmax(a.Owner, b.Owner));
        EXPECT_TRUE(s.SharedBetween(a.Owner, b.Owner)) << Describe(a) << " overlaps " << Describe(b);
      }
    // A listed share that no longer happens would let a real one through.
    for (const vlfix::SharedCells& sh : s.Shared) {
      EXPECT_TRUE(s.Brings(sh.First) && s.Brings(sh.Second)) << sh.First << " / " << sh.Second;
      EXPECT_TRUE(met.count(std::minmax(sh.First, sh.Second))) << sh.First << " and " << sh.Second << " do not meet";
    }
  }
}

TEST_F(EnemySheets, TheFoldersSpriteDefinitionsCutTheListedCells) {
  struct Def {
    const char* member;
    int episode;
    const char* owner;
  };
  const Def defs[] = {
      {"Spider.spr", 2, "TZako2_04"},          {"Spider.spr", 4, "TZako2_04"},
      {"Spider.spr", 5, "TZako2_04"},          {"stage2guard.spr", 2, "TStage2Guard"},
      {"guardbws.spr", 2, "TStage2GuardBWS"},  {"stage2boss2.spr", 2, "TStage2Boss2"},
      {"stage3boss.spr", 3, "TStage3Boss"},    {"stage4boss2.spr", 4, "TStage4Boss2"},
      {"stage4guard.spr", 4, "TStage4Guard"},  {"stage5boss2.spr", 5, "TStage5Boss2"},
  };
  TZRArchive sprites(File("Data/sprites.BIN"));
  for (const Def& d : defs) {
    SCOPED_TRACE(std::string(d.member) + " on episode " + std::to_string(d.episode));
    const std::vector<uint8_t> bytes = sprites.ExtractBytes(d.member);
    const TSpriteDataList def = ParseSpriteDefinition(std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                                      bytes.size()), d.member);
    const EnemySheet& s = vlfix::EnemySheetOf(d.episode);
    ASSERT_FALSE(def.Parts.empty());
    const std::vector<SheetCell> listed = s.CellsOf(d.owner);
    for (const TSpriteData& p : def.Parts) {
      SCOPED_TRACE(p.Name);
      auto c = std::find_if(listed.begin(), listed.end(), [&](const SheetCell& l) { return l.Part == p.Name; });
      if (c == listed.end()) {
        ADD_FAILURE() << "a part the inventory does not list";
        continue;
      }
      EXPECT_EQ(std::vector<int>({p.Left, p.Top, p.Right, p.Bottom}),
                std::vector<int>({c->Left, c->Top, c->Right, c->Bottom}));
    }
  }
}

TEST_F(EnemySheets, TheInventoryKnowsEveryClassTheEpisodesBring) {
  // Script commands (with the selector where one picks the class) and the
  // owners of the cells the classes they make cut.
  const std::map<std::string, std::vector<std::string>> byCommand{
      {"Zako2_01Gene", {"TZako2_01"}},
      {"Zako2_02Gene", {"TZako2_02"}},
      {"Zako2_03Gene", {"TZako2_03", "TRevBarBasic"}},
      {"Zako2_04Gene", {"TZako2_04"}},
      {"Zako2_05Gene", {"TZako2_05"}},
      {"Zako2_06Gene", {"TZako2_06"}},
      {"Zako3_01Gene", {"TZako3_01"}},
      {"ZakoGene 0", {"TZako01"}},
      {"ZakoGene 1", {"TZako02"}},
      {"ZakoGene 2", {"TZako2_06"}},
      {"ZakoGene 3", {"TStage4Guard"}},
      {"Boss2_2Gene", {"TStage2Boss2", "TStage2Guard", "TStage2GuardBWS"}},
      {"BossGene 1", {"TStage2Boss2", "TStage2Guard", "TStage2GuardBWS"}},
      {"Boss3_1Gene", {"TStage3Boss", "TStage3BossBit", "TBitLight"}},
      {"BossGene 2", {"TStage3Boss", "TStage3BossBit", "TBitLight"}},
      {"BossGene 4", {"TStage4Boss2"}},
      // The sea form hands over to the swordsman, who brings bits and fighters.
      {"BossGene 5", {"TStage5Boss2", "TStage3BossBit", "TBitLight", "TZako2_06"}},
      {"BossGene 6", {"TStage5Boss2", "TStage3BossBit", "TBitLight", "TZako2_06"}},
      // The last boss summons gunships and gunboats that fire beams.
      {"BossGene 7", {"TZako2_01", "TZako2_05", "beam"}},
  };
  const char* scripts[] = {"stage2.txt", "stage3.txt", "stage4.txt", "stage5.txt"};
  for (int episode = 2; episode <= 5; ++episode) {
    const EnemySheet& s = vlfix::EnemySheetOf(episode);
    std::istringstream text(ScriptText(scripts[episode - 2]));
    std::string line;
    while (std::getline(text, line)) {
      if (line.rfind("//", 0) == 0) continue;
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string v; std::getline(fields, v, ',');) f.push_back(v);
      if (f.size() < 6) continue;
      const std::string& command = f[3];
      const bool selects = command == "ZakoGene" || command == "BossGene";
      auto it = byCommand.find(selects ? command + " " + f[5] : command);
      if (it == byCommand.end()) continue;
      SCOPED_TRACE(s.Picture + ": " + line);
      for (const std::string& owner : it->second) EXPECT_TRUE(s.Brings(owner)) << owner;
      // The fighters' spawner patterns 3 and 4 lay bars; the turret of
      // pattern 0 fades its large glow out.
      if (command == "ZakoGene" && f[5] == "2" && f.size() > 8 && (f[8] == "3" || f[8] == "4")) {
        EXPECT_TRUE(s.Brings("TZako2_03") && s.Brings("TRevBarBasic"));
      }
      if (command == "Zako2_04Gene" && f.size() > 7 && f[7] == "0") {
        EXPECT_NO_THROW(s.Cell("TZako2_04", "large glow"));
      }
    }
  }
  // Episode 1 by its event table.
  const std::map<int32_t, std::vector<std::string>> byEvent{
      {Stage1EventFormation, {"TZako01"}}, {Stage1EventCharger, {"TZako02"}}, {Stage1EventTurner, {"TZako03"}},
      {Stage1EventPopups, {"TZako04"}},    {Stage1EventGunship, {"TZako05"}}, {Stage1EventClimb, {"TTransFormer"}},
      {Stage1EventBoss, {"TFunnel"}},
  };
  TStage1Data data;
  ASSERT_EQ(LoadStage1File(File("Data/Stage1.BIN"), data), TStage1Status::Loaded);
  const EnemySheet& one = vlfix::EnemySheetOf(1);
  for (int i = 0; i <= data.Events.Last && i < 256; ++i) {
    auto it = byEvent.find(data.Events.Type[size_t(i)]);
    if (it == byEvent.end()) continue;
    SCOPED_TRACE("event " + std::to_string(i));
    for (const std::string& owner : it->second) EXPECT_TRUE(one.Brings(owner)) << owner;
  }
}

TEST_F(EnemySheets, TheCutSceneActorIsCutFromItsOwnCellsOfTheShipsPicture) {
  const vlfix::Image jiki = vlfix::DecodeBmp(TZRArchive(File("Data/Ich.BIN")).ExtractBytes("jiki.bmp"));
  const std::vector<uint8_t> bytes = TZRArchive(File("Data/sprites.BIN")).ExtractBytes("friend.spr");
  const TSpriteDataList def =
      ParseSpriteDefinition(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "friend.spr");
  ASSERT_EQ(def.Parts.size(), 7u);
  for (const TSpriteData& p : def.Parts) {
    SCOPED_TRACE(p.Name);
    // The ships' two colour sets and the allies' pieces all lie in the
    // upper 256 rows.
    EXPECT_GE(p.Top, 256);
    ASSERT_LE(p.Bottom, jiki.height);
    ASSERT_LE(p.Right, jiki.width);
    const SheetCell cell{"TFriend2", p.Name, p.Left, p.Top, p.Right, p.Bottom, CellBlend::Alpha, "TFriend2"};
    EXPECT_GT(VisibleShare(jiki, cell), kFloor);
  }
}

}  // namespace
