// The opening movie on the real program: its red and blue pictures on the
// window (read back from the X server), its tone in SDL's disk-audio stream,
// then the title; a key that cuts it short; and the title two of the
// program's steps after the movie screen without the movie file.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Main.h"
#include "support/GameRun.h"
#include "support/Process.h"
#include "tools/fixtures/ProgramFolder.h"

namespace fsys = std::filesystem;
using namespace std::chrono_literals;
using vltest::ChildProcess;
using vltest::RunCapture;

namespace {

enum class Seen { Nothing, Red, Blue, Other };

const char* SeenName(Seen s) {
  switch (s) {
    case Seen::Nothing: return "nothing";
    case Seen::Red: return "red";
    case Seen::Blue: return "blue";
    case Seen::Other: return "other";
  }
  return "?";
}

uint32_t Be32(const std::string& d, size_t at) {
  return (uint32_t(uint8_t(d[at])) << 24) | (uint32_t(uint8_t(d[at + 1])) << 16) |
         (uint32_t(uint8_t(d[at + 2])) << 8) | uint32_t(uint8_t(d[at + 3]));
}

// The program with the movie asked for, its sound written to a file.
struct MovieRun {
  vltest::GameRun game;
  const std::string& window;

  MovieRun(const vltest::XServer& x, vlfix::ProgramMovie movie)
      : game(x, Options(movie), {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "{folder}/audio.raw"}}),
        window(game.Window()) {}
  static vlfix::ProgramOptions Options(vlfix::ProgramMovie movie) {
    vlfix::ProgramOptions o;
    o.config = vlfix::ProgramConfig::WindowedTest;
    o.movie = movie;
    return o;
  }
  const fsys::path& dir() const { return game.Folder(); }
  // The program's trace ends with a line on the movie's end; waits for it.
  bool WaitForEnd() {
    return game.WaitUntil("the movie's end in the trace", [&] { return !MovieEnd().empty(); });
  }
  // The colour at the window's centre.
  Seen Look() {
    const fsys::path file = dir() / "shot.xwd";
    game.Sh("xwd -silent -id " + window + " -out " + file.string() + " 2>/dev/null");
    std::ifstream in(file, std::ios::binary);
    std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 100) return Seen::Nothing;
    const uint32_t headerSize = Be32(d, 0), w = Be32(d, 16), h = Be32(d, 20), byteOrder = Be32(d, 28);
    const uint32_t bpp = Be32(d, 44), bpl = Be32(d, 48), colours = Be32(d, 76);
    const size_t at = size_t(headerSize) + size_t(colours) * 12 + size_t(h / 2) * bpl + size_t(w / 2) * 4;
    if (bpp != 32 || at + 4 > d.size()) return Seen::Nothing;
    uint32_t p = 0;
    for (int i = 0; i < 4; ++i) {
      const uint32_t b = uint8_t(d[at + size_t(i)]);
      p |= byteOrder == 0 ? b << (8 * i) : b << (8 * (3 - i));
    }
    const int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
    if (r > 200 && g < 60 && b < 60) return Seen::Red;
    if (b > 200 && r < 60 && g < 60) return Seen::Blue;
    return Seen::Other;
  }
  // Looks until the colour shows; false when the program ended or hung
  // first, or (for the movie's colours) once the movie has ended.
  bool WaitToSee(Seen s, Seen* last = nullptr) {
    Seen now = Seen::Nothing;
    const bool movieColour = s == Seen::Red || s == Seen::Blue;
    game.WaitUntil(std::string("the window's centre to show ") + SeenName(s), [&] {
      // The end is read before the look: a colour seen after it is still
      // the movie's last picture.
      const bool ended = movieColour && !MovieEnd().empty();
      now = Look();
      return now == s || ended;
    });
    if (last) *last = now;
    return now == s;
  }
  // The trace's line on the movie's end ("movie stopped at 640 ms, ..."),
  // empty while it plays.
  std::string MovieEnd() const { return game.TraceLineStarting("movie "); }
  // The movie's end by its own clock: how it ended, when, and the time of
  // the last picture it showed; false while it plays.
  struct End {
    std::string why;
    unsigned ms = 0, pictures = 0, lastMs = 0;
  };
  bool ReadEnd(End* e) const {
    const std::string line = MovieEnd();
    const size_t at = line.find(" at ");
    if (at == std::string::npos) return false;
    e->why = line.substr(6, at - 6);
    return std::sscanf(line.c_str() + at, " at %u ms, %u pictures, the last from %u ms", &e->ms, &e->pictures,
                       &e->lastMs) == 3;
  }
  // Whether the program has FFmpeg's codec library mapped now.
  bool MapsFfmpeg() {
    std::ifstream in("/proc/" + std::to_string(game.Process().Pid()) + "/maps");
    std::string line;
    while (std::getline(in, line))
      if (line.find("/libavcodec.so") != std::string::npos) return true;
    return false;
  }
  bool Press(const std::string& key) { return game.Press(key); }
  // The world draws again: a screenshot asked for with P is saved.
  bool WorldDraws() { return !game.Screenshot().empty(); }
  int Quit() { return game.Quit(); }
  // The left channel of the disk-audio stream (44100 Hz 16-bit stereo).
  std::vector<int16_t> Left() {
    std::ifstream in(dir() / "audio.raw", std::ios::binary);
    std::vector<int16_t> left;
    int16_t frame[2];
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) left.push_back(frame[0]);
    return left;
  }
};

