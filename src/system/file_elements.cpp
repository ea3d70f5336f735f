// The file elements: names and positions of the read and write file,
// reading and writing numbers and texts at the current positions, the file
// error flag, wide mode and the fixed text length. The folder, disk,
// attribute and time elements are in files_folders.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "compiler/routines.h"
#include "frame/run_loop.h"
#include "system/files.h"
#include "values/number_rules.h"
#include "values/text_operands.h"

namespace zk {

namespace {

using files::state;
using interp::run_flag;
using interp::run_hold;
using interp::run_num;

// Converts to an integer first and limits afterwards, so a value outside the range becomes the
// nearest bound: 300 with bounds 0 and 255 gives 255.
int32_t clamp_int(long double v, int32_t lo, int32_t hi) {
  const int32_t i = integer_operand(v);
  return i < lo ? lo : i > hi ? hi : i;
}

// ---- Names and positions

void set_read_name() {
  // The operand is evaluated while the old name and files are still in place, so an operand that
  // itself reads from the read file takes its data from the old one.
  Text name = files::trimmed(values::run_text());
  files::close_files();
  state().read_pos = 0;
  state().read_name = std::move(name);
}
void get_read_name(void* holder) { values::text_result(holder) = state().read_name; }

void set_write_name() {
  Text name = files::trimmed(values::run_text());
  // Bytes still in the write buffer belong to the old file and must reach it before the position
  // and name change. This closes the read file as well, but its position stays.
  files::close_files();
  state().write_pos = 0;
  state().write_name = std::move(name);
}
void get_write_name(void* holder) { values::text_result(holder) = state().write_name; }

// Only the number changes here; no file is opened. The next read compares the position with the
// buffer and refills when it lies outside. Negative values become 0.
void set_read_pos() { state().read_pos = std::max(0, integer_operand(run_num())); }
long double get_read_pos() { return static_cast<long double>(state().read_pos); }
void set_write_pos() { state().write_pos = std::max(0, integer_operand(run_num())); }
long double get_write_pos() { return static_cast<long double>(state().write_pos); }

void set_file_size() {
  const int32_t size = std::max(0, integer_operand(run_num()));
  // Closing writes out pending bytes first, so they cannot land after the new size is set.
  // open_write then opens the file again, creating it if missing, and ftruncate cuts it or extends
  // it with zero bytes.
  files::close_files();
  if (!files::open_write() || ftruncate(state().write_fd, off_t(size)) != 0) files::set_error();
}

long double get_file_size() {
  // When both names mean the same file, bytes still in the write buffer would otherwise be missing
  // from the size.
  files::flush_write();
  if (!files::open_read()) return 0;
  struct stat st;
  if (fstat(state().read_fd, &st) != 0) {
    files::set_error();
    return 0;
  }
  return static_cast<long double>(st.st_size);
}

void set_file_error() { state().error = run_flag(); }
bool get_file_error() { return state().error; }
void set_file_wide() { state().wide = run_flag(); }
bool get_file_wide() { return state().wide; }
void set_text_len() { state().text_length = std::max(1, integer_operand(run_num())); }
long double get_text_len() { return state().text_length; }

// ---- Numbers

long double read_sbyte() { return int8_t(files::read_byte()); }
long double read_ubyte() { return files::read_byte(); }
long double read_sword() { return int16_t(files::read_word()); }
long double read_uword() { return files::read_word(); }
// The low 16 bits come first in the file, then the high byte: bytes 01 02 03 give 0x030201. The
// word is read in its own statement because the order of two reads within one expression is not
// fixed.
uint32_t read_24() {
  const uint32_t lo = files::read_word();
  return lo | (uint32_t(files::read_byte()) << 16);
}
// The left shift brings bit 23 into the sign bit and the right shift spreads it over the top byte:
// 0xFFFFFF becomes 0xFFFFFF00 and then -1.
long double read_sint24() { return int32_t(read_24() << 8) >> 8; }
long double read_int24() { return read_24(); }
long double read_slong() { return int32_t(files::read_dword()); }
long double read_ulong() { return files::read_dword(); }
long double read_float() {
  const uint32_t bits = files::read_dword();
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
long double read_double() {
  // The low half is stored first, as write_double writes it, and is read in a statement of its own
  // to fix the order.
  const uint64_t lo = files::read_dword();
  const uint64_t bits = lo | (uint64_t(files::read_dword()) << 32);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
bool read_bool() { return files::read_byte() != 0; }

// The value is limited before it is narrowed, so 200 is stored as 127 and does not wrap to a
// negative number; -1 is stored as the byte 0xFF.
void write_sbyte() { files::write_byte(uint8_t(clamp_int(run_num(), -128, 127))); }
void write_ubyte() { files::write_byte(uint8_t(clamp_int(run_num(), 0, 255))); }
void write_sword() { files::write_word(uint16_t(clamp_int(run_num(), -32768, 32767))); }
void write_uword() { files::write_word(uint16_t(clamp_int(run_num(), 0, 65535))); }
// Bits 24 to 31 are dropped. The callers limit the value to 24 bits first, so for a negative
// number these are only copies of the sign: -1 is written as FF FF FF.
void write_24(uint32_t v) {
  files::write_word(uint16_t(v));
  files::write_byte(uint8_t(v >> 16));
}
void write_sint24() { write_24(uint32_t(clamp_int(run_num(), -8388608, 8388607))); }
void write_int24() { write_24(uint32_t(clamp_int(run_num(), 0, 16777215))); }
void write_slong() { files::write_dword(uint32_t(integer_operand(run_num()))); }
void write_ulong() {
  // The operand plus 0.5 truncated toward zero, clamped to 0 .. 4294967295.
  const long double t = std::trunc(run_num() + 0.5L);
  uint32_t v = 0;
  // Converting a floating-point value that does not fit into uint32_t is undefined, so the range
  // is tested before the cast. An operand of 2.5 becomes 3, a negative one stays 0, and a NaN
  // fails both tests and is written as 0.
  if (t >= 4294967295.0L) {
    v = 4294967295u;
  } else if (t > 0) {
    v = uint32_t(t);
  }
  files::write_dword(v);
}
void write_float() {
  // The operand is rounded to double and then to float; going straight to float could change the
  // last bit of some values.
  const float f = static_cast<float>(static_cast<double>(run_num()));
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  files::write_dword(bits);
}
void write_double() {
  const double d = static_cast<double>(run_num());
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  files::write_dword(uint32_t(bits));
  files::write_dword(uint32_t(bits >> 32));
}
void write_bool() { files::write_byte(run_flag() ? 1 : 0); }

// ---- Texts: a character is a byte, or a 16-bit unit in wide mode

uint16_t read_char() { return state().wide ? files::read_word() : files::read_byte(); }

// In narrow mode the text's bytes go out unchanged. In wide mode the text is converted first, and
// exactly length() units are written, without the spare one at the end of the buffer.
void write_chars(const Text& t) {
  if (!state().wide) {
    files::write_block(t.data(), t.length());
    return;
  }
  std::u16string w(size_t(t.length()) + 1, u'\0');
  t.to_wide(w.data());
  for (int i = 0; i < t.length(); ++i) files::write_word(uint16_t(w[size_t(i)]));
}
void write_char(uint16_t c) {
  if (state().wide) {
    files::write_word(c);
  } else {
    files::write_byte(uint8_t(c));
  }
}

// Collects characters read one by one into a text, in pieces of 256.
class Collector {
 public:
  // Flushing as soon as the piece is full keeps n_ below 256 on entry, so the store stays inside
  // the array.
  void add(uint16_t c) {
    piece_[n_++] = c;
    if (n_ == 256) flush();
  }
  // Adds the characters still waiting in the piece, then moves the text out, so the collector is
  // finished after this call.
  Text take() {
    flush();
    return std::move(text_);
  }

 private:
  void flush() {
    if (n_ == 0) return;
    // The mode is looked at when a piece is flushed, so it must not change between add() and
    // take(). In narrow mode each unit came from one byte, and the cast to char loses nothing.
    if (state().wide) {
      text_.append(Text(piece_, n_));
    } else {
      char bytes[256];
      for (int i = 0; i < n_; ++i) bytes[i] = char(piece_[i]);
      text_.append_bytes(bytes, n_);
    }
    n_ = 0;
  }
  char16_t piece_[256];
  int n_ = 0;
  Text text_;
};

// The end of the file and a missing file also end the loop, because reading then gives 0. After a
// terminator that was found, the position is just behind it.
void read_text0(void* holder) {
  Collector c;
  for (uint16_t ch; (ch = read_char()) != 0;) c.add(ch);
  values::text_result(holder) = c.take();
}

void read_textline(void* holder) {
  Collector c;
  for (;;) {
    const uint16_t ch = read_char();
    if (ch == 0) break;
    if (ch == '\r' || ch == '\n') {
      // The partner of CR is LF and of LF is CR; anything else is the next
      // line's first character and is read again.
      const uint16_t partner = ch == '\r' ? '\n' : '\r';
      // The look-ahead character is given back by moving the position. In "a", LF, "b" the read of
      // b moves it from 2 to 3, and it returns to 2. Past the end this works too, since the
      // position moves there as well.
      if (read_char() != partner) state().read_pos -= state().wide ? 2 : 1;
      break;
    }
    c.add(ch);
  }
  values::text_result(holder) = c.take();
}

void read_textfix(void* holder) {
  Collector c;
  const int32_t n = state().text_length;
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t ch = read_char();
    // A zero that was really in the file is kept as a space; a zero that only stands for the end
    // or for a missing file stops the loop.
    if (ch == 0 && state().last_read != files::FileState::LastRead::Byte) {
      // Nothing more to read: the rest would be spaces, which are removed
      // anyway. Only the position moves on as if they had been read, so a
      // huge fixed length at the end of a file costs nothing.
      if (state().last_read == files::FileState::LastRead::End) {
        // With a length of 10 and the end met at i = 3, four characters have been counted already,
        // so the position moves on by 6, or by 12 bytes in wide mode.
        state().read_pos += int64_t(n - i - 1) * (state().wide ? 2 : 1);
      }
      break;
    }
    c.add(ch == 0 ? uint16_t(' ') : ch);
  }
  Text t = c.take();
  // Takes off the padding that write_textfix adds. Spaces that ended the text before it was
  // written are lost with it.
  int len = t.length();
  while (len > 0 && t.data()[len - 1] == ' ') --len;
  t.set_length(len);
  values::text_result(holder) = std::move(t);
}

void write_text0() {
  const Text t = values::run_text();
  write_chars(t);
  write_char(0);
}

void write_textline() {
  const Text t = values::run_text();
  write_chars(t);
  write_char('\r');
  write_char('\n');
}

// Fills the field to exactly text_length characters: with 5, "abc" is followed by two spaces and
// "abcdefg" is cut to "abcde".
void write_textfix() {
  const Text t = values::run_text();
  const int32_t n = state().text_length;
  const Text head = t.left(n);
  write_chars(head);
  for (int32_t i = head.length(); i < n; ++i) write_char(' ');
}

using namespace routines;

// Reading and writing a value share one code: the number, flag or text entry serves expressions
// and the command entry serves statements.
const RoutineEntry kFiles[] = {
    set_get(code::read_file_name, Kind::Text, set_read_name, get_read_name),
    set_get(code::write_file_name, Kind::Text, set_write_name, get_write_name),
    set_get(code::read_pos, set_read_pos, get_read_pos),
    set_get(code::write_pos, set_write_pos, get_write_pos),
    set_get(code::file_size, set_file_size, get_file_size),
    set_get(code::file_error, set_file_error, get_file_error),
    set_get(code::file_wide, set_file_wide, get_file_wide),
    set_get(code::file_text_len, set_text_len, get_text_len),

    number(code::file_sbyte, read_sbyte),
    command(code::file_sbyte, write_sbyte),
    number(code::file_byte, read_ubyte),
    command(code::file_byte, write_ubyte),
    number(code::file_sword, read_sword),
    command(code::file_sword, write_sword),
    number(code::file_word, read_uword),
    command(code::file_word, write_uword),
    number(code::file_sint24, read_sint24),
    command(code::file_sint24, write_sint24),
    number(code::file_int24, read_int24),
    command(code::file_int24, write_int24),
    number(code::file_slong, read_slong),
    command(code::file_slong, write_slong),
    number(code::file_long, read_ulong),
    command(code::file_long, write_ulong),
    number(code::file_float, read_float),
    command(code::file_float, write_float),
    number(code::file_double, read_double),
    command(code::file_double, write_double),
    flag(code::file_bool, read_bool),
    command(code::file_bool, write_bool),
    text(code::file_text0, read_text0),
    command(code::file_text0, write_text0),
    text(code::file_textline, read_textline),
    command(code::file_textline, write_textline),
    text(code::file_textfix, read_textfix),
    command(code::file_textfix, write_textfix),
};

}  // namespace

std::span<const RoutineEntry> file_routines() {
  return kFiles;
}

}  // namespace zk
