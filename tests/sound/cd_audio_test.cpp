#include "sound/cd_audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cd_player.h"

namespace zk::cd {
namespace {

namespace fs = std::filesystem;
using platform::cd_player;

// A disc image of three tracks; track n is a tone of 200 n Hz at amplitude
// 8000 on both channels.
constexpr int32_t kSectors[] = {150, 262, 75};

class CdAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zk_cd_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    std::ofstream bin(dir_ / "disc.bin", std::ios::binary);
    std::string cue = "FILE \"disc.bin\" BINARY\r\n";
    int32_t at = 0;
    for (int n = 1; n <= 3; ++n) {
      char line[64];
      std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\r\n    INDEX 01 %02d:%02d:%02d\r\n", n, at / 4500,
                    at / 75 % 60, at % 75);
      cue += line;
      const int64_t frames = int64_t(kSectors[n - 1]) * platform::kCdSectorFrames;
      for (int64_t j = 0; j < frames; ++j) {
        const int16_t v = int16_t(std::lround(8000 * std::sin(2 * M_PI * 200.0 * n * double(j) / 44100)));
        const char b[4] = {char(v & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF), char(v >> 8 & 0xFF)};
        bin.write(b, 4);
      }
      at += kSectors[n - 1];
    }
    bin.close();
    std::ofstream(dir_ / "disc.cue") << cue;
    use(dir_ / "disc.cue");
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void use(const fs::path& cue) { cd_player().use_drive(platform::open_image_drive(cue.string())); }

  // What the disc gives the mixer for `ms` of output, left channel.
  static std::vector<int16_t> take(int32_t ms) {
    const int32_t n = ms * 22050 / 1000;
    std::vector<int16_t> frames(size_t(n) * 2, 0);
    cd_player().mix(frames.data(), n);
    std::vector<int16_t> left(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) left[size_t(i)] = frames[size_t(i) * 2];
    return left;
  }

  // The tone's frequency from its rising zero crossings, skipping the
  // filter's start.
  static double frequency(const std::vector<int16_t>& s) {
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = 100; i < s.size(); ++i) {
      if (s[i - 1] < 0 && s[i] >= 0) {
        if (crossings == 0) first = i;
        last = i;
        ++crossings;
      }
    }
    return crossings < 2 ? 0 : (crossings - 1) * 22050.0 / double(last - first);
  }

  // Asks the device again once the cached state has run out.
  static bool look() {
    for (int i = 0; i < kCacheTicks; ++i) tick();
    return refresh();
  }

  static double peak(const std::vector<int16_t>& s) {
    int m = 0;
    for (size_t i = 100; i < s.size(); ++i) m = std::max(m, std::abs(int(s[i])));
    return m;
  }

  fs::path dir_;
};

TEST(CdTracks, NumbersWrapIntoTheDisc) {
  struct Case { int32_t track, tracks, want; };
  const Case cases[] = {{0, 10, 10}, {12, 10, 2}, {1, 10, 1}, {10, 10, 10}, {20, 10, 10},
                        {-15, 10, 5}, {-10, 10, 10}, {7, 1, 1}, {5, 0, 5}};
  for (const Case& c : cases) EXPECT_EQ(wrap_track(c.track, c.tracks), c.want) << c.track << " of " << c.tracks;
}

TEST_F(CdAudio, ReadsTheDiscsNumbers) {
  ASSERT_TRUE(refresh());
  const CdState& s = state();
  EXPECT_TRUE(s.known);
  EXPECT_EQ(s.tracks, 3);
  EXPECT_EQ(s.start, 2000);
  EXPECT_EQ(s.length, (150 + 262 + 75) * 1000 / 75);
  EXPECT_EQ(s.track, 1);
  EXPECT_EQ(s.track_length, 2000);
  EXPECT_FALSE(s.playing);
  EXPECT_FALSE(s.paused);
}

TEST_F(CdAudio, PlaysTheTrackAskedForAndItsSound) {
  play(5);  // track 2 of 3
  ASSERT_TRUE(refresh());
  EXPECT_TRUE(state().playing);
  EXPECT_EQ(state().track, 2);
  EXPECT_EQ(state().track_length, 262 * 1000 / 75);
  const std::vector<int16_t> sound = take(500);
  EXPECT_NEAR(frequency(sound), 400, 2);
  EXPECT_NEAR(peak(sound), 8000, 80);  // the resampler passes the tone whole
  // Half a second of sound taken is half a second into the track.
  ASSERT_TRUE(look());
  EXPECT_NEAR(state().track_position, 500, 14);
  EXPECT_NEAR(state().position, 2000 + 500, 14);
  // The track plays into the next one.
  take(3000);
  look();
  EXPECT_EQ(state().track, 3);
  EXPECT_NEAR(frequency(take(200)), 600, 3);
  // The end of the disc stops it.
  take(1000);
  look();
  EXPECT_FALSE(state().playing);
  EXPECT_FALSE(cd_player().streaming());
}

