// Numbers shown as texts and read back from texts. Programs compare and store
// the texts these produce, so both directions follow one fixed algorithm
// computed in x87 extended precision (the runtime keeps the FPU in 64-bit
// precision, round to nearest; see platform/fpu.h), not the C library's.
#pragma once

#include <cstddef>
#include <string>

namespace zk {

class Text;

// The longest text the formatter writes ("-1,23456789012345e-308" is 22
// bytes); buffers of this size always hold one number and its zero byte.
inline constexpr std::size_t kNumberTextMax = 32;

// Writes the text form of `v` with `decimal_separator` into `buf` (at least
// kNumberTextMax bytes), zero-terminated; returns its length. Shows at most
// 15 significant digits, plain for decimal exponents -3..14 and "1,5e-10"
// style otherwise; 0, -0 and NaN give "0", infinities "1#INF" / "-1#INF".
std::size_t format_number_chars(double v, char decimal_separator, char* buf);

// Appends the text form of `v` to `out`.
void format_number_into(double v, char decimal_separator, std::string& out);

std::string format_number_bytes(double v, char decimal_separator);

// The text form with the current language's decimal separator.
Text format_number(double v);

// Reads a number from a text. Never fails: what cannot be read gives 0 and
// anything after the number is ignored. Accepts "." and "," as separator in
// every language, "$" hexadecimal and "%" base-2 digits, an "e" exponent and
// "1#INF". The result is extended; callers round it to a double where they
// store it. A null pointer reads as the empty text.
long double parse_number(const char* zero_terminated);

// The same over the first `length` bytes (a zero byte before them also ends
// the text); never reads beyond them.
long double parse_number(const char* chars, std::size_t length);

}  // namespace zk
