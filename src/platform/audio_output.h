// The audio output as the backend offers it: a stream of 22050 Hz 16-bit
// stereo frames that the device plays in order. The sound mixer writes
// whole blocks and learns from the count of frames played which of them
// the device has finished with; nothing calls back.
#pragma once

#include <cstdint>

namespace zk::platform {

inline constexpr int32_t kAudioRate = 22050;

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Opens the device (22050 Hz, 16-bit, stereo); false when it cannot.
  virtual bool open() = 0;
  // Appends `count` frames (left, right) to what the device plays.
  virtual void write(const int16_t* frames, int32_t count) = 0;
  // Frames played since the device was opened (never more than written).
  virtual uint64_t played() = 0;
  // Stops or resumes the playing, keeping what is written.
  virtual void pause(bool on) = 0;
  // Drops what is written and not yet played.
  virtual void reset() = 0;
  virtual void close() = 0;
  // Once per runtime tick, before the mixer looks at its blocks.
  virtual void tick() {}
};

}  // namespace zk::platform
