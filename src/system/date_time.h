// Date numbers: seconds since 1 January 1601 00:00 (local time unless said
// otherwise), the fraction being the part of a second. Calendar fields
// follow the proleptic Gregorian calendar over 100-nanosecond ticks.
#pragma once

#include <cstdint>
#include <optional>

namespace zk {

struct DateFields {
  int year = 1601, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, msec = 0;
  int weekday = 1;  // 0 Sunday .. 6 Saturday (1 January 1601 was a Monday)
};

inline constexpr int64_t kTicksPerSecond = 10000000;
// Seconds from 1 January 1601 to 1 January 1970.
inline constexpr int64_t kUnixEpochSeconds = 11644473600;

// Ticks of a date number: × 10^7, rounded halves to even; negative and
// non-finite values give 0, values past the calendar's end its last tick.
uint64_t date_ticks(long double d);
// The fields of a tick count (milliseconds truncated).
DateFields date_fields(uint64_t ticks);
// The fields of a date number.
DateFields date_fields_of(long double d);

// Ticks of existing fields (year 1601..30827, month 1..12, day 1..31 and
// within its month, hour 0..23, ...); nothing when the date does not exist.
std::optional<uint64_t> ticks_of(const DateFields& f);

// The date number of the fields as `time_make` builds it: out-of-range
// fields are clamped, a day 31 that the month lacks falls back to 30, 29,
// 28; a date that still does not exist gives 0.
long double make_date(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                      int32_t second, int32_t msec);

// Conversions through the system's time zone rules (TZ). A date that cannot
// be converted gives 0.
long double local_to_utc(long double d);
long double utc_to_local(long double d);
// The current local date and time with millisecond resolution.
long double local_now();
// Sets the system clock to local time d; false when the system refuses.
bool set_local_clock(long double d);

// Seconds of a monotonic clock.
long double monotonic_seconds();

// The clocks a program reads (`time_now`, `timer`): the system's, or in a
// run by the virtual clock the system's as read once when the run was
// prepared, advanced by the run's ticks at the nominal rate.
long double program_local_now();
long double program_timer();
// Takes the start of the virtual clock (the preparation of every run).
void prepare_program_clocks();

}  // namespace zk
