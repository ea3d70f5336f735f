#include "platform/cd_drive.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/cd_player.h"

namespace zk::platform {
namespace {

// A drive of one 1000-sector audio track whose every byte of sector s is
// s & 0xFF; each read waits until the test lets reads through.
struct GatedDrive final : CdDrive {
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int reads = 0;
  };
  explicit GatedDrive(Gate& g) : gate(g) {}
  bool load() override {
    tracks = {CdTrack{true, 0, 1000}};
    sectors = 1000;
    return true;
  }
  bool read(int32_t sector, int32_t count, uint8_t* out) override {
    std::unique_lock<std::mutex> l(gate.m);
    gate.cv.wait(l, [&] { return gate.open; });
    ++gate.reads;
    for (int32_t i = 0; i < count; ++i) std::memset(out + size_t(i) * kCdSectorBytes, (sector + i) & 0xFF, kCdSectorBytes);
    return true;
  }
  bool door(bool) override { return true; }
  Gate& gate;
};

// Asks until the sectors are there (the reading thread gets as long as it
// needs; the limit only keeps a broken build from hanging).
CdRead fetch_when_ready(CdDrive& d, int32_t sector, int32_t count, uint8_t* out) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  CdRead r;
  while ((r = d.fetch(sector, count, out)) == CdRead::Pending && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return r;
}

TEST(CdReadAhead, SectorsArePendingUntilTheDriveHasReadThem) {
  GatedDrive::Gate gate;
  std::unique_ptr<CdDrive> d = read_ahead(std::make_unique<GatedDrive>(gate));
  ASSERT_TRUE(d->load());
  EXPECT_EQ(d->sectors, 1000);
  std::vector<uint8_t> out(27 * size_t(kCdSectorBytes), 0xEE);
  // The drive has not answered: nothing yet, and nothing written.
  EXPECT_EQ(d->fetch(10, 27, out.data()), CdRead::Pending);
  EXPECT_EQ(out[0], 0xEE);
  {
    std::lock_guard<std::mutex> l(gate.m);
    gate.open = true;
  }
  gate.cv.notify_all();
  ASSERT_EQ(fetch_when_ready(*d, 10, 27, out.data()), CdRead::Ok);
  for (int i = 0; i < 27; ++i) EXPECT_EQ(out[size_t(i) * kCdSectorBytes], 10 + i) << i;
  // Further on, and somewhere else: each comes from where it was asked.
  ASSERT_EQ(fetch_when_ready(*d, 37, 27, out.data()), CdRead::Ok);
  EXPECT_EQ(out[0], 37);
  ASSERT_EQ(fetch_when_ready(*d, 900, 27, out.data()), CdRead::Ok);
  EXPECT_EQ(out[26 * size_t(kCdSectorBytes)], (900 + 26) & 0xFF);
  // Past the end of the disc there is nothing to wait for.
  EXPECT_EQ(d->fetch(990, 27, out.data()), CdRead::Failed);
}

// A drive that has nothing yet until told.
struct SlowDrive final : CdDrive {
  bool ready = false;
  bool load() override {
    tracks = {CdTrack{true, 0, 300}};
    sectors = 300;
    return true;
  }
  bool read(int32_t, int32_t count, uint8_t* out) override {
    for (size_t i = 0; i < size_t(count) * kCdSectorBytes; i += 2) {
      out[i] = 0x40;  // every sample 0x1F40 = 8000
      out[i + 1] = 0x1F;
    }
    return true;
  }
  CdRead fetch(int32_t sector, int32_t count, uint8_t* out) override {
    if (!ready) return CdRead::Pending;
    return CdDrive::fetch(sector, count, out);
  }
  bool door(bool) override { return true; }
};

TEST(CdReadAhead, WhileTheDriveIsNotThereThePlayerWaitsInSilence) {
  auto owned = std::make_unique<SlowDrive>();
  SlowDrive* drive = owned.get();
  CdPlayer player;
  player.use_drive(std::move(owned));
  ASSERT_EQ(player.mode(), CdPlayer::Mode::Stopped);
  ASSERT_TRUE(player.play_track(1, 0));
  const int32_t start = player.position_ms();
  std::vector<int16_t> frames(2 * 2205, 0);
  player.mix(frames.data(), 2205);
  EXPECT_EQ(player.mode(), CdPlayer::Mode::Playing);
  EXPECT_EQ(player.position_ms(), start);
  for (int16_t v : frames) ASSERT_EQ(v, 0);
  drive->ready = true;
  player.mix(frames.data(), 2205);
  EXPECT_EQ(player.position_ms(), start + 100);  // 2205 frames at 22050 Hz
  EXPECT_NEAR(frames.back(), 8000, 1);
}

TEST(CdImage, WaveFilesPlayFromTheirDataChunk) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zk_cd_wave_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // Two sectors: the first all 0x11, the second all 0x22, after a header
  // with a LIST chunk before the format.
  const unsigned char head[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T', 4, 0, 0, 0,
                                'a', 'b', 'c', 'd', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0,
                                0x10, 0xB1, 2, 0, 4, 0, 16, 0};
  std::string wav(reinterpret_cast<const char*>(head), sizeof head);
  wav += "data";
  const uint32_t n = 2 * kCdSectorBytes;
  for (int i = 0; i < 4; ++i) wav += char(n >> (8 * i) & 0xFF);
  wav += std::string(kCdSectorBytes, '\x11') + std::string(kCdSectorBytes, '\x22');
  std::ofstream(dir / "a.wav", std::ios::binary) << wav;
  std::ofstream(dir / "a.cue") << "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  std::unique_ptr<CdDrive> d = open_image_drive((dir / "a.cue").string());
  ASSERT_TRUE(d->load());
  EXPECT_EQ(d->sectors, 2);
  std::vector<uint8_t> out(kCdSectorBytes);
  ASSERT_TRUE(d->read(1, 1, out.data()));
  EXPECT_EQ(out.front(), 0x22);
  EXPECT_EQ(out.back(), 0x22);
  ASSERT_TRUE(d->read(0, 1, out.data()));
  EXPECT_EQ(out.front(), 0x11);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zk::platform
