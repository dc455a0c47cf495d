// The fuzz targets' seed files (vlgen seeds): every target has seeds, and
// every seed is a file its reader takes whole, so that a short fuzz run
// starts from the paths real data takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "core/Definitions.h"
#include "core/Main.h"
#include "core/Ranking.h"
#include "core/ObjectFactory.h"
#include "core/Replay.h"
#include "core/SceneLoad.h"
#include "core/ScoreFile.h"
#include "core/ScoreRecord.h"
#include "core/ScriptEngine.h"
#include "core/Settings.h"
#include "effects/BG3D.h"
#include "core/Stage1File.h"
#include "engine/audio/OggDataLib.h"
#include "engine/audio/Sound.h"
#include "engine/base/Stream.h"
#include "engine/base/ZRArc.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/QMlib9.h"
#include "platform/gfx/Gfx.h"
#include "support/Process.h"
#include "tools/fixtures/RankServer.h"
#include "tools/fixtures/Seeds.h"
#include "tools/fixtures/TempDir.h"

namespace {

using Bytes = vlfix::Bytes;

// True when s ends with end; a shorter s is false before compare runs, and an empty end matches
// any s. For "a.vlr" and ".vlr", 5 >= 4 and the compare starts at index 1.
bool EndsWith(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Takes a seed whole, or fails with the reason.
using Reader = std::function<void(const std::string& name, const Bytes& bytes)>;

// A device of the null backend for the readers that need one.
struct NullDevice {
  // Each reader that builds one gets a null backend with its control state reset, and the debug
  // options cleared before Loaded, so no seed sees state left by an earlier seed.
  NullDevice() {
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    device.DebugOption = {};
    device.Loaded();
  }
  TBrennox device{nullptr};
};

// A bitmap seed passes only if it decodes to a positive width and height.
void ReadBitmap(const std::string&, const Bytes& b) {
  TBitmap32 img = DecodeBitmap32(b.data(), b.size());
  EXPECT_GT(img.Width, 0);
  EXPECT_GT(img.Height, 0);
}

// The keys must equal the target names of the seed sets, since the test looks each set up here by
// its Target.
std::map<std::string, Reader> Readers() {
  std::map<std::string, Reader> r;
  r["fuzz_aoheader"] = [](const std::string&, const Bytes& b) {
    TMemoryStream s(b);
    TOggLoopTable t{};
    EXPECT_TRUE(ReadAlphaOggHeader(s, t));
  };
  r["fuzz_archive"] = [](const std::string&, const Bytes& b) {
    // Five bytes cover the selector byte and the four size bytes the odd branch reads.
    ASSERT_GE(b.size(), 5u);
    // The first byte's parity picks the format. If it is even, the rest is an archive whose every
    // entry must extract to its stated unpacked size. If it is odd, bytes 1 to 4 are a
    // little-endian size and the rest is BPE data that must decode to that size.
    if (b[0] % 2 == 0) {
      TZRArchive a(std::vector<uint8_t>(b.begin() + 1, b.end()), "seed");
      ASSERT_FALSE(a.Entries().empty());
      for (size_t i = 0; i < a.Entries().size(); ++i)
        EXPECT_EQ(a.ExtractBytesAt(i).size(), a.Entries()[i].UnpackedSize);
    } else {
      // Bytes {3, 1, 0, 0} give 3 + 1 * 256 = 259.
      const uint32_t stated = uint32_t(b[1]) | uint32_t(b[2]) << 8 | uint32_t(b[3]) << 16 | uint32_t(b[4]) << 24;
      EXPECT_EQ(BPEDecodeBytes(std::span<const uint8_t>(b).subspan(5), stated).size(), stated);
    }
  };
  r["fuzz_bg3d"] = [](const std::string&, const Bytes& b) {
    // The selector byte must exist; the text after it may be empty.
    ASSERT_GE(b.size(), 1u);
    std::string_view text(reinterpret_cast<const char*>(b.data()) + 1, b.size() - 1);
    // Selectors 0 to 4 pick fixed readers, and case 4 uses fixed stage limits. Any other selector
    // takes the three limits from the text's first three bytes and reads the stage from offset 3.
    switch (b[0]) {
      case 0: EXPECT_FALSE(ReadMeshList(text).empty()); break;
      case 1: EXPECT_FALSE(ReadBillboardList(text).empty()); break;
      case 2: EXPECT_EQ(ReadEffectList(text).size(), 40u); break;
      case 3: EXPECT_FALSE(ReadTextureList(text).empty()); break;
      case 4: EXPECT_FALSE(ReadStage(text, TStageLimits{61, 4, 40}, "seed").Placed.empty()); break;
      default:
        ASSERT_GE(text.size(), 3u);
        EXPECT_FALSE(ReadStage(text.substr(3), TStageLimits{uint8_t(text[0]), uint8_t(text[1]), uint8_t(text[2])},
                               "seed")
                         .Placed.empty());
    }
  };
  // A texture needs a device, so each seed builds its own null device.
  r["fuzz_bmp"] = [](const std::string&, const Bytes& b) {
    NullDevice n;
    TBXTexture t(&n.device, FormatsAlpha, 0, plat::gfx::POOL_MANAGED, 0);
    TMemoryStream s(b);
    t.LoadFromStream(s);
    EXPECT_GT(t.Width, 0u);
    EXPECT_GT(t.Height, 0u);
  };
  r["fuzz_scenebitmap"] = ReadBitmap;
  r["fuzz_defs"] = [](const std::string& name, const Bytes& b) {
    std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
    // The name's suffix picks the parser: ".spr" must give more than one sprite entry, and any
    // other name a non-empty motion list.
    if (EndsWith(name, ".spr"))
      EXPECT_GT(ParseSpriteDefinition(text, name).Count, 1);
    else
      EXPECT_FALSE(ParseMotionDefinition(text, name).empty());
  };
  r["fuzz_mesh"] = [](const std::string&, const Bytes& b) {
    NullDevice n;
    TQMMesh mesh(&n.device);
    TMemoryStream s(b);
    mesh.LoadFromStream(s);
    EXPECT_GT(mesh.IndexCount(), 0);
  };
  r["fuzz_replay"] = [](const std::string& name, const Bytes& b) {
    TReplay replay;
    TMemoryStream s(b);
    std::string why;
    // Whether the name ends in ".vlr" is passed on to the loader as its second argument.
    EXPECT_TRUE(replay.LoadFromStream(s, EndsWith(name, ".vlr"), &why)) << why;
  };
  r["fuzz_ranking_list"] = [](const std::string&, const Bytes& b) {
    // The count times the record size must equal the seed's length, so a trailing partial record
    // fails.
    EXPECT_EQ(ReadRankingList(b.data(), b.size()).size() * RankingRecordSize, b.size());
  };
  r["fuzz_rankd_upload"] = [](const std::string&, const Bytes& b) {
    vlfix::RankUpload u;
    std::string why;
    EXPECT_TRUE(vlfix::ReadRankUpload(b.data(), b.size(), u, &why)) << why;
  };
  r["fuzz_upload_reply"] = [](const std::string&, const Bytes& b) {
    EXPECT_TRUE(ReadUploadReply(b.data(), b.size()).Accepted);
  };
  r["fuzz_script"] = [](const std::string& name, const Bytes& b) {
    TOBJList world(nullptr);
    TScriptEngine e(&world);
    e.LoadFromText(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), name);
    EXPECT_FALSE(e.Entries.empty());
  };
  r["fuzz_settings"] = [](const std::string& name, const Bytes& b) {
    // The name's prefix picks the decoder. Names that start with neither "config" nor "scores" are
    // ranking records that must yield every field.
    if (name.starts_with("config")) {
      TConfigValues v;
      EXPECT_TRUE(DecodeConfig(b.data(), b.size(), v));
    } else if (name.starts_with("scores")) {
      TScoreTables t;
      EXPECT_TRUE(DecodeScoreFile(b.data(), b.size(), t));
    } else {
      RankingRecord rec;
      EXPECT_EQ(DecodeRankingRecord(b.data(), b.size(), rec), RankingRecordFieldCount);
    }
  };
  r["fuzz_stage1"] = [](const std::string&, const Bytes& b) {
    TStage1Data d;
    EXPECT_EQ(ReadStage1Bytes(std::span<const uint8_t>(b), d), TStage1Status::Loaded);
  };
  r["fuzz_wav"] = [](const std::string&, const Bytes& b) {
    TParsedWave w;
    EXPECT_EQ(VocrinParseWave(b.data(), b.size(), w), TWaveParseError::None);
    EXPECT_GT(w.DataSize, 0u);
  };
  return r;
}

}  // namespace

