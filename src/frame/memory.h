// The runtime's memory manager: small blocks (up to 4096 bytes) come from
// size classes over 1 MB regions reserved in the low 4 GB of the address
// space, larger ones from a private heap. Allocation never returns null:
// exhaustion shows the out-of-memory message and ends the process with 253.
#pragma once

#include <cstddef>

namespace zk::mem {

// Sets up the heap and the region map and reserves the first region.
// Returns false when that fails (start-up then exits with 253).
bool initialise();

// Never returns null. A size of 0 or less counts as 1.
void* allocate(std::ptrdiff_t size);

// null block: allocate(size) when size > 0, else null. size <= 0: free, null.
// A small block stays in place while its size class still fits.
void* reallocate(void* block, std::ptrdiff_t size);

// null and blocks the manager does not recognise are ignored.
void free(void* block);

// Releases all memory at exit.
void destroy();

}  // namespace zk::mem
