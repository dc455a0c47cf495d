/*
 * Plays an ASF movie file. Open loads FFmpeg on demand, sets up the video decoder and, when
 * possible, an audio decoder with a resampler to 16-bit stereo at OutputRate, then starts a worker
 * thread running State::Run. The worker reads packets, decodes them, converts pictures to
 * X8R8G8B8, and queues pictures and PCM in State under its mutex. It blocks in Wait while the
 * queues are full. The caller runs Play once, then Update each tick. Update takes due pictures by
 * a millisecond clock, FeedAudio moves PCM into a looping sound buffer or drops it, and the
 * worker's flags decide the end. MovieView copies the current picture to a device's back buffer
 * and presents.
 */
#include "platform/media/MoviePlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/macros.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswresample/version.h>
#include <libswscale/swscale.h>
#include <libswscale/version.h>
}

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/dynlib/DynLib.h"
#include "platform/gfx/Gfx.h"

namespace plat::media {

namespace {

// How far the worker decodes ahead of the clock: a second of pictures (the
// sound keeps two), and never more than 64 MB of them.
constexpr double kMaxQueuedSeconds = 1.0;
constexpr size_t kMaxQueuedFrameBytes = size_t(64) << 20;
// Two pictures are always admitted, whatever their size or span, so one picture above the byte
// limit cannot stall the worker forever.
constexpr size_t kMinQueuedFrames = 2;
// Counted in int16 values: OutputRate frames × 2 channels × 2 seconds.
constexpr size_t kMaxQueuedSamples = size_t(OutputRate) * 2 * 2;  // two seconds of stereo
// The looping sound buffer: one second.
constexpr uint32_t kSoundBufferFrames = OutputRate;

// FFmpeg's libraries are opened when a movie is opened and closed when the
// last movie is gone: the game needs them only for its opening, and their
// code and the codecs' own libraries would otherwise stay mapped for the
// whole run (about 20 MB of the program's resident memory).
#define VL_FFMPEG_FUNCTIONS(X)                                                                                    \
  X(av_strerror) X(av_frame_alloc) X(av_frame_unref) X(av_frame_free) X(av_dict_set) X(av_dict_free)              \
  X(av_channel_layout_copy) X(av_channel_layout_default) X(av_channel_layout_uninit) X(av_packet_alloc)           \
  X(av_packet_unref) X(av_packet_free) X(avcodec_find_decoder) X(avcodec_alloc_context3)                          \
  X(avcodec_parameters_to_context) X(avcodec_open2) X(avcodec_send_packet) X(avcodec_receive_frame)               \
  X(avcodec_free_context) X(av_find_input_format) X(avformat_open_input) X(avformat_find_stream_info)             \
  X(av_find_best_stream) X(av_read_frame) X(avio_feof) X(avformat_close_input) X(sws_getContext) X(sws_scale)     \
  X(sws_freeContext) X(swr_alloc_set_opts2) X(swr_init) X(swr_get_out_samples) X(swr_convert) X(swr_free)

struct Ffmpeg {
  // Dependencies first, so that each library finds the ones it needs
  // already loaded; closed in the reverse order.
  std::vector<dynlib::Library> libs;
// Each name in VL_FFMPEG_FUNCTIONS becomes a pointer field typed from FFmpeg's own declaration,
// and LoadFfmpeg binds the same list. A new function needs only its name added to the list.
#define VL_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
  VL_FFMPEG_FUNCTIONS(VL_FFMPEG_POINTER)
#undef VL_FFMPEG_POINTER
  ~Ffmpeg() {
    while (!libs.empty()) libs.pop_back();
  }
};

// The sonames of the major versions this file was compiled against.
const char* const kFfmpegLibraries[] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

// One loaded set is shared. While any State holds it, the weak pointer hands out the same
// instance; after the last one goes, the libraries unload and the next call loads them again. On
// any failure, why is set and the partly filled set is dropped, closing what was opened.
std::shared_ptr<const Ffmpeg> LoadFfmpeg(std::string* why) {
  static std::mutex m;
  static std::weak_ptr<const Ffmpeg> loaded;
  std::lock_guard<std::mutex> lock(m);
  if (auto held = loaded.lock()) return held;
  auto f = std::make_shared<Ffmpeg>();
  for (const char* name : kFfmpegLibraries) {
    dynlib::Library lib;
    if (!lib.Open(name)) {
      *why = "FFmpeg's libraries cannot be loaded: " + lib.Error();
      return nullptr;
    }
    f->libs.push_back(std::move(lib));
  }
  // Each symbol is looked up in every library in load order, and the first hit wins.
  auto find = [&](const char* name) -> void* {
    for (const dynlib::Library& lib : f->libs)
      if (void* p = lib.Symbol(name)) return p;
    *why = std::string("FFmpeg's libraries lack ") + name;
    return nullptr;
  };
// A missing function ends the load before loaded is set, so a later call tries again from the
// start.
#define VL_FFMPEG_BIND(name)                                                   \
  f->name = reinterpret_cast<decltype(&::name)>(find(#name));                  \
  if (!f->name) return nullptr;
  VL_FFMPEG_FUNCTIONS(VL_FFMPEG_BIND)
#undef VL_FFMPEG_BIND
  loaded = f;
  return f;
}

std::string AvError(const Ffmpeg* ff, int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  ff->av_strerror(code, buf, sizeof buf);
  return buf;
}

}  // namespace

const char* EndReasonName(EndReason r) {
  switch (r) {
    case EndReason::None: return "none";
    case EndReason::EndOfFile: return "end of file";
    case EndReason::DecodeError: return "decode error";
    case EndReason::Stopped: return "stopped";
  }
  return "?";
}

// Everything the worker touches. The worker holds its own reference, so the
// FFmpeg objects live until it has returned.
struct MoviePlayer::State {
  // The body runs before any member is destroyed, so ff still points into loaded libraries during
  // these calls.
  ~State() {
    if (sws) ff->sws_freeContext(sws);
    if (swr) ff->swr_free(&swr);
    if (video) ff->avcodec_free_context(&video);
    if (audio) ff->avcodec_free_context(&audio);
    if (fmt) ff->avformat_close_input(&fmt);
  }

  // Declared first: the libraries stay loaded until the rest is freed.
  std::shared_ptr<const Ffmpeg> libs;
  const Ffmpeg* ff = nullptr;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoIndex = -1, audioIndex = -1;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  // These describe the source the current scaler was built for; a change in any of them rebuilds
  // it.
  int swsW = 0, swsH = 0, swsFmt = -1;
  double videoBase = 0, audioBase = 0;  // stream time bases in seconds
  double videoStart = 0;                // first time stamp of the video stream
  // Used for pictures without a packet duration; Open replaces it with 1 / average frame rate, so
  // 25 fps gives 0.04.
  double defaultFrameDuration = 0.04;

  std::thread worker;
  std::mutex m;
  std::condition_variable cv;
  std::deque<Frame> frames;
  // Total pixel bytes of the queued pictures, raised in PushFrame and lowered in Update as
  // pictures leave.
  size_t frameBytes = 0;
  std::deque<int16_t> pcm;  // interleaved stereo
  // This grows and never shrinks as samples are consumed; Update divides it by OutputRate to find
  // when the sound ends.
  uint64_t pcmProduced = 0;  // stereo frames produced in all
  bool stop = false;
  bool finished = false;     // the worker has nothing more to give
  bool failed = false;       // it finished on an error
  std::string error;

  // --- worker side ---
  bool Wait(const std::function<bool()>& room) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return stop || room(); });
    return !stop;
  }
  // Only the first error text is kept, so a later failure does not overwrite the cause.
  void Finish(bool withError, const std::string& why) {
    std::lock_guard<std::mutex> lock(m);
    finished = true;
    failed = withError;
    if (withError && error.empty()) error = why;
    cv.notify_all();
  }
  bool PushFrame(const AVFrame* f);
  bool PushAudio(const AVFrame* f);
  bool Drain(AVCodecContext* c, bool isVideo, AVFrame* f, std::string& why);
  void Run();
};

