// An audio device for the benchmarks that has played whatever it was given
// at once, so the mixer never waits for it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/audio_output.h"

namespace zk::bench {

class Sink final : public platform::AudioOutput {
 public:
  bool open() override { return true; }
  void write(const int16_t*, int32_t count) override { written_ += uint64_t(count); }
  uint64_t played() override { return written_; }
  void pause(bool) override {}
  void reset() override {}
  void close() override {}

 private:
  uint64_t written_ = 0;
};

inline std::unique_ptr<platform::AudioOutput> make_sink() { return std::make_unique<Sink>(); }

}  // namespace zk::bench
