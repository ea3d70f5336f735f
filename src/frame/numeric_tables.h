// The factorial table and the random generator.
#pragma once

#include <array>
#include <cstdint>

namespace zk {

inline constexpr int kFactorialCount = 172;

// Entry 0 is 0.0, entry 1 is 1.0, entry i is i times entry i - 1, so 170 is
// the last finite entry and 171 is infinity.
const std::array<double, kFactorialCount>& factorial_table();

// The seed taken from a local time: (minute * 2567 + second * 137 +
// milliseconds) * 486875 - day_of_month * 1331825386, modulo 2^32.
uint32_t random_seed_for_time(int day_of_month, int minute, int second, int milliseconds);

// Seeds the generator from the current local time (done once at start-up).
void seed_random_from_local_time();

void set_random_seed(uint32_t seed);
uint32_t random_seed();

// Advances the seed (seed * 214013 + 2531011 modulo 2^32) and returns it
// divided by 2^32, a number in [0, 1).
double next_random();

}  // namespace zk