bool MoviePlayer::State::PushFrame(const AVFrame* f) {
  if (f->width <= 0 || f->height <= 0 || f->width > MaxFrameSide || f->height > MaxFrameSide) {
    error = "a picture of " + std::to_string(f->width) + " x " + std::to_string(f->height) + " is refused";
    return false;
  }
  // The scaler is reused while size and pixel format stay the same.
  if (!sws || swsW != f->width || swsH != f->height || swsFmt != f->format) {
    if (sws) ff->sws_freeContext(sws);
    sws = ff->sws_getContext(f->width, f->height, AVPixelFormat(f->format), f->width, f->height, AV_PIX_FMT_BGRA,
                         SWS_BILINEAR, nullptr, nullptr, nullptr);
    swsW = f->width;
    swsH = f->height;
    swsFmt = f->format;
    if (!sws) {
      error = "the picture format cannot be converted";
      return false;
    }
  }
  Frame out;
  out.Width = f->width;
  out.Height = f->height;
  // One uint32 per pixel with packed rows, so the destination stride is width × 4.
  out.Pixels.resize(size_t(f->width) * size_t(f->height));
  uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.Pixels.data()), nullptr, nullptr, nullptr};
  int dstStride[4] = {f->width * 4, 0, 0, 0};
  if (ff->sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride) != f->height) {
    error = "a picture could not be converted";
    return false;
  }
  // BGRA bytes are X8R8G8B8 words; the alpha of the picture is not used.
  for (uint32_t& p : out.Pixels) p |= 0xFF000000u;
  int64_t ts = f->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) ts = f->pts;
  // Times are relative to the stream's first stamp and never negative. For example, a start of 0.5
  // s and a stamp of 1.2 s give 0.7.
  out.Time = ts == AV_NOPTS_VALUE ? 0.0 : std::max(0.0, double(ts) * videoBase - videoStart);
  out.Duration = f->pkt_duration > 0 ? double(f->pkt_duration) * videoBase : defaultFrameDuration;
  const size_t bytes = out.Pixels.size() * 4;
  // Under two queued pictures, a picture is always admitted. Otherwise it needs the total to stay
  // within 64 MB and must lie less than a second after the oldest queued picture. frames.front()
  // is read only when at least two are queued.
  if (!Wait([&] {
        return frames.size() < kMinQueuedFrames ||
               (frameBytes + bytes <= kMaxQueuedFrameBytes && out.Time - frames.front().Time < kMaxQueuedSeconds);
      }))
    return true;  // stopping
  std::lock_guard<std::mutex> lock(m);
  frameBytes += bytes;
  frames.push_back(std::move(out));
  cv.notify_all();
  return true;
}

