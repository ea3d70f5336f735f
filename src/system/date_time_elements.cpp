// The date and time elements: the clock, conversions between local and
// universal time, building dates from fields, reading fields and the texts
// of dates and times, and the monotonic timer.
#include <span>

#include "compiler/routines.h"
#include "system/date_time.h"
#include "values/text.h"
#include "values/text_operands.h"

namespace zk {

namespace {

using interp::run_num;

long double now_routine() { return program_local_now(); }
// Setting the clock needs privileges a program rarely has; a refusal is
// ignored like every other failing element.
void set_now_routine() { (void)set_local_clock(run_num()); }
long double to_utc_routine() { return local_to_utc(run_num()); }
long double to_local_routine() { return utc_to_local(run_num()); }

// The loop evaluates the seven operands one after the other before make_date is called. Written as
// arguments of that call, they would be evaluated in an order C++ leaves open, and operands could
// land in the wrong fields.
long double make_routine() {
  int32_t f[7];
  for (int32_t& v : f) v = interp::to_int_operand(run_num());
  return make_date(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
}

// Evaluates the operand anew on each call, so a routine that needs several fields calls it once
// and keeps the result.
DateFields operand_fields() { return date_fields_of(run_num()); }

long double year_routine() { return operand_fields().year; }
long double month_routine() { return operand_fields().month; }
long double day_routine() { return operand_fields().day; }
long double weekday_routine() { return operand_fields().weekday; }
long double hour_routine() { return operand_fields().hour; }
long double minute_routine() { return operand_fields().minute; }
long double second_routine() { return operand_fields().second; }
long double msec_routine() { return operand_fields().msec; }

// The operand is evaluated and split into fields before the result text is fetched and cleared, so
// no half-built text exists while the operand runs. The other text routines here keep the same
// order.
void date_dmy_routine(void* holder) {
  const DateFields f = operand_fields();
  Text& r = values::text_result(holder);
  r.clear();
  r.append_2digits_padded(f.day);
  r.append_char('.');
  r.append_2digits(f.month);
  r.append_char('.');
  r.append_4digits(f.year);
}

void date_mdy_routine(void* holder) {
  const DateFields f = operand_fields();
  Text& r = values::text_result(holder);
  r.clear();
  r.append_2digits_padded(f.month);
  r.append_char('/');
  r.append_2digits(f.day);
  r.append_char('/');
  r.append_4digits(f.year);
}

void date_ymd_routine(void* holder) {
  const DateFields f = operand_fields();
  Text& r = values::text_result(holder);
  r.clear();
  r.append_4digits(f.year);
  r.append_char('-');
  r.append_2digits(f.month);
  r.append_char('-');
  r.append_2digits(f.day);
}

// Clears the text first, so it must come before anything else the caller appends. The hour is
// passed apart from the fields so that the 12-hour form can hand in its converted hour.
void append_hms(Text& r, int hour, const DateFields& f) {
  r.clear();
  r.append_2digits_padded(hour);
  r.append_char(':');
  r.append_2digits(f.minute);
  r.append_char(':');
  r.append_2digits(f.second);
}

void time_hms_routine(void* holder) {
  const DateFields f = operand_fields();
  append_hms(values::text_result(holder), f.hour, f);
}

void time_hms_ampm_routine(void* holder) {
  const DateFields f = operand_fields();
  // Hours 0 and 12 both leave remainder 0 and are shown as 12; hour 13 gives 1 and hour 23 gives
  // 11.
  const int h12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
  append_hms(values::text_result(holder), h12, f);
  // The letter is chosen from the 24-hour value, since h12 no longer tells the halves of the day
  // apart: 0 to 11 give a, 12 and later give p.
  values::text_result(holder).append_char(f.hour < 12 ? 'a' : 'p');
}

long double timer_routine() { return program_timer(); }

using namespace routines;

// time_now stands here twice, as a number that reads the clock and as a command that sets it.
const RoutineEntry kTime[] = {
    number(code::time_now, now_routine),
    command(code::time_now, set_now_routine),
    number(code::time_to_utc, to_utc_routine),
    number(code::time_to_local, to_local_routine),
    number(code::time_make, make_routine),
    number(code::time_year, year_routine),
    number(code::time_month, month_routine),
    number(code::time_day, day_routine),
    number(code::time_weekday, weekday_routine),
    number(code::time_hour, hour_routine),
    number(code::time_minute, minute_routine),
    number(code::time_second, second_routine),
    number(code::time_msec, msec_routine),
    text(code::date_dmy, date_dmy_routine),
    text(code::date_mdy, date_mdy_routine),
    text(code::date_ymd, date_ymd_routine),
    text(code::time_hms, time_hms_routine),
    text(code::time_hms_ampm, time_hms_ampm_routine),
    number(code::timer, timer_routine),
};

}  // namespace

// The span points into a static table, so it stays valid for the whole run.
std::span<const RoutineEntry> time_routines() { return kTime; }

}  // namespace zk
