// Music through the real synthesizer into the captured sound output, tick
// by tick as a run under the virtual clock goes: the frames, where the
// piece is, its end by the notification to the main window, and what
// happens without a SoundFont, a library, a synthesizer or an output.
#include "sound/music_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/run_loop.h"
#include "frame/subsystems.h"
#include "platform/backend.h"
#include "platform/midi_synth.h"
#include "sound/capture.h"
#include "sound/midi_file.h"
#include "sound/mixer.h"

namespace zk {
namespace {

constexpr double kFramesPerTick = 22050 / 18.20648;

// ---- MIDI files made here

void vlq(std::vector<uint8_t>& v, uint32_t n) {
  uint8_t b[5];
  int k = 0;
  b[k++] = uint8_t(n & 0x7F);
  while (n >>= 7) b[k++] = uint8_t(0x80 | (n & 0x7F));
  while (k) v.push_back(b[--k]);
}

void track(std::vector<uint8_t>& file, const std::vector<uint8_t>& events) {
  const uint32_t n = uint32_t(events.size());
  file.insert(file.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  file.insert(file.end(), events.begin(), events.end());
}

void tempo(std::vector<uint8_t>& ev, uint32_t delta, uint32_t us_per_quarter) {
  vlq(ev, delta);
  ev.insert(ev.end(), {0xFF, 0x51, 3, uint8_t(us_per_quarter >> 16), uint8_t(us_per_quarter >> 8),
                       uint8_t(us_per_quarter)});
}

void end_of_track(std::vector<uint8_t>& ev) { ev.insert(ev.end(), {0, 0xFF, 0x2F, 0}); }

// Format 1 at 96 ticks a quarter: a tempo track (500000 us a quarter, from
// `fast_from` on 250000) and a piano playing one note every quarter for
// `quarters` quarters without a gap.
std::vector<uint8_t> piece(uint32_t quarters, uint32_t fast_from = 0xFFFFFFFF) {
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96};
  std::vector<uint8_t> t0;
  tempo(t0, 0, 500000);
  if (fast_from < quarters) tempo(t0, fast_from * 96, 250000);
  end_of_track(t0);
  track(f, t0);
  std::vector<uint8_t> t1 = {0, 0xC0, 0};
  for (uint32_t q = 0; q < quarters; ++q) {
    const uint8_t key = uint8_t(60 + q % 12);
    t1.insert(t1.end(), {0, 0x90, key, 100});
    vlq(t1, 96);
    t1.insert(t1.end(), {0x80, key, 0});
  }
  end_of_track(t1);
  track(f, t1);
  return f;
}

std::vector<uint8_t> riff_of(const std::vector<uint8_t>& midi) {
  auto le32 = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
  };
  std::vector<uint8_t> f = {'R', 'I', 'F', 'F'};
  le32(f, uint32_t(12 + midi.size()));
  f.insert(f.end(), {'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'});
  le32(f, uint32_t(midi.size()));
  f.insert(f.end(), midi.begin(), midi.end());
  return f;
}

// ---- The captured output

std::vector<int16_t> g_sink;
std::unique_ptr<sound::AudioOut> make_capture() { return std::make_unique<sound::CaptureOut>(g_sink); }

size_t captured_frames() { return g_sink.size() / 2; }

// The loudest sample of the captured frames [from, to).
int peak(size_t from, size_t to) {
  int p = 0;
  for (size_t i = 2 * from; i < 2 * to && i < g_sink.size(); ++i) p = std::max(p, std::abs(int(g_sink[i])));
  return p;
}

// The last captured frame that is not near silence, or -1.
int64_t last_sounding_frame() {
  for (size_t f = captured_frames(); f-- > 0;)
    if (std::abs(g_sink[2 * f]) > 64 || std::abs(g_sink[2 * f + 1]) > 64) return int64_t(f);
  return -1;
}

class MusicSynth : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sink.clear();
    sound::set_audio_out_factory(make_capture);
    music::open();
  }
  void TearDown() override {
    reset_runtime();
    sound::set_audio_out_factory(nullptr);
  }
  // One tick as the run does it: the sound output (which renders the
  // music), the music player, then the message pump, which hands on the
  // notifications that the tick posted.
  static void tick() {
    sound::tick();
    music::tick();
    pump(false);
  }
  static void ticks(int n) {
    for (int i = 0; i < n; ++i) tick();
  }
  // Ticks until the piece is closed (at most `limit`); the ticks it took.
  static int ticks_until_closed(int limit) {
    int n = 0;
    while (music::state().open && n < limit) {
      tick();
      ++n;
    }
    return n;
  }
  static Music music_of(const std::vector<uint8_t>& bytes) { return new_music(bytes.data(), int32_t(bytes.size())); }
};

