// The mixer, sample for sample. The expected frames follow from the mixing
// rules by hand: an output frame takes the sample at the rounded byte
// position, scaled by the gain and rounded, positions advance by
// (bytes per second / 22050) x speed, and sums saturate at +-32767.
#include "sound/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "interp/exec.h"
#include "sound/capture.h"
#include "sound/sound_convert.h"
#include "sound/sound_file.h"
#include "sound_test_util.h"

namespace zk {
namespace {

using test::pcm_sound;
using V = std::vector<int32_t>;

// A device that records every frame and has played all it was given,
// unless told to hold back.
struct Recorder {
  std::vector<int16_t> frames;
  bool open = false;
  bool paused = false;
  bool fail_open = false;
  bool hold = false;  // played() stays where it was
  uint64_t played = 0;
  int opens = 0;
};
Recorder g_rec;

class RecorderOut final : public sound::AudioOut {
 public:
  bool open() override {
    ++g_rec.opens;
    if (g_rec.fail_open) return false;
    g_rec.open = true;
    g_rec.played = 0;
    written_ = 0;
    return true;
  }
  void write(const int16_t* f, int32_t n) override {
    g_rec.frames.insert(g_rec.frames.end(), f, f + 2 * n);
    written_ += uint64_t(n);
  }
  uint64_t played() override {
    if (!g_rec.hold && !g_rec.paused) g_rec.played = written_;
    return g_rec.played;
  }
  void pause(bool on) override { g_rec.paused = on; }
  void reset() override {}
  void close() override { g_rec.open = false; }

