/*
 * Thin forwarding to the mixer and capture calls; only release() adds logic, turning a failed
 * capture into return code 1.
 */
#include "sound/sound_run.h"

#include "frame/run_loop.h"
#include "sound/capture.h"
#include "sound/mixer.h"

namespace zk::sound {

void run_tick() { tick(); }

void teardown() { stop_all(); }

void release() {
  shutdown();
  if (!finish_capture()) return_code() = 1;
}

void reset_state() { reset(); }

}  // namespace zk::sound
