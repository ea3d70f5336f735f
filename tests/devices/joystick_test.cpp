// Joystick state over joysticks of the test's own: the scaling of the axes
// (Y up positive), the 1/512 dead change, the buttons, one reading per tick
// and the 90 ticks before a joystick that failed is read again.
#include "devices/joystick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "image/loader.h"
#include "interp/control_flow.h"
#include "interp/stores.h"
#include "platform/backend.h"
#include "textformat/text_format.h"

namespace zk::joystick {
namespace {

// Stands in for the real joysticks. The arrays have four slots and the index is not checked, so
// only 0 to 3 may reach read_joystick().
class FakeJoysticks : public platform::HeadlessBackend {
 public:
  bool read_joystick(int index, platform::JoystickState& state) override {
    // Counted before the presence check, so a failed attempt counts too. The retry test needs this
    // to tell a failed reading from one that was never tried.
    ++reads[index];
    if (!present[index]) return false;
    state = sticks[index];
    return true;
  }
  platform::JoystickState sticks[4];
  bool present[4] = {true, false, false, false};
  int reads[4] = {0, 0, 0, 0};
};

// Gives the three axes one common range; an axis that matters gets its own position. Bit 0 of
// buttons is button 1.
platform::JoystickState stick(int32_t lo, int32_t hi, int32_t x, int32_t y, int32_t z, uint32_t buttons = 0) {
  platform::JoystickState s;
  for (int a = 0; a < 3; ++a) {
    s.minimum[a] = lo;
    s.maximum[a] = hi;
  }
  s.position[0] = x;
  s.position[1] = y;
  s.position[2] = z;
  s.buttons = buttons;
  return s;
}

class Joysticks : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::install_backend(&fake_);
    prepare();
  }
  // reset() runs while the fake is still installed. The backend pointer is then withdrawn before
  // fake_ is destroyed with the fixture.
  void TearDown() override {
    reset();
    platform::install_backend(nullptr);
  }
  FakeJoysticks fake_;
};

TEST_F(Joysticks, AxesAreScaledToTheirRangeWithYUp) {
  struct Case {
    int32_t lo, hi, position;
    double x_or_z, y;
  };
  // With p limited to lo ... hi, x and z are round(1000 * (2p - lo - hi - 1) / (hi - lo + 1)) /
  // 1000. For 0 ... 1023 at 767 that is 1534 - 1023 - 1 = 510, over 1024 = 0.498. Y has the
  // opposite sign. The 0 ... 0 row would give -1 by this rule, but must read 0.
  const Case cases[] = {
      {-32768, 32767, 0, 0, 0},          // SDL's centre
      {-32768, 32767, 32767, 1, -1},     // round(999.98) / 1000
      {-32768, 32767, -32768, -1, 1},
      {-32768, 32767, 16384, 0.5, -0.5},
      {0, 65535, 32768, 0, 0},           // (65536 - 65535 - 1) / 65536
      {0, 1023, 0, -1, 1},
      {0, 1023, 767, 0.498, -0.498},     // round(1000 * 510 / 1024) = 498
      {0, 1023, 5000, 0.998, -0.998},    // limited to the maximum: 1022 / 1024
      {0, 1, 1, 0, 0},                   // a range of two or less reads 0
      {0, 0, 0, 0, 0},                   // no such axis
  };
  for (const Case& k : cases) {
    fake_.sticks[0] = stick(k.lo, k.hi, k.position, k.position, k.position);
    reset();  // the last raw positions are forgotten
    // No tick passes between the cases, so these calls see the new stick only because reset() also
    // lets it be read again at once.
    const double x = axis(0, 0), y = axis(0, 1), z = axis(0, 2);
    EXPECT_DOUBLE_EQ(x, k.x_or_z) << k.lo << ".." << k.hi << " at " << k.position;
    EXPECT_DOUBLE_EQ(y, k.y) << k.lo << ".." << k.hi << " at " << k.position;
    EXPECT_DOUBLE_EQ(z, k.x_or_z) << k.lo << ".." << k.hi << " at " << k.position;
  }
}

TEST_F(Joysticks, AnAxisKeepsItsValueUntilItMovesMoreThanA512th) {
  // 0 ... 1023: r = 1024, so a change of 2 or less is no change.
  fake_.sticks[0] = stick(0, 1023, 512, 512, 512);
  // This first reading makes 512 the position that later ones are compared with; 2 * 512 - 1023 -
  // 1 = 0.
  EXPECT_DOUBLE_EQ(axis(0, 0), 0.0);
  // The rows build on each other: a move is measured from the last position taken, not the last
  // one seen. So 513 is compared with 515, and 300 gives (600 - 1024) / 1024 = -0.414.
  const struct {
    int32_t position;
    double x;
  } moves[] = {
      {514, 0.0},      // 2 from 512: kept
      {515, 0.006},    // 3: taken, round(1000 * 6 / 1024) = 6
      {513, 0.006},    // 2 back from 515: kept
      {300, -0.414},
  };
  for (const auto& m : moves) {
    fake_.sticks[0].position[0] = m.position;
    // Without a new tick the changed position would not be read at all.
    tick();
    EXPECT_NEAR(axis(0, 0), m.x, 1e-12) << m.position;
  }
}