using music::state;

TEST_F(MusicSynth, APiecePlaysForItsLengthFromTheTempoMapAndEndsByItsNotification) {
  // 4 quarters at 500 ms, then 4 at 250 ms: 3 s.
  const std::vector<uint8_t> smf = piece(8, 4);
  ASSERT_NEAR(sound::midi_timing(smf).length_ms, 3000, 0.5);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {{"standard MIDI file", smf}, {"RIFF MIDI file", riff_of(smf)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sink.clear();
    music::play(music_of(c.file), false);
    ASSERT_TRUE(state().open);
    EXPECT_EQ(state().length, 3000);
    EXPECT_FALSE(state().paused);
    ticks(18);
    // About a second in; the output runs up to three blocks ahead.
    EXPECT_GE(state().position, 900);
    EXPECT_LE(state().position, 1000 + 3 * 4096 * 1000 / 22050);
    const int taken = 18 + ticks_until_closed(200);
    // The end comes with the notification, once the end is rendered: the
    // output then still holds up to three blocks of it (10 ticks), and the
    // 72 ticks of the stall rule would have taken much longer.
    EXPECT_GE(taken, int(3.0 * 18.20648) - 11);
    EXPECT_LE(taken, int(3.0 * 18.20648) + 2);
    EXPECT_FALSE(state().open);
    EXPECT_EQ(state().position, 0);
    // Sound from the first block to the end of the piece, in the slow part
    // and in the fast one, and after the block in which it ended no more
    // than the piano's short release.
    EXPECT_GT(peak(0, 2205), 1000);
    EXPECT_GT(peak(22050, 2 * 22050), 1000);
    EXPECT_GT(peak(size_t(2.5 * 22050), 3 * 22050), 1000);
    const int64_t last = last_sounding_frame();
    EXPECT_GE(last, int64_t(2.9 * 22050));
    EXPECT_LE(last, int64_t(3 * 22050) + 4096);
    // The output closes once it has played them and the release.
    ticks(15 + int(2 * 18.20648));
    EXPECT_FALSE(sound::state().open);
  }
}

TEST_F(MusicSynth, TheLastNotesOfAPieceThatEndsFadeAsTheirInstrumentReleasesThem) {
  // One long chord of strings, released at the very end of the piece:
  // their release goes on after the end, until it has faded. A stop in
  // the middle silences them at once.
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
  std::vector<uint8_t> t = {0, 0xC0, 48, 0, 0x90, 60, 110, 0, 0x90, 64, 110, 0, 0x90, 67, 110};
  vlq(t, 192);  // 1 s at 500000 us a quarter
  t.insert(t.end(), {0x80, 60, 0, 0, 0x80, 64, 0, 0, 0x80, 67, 0});
  end_of_track(t);
  track(f, t);
  ASSERT_NEAR(sound::midi_timing(f).length_ms, 1000, 0.5);
  const size_t end = 22050;

  music::play(music_of(f), false);
  ASSERT_TRUE(state().open);
  ticks_until_closed(100);
  EXPECT_FALSE(state().open);
  ticks(60);
  EXPECT_GT(peak(end - 2205, end), 2000);
  // The release: still clearly heard a quarter of a second after the end
  // (the close comes a block or two after the end is rendered), quieter
  // later, and gone within the two seconds a release may take.
  const int after = peak(end + 22050 / 4, end + 22050 / 4 + 2205);
  EXPECT_GT(after, 2000);
  EXPECT_LT(peak(end + 22050 / 2, end + 22050), after);
  EXPECT_LT(last_sounding_frame(), int64_t(end + 2 * 22050 + 4096));
  EXPECT_FALSE(sound::state().open);

  // Stopped half-way: nothing after the block of the stop.
  g_sink.clear();
  music::play(music_of(f), false);
  ticks(9);
  const size_t at_stop = captured_frames();
  music::stop();
  ticks(30);
  EXPECT_LE(last_sounding_frame(), int64_t(at_stop));
}

TEST_F(MusicSynth, APositionSetBeforeThePlayStartsThePieceThere) {
  // 64 quarters: 32 s.
  const Music m = music_of(piece(64));
  music::seek(30000);
  music::play(m, false);
  ASSERT_TRUE(state().open);
  EXPECT_EQ(state().length, 32000);
  tick();
  EXPECT_GE(state().position, 30000);
  EXPECT_LE(state().position, 30000 + 3 * 4096 * 1000 / 22050);
  const int taken = 1 + ticks_until_closed(200);
  // The two seconds that are left (less what the output holds at the end),
  // with sound from the start.
  EXPECT_LE(taken, int(2.0 * 18.20648) + 2);
  EXPECT_GE(taken, int(2.0 * 18.20648) - 11);
  EXPECT_GT(peak(0, 2205), 1000);
  EXPECT_LE(last_sounding_frame(), int64_t(2 * 22050) + 4096);
}

TEST_F(MusicSynth, PauseStopsTheAudioAndResumeGoesOnFromThere) {
  music::play(music_of(piece(8)), false);  // 4 s
  ticks(20);
  music::set_pause(true);
  tick();
  const int32_t at = state().position;
  const size_t frames = captured_frames();
  EXPECT_GT(at, 1000);
  ticks(40);
  // Nothing more is rendered while paused, and the piece stays where it was.
  EXPECT_EQ(captured_frames(), frames);
  EXPECT_EQ(state().position, at);
  EXPECT_TRUE(state().open);
  music::set_pause(false);
  tick();
  EXPECT_GT(captured_frames(), frames);
  EXPECT_GT(peak(frames, frames + 4096), 1000);
  EXPECT_GE(state().position, at);
  EXPECT_LE(state().position, at + 3 * 4096 * 1000 / 22050);
  // The rest of the piece, then the end.
  const int taken = ticks_until_closed(200);
  EXPECT_LE(taken, int((4000 - at) / 1000.0 * 18.20648) + 2);
  EXPECT_FALSE(state().open);
}

TEST_F(MusicSynth, ALoopedPieceStartsAgainAtZero) {
  music::play(music_of(piece(4)), true);  // 2 s
  int32_t highest = 0, restarts = 0, before = 0;
  for (int t = 0; t < 100; ++t) {
    tick();
    const int32_t p = state().position;
    if (p < before) {
      ++restarts;
      EXPECT_LT(p, 400);
    }
    highest = std::max(highest, p);
    before = p;
  }
  EXPECT_TRUE(state().open);
  EXPECT_GE(restarts, 2);
  // Near the end, less what the output holds when the end is rendered.
  EXPECT_GE(highest, 2000 - 3 * 4096 * 1000 / 22050);
  // The next round follows in the next block or two of the output.
  EXPECT_GT(peak(size_t(2.3 * 22050), size_t(2.8 * 22050)), 1000);
  EXPECT_GT(peak(size_t(4.5 * 22050), size_t(5.0 * 22050)), 1000);
}

// A backend without a synthesizer.
struct NoSynth : platform::HeadlessBackend {
  std::unique_ptr<platform::MidiSynth> make_midi_synth() override { return nullptr; }
};

TEST_F(MusicSynth, WithoutASynthesizerOrAnOutputTheOpenFailsAndWaitsTheRetryDelay) {
  const Music m = music_of(piece(4));
  const std::filesystem::path config = std::filesystem::path(testing::TempDir()) / "music_synth_config";
  std::filesystem::create_directories(config);
  {
    std::ofstream(config / "settings.ini") << "[music]\nSoundFont=" << (config / "missing.sf2").string() << "\n";
  }
  const char* before = std::getenv("ZIRKO_CONFIG_HOME");
  const std::string saved = before ? before : "";
  NoSynth no_synth;
  struct Case {
    const char* what;
    void (*arrange)(NoSynth*, const std::filesystem::path&);
    bool open;  // the piece is open, though it cannot play
  } cases[] = {
      {"no synthesizer in the backend", [](NoSynth* b, const std::filesystem::path&) { platform::install_backend(b); },
       false},
      {"a SoundFont that is not there",
       [](NoSynth*, const std::filesystem::path& dir) { setenv("ZIRKO_CONFIG_HOME", dir.c_str(), 1); }, false},
      {"no sound output", [](NoSynth*, const std::filesystem::path&) { sound::set_audio_out_factory(nullptr); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_runtime();
    music::open();
    sound::set_audio_out_factory(make_capture);
    c.arrange(&no_synth, config);
    music::play(m, false);
    EXPECT_EQ(state().open, c.open);
    EXPECT_EQ(state().retry, music::kRetryTicks);
    ticks(10);
    EXPECT_EQ(state().position, 0);
    EXPECT_FALSE(sound::state().open);
    if (before) {
      setenv("ZIRKO_CONFIG_HOME", saved.c_str(), 1);
    } else {
      unsetenv("ZIRKO_CONFIG_HOME");
    }
    platform::install_backend(nullptr);
  }
  // The library itself missing.
  EXPECT_EQ(platform::open_fluid_synth(platform::soundfont_path(), "libzk-no-such-synth.so.3"), nullptr);
}

}  // namespace
}  // namespace zk
