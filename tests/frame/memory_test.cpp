#include "frame/memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "frame/out_of_memory.h"

namespace zk::mem {
namespace {

constexpr uintptr_t kLowRegionsStart = uintptr_t{8} << 20;
constexpr uintptr_t kLowRegionsEnd = uintptr_t{1927} << 20;

bool in_low_regions(const void* p) {
  auto a = reinterpret_cast<uintptr_t>(p);
  return a >= kLowRegionsStart && a < kLowRegionsEnd;
}

void fill(void* p, std::size_t n, uint8_t seed) {
  auto* b = static_cast<uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
}

bool holds(const void* p, std::size_t n, uint8_t seed) {
  auto* b = static_cast<const uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i) {
    if (b[i] != static_cast<uint8_t>(seed + i * 7)) return false;
  }
  return true;
}

TEST(MemoryTest, RequestsLandInTheirSizeClass) {
  ASSERT_TRUE(initialise());
  struct Case {
    std::ptrdiff_t size;
    std::ptrdiff_t small;  // expected class, 0 for the heap
    std::ptrdiff_t heap;   // expected heap size, 0 for a small block
  } cases[] = {
      {-5, 8, 0},    {0, 8, 0},     {1, 8, 0},      {8, 8, 0},        {9, 16, 0},
      {16, 16, 0},   {17, 32, 0},   {100, 128, 0},  {2048, 2048, 0},  {2049, 4096, 0},
      {4096, 4096, 0}, {4097, 0, 4352}, {4352, 0, 4352}, {70000, 0, 70144},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    void* p = allocate(c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(small_block_size(p), c.small);
    EXPECT_EQ(heap_block_size(p), c.heap);
    if (c.small) {
      EXPECT_TRUE(in_low_regions(p)) << p;
      EXPECT_LT(reinterpret_cast<uintptr_t>(p), uintptr_t{1} << 32);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.small, 0u);
    }
    std::size_t asked = static_cast<std::size_t>(std::max<std::ptrdiff_t>(c.size, 1));
    fill(p, asked, 3);
    EXPECT_TRUE(holds(p, asked, 3));
    free(p);
  }
}

TEST(MemoryTest, BlocksOfOneClassAreDistinct) {
  std::vector<void*> blocks;
  for (int i = 0; i < 1200; ++i) {  // more than one page of 8-byte blocks
    void* p = allocate(8);
    fill(p, 8, static_cast<uint8_t>(i));
    blocks.push_back(p);
  }
  for (int i = 0; i < 1200; ++i) {
    EXPECT_TRUE(holds(blocks[i], 8, static_cast<uint8_t>(i))) << i;
  }
  for (void* p : blocks) free(p);
}

TEST(MemoryTest, ReallocateKeepsABlockWhileItsClassStillFits) {
  struct Case {
    std::ptrdiff_t from;
    std::ptrdiff_t to;
    bool stays;
    std::ptrdiff_t new_class;  // class size after the call, 0 for the heap
  } cases[] = {
      {64, 20, true, 64},     {64, 17, true, 64},    {64, 16, false, 16},  {64, 64, true, 64},
      {64, 65, false, 128},   {8, 1, true, 8},       {16, 3, false, 8},    {16, 5, true, 16},
      {4096, 1025, true, 4096}, {4096, 1024, false, 1024}, {4096, 4097, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    void* p = allocate(c.from);
    fill(p, static_cast<std::size_t>(c.from), 11);
    void* q = reallocate(p, c.to);
    EXPECT_EQ(q == p, c.stays);
    EXPECT_EQ(small_block_size(q), c.new_class);
    if (c.new_class == 0) {
      EXPECT_GT(heap_block_size(q), 0);
    }
    EXPECT_TRUE(holds(q, static_cast<std::size_t>(std::min(c.from, c.to)), 11));
    free(q);
  }
}

TEST(MemoryTest, ContentsSurviveMovesBetweenClassesAndTheHeap) {
  void* p = allocate(10);
  fill(p, 10, 42);
  p = reallocate(p, 300);  // 16 -> 512
  ASSERT_EQ(small_block_size(p), 512);
  EXPECT_TRUE(holds(p, 10, 42));
  fill(p, 300, 43);
  p = reallocate(p, 9000);  // into the heap
  ASSERT_EQ(heap_block_size(p), 9216);
  EXPECT_TRUE(holds(p, 300, 43));
  fill(p, 9000, 44);
  p = reallocate(p, 100000);  // grows in the heap
  ASSERT_EQ(heap_block_size(p), 100096);
  EXPECT_TRUE(holds(p, 9000, 44));
  p = reallocate(p, 3000);  // a heap block above 2048 stays in the heap
  ASSERT_EQ(heap_block_size(p), 3072);
  EXPECT_TRUE(holds(p, 3000, 44));
  p = reallocate(p, 2048);  // back to a small block
  ASSERT_EQ(small_block_size(p), 2048);
  EXPECT_EQ(heap_block_size(p), 0);
  EXPECT_TRUE(holds(p, 2048, 44));
  free(p);
}

TEST(MemoryTest, NullAndNonPositiveSizesInReallocate) {
  EXPECT_EQ(reallocate(nullptr, 0), nullptr);
  EXPECT_EQ(reallocate(nullptr, -1), nullptr);
  void* p = reallocate(nullptr, 30);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(small_block_size(p), 32);
  std::size_t heap_before = stats().heap_blocks;
  void* h = allocate(5000);
  EXPECT_EQ(stats().heap_blocks, heap_before + 1);
  EXPECT_EQ(reallocate(h, 0), nullptr);
  EXPECT_EQ(stats().heap_blocks, heap_before);
  EXPECT_EQ(reallocate(p, -3), nullptr);
  // p is free again: the next 32-byte request gets it back.
  void* again = allocate(32);
  EXPECT_EQ(again, p);
  free(again);
}

TEST(MemoryTest, PointersThatAreNoBlocksAreIgnored) {
  free(nullptr);

  // A page whose blocks are all free: freeing into it again must not put
  // the block on the free list twice.
  void* a = allocate(200);
  free(a);
  free(a);
  EXPECT_EQ(small_block_size(a), 0);
  EXPECT_EQ(reallocate(a, 10), nullptr);
  void* b = allocate(200);
  void* c = allocate(200);
  EXPECT_NE(b, c);
  free(b);
  free(c);

  // An address off the block grid of a page in use.
  void* d = allocate(64);
  char* inside = static_cast<char*>(d) + 8;
  free(inside);
  EXPECT_EQ(reallocate(inside, 100), nullptr);
  void* e = allocate(64);
  EXPECT_NE(e, static_cast<void*>(inside));
  EXPECT_EQ(small_block_size(d), 64);
  free(e);

  // The region header page holds no blocks.
  auto header = reinterpret_cast<uintptr_t>(d) & ~uintptr_t{0xFFFFF};
  free(reinterpret_cast<void*>(header + 64));
  EXPECT_EQ(small_block_size(reinterpret_cast<void*>(header + 64)), 0);
  free(d);

  // Memory the manager never handed out.
  int on_stack = 0;
  void* foreign = std::malloc(64);
  std::size_t heap_before = stats().heap_blocks;
  free(&on_stack);
  free(foreign);
  EXPECT_EQ(reallocate(foreign, 100), nullptr);
  EXPECT_EQ(stats().heap_blocks, heap_before);
  std::free(foreign);  // still ours to free: the manager left it alone
}

TEST(MemoryTest, SmallBlocksStayInTheLowRegions) {
  std::vector<void*> blocks;
  for (std::ptrdiff_t size = 1; size <= 4096; size = size * 3 / 2 + 1) {
    for (int i = 0; i < 50; ++i) blocks.push_back(allocate(size));
  }
  for (void* p : blocks) {
    EXPECT_TRUE(in_low_regions(p)) << p;
    EXPECT_GT(small_block_size(p), 0);
  }
  for (void* p : blocks) free(p);
}

// Blocks a program addresses: every byte below 2 GB at every size, and the
// bytes kept while a block moves between small classes and mapped pages.
TEST(MemoryTest, LowBlocksFitInThirtyOneBitsAcrossResizes) {
  auto below_2g = [](const void* p, std::size_t n) {
    return reinterpret_cast<uintptr_t>(p) + n <= (uintptr_t{1} << 31);
  };
  struct Step {
    std::ptrdiff_t size;
  };
  const Step steps[] = {{16}, {5000}, {300000}, {3000}, {8}, {70000}};
  void* p = allocate_low(steps[0].size);
  fill(p, std::size_t(steps[0].size), 3);
  std::ptrdiff_t kept = steps[0].size;
  for (const Step& s : steps) {
    p = reallocate_low(p, s.size);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(below_2g(p, std::size_t(s.size))) << s.size;
    const std::ptrdiff_t n = std::min(kept, s.size);
    EXPECT_TRUE(holds(p, std::size_t(n), 3)) << s.size;
    fill(p, std::size_t(s.size), 3);
    kept = s.size;
  }
  const Stats before = stats();
  free(p);
  EXPECT_EQ(stats().heap_blocks, before.heap_blocks);
  // Freed: a second free and a resize of it are ignored.
  EXPECT_EQ(reallocate_low(p, 10), nullptr);
  free(p);
  void* big = allocate_low(1 << 20);
  EXPECT_TRUE(below_2g(big, 1 << 20));
  std::memset(big, 0xAB, 1 << 20);
  free(big);
}

// The rest runs in child processes, which can start from an empty manager
// (or end in the out-of-memory stop) without disturbing this process.
TEST(MemoryDeathTest, RepeatedAllocateAndFreeCommitsOnePage) {
  EXPECT_EXIT(
      {
        destroy();
        if (!initialise()) std::_Exit(2);
        for (int i = 0; i < 1000; ++i) free(allocate(100));
        Stats s = stats();
        // The page stays as the class's spare, the region stays reserved.
        std::_Exit(s.page_commits == 1 && s.committed_pages == 1 && s.regions == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(MemoryDeathTest, AddressesInUncommittedPagesAreIgnored) {
  EXPECT_EXIT(
      {
        destroy();
        void* p = allocate(64);
        auto base = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{0xFFFFF};
        // Page 100 of the region was never committed: touching it would fault.
        auto* unused = reinterpret_cast<void*>(base + 100 * 4096);
        Stats before = stats();
        free(unused);
        if (reallocate(unused, 10) != nullptr || small_block_size(unused) != 0) std::_Exit(1);
        Stats after = stats();
        if (after.committed_pages != before.committed_pages) std::_Exit(2);
        free(p);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(MemoryDeathTest, EmptyPagesAndRegionsAreReleasedBeyondOneSpare) {
  EXPECT_EXIT(
      {
        destroy();
        // 255 pages of 4096-byte blocks fill one region: 520 need three.
        std::vector<void*> blocks;
        for (int i = 0; i < 520; ++i) blocks.push_back(allocate(4096));
        Stats full = stats();
        if (full.committed_pages != 520 || full.regions != 3) std::_Exit(1);
        for (void* p : blocks) free(p);
        Stats empty = stats();
        // Freed in address order: the class keeps one spare page (in the
        // last region), the middle region stays as the spare empty region,
        // and the first region, once no longer the spare, is released.
        if (empty.committed_pages != 1 || empty.regions != 2) std::_Exit(2);
        void* again = allocate(4096);
        if (stats().page_commits != full.page_commits) std::_Exit(3);
        free(again);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(MemoryDeathTest, SmallRequestsFallBackToTheHeapWithoutRegions) {
  EXPECT_EXIT(
      {
        destroy();
        // Take every region slot so that no region can be reserved.
        for (uintptr_t n = 8; n <= 1926; ++n) {
          mmap(reinterpret_cast<void*>(n << 20), 1 << 20, PROT_NONE,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
        }
        if (initialise()) std::_Exit(1);
        void* p = allocate(100);
        if (heap_block_size(p) != 256 || small_block_size(p) != 0) std::_Exit(2);
        fill(p, 100, 5);
        p = reallocate(p, 1000);  // a small size again, from the heap again
        if (heap_block_size(p) != 1024 || !holds(p, 100, 5)) std::_Exit(3);
        free(p);
        std::_Exit(stats().heap_blocks == 0 ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}

constexpr const char* kEnglishStop =
    "zirko: Insufficient Memory: Sorry, this program will be terminated due to the "
    "insufficient memory!";

TEST(MemoryDeathTest, ExhaustionEndsTheProcessWith253) {
  EXPECT_EXIT(allocate(PTRDIFF_MAX), testing::ExitedWithCode(253), kEnglishStop);
  void* h = allocate(5000);
  EXPECT_EXIT(reallocate(h, PTRDIFF_MAX - 10), testing::ExitedWithCode(253), kEnglishStop);
  free(h);
}

#if defined(__SANITIZE_ADDRESS__)
#define ZK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZK_UNDER_ASAN 1
#endif
#endif

TEST(MemoryDeathTest, HeapFailureEndsTheProcessWith253) {
#ifdef ZK_UNDER_ASAN
  GTEST_SKIP() << "the sanitizer's allocator aborts instead of failing";
#else
  EXPECT_EXIT(allocate(std::ptrdiff_t{1} << 60), testing::ExitedWithCode(253), kEnglishStop);
#endif
}

// With AddressSanitizer the manager poisons what is not handed out: the rest
// of a block's class size beyond the bytes asked for, and freed blocks.
constexpr const char* kPoisonReport = "AddressSanitizer: use-after-poison";
// Past a request that ends inside an 8-byte granule, the granule is partly
// open, and the sanitizer names the fault by what follows the granule.
constexpr const char* kOverflowReport = "AddressSanitizer: (use-after-poison|unknown-crash)";

TEST(MemoryDeathTest, WritesPastTheRequestedSizeAreReported) {
#ifndef ZK_UNDER_ASAN
  GTEST_SKIP() << "only the AddressSanitizer build marks the small blocks";
#else
  struct Case {
    std::ptrdiff_t size;
    std::ptrdiff_t resized;  // reallocated to this size first, or 0
    std::ptrdiff_t asked;    // the bytes the block may be used for
  } cases[] = {
      {1, 0, 1},       {20, 0, 20},   {4095, 0, 4095},
      {64, 20, 20},    // shrunk in place: the tail closes again
      {20, 30, 30},    // grown in place within its class
      {10, 300, 300},  // moved to a bigger class
      {3000, 1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " -> " << c.resized);
    auto get = [&c] {
      void* p = allocate(c.size);
      if (c.resized) p = reallocate(p, c.resized);
      return static_cast<volatile char*>(p);
    };
    // Every byte asked for stays usable (a false report ends this process).
    volatile char* p = get();
    for (std::ptrdiff_t i = 0; i < c.asked; ++i) p[i] = static_cast<char>(i);
    free(const_cast<char*>(p));
    EXPECT_DEATH(get()[c.asked] = 1, kOverflowReport);
  }
#endif
}

TEST(MemoryDeathTest, UseOfAFreedSmallBlockIsReported) {
#ifndef ZK_UNDER_ASAN
  GTEST_SKIP() << "only the AddressSanitizer build marks the small blocks";
#else
  // Another block keeps the page in use, so that the free of a freed block
  // is not simply ignored as one into an empty page.
  void* keep = allocate(100);
  auto freed = [] {
    void* p = allocate(100);
    free(p);
    return static_cast<volatile char*>(p);
  };
  EXPECT_DEATH((void)freed()[0], kPoisonReport);  // where the free-list links live
  EXPECT_DEATH((void)freed()[60], kPoisonReport);
  EXPECT_DEATH(freed()[99] = 1, kPoisonReport);
  EXPECT_DEATH(free(const_cast<char*>(freed())), kPoisonReport);
  EXPECT_DEATH((void)reallocate(const_cast<char*>(freed()), 20), kPoisonReport);
  // No quarantine: the freed block is the next one handed out, open again.
  volatile char* p = freed();
  void* again = allocate(100);
  EXPECT_EQ(again, const_cast<char*>(p));
  p[99] = 7;
  EXPECT_EQ(p[99], 7);
  free(again);
  free(keep);
#endif
}

TEST(MemoryDeathTest, TheStopUsesTheCurrentLanguagesTexts) {
  EXPECT_EXIT(
      {
        set_out_of_memory_text("Nedostatek paměti", "Lituji, program bude ukončen!");
        out_of_memory_stop();
      },
      testing::ExitedWithCode(253), "zirko: Nedostatek paměti: Lituji, program bude ukončen!");
}

TEST(MemoryTest, RandomUseMatchesAShadowCopy) {
  std::mt19937 rng(12345);
  struct Live {
    void* p;
    std::vector<uint8_t> shadow;
  };
  std::vector<Live> live;
  auto random_size = [&]() -> std::ptrdiff_t {
    switch (rng() % 4) {
      case 0: return rng() % 17;
      case 1: return rng() % 300;
      case 2: return rng() % 4200;
      default: return rng() % 20000;
    }
  };
  auto check = [&](const Live& l) {
    if (!l.shadow.empty()) {
      ASSERT_EQ(std::memcmp(l.p, l.shadow.data(), l.shadow.size()), 0);
    }
    if (small_block_size(l.p)) {
      ASSERT_LT(reinterpret_cast<uintptr_t>(l.p), uintptr_t{1} << 32);
      ASSERT_GE(small_block_size(l.p), static_cast<std::ptrdiff_t>(l.shadow.size()));
    } else {
      ASSERT_GE(heap_block_size(l.p), static_cast<std::ptrdiff_t>(l.shadow.size()));
    }
  };
  auto scribble = [&](Live& l) {
    for (auto& b : l.shadow) b = static_cast<uint8_t>(rng());
    if (!l.shadow.empty()) std::memcpy(l.p, l.shadow.data(), l.shadow.size());
  };
  for (int step = 0; step < 30000; ++step) {
    unsigned op = rng() % 10;
    if (live.empty() || op < 4) {
      std::ptrdiff_t size = random_size();
      Live l{allocate(size), std::vector<uint8_t>(static_cast<std::size_t>(size))};
      ASSERT_NE(l.p, nullptr);
      scribble(l);
      live.push_back(std::move(l));
    } else if (op < 7) {
      Live& l = live[rng() % live.size()];
      check(l);
      std::ptrdiff_t size = random_size() + 1;
      l.p = reallocate(l.p, size);
      ASSERT_NE(l.p, nullptr);
      l.shadow.resize(std::min<std::size_t>(l.shadow.size(), static_cast<std::size_t>(size)));
      check(l);
      l.shadow.resize(static_cast<std::size_t>(size));
      scribble(l);
    } else {
      std::size_t i = rng() % live.size();
      check(live[i]);
      free(live[i].p);
      live[i] = std::move(live.back());
      live.pop_back();
    }
  }
  for (Live& l : live) {
    check(l);
    free(l.p);
  }
}

}  // namespace
}  // namespace zk::mem