bool MoviePlayer::State::PushAudio(const AVFrame* f) {
  // Without a resampler there is no audio stream, so the frame is dropped.
  if (!swr) return true;
  const int outMax = ff->swr_get_out_samples(swr, f->nb_samples);
  if (outMax <= 0) return true;
  // The estimate is per channel, so the buffer holds twice as many values for stereo.
  std::vector<int16_t> buf(size_t(outMax) * 2);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(buf.data())};
  const int n = ff->swr_convert(swr, out, outMax, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  if (n < 0) {
    error = "the sound could not be resampled: " + AvError(ff, n);
    return false;
  }
  const size_t count = size_t(n) * 2;
  size_t at = 0;
  while (at < count) {
    if (!Wait([&] { return pcm.size() < kMaxQueuedSamples; })) return true;
    std::lock_guard<std::mutex> lock(m);
    // All queue changes move whole stereo pairs, so take stays even and a pair is never split
    // across waits.
    const size_t take = std::min(count - at, kMaxQueuedSamples - pcm.size());
    pcm.insert(pcm.end(), buf.begin() + ptrdiff_t(at), buf.begin() + ptrdiff_t(at + take));
    pcmProduced += take / 2;
    at += take;
    cv.notify_all();
  }
  return true;
}

// Takes every picture or sound frame the decoder holds. EAGAIN (needs more input) and EOF (fully
// flushed) are both normal ends. Stop is checked before each frame, so Close never waits on a long
// drain.
bool MoviePlayer::State::Drain(AVCodecContext* c, bool isVideo, AVFrame* f, std::string& why) {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m);
      if (stop) return true;
    }
    const int r = ff->avcodec_receive_frame(c, f);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      why = std::string(isVideo ? "the picture" : "the sound") + " could not be decoded: " + AvError(ff, r);
      return false;
    }
    const bool ok = isVideo ? PushFrame(f) : PushAudio(f);
    // Unreferenced after each push, so the one AVFrame can be reused for the next receive.
    ff->av_frame_unref(f);
    if (!ok) {
      why = error;
      return false;
    }
  }
}

