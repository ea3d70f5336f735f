// The joystick elements' state over SDL's virtual joystick: three axes and
// four buttons set by the test, the 1/512 dead change on SDL's axis range,
// and a joystick that is unplugged.
#include <SDL.h>
#include <gtest/gtest.h>

#include "devices/joystick.h"
#include "platform/backend.h"
#include "platform/sdl/sdl_joystick.h"

namespace zk {
namespace {

// SDL's joysticks in this process (the zirko command reaches them through
// the SDL module).
class SdlJoystickBackend : public platform::HeadlessBackend {
 public:
  bool has(Group group) const override { return group == Group::Joystick || HeadlessBackend::has(group); }
  bool read_joystick(int index, platform::JoystickState& state) override {
    return platform::sdl::read_joystick(index, state);
  }
};

class SdlJoystick : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::install_backend(&backend_);
    joystick::prepare();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    device_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 4, 0);
    ASSERT_GE(device_, 0) << SDL_GetError();
    ASSERT_LT(device_, joystick::kJoysticks);
    stick_ = SDL_JoystickOpen(device_);
    ASSERT_NE(stick_, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    if (stick_) SDL_JoystickClose(stick_);
    if (attached()) SDL_JoystickDetachVirtual(device_);
    // A reading finds it unplugged and closes it, so that the next test's
    // joystick is a new one.
    platform::JoystickState state;
    EXPECT_FALSE(backend_.read_joystick(device_, state));
    joystick::reset();
    platform::install_backend(nullptr);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  bool attached() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickIsVirtual(i) && i == device_) return true;
    return false;
  }
  // Sets the axes and buttons, and lets a tick pass.
  void move(Sint16 x, Sint16 y, Sint16 z, unsigned buttons = 0) {
    SDL_JoystickSetVirtualAxis(stick_, 0, x);
    SDL_JoystickSetVirtualAxis(stick_, 1, y);
    SDL_JoystickSetVirtualAxis(stick_, 2, z);
    for (int b = 0; b < 4; ++b) SDL_JoystickSetVirtualButton(stick_, b, (buttons >> b) & 1);
    joystick::tick();
  }
  double x() { return joystick::axis(device_, 0); }
  double y() { return joystick::axis(device_, 1); }
  double z() { return joystick::axis(device_, 2); }

  SdlJoystickBackend backend_;
  int device_ = -1;
  SDL_Joystick* stick_ = nullptr;
};

TEST_F(SdlJoystick, AxesAndButtonsComeFromTheDevice) {
  EXPECT_TRUE(backend_.has(platform::Backend::Group::Joystick));
  move(32767, -32768, 16384, 0b1001);
  EXPECT_DOUBLE_EQ(x(), 1.0);
  EXPECT_DOUBLE_EQ(y(), 1.0);  // pushed up
  EXPECT_DOUBLE_EQ(z(), 0.5);
  const bool expected[] = {true, false, false, true};
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(joystick::button(device_, k), expected[k - 1]) << k;
  move(-32768, 32767, 0, 0b0110);
  EXPECT_DOUBLE_EQ(x(), -1.0);
  EXPECT_DOUBLE_EQ(y(), -1.0);
  EXPECT_DOUBLE_EQ(z(), 0.0);
  EXPECT_FALSE(joystick::button(device_, 1));
  EXPECT_TRUE(joystick::button(device_, 2));
}

TEST_F(SdlJoystick, MovesOfA512thOrLessAreNoMoves) {
  // SDL's range is 65536 wide: a change of 128 or less is kept out.
  move(0, 0, 0);
  EXPECT_DOUBLE_EQ(x(), 0.0);
  move(128, 0, 0);
  EXPECT_DOUBLE_EQ(x(), 0.0);
  move(1000, 0, 0);
  EXPECT_DOUBLE_EQ(x(), 0.031);  // round(1000 * 2000 / 65536) / 1000
  move(1100, 0, 0);
  EXPECT_DOUBLE_EQ(x(), 0.031);
  move(1129, 0, 0);
  EXPECT_DOUBLE_EQ(x(), 0.034);
}

TEST_F(SdlJoystick, AnUnpluggedJoystickReadsCentredAndIsLeftAlone) {
  move(32767, 32767, 32767, 0b1111);
  EXPECT_DOUBLE_EQ(x(), 1.0);
  EXPECT_TRUE(joystick::button(device_, 4));
  ASSERT_EQ(SDL_JoystickDetachVirtual(device_), 0) << SDL_GetError();
  joystick::tick();
  EXPECT_DOUBLE_EQ(x(), 0.0);
  EXPECT_DOUBLE_EQ(y(), 0.0);
  EXPECT_DOUBLE_EQ(z(), 0.0);
  EXPECT_FALSE(joystick::button(device_, 4));
  // Plugged in again at once, it is read when the delay has run out.
  SDL_JoystickClose(stick_);
  stick_ = nullptr;
  ASSERT_EQ(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 4, 0), device_);
  stick_ = SDL_JoystickOpen(device_);
  ASSERT_NE(stick_, nullptr) << SDL_GetError();
  SDL_JoystickSetVirtualAxis(stick_, 0, 32767);
  for (int t = 0; t < joystick::kRetryTicks; ++t) {
    joystick::tick();
    EXPECT_DOUBLE_EQ(x(), 0.0) << t;
  }
  joystick::tick();
  EXPECT_DOUBLE_EQ(x(), 1.0);
}

}  // namespace
}  // namespace zk
