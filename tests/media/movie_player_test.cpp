// The opening-movie player: the test movie's size, pictures, colours and
// tone as they reach the screen and the sound mix; a stop half-way; files
// that cannot be played failing at Open or ending cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/media/MoviePlayer.h"
#include "tools/fixtures/Movie.h"
#include "tools/fixtures/TempDir.h"

namespace {

using plat::media::EndReason;
using plat::media::MoviePlayer;

struct Colour {
  int R, G, B;
};
Colour CentreOf(const plat::media::Frame& f) {
  const uint32_t p = f.Pixels[size_t(f.Height / 2) * size_t(f.Width) + size_t(f.Width / 2)];
  return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
}
bool IsRed(Colour c) { return c.R > 200 && c.G < 60 && c.B < 60; }
bool IsBlue(Colour c) { return c.B > 200 && c.R < 60 && c.G < 60; }

// Frequency of the left channel over [from, to) frames by counting rising
// zero crossings; 0 when the part is silent.
double ToneHz(const std::vector<int16_t>& mix, size_t from, size_t to, int* peak = nullptr) {
  int crossings = 0, top = 0;
  for (size_t i = from + 1; i < to && 2 * i < mix.size(); ++i) {
    top = std::max(top, std::abs(int(mix[2 * i])));
    if (mix[2 * (i - 1)] < 0 && mix[2 * i] >= 0) ++crossings;
  }
  if (peak) *peak = top;
  return top < 500 ? 0.0 : crossings * 44100.0 / double(to - from);
}

// One run of a movie on a null sound device, 10 ms per pass: what the screen
// and the speakers got.
struct TPlayRun {
  bool opened = false;
  std::string error;
  std::vector<double> frameTimes;
  std::vector<Colour> colours;
  std::vector<int16_t> mix;
  EndReason end = EndReason::None;
  int ends = 0;
  uint32_t endMs = 0;
  int width = 0, height = 0;
};

// Plays on a simulated clock; up to movieMs it waits at each pass for the
// decoder, which runs on its own thread and in real time.
TPlayRun PlayFile(const std::string& path, uint32_t stopAtMs = 0, uint32_t limitMs = 10000, uint32_t movieMs = 2200) {
  TPlayRun r;
  std::shared_ptr<plat::audio::Device> dev;
  plat::audio::Device::Create(plat::audio::Backend::Null, dev);
  MoviePlayer m;
  r.opened = m.Open(path, &r.error);
  if (!r.opened) return r;
  r.width = m.Width();
  r.height = m.Height();
  m.Play(0, dev.get());
  uint64_t shown = 0;
  for (uint32_t t = 0; t <= limitMs; t += 10) {
    if (stopAtMs && t == stopAtMs) m.Stop();
    EndReason why;
    // The wait follows the decoder; its guard only stops a hang, however
    // busy the machine.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < guard) {
      if (m.Update(t, &why)) {
        r.end = why;
        r.endMs = t;
        ++r.ends;
        break;
      }
      // A real clock gives the decoder time to stay ahead: two pictures
      // at each picture's time, and the sound for the next passes, are
      // there before it goes on.
      if (r.ends || t > movieMs) break;
      const bool pictures = t % 40 != 0 || m.QueuedFrames() >= 2;
      const bool sound = !m.HasAudio() || m.AudioFramesQueued() >= uint64_t(t + 30) * 441 / 10;
      if ((pictures && sound) || m.DecodingFinished()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (m.FramesShown() != shown && m.CurrentFrame()) {
      shown = m.FramesShown();
      r.frameTimes.push_back(m.CurrentFrame()->Time);
      r.colours.push_back(CentreOf(*m.CurrentFrame()));
    }
    dev->Pump(441, &r.mix);
    if (r.ends && t > r.endMs + 200) break;
  }
  // Nothing more after the end.
  EndReason again;
  if (m.Update(limitMs + 1000, &again)) ++r.ends;
  m.Close();
  EXPECT_FALSE(m.WorkerAlive());
  return r;
}

class MoviePlayerTest : public ::testing::Test {
 protected:
  std::string Movie(const vlfix::MovieSpec& spec, const char* name = "movie.wmv") {
    const std::string path = dir.File(name);
    std::string err;
    EXPECT_TRUE(vlfix::WriteMovieFile(path, spec, &err)) << err;
    return path;
  }
  vlfix::TempDir dir{"vlmovie"};
};

TEST_F(MoviePlayerTest, TheTestMovieShowsRedThenBlueWithItsToneAndEndsOnce) {
  const TPlayRun r = PlayFile(Movie({}));
  ASSERT_TRUE(r.opened) << r.error;
  EXPECT_EQ(r.width, 320);
  EXPECT_EQ(r.height, 240);
  EXPECT_EQ(r.end, EndReason::EndOfFile);
  EXPECT_EQ(r.ends, 1);
  // Two seconds of pictures, the last one shown for its own time.
  EXPECT_GE(r.endMs, 2000u);
  EXPECT_LE(r.endMs, 2200u);
  // Every picture reached the screen at its time (10 ms passes, 40 ms pictures).
  ASSERT_EQ(r.frameTimes.size(), 50u);
  for (size_t i = 0; i < r.frameTimes.size(); ++i) {
    EXPECT_NEAR(r.frameTimes[i], double(i) * 0.04, 0.001) << i;
    const Colour c = r.colours[i];
    if (r.frameTimes[i] < 1.0) EXPECT_TRUE(IsRed(c)) << i << ": " << c.R << "," << c.G << "," << c.B;
    else EXPECT_TRUE(IsBlue(c)) << i << ": " << c.R << "," << c.G << "," << c.B;
  }
  // The tone plays in the mix while the movie runs, and stops with it.
  int peak = 0;
  EXPECT_NEAR(ToneHz(r.mix, 22050, 66150, &peak), 440.0, 5.0);
  EXPECT_GT(peak, 8000);
  const size_t after = size_t(r.endMs) * 441 / 10 + 4410;
  if (r.mix.size() / 2 > after + 4410) {
    EXPECT_EQ(ToneHz(r.mix, after, after + 4410), 0.0);
  }
}

TEST_F(MoviePlayerTest, AStopHalfWayEndsItOnceAndJoinsTheWorker) {
  const TPlayRun r = PlayFile(Movie({}), 1000);
  ASSERT_TRUE(r.opened) << r.error;
  EXPECT_EQ(r.end, EndReason::Stopped);
  EXPECT_EQ(r.ends, 1);
  EXPECT_EQ(r.endMs, 1000u);
  // The pictures stop at the stop.
  ASSERT_FALSE(r.frameTimes.empty());
  EXPECT_LE(r.frameTimes.back(), 1.0);
  // And so does the sound.
  const size_t after = 1100 * 441 / 10;
  ASSERT_GT(r.mix.size() / 2, after + 4410);
  EXPECT_EQ(ToneHz(r.mix, after, after + 4410), 0.0);
}

TEST_F(MoviePlayerTest, TheDecoderStaysAboutASecondAheadAndTheWholeMovieStillPlays) {
  vlfix::MovieSpec spec;
  spec.seconds = 4.0;
  const std::string path = Movie(spec);
  {
    // Nobody takes the pictures: the worker stops a second ahead.
    MoviePlayer m;
    std::string err;
    ASSERT_TRUE(m.Open(path, &err)) << err;
    // Until the queue reaches its second and then holds still (the guard
    // only stops a hang, however busy the machine).
    size_t queued = 0;
    double span = 0;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int stable = 0; stable < 20 && std::chrono::steady_clock::now() < guard;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const size_t now = m.QueuedFrames(&span);
      stable = now == queued && span >= 0.9 ? stable + 1 : 0;
      queued = now;
    }
    EXPECT_LE(span, 1.0);
    EXPECT_GE(span, 0.9);
    EXPECT_NEAR(double(queued), 25.0, 1.0);
    EXPECT_TRUE(m.WorkerAlive());
  }
  // Played, every picture and the tone to the end come in time.
  const TPlayRun r = PlayFile(path, 0, 10000, 4200);
  ASSERT_TRUE(r.opened) << r.error;
  EXPECT_EQ(r.end, EndReason::EndOfFile);
  ASSERT_EQ(r.frameTimes.size(), 100u);
  for (size_t i = 0; i < r.frameTimes.size(); ++i) EXPECT_NEAR(r.frameTimes[i], double(i) * 0.04, 0.001) << i;
  EXPECT_NEAR(ToneHz(r.mix, 3 * 44100, 3 * 44100 + 22050), 440.0, 5.0);
}

TEST_F(MoviePlayerTest, ClosingWhileTheDecoderWaitsForRoomReturns) {
  // Nobody takes the pictures: the worker fills its queue and waits.
  MoviePlayer m;
  std::string err;
  ASSERT_TRUE(m.Open(Movie({}), &err)) << err;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(m.WorkerAlive());
  m.Close();
  EXPECT_FALSE(m.WorkerAlive());
  EXPECT_FALSE(m.IsOpen());
  // Stop and Update on a closed player do nothing.
  m.Stop();
  EXPECT_FALSE(m.Update(5000));
}

TEST_F(MoviePlayerTest, FilesThatCannotBePlayedFailAtOpen) {
  const std::string good = Movie({});
  const std::string empty = dir.File("empty.wmv");
  std::ofstream(empty, std::ios::binary).close();
  const std::string text = dir.File("text.wmv");
  std::ofstream(text) << "This is not a movie.\nJust some lines of text.\n";
  vlfix::MovieSpec soundOnly;
  soundOnly.video = false;
  const std::string noVideo = Movie(soundOnly, "sound.wmv");
  // The first part of the header only.
  std::vector<char> bytes((std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(good, std::ios::binary))),
                          std::istreambuf_iterator<char>());
  const std::string header = dir.File("header.wmv");
  std::ofstream(header, std::ios::binary).write(bytes.data(), 40);

  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {{dir.File("missing.wmv"), ""},
               {empty, ""},
               {text, ""},
               {header, ""},
               {noVideo, "no video stream"}};
  for (const Case& c : cases) {
    MoviePlayer m;
    std::string err;
    EXPECT_FALSE(m.Open(c.path, &err)) << c.path;
    EXPECT_FALSE(err.empty()) << c.path;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_FALSE(m.IsOpen());
    EXPECT_FALSE(m.WorkerAlive());
  }
}

