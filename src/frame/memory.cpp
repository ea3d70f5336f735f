// Small blocks live in 1 MB regions reserved below 2 GB, so that every small
// block address fits the 32-bit slots of a call block; all links inside the
// allocator are therefore 32-bit addresses. Larger blocks come from the C
// library's heap, whose blocks are tracked so that unknown pointers are
// recognised and ignored instead of corrupting the heap.
#include "frame/memory.h"

#include <sys/mman.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "frame/out_of_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZK_MEM_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZK_MEM_POISON 1
#endif
#endif

#ifdef ZK_MEM_POISON
#include <sanitizer/asan_interface.h>
#endif

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

namespace zk::mem {
namespace {

constexpr int kClassCount = 10;
constexpr std::ptrdiff_t kLargestSmall = 4096;
constexpr uint32_t kPageSize = 4096;
constexpr uint32_t kRegionSize = 1u << 20;
constexpr uint32_t kPagesPerRegion = kRegionSize / kPageSize;  // 256
constexpr int kFirstRegion = 8;
constexpr int kLastRegion = 1926;
constexpr int kRegionTries = kLastRegion - kFirstRegion + 1;
constexpr std::ptrdiff_t kHeapGranule = 256;

// One per page, in the region's header page. Descriptor 0 is the region's own
// record: its in_use counts the region's pages in use.
struct Descriptor {
  uint32_t next;
  uint32_t prev;
  uint32_t size_class;
  uint32_t in_use;
};
static_assert(sizeof(Descriptor) == 16);
static_assert(sizeof(Descriptor) * kPagesPerRegion == kPageSize);

// A free block's links; the smallest class (8 bytes) holds exactly these.
struct FreeBlock {
  uint32_t next;
  uint32_t prev;
};
static_assert(sizeof(FreeBlock) == 8);

struct SizeClass {
  uint32_t free_head = 0;
  uint32_t spare_page = 0;  // descriptor of the kept empty page, or 0
};

struct State {
  uint8_t region_map[4096] = {};
  SizeClass classes[kClassCount];
  uint32_t free_pages = 0;    // head of the list of uncommitted page descriptors
  uint32_t spare_region = 0;  // base of the kept empty region, or 0
  int next_region = kFirstRegion;
  std::size_t committed_pages = 0;
  std::size_t page_commits = 0;
  std::size_t regions = 0;
};

State g;

// Never destroyed: blocks may still be freed by static destructors.
std::unordered_map<void*, std::ptrdiff_t>& heap_blocks() {
  static auto* blocks = new std::unordered_map<void*, std::ptrdiff_t>();
  return *blocks;
}

constexpr uint32_t block_size_of(uint32_t size_class) { return 8u << size_class; }

int class_for(std::ptrdiff_t size) {
  int c = std::bit_width(static_cast<uint64_t>(size - 1)) - 3;
  return c < 0 ? 0 : c;
}

template <typename T>
T* at(uint32_t address) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

uint32_t address_of(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Built with AddressSanitizer, the sanitizer would see our pages only as one
// big mapping, so the manager marks them itself: a committed page starts
// poisoned, a block handed out opens exactly the bytes asked for (an overflow
// into the rest of its class size is reported too), a freed block is poisoned
// whole, and the links inside a free block are opened only for each access
// to them. There is no quarantine: a freed block is handed out again at once
// (the last freed comes first), so a use after free is reported only until
// the block is reused. That keeps block addresses and reuse order the same
// as in the normal build. Without the sanitizer all of this compiles away.
#ifdef ZK_MEM_POISON
void poison(uint32_t address, uint32_t size) { ASAN_POISON_MEMORY_REGION(at<void>(address), size); }

void unpoison(uint32_t address, std::ptrdiff_t size) {
  ASAN_UNPOISON_MEMORY_REGION(at<void>(address), static_cast<std::size_t>(size));
}

// A block in use has at least its first byte open; reading it through the
// sanitizer's checks reports a block freed twice (or resized after its free)
// instead of letting it onto the free list a second time.
void check_in_use(const void* block) { (void)*static_cast<const volatile char*>(block); }
#else
inline void poison(uint32_t, uint32_t) {}
inline void unpoison(uint32_t, std::ptrdiff_t) {}
inline void check_in_use(const void*) {}
#endif

void open_links(uint32_t b) { unpoison(b, sizeof(FreeBlock)); }
void close_links(uint32_t b) { poison(b, sizeof(FreeBlock)); }

bool in_small_region(const void* p) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return a < (uintptr_t{1} << 32) && g.region_map[a >> 20] != 0;
}

uint32_t region_of(uint32_t address) { return address & ~(kRegionSize - 1); }

uint32_t descriptor_of(uint32_t address) {
  return region_of(address) + 16 * ((address >> 12) & 0xFF);
}

uint32_t page_of_descriptor(uint32_t d) {
  return region_of(d) + ((d & (kPageSize - 1)) / 16) * kPageSize;
}

// The descriptor of the page holding a block in use, or null when the
// address cannot be one: the header page, a page without blocks in use, or
// an address off the class's block grid.
Descriptor* block_page(const void* p) {
  uint32_t a = address_of(p);
  if (((a >> 12) & 0xFF) == 0) return nullptr;
  auto* d = at<Descriptor>(descriptor_of(a));
  if (d->in_use == 0 || d->size_class >= kClassCount) return nullptr;
  if ((a & (block_size_of(d->size_class) - 1)) != 0) return nullptr;
  return d;
}

// Free-page list of descriptors.
void push_free_page(uint32_t d) {
  auto* desc = at<Descriptor>(d);
  desc->prev = 0;
  desc->next = g.free_pages;
  if (g.free_pages) at<Descriptor>(g.free_pages)->prev = d;
  g.free_pages = d;
}

void unlink_free_page(uint32_t d) {
  auto* desc = at<Descriptor>(d);
  if (desc->prev) at<Descriptor>(desc->prev)->next = desc->next;
  else g.free_pages = desc->next;
  if (desc->next) at<Descriptor>(desc->next)->prev = desc->prev;
  desc->next = desc->prev = 0;
}

// Free lists of blocks.
void push_block(SizeClass& k, uint32_t b) {
  auto* block = at<FreeBlock>(b);
  open_links(b);
  block->prev = 0;
  block->next = k.free_head;
  close_links(b);
  if (k.free_head) {
    open_links(k.free_head);
    at<FreeBlock>(k.free_head)->prev = b;
    close_links(k.free_head);
  }
  k.free_head = b;
}

void unlink_block(SizeClass& k, uint32_t b) {
  auto* block = at<FreeBlock>(b);
  open_links(b);
  if (block->prev) {
    open_links(block->prev);
    at<FreeBlock>(block->prev)->next = block->next;
    close_links(block->prev);
  } else {
    k.free_head = block->next;
  }
  if (block->next) {
    open_links(block->next);
    at<FreeBlock>(block->next)->prev = block->prev;
    close_links(block->next);
  }
  close_links(b);
}

bool commit(uint32_t address, uint32_t size) {
  return mprotect(at<void>(address), size, PROT_READ | PROT_WRITE) == 0;
}

void decommit(uint32_t address, uint32_t size) {
  madvise(at<void>(address), size, MADV_DONTNEED);
  mprotect(at<void>(address), size, PROT_NONE);
}

bool new_region() {
  for (int tries = 0; tries < kRegionTries; ++tries) {
    int n = g.next_region;
    g.next_region = n == kLastRegion ? kFirstRegion : n + 1;
    if (g.region_map[n]) continue;
    uint32_t base = static_cast<uint32_t>(n) << 20;
    void* want = at<void>(base);
    void* got = mmap(want, kRegionSize, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == MAP_FAILED) continue;
    if (got != want) {  // a kernel that only takes the address as a hint
      munmap(got, kRegionSize);
      continue;
    }
    if (!commit(base, kPageSize)) {
      munmap(want, kRegionSize);
      return false;
    }
    // The kernel hands the header over zeroed: no class, nothing in use.
    g.region_map[n] = 1;
    ++g.regions;
    g.spare_region = base;
    for (uint32_t i = kPagesPerRegion - 1; i >= 1; --i) push_free_page(base + 16 * i);
    return true;
  }
  return false;
}

void release_region(uint32_t base) {
  for (uint32_t i = 1; i < kPagesPerRegion; ++i) unlink_free_page(base + 16 * i);
  g.region_map[base >> 20] = 0;
  decommit(base, kPageSize);
  unpoison(base, kRegionSize);  // the address range may be mapped by others next
  munmap(at<void>(base), kRegionSize);
  --g.regions;
}

bool new_page(int c) {
  if (!g.free_pages && !new_region()) return false;
  uint32_t d = g.free_pages;
  uint32_t page = page_of_descriptor(d);
  if (!commit(page, kPageSize)) return false;
  unlink_free_page(d);
  ++g.committed_pages;
  ++g.page_commits;
  uint32_t region = region_of(d);
  ++at<Descriptor>(region)->in_use;
  if (g.spare_region == region) g.spare_region = 0;
  poison(page, kPageSize);  // also clears what an earlier class left open
  SizeClass& k = g.classes[c];
  uint32_t size = block_size_of(c);
  // Pushed from the top down, so blocks are handed out in address order.
  for (uint32_t b = page + kPageSize; b > page;) {
    b -= size;
    push_block(k, b);
  }
  auto* desc = at<Descriptor>(d);
  desc->size_class = static_cast<uint32_t>(c);
  desc->in_use = 0;
  k.spare_page = d;
  return true;
}

void release_page(uint32_t d) {
  auto* desc = at<Descriptor>(d);
  SizeClass& k = g.classes[desc->size_class];
  uint32_t page = page_of_descriptor(d);
  uint32_t size = block_size_of(desc->size_class);
  for (uint32_t b = page; b < page + kPageSize; b += size) unlink_block(k, b);
  decommit(page, kPageSize);
  desc->in_use = 0;
  push_free_page(d);
  --g.committed_pages;
  uint32_t region = region_of(d);
  auto* record = at<Descriptor>(region);
  if (--record->in_use == 0) {
    if (g.spare_region) release_region(g.spare_region);
    g.spare_region = region;
  }
}

std::ptrdiff_t heap_size_for(std::ptrdiff_t size) {
  if (size > PTRDIFF_MAX - kHeapGranule) out_of_memory_stop();
  return (size + kHeapGranule - 1) / kHeapGranule * kHeapGranule;
}

void* heap_allocate(std::ptrdiff_t size) {
  std::ptrdiff_t rounded = heap_size_for(size);
  void* p = std::malloc(static_cast<std::size_t>(rounded));
  if (!p) out_of_memory_stop();
  try {
    heap_blocks().emplace(p, rounded);
  } catch (const std::bad_alloc&) {
    out_of_memory_stop();
  }
  return p;
}

// Large blocks that must stay low: mapped pages of their own, by address.
std::unordered_map<void*, std::ptrdiff_t>& low_blocks() {
  static auto* blocks = new std::unordered_map<void*, std::ptrdiff_t>();
  return *blocks;
}

constexpr uintptr_t kLowLimit = uintptr_t{1} << 31;

void* low_map(std::ptrdiff_t size) {
  if (size > PTRDIFF_MAX - std::ptrdiff_t(kPageSize)) out_of_memory_stop();
  const std::ptrdiff_t rounded = (size + kPageSize - 1) / kPageSize * kPageSize;
  if (uint64_t(rounded) >= kLowLimit) out_of_memory_stop();
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_32BIT
  flags |= MAP_32BIT;  // the first 2 GB
#endif
  void* p = mmap(reinterpret_cast<void*>(uintptr_t{1} << 30), static_cast<std::size_t>(rounded),
                 PROT_READ | PROT_WRITE, flags, -1, 0);
  if (p == MAP_FAILED) out_of_memory_stop();
  if (reinterpret_cast<uintptr_t>(p) + uintptr_t(rounded) > kLowLimit) {
    munmap(p, static_cast<std::size_t>(rounded));
    out_of_memory_stop();
  }
  try {
    low_blocks().emplace(p, rounded);
  } catch (const std::bad_alloc&) {
    out_of_memory_stop();
  }
  return p;
}

bool low_unmap(void* p) {
  auto& blocks = low_blocks();
  auto it = blocks.find(p);
  if (it == blocks.end()) return false;
  munmap(p, static_cast<std::size_t>(it->second));
  blocks.erase(it);
  return true;
}

void heap_free(void* p) {
  if (low_unmap(p)) return;
  auto& blocks = heap_blocks();
  auto it = blocks.find(p);
  if (it == blocks.end()) return;
  blocks.erase(it);
  std::free(p);
}

}  // namespace

bool initialise() {
  if (g.regions > 0) return true;
  return new_region();
}

void* allocate(std::ptrdiff_t size) {
  if (size <= 0) size = 1;
  if (size <= kLargestSmall) {
    int c = class_for(size);
    SizeClass& k = g.classes[c];
    if (k.free_head || new_page(c)) {
      uint32_t b = k.free_head;
      unlink_block(k, b);
      uint32_t d = descriptor_of(b);
      ++at<Descriptor>(d)->in_use;
      if (k.spare_page == d) k.spare_page = 0;
      unpoison(b, size);
      return at<void>(b);
    }
  }
  return heap_allocate(size);
}

void free(void* block) {
  if (!block) return;
  if (!in_small_region(block)) {
    heap_free(block);
    return;
  }
  Descriptor* desc = block_page(block);
  if (!desc) return;
  check_in_use(block);
  SizeClass& k = g.classes[desc->size_class];
  poison(address_of(block), block_size_of(desc->size_class));
  push_block(k, address_of(block));
  if (--desc->in_use == 0) {
    if (k.spare_page) release_page(k.spare_page);
    k.spare_page = address_of(desc);
  }
}

void* reallocate(void* block, std::ptrdiff_t size) {
  if (!block) return size > 0 ? allocate(size) : nullptr;
  if (size <= 0) {
    free(block);
    return nullptr;
  }
  if (in_small_region(block)) {
    Descriptor* desc = block_page(block);
    if (!desc) return nullptr;
    check_in_use(block);
    std::ptrdiff_t class_size = block_size_of(desc->size_class);
    if ((size <= 8 && class_size == 8) || (size <= class_size && size > class_size / 4)) {
      poison(address_of(block), static_cast<uint32_t>(class_size));
      unpoison(address_of(block), size);
      return block;
    }
    // The copy may take the whole class size, more than was asked for; the
    // old block is poisoned whole again when it is freed below.
    unpoison(address_of(block), class_size);
    void* moved = allocate(size);
    std::memcpy(moved, block, static_cast<std::size_t>(size < class_size ? size : class_size));
    free(block);
    return moved;
  }
  if (auto low = low_blocks().find(block); low != low_blocks().end()) {
    const std::ptrdiff_t old_size = low->second;
    void* moved = allocate_low(size);
    std::memcpy(moved, block, static_cast<std::size_t>(size < old_size ? size : old_size));
    low_unmap(block);
    return moved;
  }
  auto& blocks = heap_blocks();
  auto it = blocks.find(block);
  if (it == blocks.end()) return nullptr;
  if (size > 2048) {
    std::ptrdiff_t rounded = heap_size_for(size);
    void* resized = std::realloc(block, static_cast<std::size_t>(rounded));
    if (!resized) out_of_memory_stop();
    if (resized == block) {
      it->second = rounded;
    } else {
      blocks.erase(it);
      try {
        blocks.emplace(resized, rounded);
      } catch (const std::bad_alloc&) {
        out_of_memory_stop();
      }
    }
    return resized;
  }
  std::ptrdiff_t old_size = it->second;
  void* moved = allocate(size);
  std::memcpy(moved, block, static_cast<std::size_t>(size < old_size ? size : old_size));
  heap_free(block);
  return moved;
}

void* allocate_low(std::ptrdiff_t size) {
  if (size <= kLargestSmall) return allocate(size);
  return low_map(size);
}

void* reallocate_low(void* block, std::ptrdiff_t size) {
  if (!block) return size > 0 ? allocate_low(size) : nullptr;
  if (size <= 0) {
    free(block);
    return nullptr;
  }
  if (in_small_region(block)) {
    if (size <= kLargestSmall) return reallocate(block, size);
    Descriptor* desc = block_page(block);
    if (!desc) return nullptr;
    check_in_use(block);
    const std::ptrdiff_t class_size = block_size_of(desc->size_class);
    unpoison(address_of(block), class_size);
    void* moved = low_map(size);
    std::memcpy(moved, block, static_cast<std::size_t>(class_size));
    free(block);
    return moved;
  }
  if (low_blocks().count(block)) return reallocate(block, size);
  return nullptr;  // not a low block
}

void destroy() {
  for (auto& [p, size] : low_blocks()) munmap(p, static_cast<std::size_t>(size));
  low_blocks().clear();
  auto& blocks = heap_blocks();
  for (auto& [p, size] : blocks) std::free(p);
  blocks.clear();
  for (int n = kFirstRegion; n <= kLastRegion; ++n) {
    if (g.region_map[n]) {
      uint32_t base = static_cast<uint32_t>(n) << 20;
      unpoison(base, kRegionSize);
      munmap(at<void>(base), kRegionSize);
    }
  }
  g = State{};
}

Stats stats() {
  return Stats{g.committed_pages, g.page_commits, g.regions, heap_blocks().size()};
}

std::ptrdiff_t small_block_size(const void* block) {
  if (!block || !in_small_region(block)) return 0;
  Descriptor* desc = block_page(block);
  return desc ? static_cast<std::ptrdiff_t>(block_size_of(desc->size_class)) : 0;
}

std::ptrdiff_t heap_block_size(const void* block) {
  auto& blocks = heap_blocks();
  auto it = blocks.find(const_cast<void*>(block));
  return it == blocks.end() ? 0 : it->second;
}

}  // namespace zk::mem