TEST_F(Joysticks, ButtonsAreTheLowFourBits) {
  fake_.sticks[0] = stick(-32768, 32767, 0, 0, 0, 0b10101);  // buttons 1, 3 and a fifth
  EXPECT_TRUE(button(0, 1));
  EXPECT_FALSE(button(0, 2));
  EXPECT_TRUE(button(0, 3));
  EXPECT_FALSE(button(0, 4));
  // Bit 4 is set in the mask, yet a fifth button reads as not pressed.
  EXPECT_FALSE(button(0, 5));
}

TEST_F(Joysticks, AJoystickIsReadAtMostOncePerTick) {
  fake_.sticks[0] = stick(-32768, 32767, 0, 0, 0, 1);
  EXPECT_TRUE(button(0, 1));
  // Changed within the same tick: the button and the axis must both still come from the first
  // reading, which the count of 1 confirms.
  fake_.sticks[0] = stick(-32768, 32767, 32767, 0, 0, 0);
  EXPECT_TRUE(button(0, 1));
  EXPECT_DOUBLE_EQ(axis(0, 0), 0.0);
  EXPECT_EQ(fake_.reads[0], 1);
  tick();
  EXPECT_FALSE(button(0, 1));
  EXPECT_DOUBLE_EQ(axis(0, 0), 1.0);
  EXPECT_EQ(fake_.reads[0], 2);
}

TEST_F(Joysticks, AFailedJoystickReadsCentredAndWaits90Ticks) {
  fake_.sticks[0] = stick(-32768, 32767, 32767, 32767, 32767, 0xF);
  EXPECT_DOUBLE_EQ(axis(0, 0), 1.0);
  fake_.present[0] = false;  // unplugged
  tick();
  EXPECT_DOUBLE_EQ(axis(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(axis(0, 1), 0.0);
  EXPECT_FALSE(button(0, 1));
  // One good reading and one failed one. The three queries after the failure share it and do not
  // try again.
  EXPECT_EQ(fake_.reads[0], 2);
  fake_.present[0] = true;  // back, but not looked at before the delay ran out
  // The failure fell in the tick before this loop. The next 90 ticks read centred without touching
  // the backend, and only the tick after them reads again.
  for (int t = 0; t < kRetryTicks; ++t) {
    tick();
    EXPECT_DOUBLE_EQ(axis(0, 0), 0.0) << t;
  }
  EXPECT_EQ(fake_.reads[0], 2);
  tick();
  EXPECT_DOUBLE_EQ(axis(0, 0), 1.0);
  EXPECT_TRUE(button(0, 4));
  EXPECT_EQ(fake_.reads[0], 3);
}

TEST_F(Joysticks, ElementsTakeTheJoystickNumber) {
  fake_.present[1] = true;
  fake_.sticks[0] = stick(-32768, 32767, -32768, 0, 0, 0);
  fake_.sticks[1] = stick(-32768, 32767, 32767, -32768, 16384, 0b0110);
  // Each variable starts with a value other than the expected one, so an element that stores
  // nothing is noticed. Without an argument joystick_x reads joystick 0; the numbers 7 and -1 name
  // no joystick and must give 0 and false.
  const std::string source =
      "real x0 = 9\nreal x1 = 9\nreal y1 = 9\nreal z1 = 9\nreal x7 = 9\n"
      "bool b1 = true\nbool b2 = false\nbool b3 = false\nbool b4 = true\nbool neg = true\n"
      "function main\n  body:\n"
      "    x0\n      joystick_x\n"
      "    x1\n      joystick_x\n        1\n"
      "    y1\n      joystick_y\n        1\n"
      "    z1\n      joystick_z\n        1\n"
      "    x7\n      joystick_x\n        7\n"
      "    b1\n      joystick_1\n        1\n"
      "    b2\n      joystick_2\n        1\n"
      "    b3\n      joystick_3\n        1\n"
      "    b4\n      joystick_4\n        1\n"
      "    neg\n      joystick_1\n        -1\n";
  const std::vector<uint8_t> image = image::assemble_text(source, "joystick.zt", ".");
  image::load_image(image);
  compile_loaded_program();
  interp::run_program();
  // The stores are indexed in the order of declaration: x0, x1, y1, z1, x7 here, and b1 to b4 and
  // neg among the flags.
  const auto& n = stores().numbers;
  EXPECT_DOUBLE_EQ(n.get(0), -1.0);
  EXPECT_DOUBLE_EQ(n.get(1), 1.0);
  EXPECT_DOUBLE_EQ(n.get(2), 1.0);
  EXPECT_DOUBLE_EQ(n.get(3), 0.5);
  EXPECT_DOUBLE_EQ(n.get(4), 0.0);
  const auto& f = stores().flags;
  EXPECT_EQ(f.get(0), 0);
  EXPECT_EQ(f.get(1), 1);
  EXPECT_EQ(f.get(2), 1);
  EXPECT_EQ(f.get(3), 0);
  EXPECT_EQ(f.get(4), 0);
  EXPECT_EQ(fake_.reads[2] + fake_.reads[3], 0);
}

}  // namespace
}  // namespace zk::joystick
