// For tests that run several session services on one thread: a service
// that waits for an answer (joining) calls this hook on every round, so the
// test can service the others meanwhile.
#pragma once

namespace zk::platform::net {

void set_blocking_wait_hook(void (*hook)(void*), void* context);
void run_blocking_wait_hook();

}  // namespace zk::platform::net
