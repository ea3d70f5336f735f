// The network subsystem's entries in the subsystem table.
#pragma once

namespace zk::net {

// Counts the cache and retry delays down and services the network.
void tick();
// Leaves the game and releases the session service (end of the run).
void teardown();
// A fresh state, as at the start of a process (tests).
void reset();

}  // namespace zk::net