TEST_F(CdAudio, TicksAdvanceTheCachedPositionsUntilTheNextLook) {
  play(1);
  ASSERT_TRUE(refresh());
  ASSERT_EQ(state().cache, kCacheTicks);
  const int32_t p = state().position;
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(state().position, p + 5 * kTickMs);
  EXPECT_EQ(state().track_position, 5 * kTickMs);
  // No sound was taken: the next look finds the disc where it was.
  for (int i = 0; i < kCacheTicks; ++i) tick();
  ASSERT_TRUE(refresh());
  EXPECT_EQ(state().position, p);
}

TEST_F(CdAudio, TheDeviceClosesAfterThirtyTicksButTheDiscPlaysOn) {
  play(2);
  ASSERT_TRUE(refresh());
  for (int i = 0; i < kCacheTicks - kCloseAfter - 1; ++i) tick();
  EXPECT_TRUE(state().device);
  tick();
  EXPECT_FALSE(state().device);
  EXPECT_FALSE(state().known);
  EXPECT_TRUE(cd_player().streaming());
  ASSERT_TRUE(refresh());
  EXPECT_TRUE(state().playing);
  EXPECT_EQ(state().track, 2);
}

TEST_F(CdAudio, PauseResumeAndStop) {
  play(1);
  take(300);
  toggle_pause();
  ASSERT_TRUE(refresh());
  EXPECT_TRUE(state().paused);
  EXPECT_FALSE(state().playing);
  EXPECT_FALSE(cd_player().streaming());
  const int32_t p = state().position;
  // Paused already: the same flag changes nothing.
  set_pause(true);
  refresh();
  EXPECT_TRUE(state().paused);
  set_pause(false);
  refresh();
  EXPECT_TRUE(state().playing);
  EXPECT_EQ(state().position, p);
  EXPECT_NEAR(frequency(take(300)), 200, 2);
  stop();
  refresh();
  EXPECT_FALSE(state().playing);
  EXPECT_FALSE(state().paused);
  EXPECT_EQ(state().position, 0);  // back at the start of the disc
  // Stopped, toggling the pause does nothing.
  toggle_pause();
  refresh();
  EXPECT_FALSE(state().playing);
}

TEST_F(CdAudio, PositionsWrapOnTheDiscAndStayInTheTrack) {
  ASSERT_TRUE(refresh());
  const int32_t length = state().length;
  struct Case { int32_t set, want; };
  const Case cases[] = {{1000, 1000}, {length + 1000, 1000}, {-1000, length - 1000}, {0, 0}};
  for (const Case& c : cases) {
    set_position(c.set);
    ASSERT_TRUE(refresh());
    EXPECT_NEAR(state().position, c.want, 14) << c.set;
    EXPECT_FALSE(state().playing) << c.set;  // sought, not played
  }
  // While playing, a new position plays from there: 2.5 s is track 2.
  play(1);
  set_position(2500);
  refresh();
  EXPECT_TRUE(state().playing);
  EXPECT_EQ(state().track, 2);
  EXPECT_NEAR(state().track_position, 500, 14);
  // In the track: limited to its length.
  set_track_position(100000);
  refresh();
  EXPECT_EQ(state().track, 2);
  EXPECT_NEAR(state().track_position, 262 * 1000 / 75 - 1, 14);
  set_track_position(-5);
  refresh();
  EXPECT_EQ(state().track_position, 0);
  // A track chosen while playing plays; while stopped it is sought to.
  set_track(3);
  refresh();
  EXPECT_TRUE(state().playing);
  EXPECT_EQ(state().track, 3);
  stop();
  set_track(-1);  // track 2
  refresh();
  EXPECT_FALSE(state().playing);
  EXPECT_TRUE(state().paused);  // away from the start, a stopped disc reads as paused
  EXPECT_EQ(state().track, 2);
}

TEST_F(CdAudio, AnOpenDoorIsNoDisc) {
  play(2);
  door(true);
  EXPECT_FALSE(refresh());
  EXPECT_FALSE(state().known);
  EXPECT_EQ(state().tracks, 1);
  EXPECT_EQ(state().length, kDefaultLength);
  EXPECT_FALSE(state().playing);
  EXPECT_FALSE(cd_player().streaming());
  door_toggle();  // no disc known: closes
  ASSERT_TRUE(refresh());
  EXPECT_EQ(state().tracks, 3);
  door_toggle();  // a disc known: opens
  EXPECT_FALSE(refresh());
}