 private:
  uint64_t written_ = 0;
};

std::unique_ptr<sound::AudioOut> make_recorder() { return std::make_unique<RecorderOut>(); }

class Mixer : public ::testing::Test {
 protected:
  void SetUp() override {
    sound::reset();
    g_rec = Recorder{};
    sound::set_audio_out_factory(make_recorder);
  }
  void TearDown() override {
    sound::reset();
    sound::set_audio_out_factory(nullptr);
  }
  static void play(const Sound& s, double volume = 1, double balance = 0, double speed = 1, int32_t loops = 1,
                   bool restart = true) {
    sound::play(s, volume, balance, speed, loops, restart);
  }
  // Left and right samples of the first n frames written so far.
  static V left(size_t n) { return channel(0, n); }
  static V right(size_t n) { return channel(1, n); }
  static V channel(int c, size_t n) {
    V v;
    for (size_t i = 0; i < n && 2 * i + 1 < g_rec.frames.size(); ++i) v.push_back(g_rec.frames[2 * i + size_t(c)]);
    return v;
  }
  static size_t frames_written() { return g_rec.frames.size() / 2; }
};

TEST_F(Mixer, SourceFormatsGainsAndSpeeds) {
  struct Case {
    const char* what;
    Sound sound;
    double volume, balance, speed;
    V want_left, want_right;
  } cases[] = {
      {"16-bit mono", pcm_sound(16, 1, 22050, {1000, -2000, 3}), 1, 0, 1, {1000, -2000, 3, 0}, {1000, -2000, 3, 0}},
      {"8-bit mono", pcm_sound(8, 1, 22050, {0, 128, 255}), 1, 0, 1, {-32767, 0, 32512, 0}, {-32767, 0, 32512, 0}},
      {"8-bit stereo", pcm_sound(8, 2, 22050, {10, 250, 129, 127}), 1, 0, 1, {-30208, 256, 0}, {31232, -256, 0}},
      {"16-bit stereo", pcm_sound(16, 2, 22050, {100, -200, 300, -400}), 1, 0, 1, {100, 300, 0}, {-200, -400, 0}},
      // Balance 1: left gain 0, right gain the volume; 1001 x 0.5 rounds to even.
      {"balance 1", pcm_sound(16, 1, 22050, {1001, 1003}), 0.5, 1, 1, {0, 0, 0}, {500, 502, 0}},
      {"balance -0.5", pcm_sound(16, 1, 22050, {1001, 1003}), 1, -0.5, 1, {1001, 1003, 0}, {500, 502, 0}},
      {"volume above 1 and negative is limited", pcm_sound(16, 1, 22050, {1000}), -3, 0, 1, {1000, 0}, {1000, 0}},
      // Speed 2: every second sample; speed 0.5: byte positions 0, 1, 2 ...
      // each read at the even byte below.
      {"speed 2", pcm_sound(16, 1, 22050, {0, 100, 200, 300, 400, 500}), 1, 0, 2, {0, 200, 400, 0},
       {0, 200, 400, 0}},
      {"speed 0.5", pcm_sound(16, 1, 22050, {0, 100, 200}), 1, 0, 0.5, {0, 0, 100, 100, 200, 200, 0},
       {0, 0, 100, 100, 200, 200, 0}},
      {"speed -1 plays forwards", pcm_sound(16, 1, 22050, {5, 6}), 1, 0, -1, {5, 6, 0}, {5, 6, 0}},
      // 11025 Hz 8-bit: half a byte per frame; positions 0.5, 1.5, 2.5 round to even.
      {"8-bit mono at 11025 Hz", pcm_sound(8, 1, 11025, {129, 130, 131, 132}), 1, 0, 1,
       {256, 256, 512, 768, 768, 768, 1024, 0}, {256, 256, 512, 768, 768, 768, 1024, 0}},
      // 44100 Hz 16-bit stereo: 8 bytes a frame, every second frame.
      {"16-bit stereo at 44100 Hz", pcm_sound(16, 2, 44100, {1, 2, 3, 4, 5, 6, 7, 8}), 1, 0, 1, {1, 5, 0}, {2, 6, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    sound::reset();
    sound::set_audio_out_factory(make_recorder);
    g_rec = Recorder{};
    play(k.sound, k.volume, k.balance, k.speed);
    sound::tick();
    EXPECT_EQ(left(k.want_left.size()), k.want_left);
    EXPECT_EQ(right(k.want_right.size()), k.want_right);
  }
}

TEST_F(Mixer, TwoSoundsAddAndSaturate) {
  struct Case {
    const char* what;
    V a, b, want;
  } cases[] = {
      {"sum", {1000, 2000, 3000, 4000}, {10, 20}, {1010, 2020, 3000, 4000, 0}},
      {"full scale up", {32767, 30000}, {32767, 5000}, {32767, 32767, 0}},
      {"full scale down", {-32768, -30000}, {-32768, -5000}, {-32767, -32767, 0}},
      {"one sound at -32768", {-32768}, {0}, {-32767, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    sound::reset();
    sound::set_audio_out_factory(make_recorder);
    g_rec = Recorder{};
    play(pcm_sound(16, 1, 22050, k.a));
    play(pcm_sound(16, 1, 22050, k.b));
    sound::tick();
    EXPECT_EQ(left(k.want.size()), k.want);
    EXPECT_EQ(right(k.want.size()), k.want);
  }
}

TEST_F(Mixer, LoopCounts) {
  play(pcm_sound(16, 1, 22050, {1, 2}), 1, 0, 1, 3);
  sound::tick();
  EXPECT_EQ(left(8), (V{1, 2, 1, 2, 1, 2, 0, 0}));
  EXPECT_EQ(sound::state().active, 0);

  // Endless (0, and any count outside 1..100000): still there after many
  // blocks, until stopped.
  for (int32_t loops : {0, -5, 100001}) {
    SCOPED_TRACE(loops);
    const Sound s = pcm_sound(16, 1, 22050, {7, 8, 9});
    play(s, 1, 0, 1, loops);
    g_rec.frames.clear();
    for (int t = 0; t < 10; ++t) sound::tick();
    EXPECT_TRUE(sound::playing(s));
    ASSERT_EQ(frames_written(), 30u * 4096);
    const V l = left(frames_written());
    size_t wrong = 0;
    for (size_t n = 0; n < l.size(); ++n) wrong += l[n] != 7 + int32_t(n % 3);
    EXPECT_EQ(wrong, 0u);
    sound::stop(s);
    EXPECT_FALSE(sound::playing(s));
    EXPECT_EQ(sound::state().active, 0);
  }
}

TEST_F(Mixer, RestartAndChannelNumbers) {
  const Sound s = pcm_sound(16, 1, 22050, V(4 * 4096, 0));
  play(s, 1);
  sound::tick();  // three blocks: the position is at the end of the third
  const double at = 3 * 4096 * 2;
  EXPECT_EQ(sound::state().slots[0].position, at);
  // The same record on channel 0 without restart: new gains and speed, same position.
  play(s, 0.5, 0, 2, 1, false);
  EXPECT_EQ(sound::state().active, 1);
  EXPECT_EQ(sound::state().slots[0].position, at);
  EXPECT_EQ(sound::state().slots[0].left, 0.5);
  EXPECT_EQ(sound::state().slots[0].step, 4);
  // With restart: back to the start.
  play(s, 1, 0, 1, 1, true);
  EXPECT_EQ(sound::state().active, 1);
  EXPECT_EQ(sound::state().slots[0].position, 0);
  // On channel 1 a second instance.
  sound::state().channel = 1;
  play(s);
  EXPECT_EQ(sound::state().active, 2);
  EXPECT_EQ(sound::state().slots[1].channel, 1);
  // Stopping on channel 1 leaves channel 0 playing.
  sound::stop(s);
  EXPECT_FALSE(sound::playing(s));
  sound::state().channel = 0;
  EXPECT_TRUE(sound::playing(s));
}

TEST_F(Mixer, TheInstanceWithTheFewestBytesLeftMakesWayForThe1025th) {
  std::vector<Sound> sounds;
  for (int i = 0; i < sound::kSlots; ++i) {
    sounds.push_back(pcm_sound(8, 1, 22050, V(size_t(20000 + (i == 700 ? -5000 : i)), 128)));
    play(sounds.back());
  }
  EXPECT_EQ(sound::state().active, sound::kSlots);
  sound::tick();  // 12288 bytes of each played: slot 700 has the fewest left
  const Sound extra = pcm_sound(8, 1, 22050, V(100, 128));
  play(extra);
  EXPECT_EQ(sound::state().active, sound::kSlots);
  EXPECT_EQ(sound::state().slots[700].sound, extra);
  EXPECT_EQ(sound::state().slots[700].position, 0);
  EXPECT_FALSE(sound::playing(sounds[700]));
  EXPECT_TRUE(sound::playing(sounds[699]));
}

TEST_F(Mixer, PlaybackEndsWhenEveryBlockIsDone) {
  const Sound s = pcm_sound(16, 1, 22050, {1, 2, 3});
  play(s);
  EXPECT_TRUE(sound::playing_any());
  g_rec.hold = true;
  sound::tick();  // mixed: the slot ends inside the first block
  EXPECT_FALSE(sound::playing(s));
  EXPECT_TRUE(sound::playing_any());  // the output still has blocks to play
  sound::tick();
  EXPECT_TRUE(g_rec.open);
  g_rec.hold = false;
  sound::tick();
  EXPECT_FALSE(g_rec.open);
  EXPECT_FALSE(sound::playing_any());
  EXPECT_TRUE(sound::state().last_played.is_empty_value());
}

TEST_F(Mixer, BlocksAreRefilledOnlyWhenTheDeviceIsDoneWithThem) {
  const Sound s = pcm_sound(16, 1, 22050, V(10 * 4096, 5));
  play(s);
  g_rec.hold = true;
  sound::tick();
  EXPECT_EQ(frames_written(), 3u * 4096);
  sound::tick();
  EXPECT_EQ(frames_written(), 3u * 4096);
  g_rec.played = 4096;  // the first block is done
  sound::tick();
  EXPECT_EQ(frames_written(), 4u * 4096);
}

TEST_F(Mixer, DataEndingInsideASampleStillEnds) {
  // Sizes that are not whole samples or frames end like the others.
  for (auto [bits, channels, bytes] : {std::tuple{16, 1, 5}, {16, 1, 1}, {16, 2, 5}, {16, 2, 6}}) {
    SCOPED_TRACE(bytes);
    Sound s = new_sound(bytes);
    std::memset(sound_bytes(s), 1, size_t(bytes));
    s->bits = int16_t(bits);
    s->channels = int16_t(channels);
    play(s, 1, 0, 1, 0);  // endless
    sound::tick();
    EXPECT_EQ(sound::state().active, bytes == 1 ? 0 : 1);
    sound::stop_all();
  }
}

TEST_F(Mixer, PositionGetAndSet) {
  const Sound s = pcm_sound(16, 2, 22050, V(2 * 22050, 0));  // one second
  play(s);
  EXPECT_EQ(sound::position(), 0);
  sound::tick();
  EXPECT_DOUBLE_EQ(sound::position(), 3 * 4096 / 22050.0);
  sound::set_position(0.25);
  // round(88200 x 0.25) = 22050 bytes, down to a whole frame of 4 bytes.
  EXPECT_EQ(sound::state().slots[0].position, 22048);
  sound::set_position(5);
  EXPECT_EQ(sound::state().slots[0].position, 88200);
  sound::set_position(-1);
  EXPECT_EQ(sound::state().slots[0].position, 0);
  // Another channel number has no instance.
  sound::state().channel = 3;
  EXPECT_EQ(sound::position(), 0);
}

TEST_F(Mixer, PauseHoldsTheOutput) {
  const Sound s = pcm_sound(16, 1, 22050, V(20 * 4096, 9));
  play(s);
  sound::tick();
  const size_t before = frames_written();
  sound::set_pause(true);
  EXPECT_TRUE(sound::state().paused);
  EXPECT_TRUE(g_rec.paused);
  sound::tick();
  sound::tick();
  EXPECT_EQ(frames_written(), before);
  sound::set_position(0);  // ignored while paused
  EXPECT_NE(sound::state().slots[0].position, 0);
  sound::set_pause(false);
  sound::tick();
  EXPECT_GT(frames_written(), before);
  // A play clears the pause.
  sound::set_pause(true);
  play(pcm_sound(16, 1, 22050, {1}));
  EXPECT_FALSE(sound::state().paused);
  EXPECT_FALSE(g_rec.paused);
  // Without an open output pausing does nothing.
  sound::stop_all();
  sound::set_pause(true);
  EXPECT_FALSE(sound::state().paused);
}

bool g_global_pause = false;
bool global_pause() { return g_global_pause; }

// The runtime's pause state read through global_pause for one test, put
// back however the test ends.
struct GlobalPauseHook {
  decltype(interp::services.paused) before = interp::services.paused;
  GlobalPauseHook() { interp::services.paused = global_pause; }
  ~GlobalPauseHook() {
    interp::services.paused = before;
    g_global_pause = false;
  }
};

TEST_F(Mixer, TheGlobalPauseMakesBlocksSilent) {
  const auto before = interp::services.paused;
  interp::services.paused = global_pause;
  g_global_pause = true;
  const Sound s = pcm_sound(16, 1, 22050, V(8, 1000));
  play(s);
  sound::tick();
  EXPECT_EQ(left(3), (V{0, 0, 0}));
  EXPECT_TRUE(sound::playing(s));  // the instance does not move on
  g_global_pause = false;
  sound::tick();
  EXPECT_EQ(g_rec.frames[2 * 3 * 4096], 1000);
  interp::services.paused = before;
}

TEST_F(Mixer, FailedOpensWaitTheRetryDelay) {
  g_rec.fail_open = true;
  const Sound s = pcm_sound(16, 1, 22050, {1, 2});
  play(s);
  EXPECT_FALSE(sound::playing(s));
  EXPECT_EQ(sound::state().active, 0);
  EXPECT_EQ(sound::state().retry, sound::kRetryTicks);
  g_rec.fail_open = false;
  for (int t = 0; t < sound::kRetryTicks - 1; ++t) sound::tick();
  play(s);  // delay 1: not tried
  EXPECT_EQ(g_rec.opens, 1);
  EXPECT_FALSE(sound::playing(s));
  sound::tick();
  play(s);
  EXPECT_EQ(g_rec.opens, 2);
  EXPECT_TRUE(sound::playing(s));
}

int16_t g_source_level = 0;
int16_t g_other_level = 0;
bool source_active() { return g_source_level != 0; }
void source_mix(int16_t* frames, int32_t count) {
  for (int32_t i = 0; i < 2 * count; ++i) frames[i] = int16_t(frames[i] + g_source_level);
}
bool other_active() { return g_other_level != 0; }
void other_mix(int16_t* frames, int32_t count) {
  for (int32_t i = 0; i < 2 * count; ++i) frames[i] = int16_t(frames[i] + g_other_level);
}

TEST_F(Mixer, AnotherSourceIsMixedIntoTheBlocks) {
  sound::set_mix_source({source_active, source_mix});
  g_source_level = 7;
  sound::source_started();
  EXPECT_TRUE(g_rec.open);
  play(pcm_sound(16, 1, 22050, {100}));
  sound::tick();
  EXPECT_EQ(left(3), (V{107, 7, 7}));
  EXPECT_EQ(frames_written(), 3u * 4096);
  g_source_level = 0;
  sound::tick();
  EXPECT_FALSE(g_rec.open);
  sound::set_mix_source({});
}

TEST_F(Mixer, SeveralSourcesAreMixedTogetherAndLeaveOneByOne) {
  ASSERT_TRUE(sound::add_mix_source({source_active, source_mix}));
  ASSERT_TRUE(sound::add_mix_source({other_active, other_mix}));
  ASSERT_TRUE(sound::add_mix_source({other_active, other_mix}));  // the same source: replaced, not doubled
  EXPECT_FALSE(sound::add_mix_source({}));
  g_source_level = 7;
  g_other_level = 30;
  sound::source_started();
  sound::tick();
  EXPECT_EQ(left(1), (V{37}));
  // One source has ended: the other one keeps the output going alone.
  g_source_level = 0;
  const size_t before = g_rec.frames.size();
  sound::tick();
  ASSERT_GT(g_rec.frames.size(), before);
  EXPECT_EQ(g_rec.frames[before], 30);
  EXPECT_TRUE(g_rec.open);
  sound::remove_mix_source({other_active, other_mix});
  sound::tick();
  EXPECT_FALSE(g_rec.open);
}

// Frames written from frame `from` on all hold `level` on both channels.
::testing::AssertionResult all_frames_are(size_t from, int16_t level) {
  if (g_rec.frames.size() <= 2 * from) return ::testing::AssertionFailure() << "no frames after " << from;
  for (size_t i = 2 * from; i < g_rec.frames.size(); ++i)
    if (g_rec.frames[i] != level)
      return ::testing::AssertionFailure() << "sample " << i << " is " << g_rec.frames[i] << ", not " << level;
  return ::testing::AssertionSuccess();
}

TEST_F(Mixer, TheSoundPauseHoldsTheSlotsWhileAnotherSourcePlaysOn) {
  ASSERT_TRUE(sound::add_mix_source({source_active, source_mix}));
  g_source_level = 7;
  sound::source_started();
  const Sound s = pcm_sound(16, 1, 22050, V(20 * 4096, 100));
  play(s);
  sound::tick();
  EXPECT_EQ(left(1), (V{107}));
  const double at = sound::position();
  ASSERT_GT(at, 0);

  sound::set_pause(true);
  EXPECT_TRUE(sound::state().paused);
  EXPECT_FALSE(g_rec.paused);  // the device plays on for the source
  size_t before = frames_written();
  sound::tick();
  sound::tick();
  EXPECT_EQ(frames_written(), before + 2 * 3u * 4096);  // the device plays each tick's three blocks at once
  EXPECT_TRUE(all_frames_are(before, 7));
  EXPECT_EQ(sound::position(), at);  // the sound stands
  EXPECT_TRUE(sound::playing(s));

  // Resumed, the sound goes on from where it stood.
  sound::set_pause(false);
  before = frames_written();
  sound::tick();
  EXPECT_TRUE(all_frames_are(before, 107));
  EXPECT_DOUBLE_EQ(sound::position(), at + 3.0 * 4096 * 2 / (2 * 22050));
  g_source_level = 0;
}

TEST_F(Mixer, ASourceStartingWhileTheSoundPauseHoldsTheDeviceIsHeard) {
  ASSERT_TRUE(sound::add_mix_source({source_active, source_mix}));
  const Sound s = pcm_sound(16, 1, 22050, V(20 * 4096, 100));
  play(s);
  sound::tick();
  const double at = sound::position();
  // Nothing else plays: the device itself stands, the sound stops at once.
  sound::set_pause(true);
  EXPECT_TRUE(g_rec.paused);
  size_t before = frames_written();
  sound::tick();
  EXPECT_EQ(frames_written(), before);
  // The CD starts: the device plays again, the blocks carry it alone.
  g_source_level = 7;
  sound::tick();
  EXPECT_FALSE(g_rec.paused);
  EXPECT_TRUE(sound::state().paused);
  EXPECT_TRUE(all_frames_are(before, 7));
  EXPECT_EQ(sound::position(), at);
  // The source ends during the pause: nothing more is written.
  g_source_level = 0;
  before = frames_written();
  sound::tick();
  EXPECT_EQ(frames_written(), before);
  EXPECT_TRUE(sound::playing(s));
  sound::set_pause(false);
  sound::tick();
  EXPECT_TRUE(all_frames_are(before, 100));
}

TEST_F(Mixer, TheGlobalPauseSilencesTheSlotsButNotTheOtherSources) {
  const GlobalPauseHook hook;
  ASSERT_TRUE(sound::add_mix_source({source_active, source_mix}));
  g_source_level = 7;
  const Sound s = pcm_sound(16, 1, 22050, V(20 * 4096, 100));
  play(s);
  g_global_pause = true;
  sound::tick();
  EXPECT_TRUE(all_frames_are(0, 7));
  EXPECT_EQ(sound::position(), 0);
  g_global_pause = false;
  const size_t before = frames_written();
  sound::tick();
  EXPECT_TRUE(all_frames_are(before, 107));
  g_source_level = 0;
}

TEST_F(Mixer, ASourceStillPlayingOpensTheOutputAgainAfterAllSoundsStopped) {
  ASSERT_TRUE(sound::add_mix_source({other_active, other_mix}));
  g_other_level = 5;
  sound::source_started();
  sound::stop_all();  // the sound_stop of every sound closes the output
  EXPECT_FALSE(g_rec.open);
  g_rec.frames.clear();
  sound::tick();
  EXPECT_TRUE(g_rec.open);
  EXPECT_EQ(frames_written(), 3u * 4096);
  EXPECT_EQ(left(1), (V{5}));
}

TEST_F(Mixer, CaptureDevicePlaysOnTheClockOfTicks) {
  std::vector<int16_t> sink;
  sound::CaptureOut out(sink);
  ASSERT_TRUE(out.open());
  std::vector<int16_t> block(2 * 4096, 3);
  out.write(block.data(), 4096);
  EXPECT_EQ(out.played(), 0u);
  for (int t = 0; t < 3; ++t) out.tick();
  EXPECT_EQ(out.played(), uint64_t(3 * 22050 / 18.20648));
  out.pause(true);
  out.tick();
  EXPECT_EQ(out.played(), uint64_t(3 * 22050 / 18.20648));
  out.pause(false);
  for (int t = 0; t < 10; ++t) out.tick();
  EXPECT_EQ(out.played(), 4096u);  // never more than written
  EXPECT_EQ(sink, block);
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

std::vector<uint8_t> fixture(const char* name) {
  std::ifstream f(std::string(ZK_TEST_DATA) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

Sound load_fixture(const char* name, int copies = 1) {
  Sound s;
  int64_t used = 0;
  EXPECT_TRUE(sound::read_sound_file(fixture(name), s, used)) << name;
  if (copies == 1) return s;
  // The stream several times over: whole blocks and frames, so still one stream.
  const int32_t head = s->header_length, body = s->size - head;
  Sound many = new_sound(head + copies * body);
  std::memcpy(sound_bytes(many), s->data, size_t(head));
  for (int i = 0; i < copies; ++i) std::memcpy(sound_bytes(many) + head + i * body, s->data + head, size_t(body));
  many->format = s->format;
  many->header_length = head;
  many->rate = s->rate;
  many->channels = s->channels;
  many->bits = s->bits;
  return many;
}

// Plays until the output closes; the frames written.
std::vector<int16_t> play_to_the_end() {
  for (int t = 0; t < 1000 && g_rec.open; ++t) sound::tick();
  EXPECT_FALSE(g_rec.open);
  return g_rec.frames;
}

TEST_F(Mixer, CompressedSoundsStreamAloneAsTheyDecode) {
  for (auto [name, copies] : {std::pair{"tone22.mp3", 11}, {"tone22_ima.wav", 6}}) {
    SCOPED_TRACE(name);
    sound::reset();
    sound::set_audio_out_factory(make_recorder);
    g_rec = Recorder{};
    const Sound s = load_fixture(name, copies);  // several blocks of 16384 bytes
    ASSERT_GT(s->size - s->header_length, 3 * 16384);
    Sound whole = s;
    sound::decompress(whole);
    ASSERT_EQ(whole->rate, 22050);
    ASSERT_EQ(whole->channels, 1);
    play(s);
    EXPECT_EQ(sound::state().mode, sound::Mode::Direct);
    EXPECT_TRUE(sound::playing(s));
    const std::vector<int16_t> out = play_to_the_end();
    const V mono = test::samples_of(whole);
    ASSERT_EQ(out.size(), 2 * mono.size());
    size_t wrong = 0;
    for (size_t i = 0; i < mono.size(); ++i) wrong += out[2 * i] != mono[i] || out[2 * i + 1] != mono[i];
    EXPECT_EQ(wrong, 0u);
    EXPECT_FALSE(sound::playing(s));
  }
}

TEST_F(Mixer, AnotherSourceIsMixedUnderACompressedSoundAndGoesOnAfterIt) {
  const Sound s = load_fixture("tone22.mp3", 4);
  Sound whole = s;
  sound::decompress(whole);
  const V mono = test::samples_of(whole);
  ASSERT_TRUE(sound::add_mix_source({other_active, other_mix}));
  g_other_level = 1;
  play(s);
  ASSERT_EQ(sound::state().mode, sound::Mode::Direct);
  for (int t = 0; t < 1000 && sound::playing(s); ++t) sound::tick();
  EXPECT_FALSE(sound::playing(s));
  ASSERT_GE(g_rec.frames.size(), 2 * mono.size());
  size_t wrong = 0;
  for (size_t i = 0; i < mono.size(); ++i)
    wrong += g_rec.frames[2 * i] != int16_t(mono[i] + 1) || g_rec.frames[2 * i + 1] != int16_t(mono[i] + 1);
  EXPECT_EQ(wrong, 0u);
  // The sound has ended; the source plays on alone.
  const size_t before = g_rec.frames.size();
  sound::tick();
  EXPECT_EQ(sound::state().mode, sound::Mode::Mixed);
  ASSERT_GT(g_rec.frames.size(), before);
  EXPECT_EQ(g_rec.frames.back(), 1);
  g_other_level = 0;
}

TEST_F(Mixer, ACompressedSoundAndTheOtherSourcesPlayOnThroughTheGlobalPause) {
  const GlobalPauseHook hook;
  const Sound s = load_fixture("tone22.mp3");
  Sound whole = s;
  sound::decompress(whole);
  const V mono = test::samples_of(whole);
  ASSERT_TRUE(sound::add_mix_source({other_active, other_mix}));
  g_other_level = 1;
  g_global_pause = true;
  play(s);
  for (int t = 0; t < 1000 && sound::playing(s); ++t) sound::tick();
  ASSERT_GE(g_rec.frames.size(), 2 * mono.size());
  size_t wrong = 0;
  for (size_t i = 0; i < mono.size(); ++i)
    wrong += g_rec.frames[2 * i] != int16_t(mono[i] + 1) || g_rec.frames[2 * i + 1] != int16_t(mono[i] + 1);
  EXPECT_EQ(wrong, 0u);
  g_other_level = 0;
}

TEST_F(Mixer, ACompressedSoundStandsInTheSoundPauseWhileAnotherSourcePlaysOn) {
  const Sound s = load_fixture("tone22.mp3", 11);
  Sound whole = s;
  sound::decompress(whole);
  const V mono = test::samples_of(whole);
  ASSERT_TRUE(sound::add_mix_source({other_active, other_mix}));
  g_other_level = 1;
  play(s);
  sound::tick();
  const double at = sound::position();
  ASSERT_GT(at, 0);
  sound::set_pause(true);
  EXPECT_FALSE(g_rec.paused);
  const size_t from = frames_written();
  for (int t = 0; t < 3; ++t) sound::tick();
  const size_t held = frames_written() - from;
  EXPECT_EQ(held, 3 * 3u * 4096);
  EXPECT_TRUE(all_frames_are(from, 1));
  EXPECT_DOUBLE_EQ(sound::position(), at);  // the blocks of the source alone are not its time
  sound::set_pause(false);
  sound::tick();
  EXPECT_GT(sound::position(), at);
  for (int t = 0; t < 1000 && sound::playing(s); ++t) sound::tick();
  // Without the held blocks the output is the whole sound over the source.
  std::vector<int16_t> heard(g_rec.frames.begin(), g_rec.frames.begin() + ptrdiff_t(2 * from));
  heard.insert(heard.end(), g_rec.frames.begin() + ptrdiff_t(2 * (from + held)), g_rec.frames.end());
  ASSERT_GE(heard.size(), 2 * mono.size());
  size_t wrong = 0;
  for (size_t i = 0; i < mono.size(); ++i)
    wrong += heard[2 * i] != int16_t(mono[i] + 1) || heard[2 * i + 1] != int16_t(mono[i] + 1);
  EXPECT_EQ(wrong, 0u);
  g_other_level = 0;
}

TEST_F(Mixer, CompressedAndPcmPlaysStopEachOther) {
  const Sound wav = pcm_sound(16, 1, 22050, V(50000, 1));
  const Sound mp3 = load_fixture("tone22.mp3");
  play(wav);
  play(pcm_sound(16, 1, 22050, V(50000, 2)));
  sound::tick();
  EXPECT_EQ(sound::state().active, 2);
  play(mp3);
  EXPECT_EQ(sound::state().active, 0);
  EXPECT_FALSE(sound::playing(wav));
  EXPECT_TRUE(sound::playing(mp3));
  EXPECT_TRUE(sound::playing_any());
  play(wav);
  EXPECT_FALSE(sound::playing(mp3));
  EXPECT_TRUE(sound::playing(wav));
  EXPECT_EQ(sound::state().mode, sound::Mode::Mixed);
  // Stopping the last played compressed sound stops everything; another
  // sound in its place does not.
  play(mp3);
  sound::stop(wav);
  EXPECT_TRUE(sound::playing(mp3));
  sound::stop(mp3);
  EXPECT_FALSE(sound::playing_any());
}

TEST_F(Mixer, PositionOfCompressedSounds) {
  // MPEG Layer III: 32 kbit/s = 4000 bytes a second, block align 2. Half a
  // second is round(2000 + 1) = 2001 bytes, down to 2000.
  const Sound mp3 = load_fixture("tone22.mp3");
  play(mp3);
  sound::tick();
  EXPECT_DOUBLE_EQ(sound::position(), double(frames_written()) / 22050);
  sound::set_position(0.5);
  EXPECT_EQ(sound::state().data_at, 30 + 2000);
  EXPECT_EQ(sound::state().remaining, mp3->size - 30 - 2000);
  EXPECT_DOUBLE_EQ(sound::state().time_offset, 0.5);
  EXPECT_TRUE(g_rec.open);  // reopened
  EXPECT_DOUBLE_EQ(sound::position(), 0.5);
  sound::tick();
  EXPECT_GT(sound::position(), 0.5);
  // Past the end: at the end.
  sound::set_position(1000);
  EXPECT_EQ(sound::state().remaining, 0);
  // Other compressed formats keep their place.
  const Sound ima = load_fixture("tone22_ima.wav");
  play(ima);
  sound::tick();
  const int64_t at = sound::state().data_at;
  sound::set_position(0.1);
  EXPECT_EQ(sound::state().data_at, at);
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

TEST_F(Mixer, CompressedSoundsAtOtherRatesAndChannelsReachTheDeviceAs22050HzStereo) {
  if (std::system("command -v sox >/dev/null 2>&1 && command -v lame >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "sox or lame is not installed";
  }
  char dir[] = "/tmp/zk-mixer-mp3-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 " + d + "/a.wav synth 1.2 sine 300 sine 500 vol 0.5 && "
                         "lame --quiet -b 128 --resample 44.1 " + d + "/a.wav " + d + "/a.mp3").c_str()),
            0);
  std::ifstream f(d + "/a.mp3", std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(f), {}};
  std::system(("rm -rf " + d).c_str());
  Sound s;
  int64_t used = 0;
  ASSERT_TRUE(sound::read_sound_file(file, s, used));
  Sound whole = s;
  sound::decompress(whole);
  ASSERT_EQ(whole->rate, 44100);
  ASSERT_EQ(whole->channels, 2);
  play(s);
  const std::vector<int16_t> out = play_to_the_end();
  // Exactly every second frame: the position steps by 2 source frames.
  const V in = test::samples_of(whole);
  const size_t in_frames = in.size() / 2;
  ASSERT_GE(out.size() / 2, in_frames / 2 - 2);
  ASSERT_LE(out.size() / 2, in_frames / 2);
  size_t wrong = 0;
  for (size_t k = 0; k < out.size() / 2; ++k) wrong += out[2 * k] != in[4 * k] || out[2 * k + 1] != in[4 * k + 1];
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

// The mixing rule frame by frame, as plainly as it reads: the position
// adds up one step at a time, the rounded byte position picks the sample
// (at the frame's start below it), the sample times the gain is rounded
// and added, and the sum is limited to +-32767.
void reference_mix(const Sound& s, double gl, double gr, double step, std::vector<int32_t>& l,
                   std::vector<int32_t>& r) {
  const int32_t size = s->size;
  const int frame = s->channels * (s->bits / 8);
  const uint8_t* d = s->data;
  auto sample = [&](int64_t at) {
    return s->bits == 16 ? int32_t(int16_t(uint16_t(d[at] | (d[at + 1] << 8)))) : (d[at] - 128) * 256;
  };
  double pos = 0;
  for (size_t f = 0; f < l.size(); ++f) {
    const int64_t i = std::llrint(pos);
    const int64_t at = i / frame * frame;
    if (at + frame > size) break;
    const int32_t a = sample(at);
    const int32_t b = s->channels == 2 ? sample(at + s->bits / 8) : a;
    l[f] = std::clamp<int32_t>(l[f] + int32_t(std::llrint(a * gl)), -32767, 32767);
    r[f] = std::clamp<int32_t>(r[f] + int32_t(std::llrint(b * gr)), -32767, 32767);
    pos += step;
  }
}

TEST_F(Mixer, LongSoundsMixFrameByFrameAsTheRuleReads) {
  struct Voice {
    int bits, channels, rate;
    double volume, balance, speed;
  };
  const std::vector<Voice> voices = {
      {16, 2, 44100, 1, 0, 1.25},     // 10 bytes a frame
      {16, 2, 44100, 0.9, 0.3, 1.1},  // 8.8 bytes a frame: no short binary fraction
      {8, 1, 11025, 1, -0.7, 0.75},   // 0.375 bytes a frame
      {8, 2, 22050, 0.8, 0, 1.3},
      {16, 1, 22050, 1, 1, 0.999},
  };
  std::vector<int32_t> want_l(3 * 4096, 0), want_r(3 * 4096, 0);
  uint32_t seed = 1;
  for (const Voice& v : voices) {
    const int bytes = 60000;
    Sound s = new_sound(bytes);
    s->bits = int16_t(v.bits);
    s->channels = int16_t(v.channels);
    s->rate = v.rate;
    for (int i = 0; i < bytes; ++i) {
      seed = seed * 1664525u + 1013904223u;
      sound_bytes(s)[i] = uint8_t(seed >> 24);
    }
    sound::state().channel += 1;
    play(s, v.volume, v.balance, v.speed);
    const double gl = v.volume * (v.balance > 0 ? 1 - v.balance : 1);
    const double gr = v.volume * (v.balance > 0 ? 1 : 1 + v.balance);
    const double step = v.speed * v.channels * (v.bits / 8) * v.rate / 22050.0;
    reference_mix(s, gl, gr, step, want_l, want_r);
  }
  // Each block takes every voice in turn, so the sums saturate in that order
  // within a frame; the reference adds voice by voice over the whole run,
  // which is the same order for each frame.
  sound::tick();
  EXPECT_EQ(left(3 * 4096), want_l);
  EXPECT_EQ(right(3 * 4096), want_r);
}

}  // namespace
}  // namespace zk