TEST_F(MoviePlayerTest, PicturesLargerThan4096AreRefused) {
  vlfix::MovieSpec wide;
  wide.width = 4112;
  wide.height = 16;
  wide.seconds = 0.2;
  wide.audio = false;
  wide.videoCodec = "mpeg4";
  const std::string path = dir.File("wide.wmv");
  std::string err;
  if (!vlfix::WriteMovieFile(path, wide, &err)) GTEST_SKIP() << "no encoder for a wide picture: " << err;
  MoviePlayer m;
  EXPECT_FALSE(m.Open(path, &err));
  EXPECT_NE(err.find("larger"), std::string::npos) << err;

  // 4096 itself is shown.
  wide.width = 4096;
  ASSERT_TRUE(vlfix::WriteMovieFile(path, wide, &err)) << err;
  const TPlayRun r = PlayFile(path);
  ASSERT_TRUE(r.opened) << r.error;
  EXPECT_EQ(r.width, 4096);
  EXPECT_EQ(r.end, EndReason::EndOfFile);
  EXPECT_FALSE(r.frameTimes.empty());
}

TEST_F(MoviePlayerTest, CutShortOrDamagedFilesEndCleanly) {
  const std::string good = Movie({});
  std::ifstream in(good, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 4000u);
  // Cut after about 40 % of the file.
  const std::string cut = dir.File("cut.wmv");
  std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() * 2 / 5));
  // Junk from a third of the file on (as "vlgen program --damaged-movie").
  std::vector<char> junk = bytes;
  uint32_t seed = 7;
  for (size_t i = junk.size() / 3; i < junk.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    junk[i] = char(seed >> 24);
  }
  const std::string damaged = dir.File("damaged.wmv");
  std::ofstream(damaged, std::ios::binary).write(junk.data(), std::streamsize(junk.size()));

  {
    const TPlayRun r = PlayFile(cut);
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.ends, 1);
    EXPECT_NE(r.end, EndReason::None);
    // Some red was shown, not the whole movie.
    ASSERT_FALSE(r.colours.empty());
    EXPECT_TRUE(IsRed(r.colours.front()));
    EXPECT_LT(r.frameTimes.size(), 50u);
    EXPECT_LT(r.endMs, 2000u);
  }
  {
    const TPlayRun r = PlayFile(damaged);
    if (r.opened) {
      EXPECT_EQ(r.ends, 1);
      EXPECT_NE(r.end, EndReason::None);
      EXPECT_LE(r.endMs, 3000u);
    } else {
      EXPECT_FALSE(r.error.empty());
    }
  }
}

}  // namespace
