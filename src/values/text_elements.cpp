// The text elements: building, cutting and measuring texts, and the number
// and text conversions. A text routine fills the holder its caller made
// (a fresh empty text); the variable it is assigned to changes only
// afterwards, so an operand may read that same variable.
//
// The cutting functions get their numbers first and the text last, in the
// order the compiler emits their slots.
#include <climits>
#include <span>

#include "compiler/routines.h"
#include "values/number_rules.h"
#include "values/number_text.h"
#include "values/operand_blocks.h"
#include "values/text.h"
#include "values/text_operands.h"

namespace zk {

namespace {

using interp::run_hold;
using interp::run_num;

int32_t int_operand() { return integer_operand(run_num()); }

// A text element's result is a new text, also where it holds just the
// characters of its operand and so still shares the operand's block: an
// image text (a constant) gets a block of its own then, so that a language
// switch translates only the constant and not the result.
void new_text(Text& r) {
  if (r.number() >= 0) r.make_unique();
}

// ---- Constants

void crlf_routine(void* holder) { values::text_result(holder) = crlf_text(); }
void none_routine(void* holder) { values::text_result(holder).clear(); }

// ---- Building

// The first operand lands in the result itself; the rest are appended, so
// a long chain grows one block in place.
void text_add_routine(void* holder) {
  Text& r = values::text_result(holder);
  const int32_t n = values::further_operands();
  r.clear();
  run_hold(&r);
  for (int32_t i = 0; i < n; ++i) {
    Text next;
    run_hold(&next);
    r.append(next);
  }
  new_text(r);
}

void text_format_routine(void* holder) {
  values::text_result(holder) = format_number(static_cast<double>(run_num()));
}

void text_char_routine(void* holder) {
  values::text_result(holder).assign_char(static_cast<char>(int_operand() & 0xFF));
}

void text_2digits_routine(void* holder) {
  const int32_t v = int_operand();
  Text& r = values::text_result(holder);
  r.clear();
  r.append_2digits(v);
}

void text_hex_routine(void* holder) { values::text_result(holder) = Text::hex8(unsigned_operand(run_num())); }

void text_lower_routine(void* holder) {
  run_hold(holder);
  Text& r = values::text_result(holder);
  r.to_lower();
  new_text(r);
}

void text_upper_routine(void* holder) {
  run_hold(holder);
  Text& r = values::text_result(holder);
  r.to_upper();
  new_text(r);
}

// ---- Cutting

void text_left_routine(void* holder) {
  const int32_t count = int_operand();
  run_hold(holder);
  Text& r = values::text_result(holder);
  r.remove(count, INT_MAX);
  new_text(r);
}

void text_right_routine(void* holder) {
  const int32_t start = int_operand();
  run_hold(holder);
  Text& r = values::text_result(holder);
  // length - start without overflow for starts near the 32-bit limits.
  const int64_t keep = int64_t(r.length()) - start;
  if (keep < r.length()) r = r.right(keep < 0 ? 0 : int(keep));
  new_text(r);
}

void text_mid_routine(void* holder) {
  const int32_t start = int_operand();
  const int32_t count = int_operand();
  run_hold(holder);
  Text& r = values::text_result(holder);
  r = r.mid(start, count);
}

void textline_get_routine(void* holder) {
  const int32_t line = int_operand();
  run_hold(holder);
  Text& r = values::text_result(holder);
  r = r.line_at(line);
}

void text_block_routine(void* holder) {
  const int32_t l1 = int_operand();
  const int32_t c1 = int_operand();
  const int32_t l2 = int_operand();
  const int32_t c2 = int_operand();
  run_hold(holder);
  Text& r = values::text_result(holder);
  r = r.line_block(l1, c1, l2, c2);
}

// ---- Measuring

long double text_len_routine() { return values::run_text().length(); }
long double text_code_routine() { return values::run_text().char_at(0); }
long double textline_num_routine() { return values::run_text().line_count(); }

long double text_to_number_routine() {
  const Text t = values::run_text();
  return parse_number(t.data(), static_cast<std::size_t>(t.length()));
}

// The sought text first, then the searched one.
long double text_find_routine() {
  const Text needle = values::run_text();
  const Text haystack = values::run_text();
  return haystack.find(needle);
}

using namespace routines;

const RoutineEntry kTexts[] = {
    text(code::text_crlf, crlf_routine),
    text(code::text_none, none_routine),
    text(code::text_empty, none_routine),
    text(code::text_add, text_add_routine),
    text(code::text_format, text_format_routine),
    text(code::text_left, text_left_routine),
    text(code::text_right, text_right_routine),
    text(code::text_mid, text_mid_routine),
    text(code::textline_get, textline_get_routine),
    text(code::text_block, text_block_routine),
    text(code::text_lower, text_lower_routine),
    text(code::text_upper, text_upper_routine),
    text(code::text_char, text_char_routine),
    text(code::text_2digits, text_2digits_routine),
    text(code::text_hex, text_hex_routine),

    number(code::text_len, text_len_routine),
    number(code::text_to_number, text_to_number_routine),
    number(code::text_find, text_find_routine),
    number(code::text_code, text_code_routine),
    number(code::textline_num, textline_num_routine),
};

}  // namespace

std::span<const RoutineEntry> text_routines() { return kTexts; }

}  // namespace zk
