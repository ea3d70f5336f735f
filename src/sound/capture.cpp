/*
 * Keeps the mixer's output in memory and saves it as a WAV file at the end. request_capture
 * installs a factory; the mixer calls it when it makes its device and gets a CaptureOut that
 * appends to the vector in the one static Capture, which finish_capture then saves. The request
 * has to come before the mixer makes its device, because the factory is asked only then.
 */
#include "sound/capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/event_loop.h"
#include "platform/file_replace.h"
#include "sound/sound.h"
#include "sound/sound_file.h"

namespace zk::sound {

namespace {

struct Capture {
  bool requested = false;
  std::string path;
  std::vector<int16_t> frames;
};
Capture& capture() {
  static Capture c;
  return c;
}

std::unique_ptr<AudioOut> make_capture() { return std::make_unique<CaptureOut>(capture().frames); }

}  // namespace

bool CaptureOut::open() {
  open_ = true;
  paused_ = false;
  written_ = ticks_ = dropped_ = 0;
  return true;
}

void CaptureOut::write(const int16_t* frames, int32_t count) {
  if (!open_ || count <= 0) return;
  sink_.insert(sink_.end(), frames, frames + 2 * size_t(count));
  written_ += uint64_t(count);
}

uint64_t CaptureOut::played() {
  // Taken from the whole tick count, so fractions do not add up to a drift: one tick gives 1211
  // frames, ten give 12111 and not 12110.
  const uint64_t by_clock = uint64_t(double(ticks_) * kOutputRate / platform::kTicksPerSecond);
  return std::min(written_, dropped_ + by_clock);
}

void CaptureOut::reset() {
  // What was written stays in the file: it is what the mixer produced.
  dropped_ = written_;
  // With the clock at zero, played() returns written_ at once, so no earlier block still counts as
  // queued.
  ticks_ = 0;
}

void CaptureOut::tick() {
  if (open_ && !paused_) ++ticks_;
}

void request_capture(const std::string& path) {
  Capture& c = capture();
  c.requested = true;
  c.path = path;
  c.frames.clear();
  set_audio_out_factory(make_capture);
}

bool capture_requested() { return capture().requested; }

bool finish_capture() {
  Capture& c = capture();
  if (!c.requested) return true;
  const int64_t bytes = int64_t(c.frames.size()) * 2;
  // Keeps the int32_t cast below in range; a longer capture is reported as a failure.
  bool ok = bytes <= 0x7FFFFFD0;
  if (ok) {
    Sound s = new_sound(int32_t(bytes));
    if (bytes > 0) std::memcpy(sound_bytes(s), c.frames.data(), size_t(bytes));
    s->channels = 2;
    s->bits = 16;
    s->rate = kOutputRate;
    const std::vector<uint8_t> file = write_wav(s.get());
    ok = replace_file(c.path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  }
  if (!ok) std::fprintf(stderr, "zirko: cannot write the sound output '%s'\n", c.path.c_str());
  return ok;
}

}  // namespace zk::sound