void MoviePlayer::State::Run() {
  AVPacket* pkt = ff->av_packet_alloc();
  AVFrame* f = ff->av_frame_alloc();
  std::string why;
  bool ok = pkt && f;
  if (!ok) why = "out of memory";
  while (ok) {
    {
      std::lock_guard<std::mutex> lock(m);
      if (stop) break;
    }
    const int r = ff->av_read_frame(fmt, pkt);
    // A read error with the input at end of file is treated as the end, not as a failure.
    if (r == AVERROR_EOF || (r < 0 && ff->avio_feof(fmt->pb))) {
      // The end: the decoders give what they still hold.
      for (AVCodecContext* c : {video, audio}) {
        if (!c || !ok) continue;
        // A null packet puts the decoder into draining, so Drain receives its last frames and then
        // EOF.
        ff->avcodec_send_packet(c, nullptr);
        ok = Drain(c, c == video, f, why);
      }
      if (ok && swr) {
        // What the resampler still holds.
        std::vector<int16_t> tail(4096 * 2);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(tail.data())};
        const int n = ff->swr_convert(swr, out, 4096, nullptr, 0);
        if (n > 0) {
          std::unique_lock<std::mutex> lock(m);
          pcm.insert(pcm.end(), tail.begin(), tail.begin() + ptrdiff_t(n) * 2);
          pcmProduced += uint64_t(n);
        }
      }
      break;
    }
    if (r < 0) {
      ok = false;
      why = "the file could not be read: " + AvError(ff, r);
      break;
    }
    // Packets of other streams are skipped; Open has already marked those streams to be discarded.
    AVCodecContext* c = pkt->stream_index == videoIndex ? video : pkt->stream_index == audioIndex ? audio : nullptr;
    if (c) {
      const int s = ff->avcodec_send_packet(c, pkt);
      if (s < 0 && s != AVERROR(EAGAIN)) {
        ok = false;
        why = std::string(c == video ? "the picture" : "the sound") + " could not be decoded: " + AvError(ff, s);
      } else {
        ok = Drain(c, c == video, f, why);
      }
    }
    ff->av_packet_unref(pkt);
  }
  ff->av_frame_free(&f);
  ff->av_packet_free(&pkt);
  // Reached on every path, including stop, so finished is always set once the worker returns.
  Finish(!ok, why);
}

// The looping sound buffer and the cursors around it.
struct MoviePlayer::Sound {
  std::shared_ptr<audio::Buffer> buffer;
  // bytes is the buffer size and lastPlay is the play cursor at the previous feed, both in bytes;
  // played and written count stereo frames of 4 bytes.
  uint32_t bytes = 0;
  uint32_t lastPlay = 0;
  uint64_t played = 0;   // frames the play cursor has passed
  uint64_t written = 0;  // frames written (the next write goes here)
};

MoviePlayer::MoviePlayer() = default;

MoviePlayer::~MoviePlayer() { Close(); }

bool MoviePlayer::IsOpen() const { return st_ != nullptr; }

bool MoviePlayer::HasAudio() const { return st_ && st_->audio; }

bool MoviePlayer::WorkerAlive() const { return st_ && st_->worker.joinable(); }

bool MoviePlayer::DecodingFinished() const {
  if (!st_) return true;
  std::lock_guard<std::mutex> lock(st_->m);
  return st_->finished;
}

std::string MoviePlayer::LastError() const {
  if (!st_) return {};
  std::lock_guard<std::mutex> lock(st_->m);
  return st_->error;
}

const Frame* MoviePlayer::CurrentFrame() const { return current_.get(); }

