// Serial ports over pseudo-terminal pairs: the test holds the master side of
// each pair and the settings store maps COM names to the slave sides.
#include "devices/serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zk::serial {
namespace {

namespace fs = std::filesystem;

class SerialPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("ZIRKO_CONFIG_HOME")) old_config_ = old;
    dir_ = fs::temp_directory_path() / ("zirko-serial-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ::setenv("ZIRKO_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    close_all();
    for (int fd : masters_) ::close(fd);
    if (old_config_.empty()) ::unsetenv("ZIRKO_CONFIG_HOME");
    else ::setenv("ZIRKO_CONFIG_HOME", old_config_.c_str(), 1);
    fs::remove_all(dir_);
  }

  // Makes `count` pairs and maps COM1 ... to their slaves.
  void make_pairs(int count) {
    std::ofstream f(dir_ / "settings.ini");
    f << "[serial]\n";
    for (int i = 0; i < count; ++i) {
      const int m = ::posix_openpt(O_RDWR | O_NOCTTY);
      ASSERT_GE(m, 0);
      ASSERT_EQ(::grantpt(m), 0);
      ASSERT_EQ(::unlockpt(m), 0);
      masters_.push_back(m);
      f << "com" << (i + 1) << "=" << ::ptsname(m) << "\n";
    }
  }

  // The next byte the port sent, or -1 when none comes within a second.
  int sent(int pair = 0) {
    pollfd p{masters_[size_t(pair)], POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) return -1;
    uint8_t b;
    return ::read(masters_[size_t(pair)], &b, 1) == 1 ? b : -1;
  }
  void receive(uint8_t b, int pair = 0) { ASSERT_EQ(::write(masters_[size_t(pair)], &b, 1), 1); }

  std::vector<int> masters_;
  fs::path dir_;
  std::string old_config_;
};

TEST_F(SerialPorts, RoundTripsAtSeveralSettings) {
  make_pairs(1);
  ASSERT_EQ(open(Text("com 1")), 0);
  EXPECT_EQ(current(), 0);
  struct Case {
    int bits;
    int parity;
    bool two_stop;
    int stored_bits;
    int written;   // what 0xFF becomes
    int read_01;   // what a received 0x01 reads as, as a character
    int stored_parity;
  };
  const Case cases[] = {
      {8, 0, false, 8, 0xFF, 0x01, 0}, {7, 2, true, 7, 0x7F, 0x01, 2},  {6, 1, false, 6, 0x3F, 0x41, 1},
      {5, 0, true, 5, 0x1F, 0x41, 0},  {9, 3, false, 8, 0xFF, 0x01, 3}, {3, 7, false, 5, 0x1F, 0x41, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    set_baud(9600);
    set_data_bits(c.bits);
    set_parity(c.parity);
    set_two_stop_bits(c.two_stop);
    EXPECT_EQ(data_bits(), c.stored_bits);
    EXPECT_EQ(parity(), c.stored_parity);
    EXPECT_EQ(two_stop_bits(), c.two_stop);
    EXPECT_EQ(baud(), 9600);
    write_byte(0xFF);
    EXPECT_EQ(sent(), c.written);
    write_text(Text("\xFF" "A"));
    EXPECT_EQ(sent(), c.written);
    EXPECT_EQ(sent(), 'A' & c.written);
    receive(0x01);
    receive(0xC3);
    // Wait for the bytes to cross the pair.
    for (int i = 0; i < 100 && !input_waiting(); ++i) ::usleep(10000);
    EXPECT_TRUE(input_waiting());
    EXPECT_EQ(uint8_t(read_char().char_at(0)), c.read_01);
    EXPECT_EQ(read_byte(), 0xC3 & c.written);
    // Nothing more: the read times out with 0.
    EXPECT_EQ(read_byte(), 0);
    EXPECT_FALSE(input_waiting());
  }
}

TEST_F(SerialPorts, SixtyFourPortsAndTheCurrentOne) {
  make_pairs(65);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(open(Text("COM" + std::to_string(i + 1))), i);
  EXPECT_EQ(open(Text("COM65")), -1);
  EXPECT_EQ(current(), 63);
  select(5);
  EXPECT_EQ(current(), 5);
  close(7);
  select(7);  // closed: stays
  EXPECT_EQ(current(), 5);
  close(5);  // the current index does not change, its elements do nothing
  EXPECT_EQ(current(), 5);
  EXPECT_EQ(baud(), 1200);
  EXPECT_EQ(data_bits(), 8);
  write_byte(65);
  EXPECT_EQ(open(Text("COM65")), 5);  // the first closed entry
  close(99);
  select(-1);
  EXPECT_EQ(current(), 5);
}

TEST_F(SerialPorts, NamesThatAreNoPortsFail) {
  make_pairs(1);
  for (const char* name : {"LPT1", "/dev/null", "COM", "COM0", "", "COMX"}) {
    EXPECT_EQ(open(Text(name)), -1) << name;
  }
  std::ofstream(dir_ / "settings.ini") << "[serial]\ncom1=" << (dir_ / "settings.ini").string() << "\n";
  EXPECT_EQ(open(Text("COM1")), -1);  // a file that is no terminal
}

TEST_F(SerialPorts, AVanishedDeviceEndsItsPort) {
  make_pairs(1);
  ASSERT_EQ(open(Text("COM1")), 0);
  set_baud(19200);
  ::close(masters_[0]);
  masters_.clear();
  EXPECT_EQ(read_byte(), 0);
  EXPECT_FALSE(input_waiting());
  write_byte(1);
  // Ended like a failed open: the getters give their defaults.
  EXPECT_EQ(baud(), 1200);
  EXPECT_FALSE(two_stop_bits());
}

}  // namespace
}  // namespace zk::serial
