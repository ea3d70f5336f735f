// The sound subsystem's places in the run: the output advances at every
// tick, stops when the program ends, and lets its device go (writing the
// captured output, when asked for) after the program timer stopped.
#pragma once

namespace zk::sound {

void run_tick();
// After the main function returned: the wave output stops, the slots are
// released.
void teardown();
// After the timer stopped: the device goes; a capture that cannot be
// written makes the return code 1.
void release();
void reset_state();

}  // namespace zk::sound