size_t MoviePlayer::QueuedFrames(double* span) const {
  if (span) *span = 0;
  if (!st_) return 0;
  std::lock_guard<std::mutex> lock(st_->m);
  // span is the time from the oldest to the newest queued picture, or 0 when the queue is empty.
  if (span && !st_->frames.empty()) *span = st_->frames.back().Time - st_->frames.front().Time;
  return st_->frames.size();
}

bool MoviePlayer::Open(const std::string& path, std::string* error) {
  // Any earlier movie is closed first. On each failure below, st goes out of scope and frees
  // whatever had been opened.
  Close();
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  auto st = std::make_shared<State>();
  std::string why;
  st->libs = LoadFfmpeg(&why);
  if (!st->libs) return fail(why);
  const Ffmpeg* ff = st->ff = st->libs.get();
  // Only the movie's own container is read: a file of another kind is not
  // handed to whichever demuxer claims it.
  const AVInputFormat* asf = ff->av_find_input_format("asf");
  if (!asf) return fail("this system's FFmpeg cannot read ASF files");
  AVDictionary* opts = nullptr;
  // Only the file protocol is allowed, so the path cannot make FFmpeg open other protocols.
  ff->av_dict_set(&opts, "protocol_whitelist", "file", 0);
  int r = ff->avformat_open_input(&st->fmt, path.c_str(), asf, &opts);
  ff->av_dict_free(&opts);
  if (r < 0) {
    // FFmpeg frees the context when opening fails, so the pointer is cleared before the State
    // destructor could close it again.
    st->fmt = nullptr;
    return fail(AvError(ff, r));
  }
  r = ff->avformat_find_stream_info(st->fmt, nullptr);
  if (r < 0) return fail("no stream information: " + AvError(ff, r));
  st->videoIndex = ff->av_find_best_stream(st->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (st->videoIndex < 0) return fail("no video stream");
  AVStream* vs = st->fmt->streams[st->videoIndex];
  const AVCodecParameters* vp = vs->codecpar;
  if (vp->width > MaxFrameSide || vp->height > MaxFrameSide)
    return fail("pictures of " + std::to_string(vp->width) + " x " + std::to_string(vp->height) +
                " are larger than this player shows");
  const AVCodec* vc = ff->avcodec_find_decoder(vp->codec_id);
  if (!vc) return fail("no decoder for the video stream");
  st->video = ff->avcodec_alloc_context3(vc);
  if (!st->video || ff->avcodec_parameters_to_context(st->video, vp) < 0) return fail("the video decoder cannot be set up");
  st->video->thread_count = 1;
  if ((r = ff->avcodec_open2(st->video, vc, nullptr)) < 0) return fail("the video decoder cannot be opened: " + AvError(ff, r));
  st->videoBase = av_q2d(vs->time_base);
  st->videoStart = vs->start_time != AV_NOPTS_VALUE ? double(vs->start_time) * st->videoBase : 0.0;
  if (vs->avg_frame_rate.num > 0 && vs->avg_frame_rate.den > 0)
    st->defaultFrameDuration = 1.0 / av_q2d(vs->avg_frame_rate);
  width_ = vp->width;
  height_ = vp->height;

  // The sound is optional: a movie whose sound cannot be decoded plays silent.
  const int ai = ff->av_find_best_stream(st->fmt, AVMEDIA_TYPE_AUDIO, -1, st->videoIndex, nullptr, 0);
  if (ai >= 0) {
    const AVCodecParameters* ap = st->fmt->streams[ai]->codecpar;
    const AVCodec* ac = ff->avcodec_find_decoder(ap->codec_id);
    AVCodecContext* actx = ac ? ff->avcodec_alloc_context3(ac) : nullptr;
    bool ok = actx && ff->avcodec_parameters_to_context(actx, ap) >= 0 && ff->avcodec_open2(actx, ac, nullptr) >= 0;
    if (ok) {
      AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_STEREO;
      AVChannelLayout inLayout;
      // An unspecified or empty layout is replaced by the default layout for the channel count,
      // taking at least one channel.
      if (actx->ch_layout.nb_channels > 0 && actx->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        ff->av_channel_layout_copy(&inLayout, &actx->ch_layout);
      else
        ff->av_channel_layout_default(&inLayout, std::max(1, actx->ch_layout.nb_channels));
      ok = ff->swr_alloc_set_opts2(&st->swr, &outLayout, AV_SAMPLE_FMT_S16, OutputRate, &inLayout, actx->sample_fmt,
                               actx->sample_rate, 0, nullptr) >= 0 &&
           st->swr && ff->swr_init(st->swr) >= 0 && actx->sample_rate > 0;
      ff->av_channel_layout_uninit(&inLayout);
    }
    if (ok) {
      st->audio = actx;
      st->audioIndex = ai;
      st->audioBase = av_q2d(st->fmt->streams[ai]->time_base);
    } else {
      // Whatever was created for the sound is freed here, leaving audio null so the movie plays
      // silent.
      if (actx) ff->avcodec_free_context(&actx);
      if (st->swr) ff->swr_free(&st->swr);
    }
  }
  // Packets of other streams are not even read.
  for (unsigned i = 0; i < st->fmt->nb_streams; ++i)
    if (int(i) != st->videoIndex && int(i) != st->audioIndex) st->fmt->streams[i]->discard = AVDISCARD_ALL;

  st_ = st;
  // The thread holds its own shared pointer, so State lives until Run returns even after st_ is
  // reset.
  st->worker = std::thread([st] { st->Run(); });
  ended_ = false;
  playing_ = false;
  return true;
}

void MoviePlayer::Play(uint32_t nowMs, audio::Device* device) {
  if (!st_ || ended_) return;
  // startMs_ is time zero of the movie clock that Update measures from.
  startMs_ = nowMs;
  playing_ = true;
  device_ = device;
  if (device_ && st_->audio) {
    audio::BufferDesc d;
    d.Flags = audio::DSBCAPS_GETCURRENTPOSITION2 | audio::DSBCAPS_CTRLVOLUME;
    d.Format = audio::MakePcmFormat(OutputRate, 16, 2);
    // One second of 16-bit stereo frames at 4 bytes each.
    d.BufferBytes = kSoundBufferFrames * 4;
    auto s = std::make_unique<Sound>();
    if (device_->CreateSoundBuffer(d, s->buffer) == audio::DS_OK && s->buffer) {
      s->bytes = d.BufferBytes;
      void *p1, *p2;
      uint32_t n1, n2;
      if (s->buffer->Lock(0, 0, &p1, &n1, &p2, &n2, audio::DSBLOCK_ENTIREBUFFER) == audio::DS_OK) {
        // Zeroed first, so anything not yet written plays as silence.
        std::memset(p1, 0, n1);
        s->buffer->Unlock(p1, n1, p2, n2);
      }
      sound_ = std::move(s);
      // The buffer is filled from whatever is already queued before it starts playing.
      FeedAudio(0);
      sound_->buffer->Play(audio::DSBPLAY_LOOPING);
    }
  }
}

void MoviePlayer::FeedAudio(double clock) {
  State& st = *st_;
  if (!sound_) {
    // No sound output: the sound is dropped as its time passes.
    std::lock_guard<std::mutex> lock(st.m);
    // Without output, sound is consumed at the rate of the clock. At 1.5 s, every frame up to 1.5
    // × OutputRate is popped as a pair, as far as the queue reaches.
    const uint64_t due = uint64_t(std::max(0.0, clock) * OutputRate);
    while (audioDropped_ < due && st.pcm.size() >= 2) {
      st.pcm.pop_front();
      st.pcm.pop_front();
      ++audioDropped_;
    }
    st.cv.notify_all();
    return;
  }
  Sound& s = *sound_;
  uint32_t play = 0, write = 0;
  if (s.buffer->GetCurrentPosition(&play, &write) != audio::DS_OK) return;
  // The play cursor moves in bytes modulo the buffer size. For example, a 1000-byte buffer with
  // lastPlay 900 and play 100 gives (100 + 1000 - 900) % 1000 = 200, assuming less than one lap
  // between feeds.
  const uint32_t passed = (play + s.bytes - s.lastPlay) % s.bytes;
  // What has just been played is cleared, so a late write never replays
  // old sound.
  if (passed) {
    void *p1, *p2;
    uint32_t n1, n2;
    if (s.buffer->Lock(s.lastPlay, passed, &p1, &n1, &p2, &n2, 0) == audio::DS_OK) {
      std::memset(p1, 0, n1);
      if (p2) std::memset(p2, 0, n2);
      s.buffer->Unlock(p1, n1, p2, n2);
    }
  }
  s.played += passed / 4;
  s.lastPlay = play;
  // The write cursor converted to an absolute frame count, measured from the play position.
  const uint64_t writeCursor = s.played + ((write + s.bytes - play) % s.bytes) / 4;
  if (s.written < writeCursor) s.written = writeCursor;  // fell behind: skip ahead over silence
  // Writing stays one frame short of a full lap ahead of the play cursor. For example, played 1000
  // and written 1200 leave a lap less 201 frames of room.
  const uint64_t room = s.played + kSoundBufferFrames - 1 - s.written;
  std::vector<int16_t> chunk;
  {
    std::lock_guard<std::mutex> lock(st.m);
    const size_t take = size_t(std::min<uint64_t>(room, st.pcm.size() / 2)) * 2;
    chunk.assign(st.pcm.begin(), st.pcm.begin() + ptrdiff_t(take));
    st.pcm.erase(st.pcm.begin(), st.pcm.begin() + ptrdiff_t(take));
    st.cv.notify_all();
  }
  if (chunk.empty()) return;
  // The ring offset wraps, and Lock returns a second piece when the write crosses the end of the
  // buffer.
  const uint32_t offset = uint32_t((s.written % kSoundBufferFrames) * 4);
  const uint32_t bytes = uint32_t(chunk.size() * 2);
  void *p1, *p2;
  uint32_t n1, n2;
  if (s.buffer->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0) == audio::DS_OK) {
    const auto* src = reinterpret_cast<const uint8_t*>(chunk.data());
    std::memcpy(p1, src, n1);
    if (p2) std::memcpy(p2, src + n1, n2);
    s.buffer->Unlock(p1, n1, p2, n2);
  }
  s.written += chunk.size() / 2;
  audioWritten_ += chunk.size() / 2;
}

void MoviePlayer::StopSound() {
  if (sound_ && sound_->buffer) sound_->buffer->Stop();
  sound_.reset();
}

bool MoviePlayer::Update(uint32_t nowMs, EndReason* why) {
  if (why) *why = EndReason::None;
  if (!st_ || ended_ || !playing_) return false;
  State& st = *st_;
  // Unsigned subtraction keeps the elapsed time right across a wrap of the millisecond counter.
  // For example, a start of 4294967291 and now 5 give 10 ms.
  const double clock = double(uint32_t(nowMs - startMs_)) / 1000.0;
  bool stopped, finished, failed;
  bool framesLeft;
  uint64_t produced;
  {
    std::lock_guard<std::mutex> lock(st.m);
    // The picture due: the last one whose time has come.
    while (!st.frames.empty() && st.frames.front().Time <= clock) {
      Frame& f = st.frames.front();
      st.frameBytes -= f.Pixels.size() * 4;
      lastFrameEnd_ = std::max(lastFrameEnd_, f.Time + f.Duration);
      current_ = std::make_unique<Frame>(std::move(f));
      st.frames.pop_front();
      ++framesShown_;
    }
    st.cv.notify_all();
    stopped = st.stop;
    finished = st.finished;
    failed = st.failed;
    framesLeft = !st.frames.empty();
    produced = st.pcmProduced;
  }
  // Called outside the lock, since FeedAudio takes the mutex itself.
  FeedAudio(clock);
  EndReason end = EndReason::None;
  // A stop takes precedence over a decode error, which takes precedence over a normal end.
  if (stopped) {
    end = EndReason::Stopped;
  } else if (finished && failed) {
    end = EndReason::DecodeError;
  } else if (finished && !framesLeft) {
    // The end of the file: after the last picture's time and the sound's.
    const double soundEnd = double(produced) / OutputRate;
    // For example, the last picture ending at 12.0 s and sound at 12.3 s end the movie once the
    // clock reaches 12.3.
    if (clock >= std::max(lastFrameEnd_, soundEnd)) end = EndReason::EndOfFile;
  }
  if (end == EndReason::None) return false;
  ended_ = true;
  playing_ = false;
  StopSound();
  if (why) *why = end;
  return true;
}

void MoviePlayer::Stop() {
  if (!st_ || ended_) return;
  std::lock_guard<std::mutex> lock(st_->m);
  // The worker sees this, Finish runs, and the next Update reports Stopped.
  st_->stop = true;
  st_->cv.notify_all();
}

void MoviePlayer::Close() {
  StopSound();
  if (st_) {
    {
      std::lock_guard<std::mutex> lock(st_->m);
      st_->stop = true;
      st_->cv.notify_all();
    }
    // Joined before the reset, so no worker code touches State once Close returns.
    if (st_->worker.joinable()) st_->worker.join();
    st_.reset();
  }
  current_.reset();
  playing_ = false;
  ended_ = false;
  framesShown_ = 0;
  lastFrameEnd_ = 0;
  audioWritten_ = 0;
  audioDropped_ = 0;
  width_ = height_ = 0;
  device_ = nullptr;
}

// ---------------------------------------------------------------------------
// MovieView

MovieView::~MovieView() { Release(); }

void MovieView::Release() {
  if (surface_) surface_->Release();
  surface_ = nullptr;
  owner_ = nullptr;
  w_ = h_ = 0;
  // The next Show uploads again unless the serial it is given equals this value.
  uploaded_ = ~uint64_t(0);
}

bool MovieView::Show(gfx::Device* device, const Frame* frame, uint64_t serial,
                     const std::function<void()>& beforePresent) {
  if (!device) return false;
  // A surface belongs to one device, so a different device drops it before anything else is done.
  if (owner_ && owner_ != device) Release();
  gfx::Surface* back = nullptr;
  if (gfx::Failed(device->GetBackBuffer(0, 0, &back)) || !back) return false;
  gfx::SurfaceDesc bd{};
  back->GetDesc(&bd);
  bool ok = gfx::Succeeded(device->BeginScene());
  // The back buffer is cleared to black on every call, and the clear runs even when BeginScene
  // failed.
  device->Clear(0, nullptr, gfx::CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  if (ok) device->EndScene();
  // A picture is used only if its pixel count matches its size, so the row copies below stay
  // within both buffers.
  if (frame && frame->Width > 0 && frame->Height > 0 &&
      frame->Pixels.size() == size_t(frame->Width) * size_t(frame->Height)) {
    if (!surface_ || w_ != frame->Width || h_ != frame->Height) {
      Release();
      if (gfx::Succeeded(device->CreateOffscreenPlainSurface(uint32_t(frame->Width), uint32_t(frame->Height),
                                                             gfx::FMT_X8R8G8B8, gfx::POOL_DEFAULT, &surface_))) {
        owner_ = device;
        w_ = frame->Width;
        h_ = frame->Height;
      } else {
        surface_ = nullptr;
      }
    }
    // The upload happens only when the serial changes; an unchanged serial reuses the surface's
    // contents.
    if (surface_ && uploaded_ != serial) {
      gfx::LockedRect lr{};
      if (gfx::Succeeded(surface_->LockRect(&lr, nullptr, 0))) {
        // Copied row by row, because the surface pitch can be wider than width × 4.
        for (int y = 0; y < h_; ++y)
          std::memcpy(static_cast<uint8_t*>(lr.pBits) + ptrdiff_t(y) * lr.Pitch,
                      frame->Pixels.data() + size_t(y) * size_t(w_), size_t(w_) * 4);
        surface_->UnlockRect();
        uploaded_ = serial;
      }
    }
    if (surface_ && uploaded_ == serial) {
      gfx::Rect dst{0, 0, int32_t(bd.Width), int32_t(bd.Height)};
      // Stretched over the whole back buffer with linear filtering, whatever the picture's aspect
      // ratio.
      ok = gfx::Succeeded(device->StretchRect(surface_, nullptr, back, &dst, gfx::TEXF_LINEAR)) && ok;
    }
  }
  back->Release();
  // Runs after the picture is drawn, so the caller can draw over it before the present.
  if (beforePresent) beforePresent();
  // The present happens even after an earlier step failed; the result is true only if every step
  // succeeded.
  return gfx::Succeeded(device->Present()) && ok;
}

}  // namespace plat::media
