/*
 * Serves factorials from a table built on first use, and random numbers from a generator whose
 * whole state is one 32-bit seed. Setting the same seed again replays the same sequence.
 */
#include "frame/numeric_tables.h"

#include <ctime>

namespace zk {
namespace {

std::array<double, kFactorialCount> make_factorials() {
  std::array<double, kFactorialCount> t{};
  t[0] = 0.0;
  t[1] = 1.0;
  // Starts at 2 because multiplying up from entry 0, which is 0.0, would make every entry zero.
  for (int i = 2; i < kFactorialCount; ++i) t[i] = i * t[i - 1];  // 171 overflows to infinity
  return t;
}

uint32_t g_seed = 0;

}  // namespace

const std::array<double, kFactorialCount>& factorial_table() {
  static const std::array<double, kFactorialCount> table = make_factorials();
  return table;
}

uint32_t random_seed_for_time(int day_of_month, int minute, int second, int milliseconds) {
  uint32_t t = static_cast<uint32_t>(minute) * 2567u + static_cast<uint32_t>(second) * 137u +
               static_cast<uint32_t>(milliseconds);
  return t * 486875u - static_cast<uint32_t>(day_of_month) * 1331825386u;
}

void seed_random_from_local_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  g_seed = random_seed_for_time(local.tm_mday, local.tm_min, local.tm_sec,
                                static_cast<int>(now.tv_nsec / 1000000));
}

void set_random_seed(uint32_t seed) { g_seed = seed; }

uint32_t random_seed() { return g_seed; }

double next_random() {
  g_seed = g_seed * 214013u + 2531011u;
  // Dividing by 2^32 keeps the result below 1: seed 0 steps to 2531011 and yields about 0.00059.
  return g_seed / 4294967296.0;
}

}  // namespace zk