// The quarter seconds of a stream that hold a 440 Hz tone.
int QuartersWithTone(const std::vector<int16_t>& s) {
  int found = 0;
  const size_t w = 11025;
  for (size_t at = 0; at + w <= s.size(); at += w) {
    int crossings = 0, peak = 0;
    for (size_t i = at + 1; i < at + w; ++i) {
      peak = std::max(peak, std::abs(int(s[i])));
      if (s[i - 1] < 0 && s[i] >= 0) ++crossings;
    }
    const double hz = crossings * 44100.0 / double(w);
    if (peak > 4000 && std::abs(hz - 440.0) < 10) ++found;
  }
  return found;
}

TEST(OpeningMovie, ShowsRedThenBlueWithItsToneThenTheTitle) {
  vltest::XServer x;
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  MovieRun run(x, vlfix::ProgramMovie::Normal);
  ASSERT_FALSE(run.window.empty()) << "no window";
  Seen last;
  ASSERT_TRUE(run.WaitToSee(Seen::Red, &last)) << "saw " << SeenName(last) << "; " << run.MovieEnd();
  // FFmpeg's libraries are loaded for the movie only.
  EXPECT_TRUE(run.MapsFfmpeg());
  ASSERT_TRUE(run.WaitToSee(Seen::Blue, &last)) << "saw " << SeenName(last) << "; " << run.MovieEnd();
  // Then the title: the movie gives way and the world draws again.
  ASSERT_TRUE(run.WaitToSee(Seen::Other, &last)) << "saw " << SeenName(last);
  ASSERT_TRUE(run.WaitForEnd()) << "no end of the movie in the trace: " << run.game.TraceText();
  // By the movie's own clock it ran to its end: two seconds, the blue
  // second's pictures shown up to its last (from 1.96 s at 25 a second).
  MovieRun::End end;
  ASSERT_TRUE(run.ReadEnd(&end)) << run.MovieEnd();
  EXPECT_EQ(end.why, "end of file") << run.MovieEnd();
  EXPECT_GE(end.ms, 1960u) << "the movie ended early: " << run.MovieEnd();
  EXPECT_GE(end.lastMs, 1900u) << run.MovieEnd();
  EXPECT_TRUE(run.WorldDraws());
  EXPECT_EQ(run.Look(), Seen::Other);
  EXPECT_FALSE(run.MapsFfmpeg()) << "the movie's libraries stay loaded after it";
  EXPECT_EQ(run.Quit(), 0);
  // The tone went out through the sound device, about two seconds of it.
  const int quarters = QuartersWithTone(run.Left());
  EXPECT_GE(quarters, 5);
  EXPECT_LE(quarters, 9);
}

