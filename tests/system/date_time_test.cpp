#include "system/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace zk {
namespace {

long double date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return make_date(y, mo, d, h, mi, s, 0);
}

class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (had_) ::setenv("TZ", old_.c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(DateNumbers, KnownPointsOfTheCalendar) {
  EXPECT_EQ(date(1601, 1, 1), 0);
  EXPECT_EQ(date(1970, 1, 1), kUnixEpochSeconds);
  EXPECT_EQ(date(2024, 3, 5) - date(2024, 2, 28), 6 * 86400);  // leap year
  EXPECT_EQ(date(2100, 3, 1) - date(2100, 2, 28), 86400);      // no leap day
  const DateFields f = date_fields_of(date(9999, 12, 31, 23, 59, 59) + 0.9999L);
  EXPECT_EQ(f.year, 9999);
  EXPECT_EQ(f.day, 31);
  EXPECT_EQ(f.second, 59);
  EXPECT_EQ(f.msec, 999);
  EXPECT_EQ(f.weekday, 5);  // a Friday
}

TEST(DateNumbers, TicksRoundHalvesToEven) {
  // 0.00000005 s is half a tick: it rounds to 0 ticks, 0.00000015 s to 2.
  EXPECT_EQ(date_ticks(0.00000005L), 0u);
  EXPECT_EQ(date_ticks(0.00000015L), 2u);
  EXPECT_EQ(date_ticks(-1), 0u);
  EXPECT_EQ(date_ticks(std::numeric_limits<long double>::quiet_NaN()), 0u);
  EXPECT_EQ(date_ticks(1e30L), 0x7FFFFFFFFFFFFFFFull);
}

TEST(DateNumbers, ConversionsFollowTheTimeZoneRules) {
  TimeZone tz("Europe/Prague");
  const long double winter = date(2024, 1, 15, 12);
  const long double summer = date(2024, 7, 15, 12);
  EXPECT_EQ(local_to_utc(winter), winter - 3600);
  EXPECT_EQ(local_to_utc(summer), summer - 7200);
  EXPECT_EQ(utc_to_local(summer - 7200), summer);
  // The fraction of a second goes along unchanged.
  EXPECT_EQ(utc_to_local(local_to_utc(winter + 0.25L)), winter + 0.25L);
  // 02:30 on the last Sunday of March does not exist locally; the hour
  // after the October change exists twice. Both still convert to some hour
  // of that night.
  const long double gap = local_to_utc(date(2024, 3, 31, 2, 30));
  EXPECT_GE(gap, date(2024, 3, 31, 0, 0));
  EXPECT_LE(gap, date(2024, 3, 31, 2, 0));
}

TEST(DateNumbers, UtcZoneChangesNothing) {
  TimeZone tz("UTC");
  const long double d = date(1650, 6, 1, 8, 30);
  EXPECT_EQ(local_to_utc(d), d);
  EXPECT_EQ(utc_to_local(d), d);
}

}  // namespace
}  // namespace zk
