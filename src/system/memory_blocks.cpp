/*
 * Keeps the table of a program's memory blocks and turns its 32-bit addresses into real pointers
 * after a range check. Blocks come from the low allocator, so an address is the pointer itself cut
 * to 32 bits. Accesses go through bytes() or room(), which look the address up in the block table.
 * A second table keeps texts alive while their character addresses stand in slots inside blocks;
 * releasing, shrinking or moving a block must update it along with the block table. All of this
 * state is one shared object, and nothing here takes a lock.
 */
#include "system/memory_blocks.h"

#include <cstring>
#include <iterator>
#include <map>

#include "frame/memory.h"

namespace zk::memory_blocks {

namespace {

struct State {
  // The size is the one asked for, so it can be 0 although one byte is reserved.
  std::map<uint32_t, uint32_t> blocks;  // address -> size in bytes
  // Texts whose addresses stand in slots: slot address -> the text.
  struct Held {
    // `copy` is a plain pointer that drop_held() frees; copying or erasing a Held leaves it alone,
    // which resize() relies on. chars() is worked out anew each time, so the characters must keep
    // their address while the text is held.
    Text text;
    void* copy = nullptr;  // low copy of characters that lie high
    uint32_t chars() const { return uint32_t(reinterpret_cast<uintptr_t>(copy ? copy : text.data())); }
  };
  std::map<uint32_t, Held> held;
  // The characters of held texts: address -> length.
  std::map<uint32_t, uint32_t> held_chars;
  Pointers pointers;
};

State& g() {
  static State* s = new State();
  return *s;
}

uint32_t address_of(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
void* pointer_to(uint32_t a) { return reinterpret_cast<void*>(uintptr_t(a)); }

void drop_held(uint32_t slot) {
  auto it = g().held.find(slot);
  if (it == g().held.end()) return;
  // Taken before the free and the erase, since the search below still needs it.
  const uint32_t chars = it->second.chars();
  if (it->second.copy) mem::free(it->second.copy);
  g().held.erase(it);
  // Another slot may hold the same text still.
  for (auto& [s, h] : g().held) {
    if (h.chars() == chars) return;
  }
  g().held_chars.erase(chars);
}

// Covers slots from `from` up to but not including `to`, which is 64 bits wide so that a block's
// end cannot wrap. The iterator steps on before drop_held() erases its element.
void drop_held_in(uint32_t from, uint64_t to) {
  for (auto it = g().held.lower_bound(from); it != g().held.end() && it->first < to;) {
    const uint32_t slot = it->first;
    ++it;
    drop_held(slot);
  }
}

// The block holding `address` (its start), or blocks.end().
std::map<uint32_t, uint32_t>::iterator block_of(uint32_t address) {
  auto& blocks = g().blocks;
  // Finds the first block starting after the address, then steps back one. The end itself counts
  // as inside: a block at 1000 of 16 bytes accepts 1016 but not 1017.
  auto it = blocks.upper_bound(address);
  if (it == blocks.begin()) return blocks.end();
  --it;
  if (uint64_t(address) > uint64_t(it->first) + it->second) return blocks.end();
  return it;
}

}  // namespace

uint32_t make(int64_t size) {
  if (size < 0) size = 0;
  if (size > INT32_MAX) size = INT32_MAX;
  void* p = mem::allocate_low(std::ptrdiff_t(size < 1 ? 1 : size));
  std::memset(p, 0, size_t(size < 1 ? 1 : size));
  const uint32_t a = address_of(p);
  g().blocks[a] = uint32_t(size);
  return a;
}

void release(uint32_t address) {
  auto it = g().blocks.find(address);
  if (it == g().blocks.end()) return;
  // Held texts go first, while the block's size can still be read from `it`.
  drop_held_in(address, uint64_t(address) + it->second);
  g().blocks.erase(it);
  mem::free(pointer_to(address));
}

uint32_t resize(uint32_t address, int64_t size) {
  if (address == 0) return size > 0 ? make(size) : 0;
  auto it = g().blocks.find(address);
  if (it == g().blocks.end()) return 0;
  if (size <= 0) {
    release(address);
    return 0;
  }
  if (size > INT32_MAX) size = INT32_MAX;
  const uint32_t old_size = it->second;
  const uint32_t kept = uint32_t(size) < old_size ? uint32_t(size) : old_size;
  // Slots in the part being cut off lose their texts; when the block grows, this range is empty.
  drop_held_in(address + kept, uint64_t(address) + old_size);
  void* p = mem::reallocate_low(pointer_to(address), std::ptrdiff_t(size));
  const uint32_t moved = address_of(p);
  if (uint32_t(size) > old_size) std::memset(static_cast<uint8_t*>(p) + old_size, 0, size_t(size) - old_size);
  g().blocks.erase(address);
  g().blocks[moved] = uint32_t(size);
  if (moved != address) {
    // The slots moved with the bytes.
    std::map<uint32_t, State::Held> rekeyed;
    // Collected in a map of their own, so that a shifted slot is not met again by this loop. A
    // block moving from 1000 to 5000 takes slot 1008 to 5008; the characters stay where they are.
    for (auto h = g().held.lower_bound(address); h != g().held.end() && h->first < address + kept;) {
      rekeyed.emplace(moved + (h->first - address), h->second);
      h = g().held.erase(h);
    }
    g().held.merge(rekeyed);
  }
  return moved;
}

uint8_t* bytes(uint32_t address, uint64_t count) {
  if (address == 0) return nullptr;
  auto it = block_of(address);
  if (it == g().blocks.end()) return nullptr;
  // Added in 64 bits, so an address near the top of the range cannot wrap round and pass.
  if (uint64_t(address) + count > uint64_t(it->first) + it->second) return nullptr;
  return static_cast<uint8_t*>(pointer_to(address));
}

uint64_t room(uint32_t address) {
  if (address == 0) return 0;
  auto it = block_of(address);
  if (it == g().blocks.end()) return 0;
  return uint64_t(it->first) + it->second - address;
}

Text text_at(uint32_t address) {
  if (address == 0) return Text();
  // Matches the exact start of a held text; an address further inside it is not found here.
  if (auto h = g().held_chars.find(address); h != g().held_chars.end()) {
    const auto* p = static_cast<const char*>(pointer_to(address));
    const void* zero = std::memchr(p, 0, h->second + 1);
    return Text(p, int(zero ? static_cast<const char*>(zero) - p : h->second + 1));
  }
  auto it = block_of(address);
  if (it == g().blocks.end()) return Text();
  const uint64_t end = uint64_t(it->first) + it->second;
  const auto* p = static_cast<const char*>(pointer_to(address));
  const size_t room = size_t(end - address);
  const void* zero = std::memchr(p, 0, room);
  return Text(p, int(zero ? static_cast<const char*>(zero) - p : room));
}

uint32_t hold_text(uint32_t slot, const Text& t) {
  drop_held(slot);
  State::Held h{t, nullptr};
  // The characters must lie low; a text elsewhere gets a low copy.
  if (uintptr_t(t.data()) + uintptr_t(t.length()) + 1 > (uintptr_t{1} << 31)) {
    h.copy = mem::allocate_low(t.length() + 1);
    std::memcpy(h.copy, t.data(), size_t(t.length()) + 1);
  }
  const uint32_t chars = h.chars();
  g().held_chars[chars] = uint32_t(t.length());
  g().held.insert_or_assign(slot, std::move(h));
  return chars;
}

Pointers& pointers() { return g().pointers; }

void reset() {
  while (!g().blocks.empty()) release(g().blocks.begin()->first);
  while (!g().held.empty()) drop_held(g().held.begin()->first);
  g().held_chars.clear();
  g().pointers = Pointers{};
}

}  // namespace zk::memory_blocks