TEST(FuzzSeeds, EveryTargetHasSeedsAndEverySeedIsReadWhole) {
  // The empty log callbacks keep the readers' log output out of the test's output.
  SetObjectFactoryLog([](const std::string&) {});
  SetScriptLog([](const std::string&) {});
  // The targets are the files tests/fuzz/fuzz_<name>.cpp.
  std::set<std::string> targets;
  for (const auto& e : std::filesystem::directory_iterator(vltest::SourceDir() + "/tests/fuzz")) {
    const std::string stem = e.path().stem().string();
    // Only .cpp files whose stem starts with "fuzz_" count, so each target's name is its file's
    // stem.
    if (e.path().extension() == ".cpp" && stem.starts_with("fuzz_")) targets.insert(stem);
  }
  ASSERT_FALSE(targets.empty());

  const auto readers = Readers();
  std::set<std::string> seeded;
  for (const vlfix::FuzzSeedSet& set : vlfix::FuzzSeeds()) {
    SCOPED_TRACE(set.Target);
    seeded.insert(set.Target);
    EXPECT_TRUE(targets.count(set.Target)) << "seeds for a target that does not exist";
    EXPECT_FALSE(set.Files.empty());
    auto reader = readers.find(set.Target);
    // ASSERT ends the whole test here, so a set without a reader stops the remaining sets from
    // being checked.
    ASSERT_NE(reader, readers.end()) << "no reader check for these seeds";
    for (const auto& [name, bytes] : set.Files) {
      SCOPED_TRACE(name);
      EXPECT_LE(bytes.size(), 65536u) << "longer than the fuzz runs' -max_len";
      // An exception becomes one failure for this seed, and the loop goes on to the next seed.
      try {
        reader->second(name, bytes);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "refused: " << e.what();
      }
    }
  }
  // This is the reverse of the check above: a target with no seed set fails by name.
  for (const std::string& t : targets) EXPECT_TRUE(seeded.count(t)) << t << " has no seeds";

  // The files on disk, one folder per target.
  vlfix::TempDir dir("vl-seeds");
  size_t files = 0;
  for (const auto& set : vlfix::FuzzSeeds()) files += set.Files.size();
  // WriteFuzzSeeds must write every seed, so its count equals the number of files summed over all
  // sets.
  EXPECT_EQ(vlfix::WriteFuzzSeeds(dir.Path()), files);
  // Each target gets its own folder on disk, named after the target.
  for (const std::string& t : targets) EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/" + t)) << t;
}
