/*
 * Converts between date numbers, 100-nanosecond tick counts and calendar fields, and reads the
 * clocks built on them. Floating-point dates are rounded to integer ticks first, and the calendar
 * arithmetic then works on whole days and milliseconds. Time zone conversions go through the C
 * library in whole seconds, with the fraction set aside and added back. In a virtual clock run the
 * program's clocks are a stored start plus elapsed ticks, so prepare_program_clocks has to run
 * before they are read.
 */
#include "system/date_time.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "frame/run_loop.h"
#include "platform/event_loop.h"

namespace zk {

namespace {

constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;
// Days from 1 January 1601 to 1 January 1970.
constexpr int64_t kUnixEpochDays = kUnixEpochSeconds / 86400;
// The calendar ends with the year 30827; later tick counts are clamped.
constexpr uint64_t kMaxTicks = 0x7FFFFFFFFFFFFFFFull;

// Days since 1 January 1970 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. The adjustment makes the division round down for negative
  // years too.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year from 0: 1 March gives 0, and 1 April gives (153 * 1 + 2) / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil. For z = 0 the shifted day 719468 lies in era 4 at day 135080,
// which is year 369 of the era and day 306 of that year; mp is then 10, giving 1 January 1970.
void civil_from_days(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = int(doy - (153 * mp + 2) / 5 + 1);
  month = int(mp < 10 ? mp + 3 : mp - 9);
  year = int(yoe + era * 400 + (month <= 2));
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, as it indexes the table; ticks_of tests the month before it calls this.
int days_in_month(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

long double seconds_of_ticks(uint64_t ticks) {
  return static_cast<long double>(ticks) / kTicksPerSecond;
}

// The whole seconds and the fraction of a date number.
struct Split {
  uint64_t ticks;      // of the whole seconds
  long double fraction;
};

// Rounding to ticks comes before the split, so the fraction stays below 1: 1.99999999 becomes 2
// whole seconds and fraction 0.
Split split(long double d) {
  const uint64_t t = date_ticks(d);
  const uint64_t whole = t - t % kTicksPerSecond;
  return {whole, static_cast<long double>(t - whole) / kTicksPerSecond};
}

// Unix seconds of a date number's whole seconds, the tick count counted as
// if it were universal time.
int64_t unix_seconds(uint64_t ticks) { return int64_t(ticks / kTicksPerSecond) - kUnixEpochSeconds; }

// Times before 1601 give 0, the value callers take as a failed conversion.
long double date_of_unix(int64_t unix_secs, long double fraction) {
  const long double s = static_cast<long double>(unix_secs + kUnixEpochSeconds);
  return s < 0 ? 0 : s + fraction;
}

}  // namespace

uint64_t date_ticks(long double d) {
  if (!(d > 0)) return 0;  // negative values and NaN
  const long double t = std::nearbyint(d * kTicksPerSecond);
  // Clamped before the cast, since converting a value that does not fit the integer type is
  // undefined. Infinity ends here as well.
  if (!(t < static_cast<long double>(kMaxTicks))) return kMaxTicks;
  return static_cast<uint64_t>(t);
}

DateFields date_fields(uint64_t ticks) {
  DateFields f;
  const int64_t days = int64_t(ticks / kTicksPerDay);
  const uint64_t in_day = ticks % kTicksPerDay;
  civil_from_days(days - kUnixEpochDays, f.year, f.month, f.day);
  // Day 0 is a Monday, so (0 + 1) % 7 gives 1.
  f.weekday = int((days + 1) % 7);
  const uint64_t ms = in_day / 10000;
  f.msec = int(ms % 1000);
  const uint64_t s = ms / 1000;
  f.second = int(s % 60);
  f.minute = int(s / 60 % 60);
  f.hour = int(s / 3600);
  return f;
}

DateFields date_fields_of(long double d) { return date_fields(date_ticks(d)); }

std::optional<uint64_t> ticks_of(const DateFields& f) {
  // The order matters: the month is known to be valid by the time days_in_month uses it.
  if (f.year < 1601 || f.year > 30827 || f.month < 1 || f.month > 12 || f.day < 1 ||
      f.day > days_in_month(f.year, f.month) || f.hour < 0 || f.hour > 23 || f.minute < 0 ||
      f.minute > 59 || f.second < 0 || f.second > 59 || f.msec < 0 || f.msec > 999)
    return std::nullopt;
  const int64_t days = days_from_civil(f.year, f.month, f.day) + kUnixEpochDays;
  const int64_t ms = ((int64_t(f.hour) * 60 + f.minute) * 60 + f.second) * 1000 + f.msec;
  return uint64_t(days) * kTicksPerDay + uint64_t(ms) * 10000;
}

long double make_date(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                      int32_t second, int32_t msec) {
  DateFields f;
  // The upper limit is 9999 here, well below the 30827 that ticks_of accepts.
  f.year = year <= 1600 ? 1601 : std::min(year, 9999);
  f.month = std::clamp(month, 1, 12);
  f.day = std::clamp(day, 1, 31);
  f.hour = std::clamp(hour, 0, 23);
  f.minute = std::clamp(minute, 0, 59);
  f.second = std::clamp(second, 0, 59);
  f.msec = std::clamp(msec, 0, 999);
  std::optional<uint64_t> t = ticks_of(f);
  // Only a day of 31 falls back: 31 February 2023 fails at 30 and 29 and gives 28, while 30
  // February gives 0.
  if (!t && f.day == 31) {
    for (int d = 30; d >= 28 && !t; --d) {
      f.day = d;
      t = ticks_of(f);
    }
  }
  return t ? seconds_of_ticks(*t) : 0;
}

long double local_to_utc(long double d) {
  const Split s = split(d);
  const DateFields f = date_fields(s.ticks);
  struct tm tm{};
  tm.tm_year = f.year - 1900;
  tm.tm_mon = f.month - 1;
  tm.tm_mday = f.day;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  // A negative value lets mktime work out whether daylight saving time applies.
  tm.tm_isdst = -1;
  errno = 0;
  const time_t t = mktime(&tm);
  // -1 is also the valid result for one second before 1970, so errno, cleared before the call,
  // tells a failure apart.
  if (t == time_t(-1) && errno != 0) return 0;
  return date_of_unix(int64_t(t), s.fraction);
}

long double utc_to_local(long double d) {
  const Split s = split(d);
  const time_t t = time_t(unix_seconds(s.ticks));
  struct tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  DateFields f;
  f.year = tm.tm_year + 1900;
  f.month = tm.tm_mon + 1;
  f.day = tm.tm_mday;
  f.hour = tm.tm_hour;
  f.minute = tm.tm_min;
  // A leap second can be reported as 60, which ticks_of would refuse.
  f.second = std::min(tm.tm_sec, 59);
  const std::optional<uint64_t> local = ticks_of(f);
  return local ? seconds_of_ticks(*local) + s.fraction : 0;
}

namespace {

// Universal time now in whole milliseconds since 1601.
int64_t utc_now_ms() {
  struct timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return (int64_t(ts.tv_sec) + kUnixEpochSeconds) * 1000 + ts.tv_nsec / 1000000;
}

long double local_of_ms(int64_t utc_ms) {
  return utc_to_local(static_cast<long double>(utc_ms / 1000) + static_cast<long double>(utc_ms % 1000) / 1000);
}

// The real clocks when the virtual clock of the current run started.
struct VirtualStart {
  int64_t utc_ms = 0;
  long double monotonic = 0;
};
// Set only by prepare_program_clocks; the virtual branches of program_local_now and program_timer
// add the run's elapsed time to it.
VirtualStart g_virtual_start;

// The divisor is the platform's tick rate, not this file's constant of the same name for
// 100-nanosecond ticks.
long double virtual_seconds() { return static_cast<long double>(tick_count()) / platform::kTicksPerSecond; }

}  // namespace

long double local_now() { return local_of_ms(utc_now_ms()); }

bool set_local_clock(long double d) {
  const long double utc = local_to_utc(d);
  // A zero result means the date could not be converted, so the system clock is left alone.
  if (!(utc > 0)) return false;
  const uint64_t t = date_ticks(utc);
  struct timespec ts{};
  ts.tv_sec = time_t(unix_seconds(t));
  // The ticks past the whole second, at 100 nanoseconds each.
  ts.tv_nsec = long(t % kTicksPerSecond) * 100;
  return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

long double monotonic_seconds() {
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long double>(ts.tv_sec) + static_cast<long double>(ts.tv_nsec) * 1e-9L;
}

}  // namespace zk

namespace zk {

void prepare_program_clocks() {
  g_virtual_start.utc_ms = utc_now_ms();
  g_virtual_start.monotonic = monotonic_seconds();
}

// In a virtual run the elapsed time is cut to whole milliseconds, and the time zone rules are
// applied anew at each call. The result is narrowed to double, as in program_timer.
long double program_local_now() {
  if (!virtual_clock()) return local_now();
  return static_cast<double>(local_of_ms(g_virtual_start.utc_ms + int64_t(virtual_seconds() * 1000)));
}

long double program_timer() {
  if (!virtual_clock()) return monotonic_seconds();
  // As a double: two reads within one tick are the same number however
  // the program stores or compares them.
  return static_cast<double>(g_virtual_start.monotonic + virtual_seconds());
}

}  // namespace zk
