// SDL's audio output on its dummy driver, which plays at the real pace
// into nothing: frames count as played once the queue has handed them on.
#include "platform/sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace zk {
namespace {

using namespace std::chrono_literals;

// Waits (at most five seconds) until the output has played `frames`.
bool played_by_and_by(platform::AudioOutput& out, uint64_t frames) {
  for (int i = 0; i < 500 && out.played() < frames; ++i) std::this_thread::sleep_for(10ms);
  return out.played() >= frames;
}

TEST(SdlAudio, ADriverThatIsNotThereDoesNotOpen) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  auto out = platform::sdl::make_audio_output();
  EXPECT_FALSE(out->open());
  out.reset();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST(SdlAudio, QueuedFramesArePlayedPausedAndDropped) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto out = platform::sdl::make_audio_output();
  ASSERT_TRUE(out->open());
  EXPECT_EQ(out->played(), 0u);
  const std::vector<int16_t> block(2 * 4096, 100);
  out->write(block.data(), 4096);
  EXPECT_LE(out->played(), 4096u);
  EXPECT_TRUE(played_by_and_by(*out, 4096));
  EXPECT_EQ(out->played(), 4096u);  // never more than written

  out->pause(true);
  std::this_thread::sleep_for(50ms);  // what the device has taken stays taken
  const uint64_t at_pause = out->played();
  out->write(block.data(), 4096);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(out->played(), at_pause);
  out->pause(false);
  EXPECT_TRUE(played_by_and_by(*out, 2 * 4096));

  // Reset drops what waits; it counts as played.
  out->pause(true);
  for (int i = 0; i < 10; ++i) out->write(block.data(), 4096);
  out->reset();
  EXPECT_EQ(out->played(), 12u * 4096);
  out->close();
  // It opens again, counting from nothing.
  ASSERT_TRUE(out->open());
  EXPECT_EQ(out->played(), 0u);
}

}  // namespace
}  // namespace zk