TEST_F(CdAudio, AMissingFileIsADriveThatIsNotReady) {
  fs::remove(dir_ / "disc.bin");
  use(dir_ / "disc.cue");
  play(2);
  set_position(30000);
  EXPECT_FALSE(refresh());
  const CdState& s = state();
  EXPECT_TRUE(s.device);
  EXPECT_FALSE(s.known);
  EXPECT_EQ(s.tracks, 1);
  EXPECT_EQ(s.length, kDefaultLength);
  EXPECT_EQ(s.track_length, kDefaultLength);
  EXPECT_FALSE(s.playing);
  EXPECT_EQ(s.position, 0);
  EXPECT_FALSE(cd_player().streaming());
}

int drives_asked = 0;
std::unique_ptr<platform::CdDrive> no_drive() {
  ++drives_asked;
  return nullptr;
}

TEST(CdDevice, WithoutADriveTheOpenIsTriedAgainAfter54Ticks) {
  drives_asked = 0;
  platform::set_cd_drive_factory(no_drive);
  play(3);
  EXPECT_EQ(drives_asked, 1);
  EXPECT_EQ(state().open_retry, kOpenRetryTicks);
  for (int i = 0; i < kOpenRetryTicks - 1; ++i) {
    tick();
    EXPECT_FALSE(refresh());
  }
  EXPECT_EQ(drives_asked, 1);
  // The defaults of a drive that is not ready meanwhile.
  EXPECT_EQ(state().tracks, 1);
  EXPECT_EQ(state().length, kDefaultLength);
  EXPECT_EQ(state().track, 1);
  tick();
  EXPECT_FALSE(refresh());
  EXPECT_EQ(drives_asked, 2);
  door(true);  // the door too waits for the delay
  EXPECT_EQ(drives_asked, 2);
}

// A silent disc of two tracks of 6 and 12 s.
struct SilentDisc final : platform::CdDrive {
  bool load() override {
    tracks = {platform::CdTrack{true, 0, 450}, platform::CdTrack{true, 450, 900}};
    sectors = 1350;
    return true;
  }
  bool read(int32_t, int32_t count, uint8_t* out) override {
    std::fill(out, out + size_t(count) * platform::kCdSectorBytes, uint8_t(0));
    return true;
  }
  bool door(bool) override { return true; }
};

TEST(CdDevice, AJumpIntoTheNextTrackIsThatTrack) {
  // Far into track 2 right after track 1 (6 s, so the position is past
  // its length - 10 s): the jump was asked for, so track 2 is the track.
  cd_player().use_drive(std::make_unique<SilentDisc>());
  ASSERT_TRUE(refresh());
  ASSERT_EQ(state().track, 1);
  set_position(6000 + 7000);
  ASSERT_TRUE(refresh());
  EXPECT_EQ(state().track, 2);
  EXPECT_EQ(state().track_length, 12000);
  EXPECT_NEAR(state().track_position, 7000, 14);
}

TEST(CdResampler, PassesTheAudibleBandAndStopsWhatWouldFoldBack) {
  // 44100 Hz in, 22050 Hz out: a tone below 9 kHz keeps its level; one
  // above 13 kHz would fold back below 11 kHz and is filtered out.
  struct Case { double hz; double low, high; };
  const Case cases[] = {{1000, 0.99, 1.01}, {8000, 0.95, 1.05}, {15000, 0, 0.01}, {20000, 0, 0.01}};
  for (const Case& c : cases) {
    const int32_t n = 4096;
    std::vector<int16_t> in(size_t(n) * 4);
    for (int32_t j = 0; j < 2 * n; ++j) {
      const int16_t v = int16_t(std::lround(10000 * std::sin(2 * M_PI * c.hz * j / 44100)));
      in[size_t(j) * 2] = in[size_t(j) * 2 + 1] = v;
    }
    std::vector<float> history, out(size_t(n) * 2);
    platform::halve_rate(in.data(), n, history, out.data());
    double rms_in = 0, rms_out = 0;
    for (int32_t k = 200; k < n; ++k) {
      rms_out += double(out[size_t(k) * 2]) * out[size_t(k) * 2];
      rms_in += double(in[size_t(2 * k) * 2]) * in[size_t(2 * k) * 2];
    }
    const double gain = std::sqrt(rms_out / rms_in);
    EXPECT_GE(gain, c.low) << c.hz;
    EXPECT_LE(gain, c.high) << c.hz;
  }
}

}  // namespace
}  // namespace zk::cd
