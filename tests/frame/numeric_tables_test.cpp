/*
 * Checks the numeric tables and the random generator against literals and 64-bit arithmetic worked
 * out here. The seed formula is tested first as a pure function of day, minute, second and
 * millisecond; the clock test then relies on it to judge what seeding stored. Seeding and drawing
 * share one seed, so each test that uses it sets it first.
 */
#include "frame/numeric_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace zk {
namespace {

TEST(NumericTablesTest, FactorialTable) {
  const auto& f = factorial_table();
  EXPECT_EQ(f[0], 0.0);
  EXPECT_EQ(f[1], 1.0);
  EXPECT_EQ(f[2], 2.0);
  EXPECT_EQ(f[5], 120.0);
  // 20! has 18 factors of two, so its odd part fits in 53 bits although the number itself is past
  // 2^53.
  EXPECT_EQ(f[20], 2432902008176640000.0);  // exact in a double
  EXPECT_TRUE(std::isfinite(f[170]));
  // 170! within the rounding of 169 products
  EXPECT_NEAR(f[170] / 7.257415615307999e306, 1.0, 1e-13);
  EXPECT_NEAR(f[100] / 9.332621544394415e157, 1.0, 1e-13);
  EXPECT_TRUE(std::isinf(f[171]));
  EXPECT_GT(f[171], 0.0);
}

TEST(NumericTablesTest, SeedFromTheLocalTimeFormula) {
  struct Case {
    int day, minute, second, ms;
  } cases[] = {{1, 0, 0, 0}, {31, 59, 59, 999}, {15, 30, 7, 123}, {28, 1, 0, 1}};
  for (const Case& c : cases) {
    int64_t wide = (int64_t{c.minute} * 2567 + int64_t{c.second} * 137 + c.ms) * 486875 -
                   int64_t{c.day} * 1331825386;
    // C++ % keeps the dividend's sign, so 2^32 is added before the second %: day 1 with zeros
    // elsewhere gives -1331825386, which becomes 2963141910.
    auto want = static_cast<uint32_t>(((wide % 4294967296) + 4294967296) % 4294967296);
    EXPECT_EQ(random_seed_for_time(c.day, c.minute, c.second, c.ms), want)
        << c.day << " " << c.minute << " " << c.second << " " << c.ms;
  }
}

TEST(NumericTablesTest, SeedingReadsTheLocalClock) {
  // Bracket the call by two clock readings within one second: the seed must
  // be the formula's for one of the milliseconds between them.
  for (int attempt = 0; attempt < 5; ++attempt) {
    timespec before{}, after{};
    clock_gettime(CLOCK_REALTIME, &before);
    seed_random_from_local_time();
    clock_gettime(CLOCK_REALTIME, &after);
    // Milliseconds restart with a new second, so the range below would no longer bracket the call;
    // try again.
    if (before.tv_sec != after.tv_sec) continue;
    std::tm local{};
    localtime_r(&before.tv_sec, &local);
    bool found = false;
    for (long ms = before.tv_nsec / 1000000; ms <= after.tv_nsec / 1000000; ++ms) {
      found |= random_seed() ==
               random_seed_for_time(local.tm_mday, local.tm_min, local.tm_sec, static_cast<int>(ms));
    }
    EXPECT_TRUE(found) << random_seed();
    return;
  }
  GTEST_SKIP() << "the clock kept crossing a second";
}

TEST(NumericTablesTest, RandomSequenceFromAFixedSeed) {
  for (uint32_t start : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
    set_random_seed(start);
    uint64_t seed = start;
    for (int i = 0; i < 1000; ++i) {
      seed = (seed * 214013 + 2531011) % 4294967296;
      double r = next_random();
      ASSERT_EQ(r, static_cast<double>(seed) / 4294967296.0) << start << " step " << i;
      ASSERT_GE(r, 0.0);
      ASSERT_LT(r, 1.0);
    }
    EXPECT_EQ(random_seed(), static_cast<uint32_t>(seed));
  }
  // From seed 0 the product vanishes, leaving the increment alone as the first state.
  set_random_seed(0);
  EXPECT_EQ(next_random(), 2531011.0 / 4294967296.0);
}

}  // namespace
}  // namespace zk
