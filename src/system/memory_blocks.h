// The memory blocks a program makes (memory blocks and call blocks), the
// two memory pointers and the memory text length, and the libraries and
// entry points a program loaded. Addresses are what programs see: 32-bit
// numbers. Every access checks that its bytes lie inside one block the
// program made; an access outside does nothing.
#pragma once

#include <cstdint>

#include "values/text.h"

namespace zk::memory_blocks {

// A new block of `size` bytes (at least 1 is reserved), zeroed; its address.
uint32_t make(int64_t size);
// Frees a block the program made; any other address is ignored.
void release(uint32_t address);
// Resizes: address 0 makes a block, size 0 or less frees it (gives 0), an
// address that is not a block gives 0.
uint32_t resize(uint32_t address, int64_t size);

// The bytes [address, address + count) when they lie in one block, else
// null. A count of 0 needs the address to lie in a block or at its end.
uint8_t* bytes(uint32_t address, uint64_t count);

// The bytes from `address` to the end of its block (0 outside blocks).
uint64_t room(uint32_t address);

// The zero-terminated text at `address`: inside a block (up to its end), or
// the characters of a text whose address a program stored. Empty otherwise.
Text text_at(uint32_t address);
// The address of the characters of `t` that stays valid while the slot at
// `slot` keeps it (a later address stored there, or freeing the block,
// lets the text go).
uint32_t hold_text(uint32_t slot, const Text& t);

struct Pointers {
  uint32_t read = 0;
  uint32_t write = 0;
  int32_t text_length = 0;
};
Pointers& pointers();

// Back to a fresh process: blocks freed, libraries closed, pointers 0.
void reset();

}  // namespace zk::memory_blocks

namespace zk {
// The library and memory elements' state back to a fresh process: blocks
// freed, libraries closed, pointers 0.
void reset_library_state();
}  // namespace zk
