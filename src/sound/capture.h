// Capture of the sound output to a WAV file: a device that keeps every
// frame the mixer writes, in order, and plays them on the clock of ticks
// (22050 / 18.20648 frames a tick), so that a run gives the same file
// under the virtual clock as under the real one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/audio_out.h"

namespace zk::sound {

// From now on the mixer's device is the capture; the file is written by
// finish_capture.
void request_capture(const std::string& path);
bool capture_requested();
// Writes the file (22050 Hz, 16-bit stereo PCM, every frame written so
// far). False when it cannot be written; without a request true.
bool finish_capture();

// The device itself, for tests: frames written, and the ticks seen while open.
class CaptureOut final : public AudioOut {
 public:
  explicit CaptureOut(std::vector<int16_t>& sink) : sink_(sink) {}
  bool open() override;
  void write(const int16_t* frames, int32_t count) override;
  uint64_t played() override;
  void pause(bool on) override { paused_ = on; }
  void reset() override;
  void close() override { open_ = false; }
  void tick() override;

 private:
  std::vector<int16_t>& sink_;
  bool open_ = false;
  bool paused_ = false;
  uint64_t written_ = 0;
  uint64_t ticks_ = 0;
  uint64_t dropped_ = 0;  // frames a reset dropped, counted as played
};

}  // namespace zk::sound
