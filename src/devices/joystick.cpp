/*
 * Serves joystick axes and buttons to the program's routines from one shared record per joystick.
 * axis and button check their arguments, then call poll, which reads the device on the first
 * request after a tick and otherwise leaves the record alone. tick has to run regularly, because
 * it alone clears the polled marks and counts down the retry delays in normal running.
 */
#include "devices/joystick.h"

#include <cmath>
#include <cstdlib>

#include "compiler/routines.h"
#include "platform/backend.h"
#include "values/number_rules.h"

namespace zk::joystick {

namespace {

struct Joystick {
  double value[3] = {0, 0, 0};
  int32_t raw[3] = {0, 0, 0};
  bool have_raw[3] = {false, false, false};  // false: the next reading is taken as it is
  bool buttons[4] = {false, false, false, false};
  bool polled = false;
  int32_t retry = -1;  // ticks left before the next try; -1 none
};

Joystick* joysticks() {
  static Joystick* j = new Joystick[kJoysticks];
  return j;
}

// round(1000 * numerator / r) / 1000, ties to even.
double scaled(int64_t numerator, int64_t r) {
  return static_cast<double>(std::nearbyintl(1000.0L * numerator / r) / 1000.0L);
}

void poll(int32_t n) {
  Joystick& j = joysticks()[n];
  if (j.polled) return;
  j.polled = true;
  if (j.retry >= 0) return;
  platform::JoystickState st;
  if (!platform::backend().read_joystick(n, st)) {
    j = Joystick();
    // The assignment above cleared the mark, so it is set again. A retry of 90 reaches 0 after 90
    // ticks and still blocks reading; the next tick makes it -1.
    j.polled = true;
    j.retry = kRetryTicks;
    return;
  }
  for (int a = 0; a < 3; ++a) {
    const int64_t lo = st.minimum[a], hi = st.maximum[a];
    const int64_t r = hi - lo + 1;
    // Too small a range carries no position, so the axis rests at 0.
    if (r <= 2) {
      j.value[a] = 0;
      continue;
    }
    int64_t p = st.position[a];
    if (p < lo) p = lo;
    if (p > hi) p = hi;
    // Compares with the last accepted position, so slow drift adds up until it counts. With 65536
    // positions, a move of 128 is ignored and 129 is taken.
    if (j.have_raw[a] && std::llabs(p - j.raw[a]) <= r / 512) continue;
    j.raw[a] = int32_t(p);
    j.have_raw[a] = true;
    // For 0 ... 65535, position 0 gives -1, 32768 gives 0 and 65535 rounds to 1; Y has the sign
    // turned.
    j.value[a] = a == 1 ? scaled(lo + hi - 2 * p + 1, r) : scaled(2 * p - lo - hi - 1, r);
  }
  for (int k = 0; k < 4; ++k) j.buttons[k] = (st.buttons >> k) & 1;
}

}  // namespace

double axis(int32_t n, int a) {
  if (n < 0 || n >= kJoysticks || a < 0 || a > 2) return 0;
  poll(n);
  return joysticks()[n].value[a];
}

bool button(int32_t n, int k) {
  if (n < 0 || n >= kJoysticks || k < 1 || k > 4) return false;
  poll(n);
  return joysticks()[n].buttons[k - 1];
}

void prepare() { reset(); }

void tick() {
  for (int n = 0; n < kJoysticks; ++n) {
    Joystick& j = joysticks()[n];
    j.polled = false;
    if (j.retry >= 0) --j.retry;
  }
}

void reset() {
  for (int n = 0; n < kJoysticks; ++n) joysticks()[n] = Joystick();
}

namespace {

// The joystick named by the optional operand (0 without one).
int32_t which() {
  return interp::self().op1 == 1 ? integer_operand(interp::run_num()) : 0;
}

long double joystick_x() { return axis(which(), 0); }
long double joystick_y() { return axis(which(), 1); }
long double joystick_z() { return axis(which(), 2); }
bool joystick_1() { return button(which(), 1); }
bool joystick_2() { return button(which(), 2); }
bool joystick_3() { return button(which(), 3); }
bool joystick_4() { return button(which(), 4); }

using namespace routines;
const RoutineEntry kJoystick[] = {
    number(code::joystick_x, joystick_x), number(code::joystick_y, joystick_y),
    number(code::joystick_z, joystick_z), flag(code::joystick_1, joystick_1),
    flag(code::joystick_2, joystick_2),   flag(code::joystick_3, joystick_3),
    flag(code::joystick_4, joystick_4),
};

}  // namespace

}  // namespace zk::joystick

namespace zk {
std::span<const RoutineEntry> joystick_routines() { return joystick::kJoystick; }
}  // namespace zk
