// The opening movie: an ASF file (Windows Media video and audio) demuxed and
// decoded on a worker thread with FFmpeg's libraries (opened at run time
// with the first movie, closed with the last one); the main thread takes
// the picture due by its time stamp and streams the sound, resampled to
// 44100 Hz 16-bit stereo, through a looping platform sound buffer.
//
// Use from the main thread:
//   MoviePlayer m;
//   if (!m.Open("./Data/Opening.wmv", &err)) ...   // missing, unreadable, no video
//   m.Play(nowMs, soundDevice);                      // starts the clock and the sound
//   every loop pass: if (m.Update(nowMs, &why)) ...  // true once, when it ended
//                    show m.CurrentFrame()            // null before the first picture
//   m.Stop();                                        // ends it (the next Update says so)
//   m.Close();                                       // joins the worker
//
// The movie ends once: at the end of the file (after its last picture and
// its sound have had their time), at the first decode error, or on Stop.
// Pictures wider or taller than MaxFrameSide are refused (at Open when the
// stream declares them, as a decode error when a frame brings them).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::audio {
class Device;
}
namespace plat::gfx {
class Device;
class Surface;
}  // namespace plat::gfx

namespace plat::media {

inline constexpr int MaxFrameSide = 4096;
inline constexpr int OutputRate = 44100;

enum class EndReason { None, EndOfFile, DecodeError, Stopped };
const char* EndReasonName(EndReason r);

// One picture: X8R8G8B8 pixels, rows from the top, Width * Height of them.
struct Frame {
  int Width = 0, Height = 0;
  double Time = 0;      // seconds from the movie's start
  double Duration = 0;  // seconds it stays up (0 when the file does not say)
  std::vector<uint32_t> Pixels;
};

class MoviePlayer {
 public:
  MoviePlayer();
  ~MoviePlayer();
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  // Opens the file and starts decoding on the worker. False, with a reason,
  // when the file is missing or not an ASF file, has no video stream, has
  // no decoder for it, or declares pictures larger than MaxFrameSide. A
  // player that is open already is closed first.
  bool Open(const std::string& path, std::string* error);
  bool IsOpen() const;
  // Starts the movie's clock at nowMs; the sound goes to device (null: the
  // sound is dropped as its time passes).
  void Play(uint32_t nowMs, audio::Device* device);
  bool Playing() const { return playing_; }
  // One pass of the main loop: takes the picture due at nowMs and keeps the
  // sound buffer fed. Returns true exactly once, when the movie has ended
  // (the reason in *why); the sound is stopped then.
  bool Update(uint32_t nowMs, EndReason* why = nullptr);
  // Asks the movie to end; the next Update reports Stopped. Nothing once it
  // has ended or before it was opened.
  void Stop();
  // Stops and joins the worker and frees everything (also the sound buffer).
  void Close();

  // The picture shown now; null before the first.
  const Frame* CurrentFrame() const;
  // Pictures decoded and waiting for their time, and (in *span) the seconds
  // from the first of them to the last: the worker stays about a second
  // ahead of the clock.
  size_t QueuedFrames(double* span = nullptr) const;
  // Counts the pictures taken so far (changes whenever the picture does).
  uint64_t FramesShown() const { return framesShown_; }
  // Size the video stream declares.
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool HasAudio() const;
  // The worker thread exists (not yet joined).
  bool WorkerAlive() const;
  // The worker has decoded all it will (the end of the file, an error or a
  // stop): no more pictures are coming.
  bool DecodingFinished() const;
  // Sound frames (44100 Hz stereo) handed to the sound buffer so far.
  uint64_t AudioFramesQueued() const { return audioWritten_; }
  // Last error text of the decoder (empty when none).
  std::string LastError() const;

 private:
  struct State;
  void FeedAudio(double clock);
  void StopSound();

  std::shared_ptr<State> st_;
  bool playing_ = false;
  bool ended_ = false;
  uint32_t startMs_ = 0;
  int width_ = 0, height_ = 0;
  std::unique_ptr<Frame> current_;
  uint64_t framesShown_ = 0;
  double lastFrameEnd_ = 0;

  // Sound output.
  audio::Device* device_ = nullptr;
  struct Sound;
  std::unique_ptr<Sound> sound_;
  uint64_t audioWritten_ = 0;
  uint64_t audioDropped_ = 0;
};

// Shows movie pictures through the graphics device: the picture stretched
// over the whole back buffer, black around nothing (or all black without a
// picture), then presented. Holds one default-pool surface of the picture's
// size, which Release gives back (before a device reset).
class MovieView {
 public:
  ~MovieView();
  // Draws and presents; false when the device refused a step. beforePresent
  // runs on the finished picture, just before it is presented.
  bool Show(gfx::Device* device, const Frame* frame, uint64_t serial,
            const std::function<void()>& beforePresent = nullptr);
  void Release();

 private:
  gfx::Surface* surface_ = nullptr;
  gfx::Device* owner_ = nullptr;
  int w_ = 0, h_ = 0;
  uint64_t uploaded_ = ~uint64_t(0);
};

}  // namespace plat::media