// The press must reach the movie while it plays: on a machine so busy that
// the movie (which keeps to the clock) was over before the program's steps
// saw the key, the run tells nothing about the key and is made again.
TEST(OpeningMovie, AKeyCutsItShort) {
  for (int attempt = 1;; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    vltest::XServer x;
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
    MovieRun run(x, vlfix::ProgramMovie::Normal);
    ASSERT_FALSE(run.window.empty()) << "no window";
    Seen last;
    ASSERT_TRUE(run.WaitToSee(Seen::Red, &last)) << "saw " << SeenName(last) << "; " << run.MovieEnd();
    ASSERT_TRUE(run.Press("z")) << run.game.LastError();
    ASSERT_TRUE(run.WaitForEnd()) << "no end of the movie in the trace: " << run.game.TraceText();
    MovieRun::End end;
    ASSERT_TRUE(run.ReadEnd(&end)) << run.MovieEnd();
    if (end.why == "end of file" && attempt < 3) {
      std::printf("the movie ran out before the key reached it (%s); once more\n", run.MovieEnd().c_str());
      run.Quit();
      continue;
    }
    ASSERT_TRUE(run.WaitToSee(Seen::Other, &last)) << "saw " << SeenName(last);
    // Cut short by its own clock: stopped well before its two seconds, the
    // blue second not shown to its end.
    EXPECT_EQ(end.why, "stopped") << run.MovieEnd();
    EXPECT_LT(end.ms, 1900u) << run.MovieEnd();
    EXPECT_LT(end.lastMs, 1900u) << run.MovieEnd();
    EXPECT_TRUE(run.WorldDraws());
    EXPECT_NE(run.Look(), Seen::Blue);
    EXPECT_EQ(run.Quit(), 0);
    // The tone stopped with the movie: no more quarter seconds of it than
    // the movie's clock had reached (and never the whole two seconds).
    const int quarters = QuartersWithTone(run.Left());
    EXPECT_LE(quarters, int(end.ms / 250) + 1) << run.MovieEnd();
    EXPECT_LE(quarters, 7) << run.MovieEnd();
    break;
  }
}

// Without the file the movie screen gives up at its second step: it asks
// for the title then, and the title scene (loaded already: the movie screen
// stands in it) makes the title at that step's end. Counted in the
// program's own steps from its start, as the progress file counts them (the
// loading steps too): the title scene's loading screen, made at start-up
// before the first step, loads at its fifth step and makes the movie screen
// there; the screen first moves in the step after it was made, so its
// second step is the program's seventh. Those are the bounds, with no slack:
// WaitTraceByStep reads the progress before the trace, so a line missing
// then came after every step counted, and a pass of several steps only
// carries the count past a bound after that step's lines are written.
constexpr uint64_t kMovieScreenMadeAt = 5;  // the loading screen's fifth step
constexpr uint64_t kTitleMadeAt = kMovieScreenMadeAt + 2;  // the movie screen's second step

TEST(OpeningMovie, WithoutTheFileTheTitleFollowsAtOnce) {
  vltest::XServer x;
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  MovieRun run(x, vlfix::ProgramMovie::None);
  ASSERT_FALSE(run.window.empty()) << "no window";
  vltest::GameRun& game = run.game;
  const int screen = game.WaitTraceByStep("made TMovieManager", 0, kMovieScreenMadeAt);
  ASSERT_GE(screen, 0) << "no movie screen by step " << kMovieScreenMadeAt << "; the program is at " << game.Where()
                       << "; trace: " << game.TraceText();
  const int title = game.WaitTraceByStep("made TTitle2", screen + 1, kTitleMadeAt);
  ASSERT_GE(title, 0) << "no title by step " << kTitleMadeAt << " (the movie screen's second step); the program is at "
                      << game.Where() << "; trace: " << game.TraceText();
  // The title came through the movie screen's own request, and no movie
  // played.
  const int request = game.FindTrace("request " + std::to_string(RequestTitle), screen + 1);
  EXPECT_TRUE(request > screen && request < title) << "trace: " << game.TraceText();
  EXPECT_EQ(run.MovieEnd(), "");
  EXPECT_TRUE(run.WorldDraws());
  for (int i = 0; i < 5; ++i) {
    const Seen s = run.Look();
    EXPECT_NE(s, Seen::Red);
    EXPECT_NE(s, Seen::Blue);
  }
  EXPECT_EQ(run.Quit(), 0);
  EXPECT_EQ(QuartersWithTone(run.Left()), 0);
}

}  // namespace
