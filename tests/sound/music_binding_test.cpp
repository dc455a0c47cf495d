// The decoder binding against the system's vorbisfile library, against a
// library that lacks the exports, and against a missing library.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/OggDataLib.h"
#include "platform/dynlib/DynLib.h"
#include "tools/fixtures/Ogg.h"

namespace {

// "libvorbisfileが存在しません。\n(" and "関数(" ... ")の所得に失敗しました" in Shift-JIS.
const std::string kNoLibraryHead =
    "libvorbisfile\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81\x42\n(";
// Builds the expected text of a failed export from fixed Shift-JIS bytes around the game name,
// compared byte for byte with LastError.
std::string ExportMessage(const std::string& name) {
  return "\x8a\xd6\x90\x94(" + name +
         ")\x82\xcc\x8f\x8a\x93\xbe\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
}

// A stream that reports when it is destroyed.
class WatchedStream : public TMemoryStream {
 public:
  // destroyed_ points at a flag the test owns, which therefore has to outlive the stream.
  WatchedStream(std::vector<uint8_t> b, bool* destroyed) : TMemoryStream(std::move(b)), destroyed_(destroyed) {}
  ~WatchedStream() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

class MusicBinding : public ::testing::Test {
 protected:
  // Each MusicBinding test frees the global binding so that a loaded library does not carry over
  // into the next test.
  void TearDown() override { FreeVorbisDLL(); }
};

// A failed Open leaves the library closed with Error naming the path, and Symbol on a closed
// library gives null; once open, a symbol that is not found is named in Error.
TEST(MusicDynLib, OpensResolvesAndReportsLoaderErrors) {
  plat::dynlib::Library lib;
  EXPECT_FALSE(lib.Open("/nonexistent/libvl-none.so"));
  EXPECT_FALSE(lib.IsOpen());
  EXPECT_NE(lib.Error().find("libvl-none"), std::string::npos) << lib.Error();
  EXPECT_EQ(lib.Symbol("ov_read"), nullptr);

  ASSERT_TRUE(lib.Open(kVorbisLibraryName)) << lib.Error();
  EXPECT_NE(lib.FileName().find("libvorbisfile.so.3"), std::string::npos) << lib.FileName();
  EXPECT_NE(lib.Symbol("ov_read"), nullptr);
  EXPECT_EQ(lib.Symbol("wu_ov_read"), nullptr);
  EXPECT_NE(lib.Error().find("wu_ov_read"), std::string::npos) << lib.Error();

  // Moving hands the open library to the new object and leaves the source closed; Close on a
  // library already closed still returns true.
  plat::dynlib::Library moved(std::move(lib));
  EXPECT_FALSE(lib.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_TRUE(moved.Close());
  EXPECT_FALSE(moved.IsOpen());
  EXPECT_TRUE(moved.Close()) << "closing twice is harmless";
}

// A full load resolves every entry of kExportNames, leaves LastError empty and reads 1 from
// DetectCPU.
TEST_F(MusicBinding, SystemLibraryBindsEveryExport) {
  ASSERT_TRUE(LoadVorbisDLL(kVorbisLibraryName));
  auto dll = VorbisDLL();
  ASSERT_TRUE(dll);
  EXPECT_TRUE(dll->Complete());
  EXPECT_EQ(dll->DetectCPU, 1);
  EXPECT_TRUE(dll->LastError().empty());
  for (int i = 0; i < TVorbisFileDLL::kExportCount; ++i)
    EXPECT_NE(dll->Export(i), nullptr) << TVorbisFileDLL::kExportNames[i];
  EXPECT_NE(dll->ModuleFileName().find("libvorbisfile"), std::string::npos) << dll->ModuleFileName();

  FreeVorbisDLL();
  EXPECT_FALSE(VorbisDLL());
}

// Game names with the wu_ov_ prefix map to the ov_ name without it, while the CPU and scaling
// entries map to an empty name; the indexes 0, 31 and 32 pin down the table's order.
TEST(MusicBindingNames, GameNamesMapToLibraryExports) {
  struct Case {
    const char* game;
    const char* library;
  } cases[] = {
      {"wu_ov_read", "ov_read"},
      {"wu_ov_open_callbacks", "ov_open_callbacks"},
      {"wu_ov_time_seek_page_lap", "ov_time_seek_page_lap"},
      {"wu_ov_crosslap", "ov_crosslap"},
      {"wu_DetectCPU", ""},
      {"wu_SetCPUType", ""},
      {"wu_ScaleOutput", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TVorbisFileDLL::LibraryExportName(c.game), c.library) << c.game;
  EXPECT_STREQ(TVorbisFileDLL::kExportNames[0], "wu_SetCPUType");
  EXPECT_STREQ(TVorbisFileDLL::kExportNames[31], "wu_ov_read");
  EXPECT_STREQ(TVorbisFileDLL::kExportNames[32], "wu_ov_crosslap");
}

TEST_F(MusicBinding, MissingLibraryRaisesWithItsFullPath) {
  const std::string relative = "./Data/wuvorbis.dll";
  // The message carries the path made absolute and normalised: the current directory joined with
  // Data/wuvorbis.dll.
  const std::string full = (std::filesystem::current_path() / "Data/wuvorbis.dll").lexically_normal().string();
  try {
    LoadVorbisDLL(relative);
    FAIL() << "no error raised";
  } catch (const EOggError& e) {
    EXPECT_EQ(std::string(e.what()), kNoLibraryHead + full + ")");
  }
  EXPECT_FALSE(VorbisDLL()) << "a failed load leaves no global binding";

  // A local binding throws as well when the file cannot be opened, and its entries stay null.
  TVorbisFileDLL dll;
  EXPECT_THROW(dll.Load("libvl-no-such-decoder.so.9"), EOggError);
  EXPECT_EQ(dll.Export(5), nullptr);
}

TEST_F(MusicBinding, LibraryWithoutTheExportsGivesFalseAndSafeEntries) {
  // libogg loads fine but has no ov_ exports.
  TVorbisFileDLL dll;
  // libogg opens, so Load returns false instead of throwing; LastError names wu_ov_info, the first
  // export it could not find.
  EXPECT_FALSE(dll.Load("libogg.so.0"));
  EXPECT_FALSE(dll.Complete());
  EXPECT_EQ(dll.LastError(), ExportMessage("wu_ov_info"));
  // Entries from 3 upwards stay null; entries 0 to 2 are not checked here.
  for (int i = 3; i < TVorbisFileDLL::kExportCount; ++i) EXPECT_EQ(dll.Export(i), nullptr) << i;

  // Nothing goes through an unresolved entry.
  auto state = NewOvState();
  std::unique_ptr<TStream> s = std::make_unique<TMemoryStream>(std::vector<uint8_t>(64, 0));
  // Each wrapper answers an unresolved entry with kOvFault, null or a negative time instead of
  // calling through it.
  EXPECT_EQ(dll.OvOpenCallbacks(s, 0, state.get()), kOvFault);
  // The stream is passed as a unique_ptr reference, and only a decoder that accepts it takes it
  // over.
  EXPECT_TRUE(s) << "a refused stream stays with the caller";
  EXPECT_EQ(dll.OvInfo(state.get(), -1), nullptr);
  char buf[16];
  EXPECT_EQ(dll.OvRead(state.get(), buf, sizeof buf), kOvFault);
  EXPECT_LT(dll.OvTimeTell(state.get()), 0);
  EXPECT_EQ(dll.OvClear(state.get()), kOvFault);
}

TEST_F(MusicBinding, ExportMissingMidwayLeavesTheRestUnresolved) {
  TVorbisFileDLL dll;
  // Only ov_pcm_seek fails to resolve, so loading stops at entry 17: the entries before it are
  // filled and it and all later ones stay null.
  auto resolver = [](const char* name) -> void* {
    if (std::string(name) == "ov_pcm_seek") return nullptr;
    return vlfix::FakeDecoderExport(name);
  };
  EXPECT_FALSE(dll.LoadFromResolver("fake", resolver));
  EXPECT_EQ(dll.LastError(), ExportMessage("wu_ov_pcm_seek"));
  for (int i = 0; i < TVorbisFileDLL::kExportCount; ++i) {
    bool before = i < 17;  // "wu_ov_pcm_seek" is entry 17
    EXPECT_EQ(dll.Export(i) != nullptr, before) << TVorbisFileDLL::kExportNames[i];
  }
  // A second load on the same object with a complete resolver fills every entry and clears the
  // failure.
  EXPECT_TRUE(dll.LoadFromResolver("fake", vlfix::FakeDecoderExport));
  EXPECT_TRUE(dll.Complete());
}

TEST_F(MusicBinding, DecoderReadsFromBehindTheHeaderAndFreesTheStream) {
  ASSERT_TRUE(LoadVorbisDLL(kVorbisLibraryName));
  auto dll = VorbisDLL();
  // 22050 stereo frames at 44100 Hz last 0.5 s; MakeAo puts a header in front of the encoded data,
  // and the totals below only hold if the decoder skips it.
  const auto pcm = vlfix::SinePcm(22050, 2, 440, 8000);
  const auto ao = vlfix::MakeAo(vlfix::EncodeOggVorbis(pcm, 2, 44100), {{0.f, 0.1f, 1}});

  bool destroyed = false;
  std::unique_ptr<TStream> s = std::make_unique<WatchedStream>(ao, &destroyed);
  auto state = NewOvState();
  ASSERT_EQ(dll->OvOpenCallbacks(s, 200, state.get()), 0);
  EXPECT_FALSE(s) << "the decoder owns the stream once it accepted it";
  EXPECT_NE(dll->OvSeekable(state.get()), 0);
  EXPECT_EQ(dll->OvPcmTotal(state.get(), -1), 22050);
  EXPECT_DOUBLE_EQ(dll->OvTimeTotal(state.get(), -1), 0.5);

  std::vector<char> out(4096);
  long total = 0;
  for (;;) {
    long n = dll->OvRead(state.get(), out.data(), int(out.size()));
    ASSERT_GE(n, 0);
    if (n == 0) break;
    EXPECT_EQ(n % 4, 0);
    total += n;
  }
  // 22050 frames times 2 channels times 2 bytes gives 88200 bytes, and each read is a multiple of
  // 4, one whole stereo frame.
  EXPECT_EQ(total, 22050 * 4);
  // Seeking works through the callbacks that hide the header.
  EXPECT_EQ(dll->OvTimeSeek(state.get(), 0.25), 0);
  EXPECT_DOUBLE_EQ(dll->OvTimeTell(state.get()), 0.25);

  EXPECT_FALSE(destroyed);
  // OvClear runs the close callback, which destroys the stream the decoder took over at open.
  dll->OvClear(state.get());
  EXPECT_TRUE(destroyed) << "clearing the decoder frees the stream through the close callback";
}

TEST_F(MusicBinding, RefusedDataStaysWithTheCaller) {
  ASSERT_TRUE(LoadVorbisDLL(kVorbisLibraryName));
  auto dll = VorbisDLL();
  bool destroyed = false;
  std::unique_ptr<TStream> s = std::make_unique<WatchedStream>(vlfix::NoiseBytes(5000), &destroyed);
  auto state = NewOvState();
  // Noise is not Ogg data, so the open fails with a negative result and the stream is destroyed
  // only when the test resets it.
  EXPECT_LT(dll->OvOpenCallbacks(s, 0, state.get()), 0);
  ASSERT_TRUE(s);
  EXPECT_FALSE(destroyed);
  s.reset();
  EXPECT_TRUE(destroyed);
}

TEST_F(MusicBinding, LibraryStaysLoadedWhileAStreamUsesIt) {
  ASSERT_TRUE(LoadVorbisDLL(kVorbisLibraryName));
  // 88200 is the buffer size, so FillNextHalf fills half of it, 44100 bytes, even though the
  // global binding was freed after LoadFromStream.
  TOggData music(88200);
  ASSERT_TRUE(music.LoadFromStream(std::make_unique<TMemoryStream>(
      vlfix::EncodeOggVorbis(vlfix::SinePcm(44100, 2, 220, 6000), 2, 44100))));
  FreeVorbisDLL();
  music.Start(false);
  EXPECT_EQ(music.FillNextHalf(), 44100) << "the stream still decodes with the binding it opened";
  music.Reset();
}

}  // namespace
