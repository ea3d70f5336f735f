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

// Blocks whose address a program sees as a number: every byte lies below
// 2 GB, so the address fits a 32-bit slot as a signed or unsigned value.
// Small ones are ordinary small blocks; larger ones are mapped pages of
// their own in the low part of the address space. free() and reallocate()
// take them; reallocate_low() keeps a resized block low. Never returns null.
void* allocate_low(std::ptrdiff_t size);
void* reallocate_low(void* block, std::ptrdiff_t size);

// Releases all memory at exit.
void destroy();

// Read-only views of the manager's state, for tests and benchmarks.
struct Stats {
  std::size_t committed_pages;  // small-block pages committed now
  std::size_t page_commits;     // small-block pages committed since start
  std::size_t regions;          // regions reserved now
  std::size_t heap_blocks;      // blocks live in the heap now
};
Stats stats();

// Block size of the size class of the small-block page holding `block`, or 0
// when free() would ignore it as a small block (not in a small-block page in
// use, or off its class's block grid) or it is not in a region at all.
std::ptrdiff_t small_block_size(const void* block);

// Size (rounded up to 256) of a live heap block, or 0 when `block` is not one.
std::ptrdiff_t heap_block_size(const void* block);

}  // namespace zk::mem
