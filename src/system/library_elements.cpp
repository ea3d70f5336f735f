// Library calls and memory blocks: loading libraries, call blocks for their
// entry points, calls through them, and the memory elements that read and
// write values at the two memory pointers. Library handles and entry points
// are numbers a program sees; they name rows of the tables here, never raw
// addresses, so a call can only reach an entry point that was looked up.
#include <cmath>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "compiler/routines.h"
#include "platform/codepage.h"
#include "platform/libraries.h"
#include "system/files.h"
#include "system/memory_blocks.h"
#include "values/number_rules.h"
#include "values/text.h"
#include "values/text_operands.h"
#include "values/text_state.h"

namespace zk {

namespace {

using interp::run_flag;
using interp::run_hold;
using interp::run_num;
using memory_blocks::bytes;
using memory_blocks::pointers;

// Handles and entry numbers start high, so that small numbers a program
// mistakes for them find nothing.
constexpr uint32_t kFirstHandle = 0x10000;

// Handles and entry ids are counted separately from the same start, so one number can stand in
// both maps at once. The counters only rise until reset_library_state() replaces the whole object,
// so the number of a freed library is not handed to the next one loaded.
struct Libraries {
  std::map<uint32_t, void*> handles;
  struct Entry {
    void* address;
    uint32_t library;
  };
  std::map<uint32_t, Entry> entries;
  uint32_t next_handle = kFirstHandle;
  uint32_t next_entry = kFirstHandle;
};

// Made on the heap and not deleted, so no destructor runs at process exit; closing the libraries
// is left to reset_library_state().
Libraries& libs() {
  static Libraries* l = new Libraries();
  return *l;
}

// Cuts at the first zero byte. Without one, find() gives npos and substr() keeps the whole text.
std::string file_name_of(const Text& t) {
  std::string_view v = t.view();
  v = v.substr(0, v.find('\0'));
  return platform::to_utf8(v, text_state().code_page);
}

uint32_t address_operand() { return unsigned_operand(run_num()); }

// ---- Libraries and calls

long double dll_load() {
  const Text name = values::run_text();
  void* h = platform::open_library(file_name_of(name));
  if (!h) return 0;
  const uint32_t id = libs().next_handle++;
  libs().handles[id] = h;
  return id;
}

// Call blocks made by dll_function() stay in memory after this and still have to be freed by the
// program; with their entry ids gone, call_block() gives 0 for them.
void dll_free() {
  const uint32_t id = address_operand();
  auto it = libs().handles.find(id);
  if (it == libs().handles.end()) return;
  // Calls through the library's entry points are refused from now on.
  for (auto e = libs().entries.begin(); e != libs().entries.end();) {
    // erase() returns the iterator that follows; stepping on from an erased one would be
    // undefined.
    e = e->second.library == id ? libs().entries.erase(e) : std::next(e);
  }
  // The row goes last, because `it` still supplies the library pointer here.
  platform::close_library(it->second);
  libs().handles.erase(it);
}

// Runs all four operands in their order before checking them, so a refused lookup still consumes
// its whole argument list. Success gives the address of a new call block: 8 header bytes and 4 per
// argument, so 20 bytes for 3 arguments. Looking up the same name twice makes two entries and two
// blocks.
long double dll_function() {
  const uint32_t lib = address_operand();
  const Text name = values::run_text();
  const int32_t count = integer_operand(run_num());
  const bool cdecl_call = run_flag();
  auto it = libs().handles.find(lib);
  if (it == libs().handles.end() || name.empty() || count < 0 || count > 65535) return 0;
  const std::string n = file_name_of(name);
  void* entry = platform::find_entry(it->second, n);
  // Windows libraries export the ANSI form of many text functions with an A at the end, so
  // "MessageBox" is found as "MessageBoxA". The exact name is tried first and wins.
  if (!entry) entry = platform::find_entry(it->second, n + "A");
  if (!entry) return 0;
  const uint32_t id = libs().next_entry++;
  libs().entries[id] = {entry, lib};
  const uint32_t block = memory_blocks::make(8 + 4 * int64_t(count));
  uint8_t* b = bytes(block, 8);
  // The layout must match call_block(): bytes 0 to 3 hold the entry id, 4 and 5 the argument
  // count, 6 the convention flag. Byte 7 and the argument slots keep the zeros from make() until
  // the program fills them.
  std::memcpy(b, &id, 4);
  const uint16_t c16 = uint16_t(count);
  std::memcpy(b + 4, &c16, 2);
  b[6] = cdecl_call ? 1 : 0;
  return block;
}

// The header lies in memory the program can write, so id and count are checked again at each call.
// An unknown id, or a count whose slots run past the block, gives 0 and nothing is called.
long double call_block(uint32_t block) {
  const uint8_t* head = bytes(block, 8);
  if (!head) return 0;
  uint32_t id;
  uint16_t count;
  std::memcpy(&id, head, 4);
  std::memcpy(&count, head + 4, 2);
  auto e = libs().entries.find(id);
  if (e == libs().entries.end()) return 0;
  // With no arguments, block + 8 is the end of the block; bytes() accepts that for a count of 0,
  // so the call still goes ahead.
  const uint8_t* slots = bytes(block + 8, 4 * uint64_t(count));
  if (!slots) return 0;
  std::vector<uint32_t> args(count);
  if (count) std::memcpy(args.data(), slots, 4 * size_t(count));
  // Both conventions pass the same slots here; who removes them is the
  // machine's business.
  return platform::call_entry(e->second.address, args);
}

long double dll_call_value() { return call_block(address_operand()); }
void dll_call_command() { (void)call_block(address_operand()); }

// ---- Memory blocks

long double mem_alloc() {
  const long double size = run_num();
  return memory_blocks::make(integer_operand(size));
}
void mem_free() { memory_blocks::release(address_operand()); }
long double mem_resize() {
  const uint32_t a = address_operand();
  const int32_t size = integer_operand(run_num());
  return memory_blocks::resize(a, size == INT32_MIN ? 0 : size);
}

// The number is stored unchecked, here and in set_write_ptr(); bytes() decides at each access
// whether it lies in a block.
void set_read_ptr() { pointers().read = address_operand(); }
long double get_read_ptr() { return pointers().read; }
void set_write_ptr() { pointers().write = address_operand(); }
long double get_write_ptr() { return pointers().write; }

// Both ranges are checked before a byte moves, so a refusal leaves memory and pointers as they
// were. The ranges may overlap, hence memmove. Both pointers end behind the copied bytes, so a
// further copy carries on from there.
void mem_copy() {
  const int32_t n = integer_operand(run_num());
  if (n <= 0) return;
  auto& p = pointers();
  uint8_t* from = bytes(p.read, uint32_t(n));
  uint8_t* to = bytes(p.write, uint32_t(n));
  if (!from || !to) return;
  std::memmove(to, from, size_t(n));
  p.read += uint32_t(n);
  p.write += uint32_t(n);
}

// Gives how many bytes are left from the first difference on, and leaves both pointers at that
// difference. With n = 5 and a mismatch at index 2 the result is 3 and the pointers advance by 2.
// Equal ranges give 0, and so does a range outside the blocks, but then the pointers stay.
long double mem_compare() {
  const int32_t n = integer_operand(run_num());
  if (n <= 0) return 0;
  auto& p = pointers();
  const uint8_t* a = bytes(p.read, uint32_t(n));
  const uint8_t* b = bytes(p.write, uint32_t(n));
  if (!a || !b) return 0;
  int32_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  p.read += uint32_t(i);
  p.write += uint32_t(i);
  return n - i;
}

// Values at the pointers, little-endian.
uint64_t read_le(int size, bool* ok) {
  auto& p = pointers();
  const uint8_t* b = bytes(p.read, uint32_t(size));
  *ok = b != nullptr;
  if (!b) return 0;
  uint64_t v = 0;
  // Starts at the highest byte: 34 12 (hex) becomes 0x12, then 0x1234.
  for (int i = size - 1; i >= 0; --i) v = (v << 8) | b[i];
  p.read += uint32_t(size);
  return v;
}

// Stores the low `size` bytes of `v` and drops the rest. A refused write leaves the pointer in
// place.
void write_le(int size, uint64_t v) {
  auto& p = pointers();
  uint8_t* b = bytes(p.write, uint32_t(size));
  if (!b) return;
  for (int i = 0; i < size; ++i) b[i] = uint8_t(v >> (8 * i));
  p.write += uint32_t(size);
}

// `ok` can be ignored, since read_le() gives 0 on failure. The signed form moves the value's top
// bit to bit 63 and shifts back, which copies the sign down: for one byte the shift is 56, and
// 0xFF becomes -1.
template <int Size, bool Signed>
long double read_int() {
  bool ok;
  const uint64_t v = read_le(Size, &ok);
  if constexpr (Signed) {
    const int shift = 64 - 8 * Size;
    return int64_t(v << shift) >> shift;
  }
  return v;
}

template <int Size>
void write_int() {
  // Signed and unsigned elements share this writer because the low bytes are the same for both: -1
  // in three bytes is FF FF FF.
  write_le(Size, uint32_t(integer_operand(run_num())));
}

// read_int<4, false> gives numbers up to 4294967295, more than an int32_t holds, so the operand is
// taken as unsigned here.
void write_long() { write_le(4, unsigned_operand(run_num())); }

long double read_float() {
  bool ok;
  const uint32_t bits = uint32_t(read_le(4, &ok));
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
void write_float() {
  const float f = float(double(run_num()));
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  write_le(4, bits);
}
long double read_double() {
  bool ok;
  const uint64_t bits = read_le(8, &ok);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}
void write_double() {
  const double d = double(run_num());
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  write_le(8, bits);
}
bool read_bool() {
  bool ok;
  // A nonzero bit in any of the four bytes counts as true, not just the value 1 that write_bool()
  // stores.
  return read_le(4, &ok) != 0;
}
void write_bool() { write_le(4, run_flag() ? 1 : 0); }

// ---- Texts in memory

void write_text0() {
  const Text t = values::run_text();
  auto& p = pointers();
  // One byte more than the text for the closing zero, so "abc" needs 4. A text that does not fit
  // is not written in part.
  uint8_t* b = bytes(p.write, uint64_t(t.length()) + 1);
  if (!b) return;
  std::memcpy(b, t.data(), size_t(t.length()));
  b[t.length()] = 0;
  p.write += uint32_t(t.length()) + 1;
}

void read_text0(void* holder) {
  auto& p = pointers();
  // Limits the search for the zero to the current block. Without a zero there the result is an
  // empty text and the pointer does not move.
  const uint64_t room = memory_blocks::room(p.read);
  Text& r = values::text_result(holder);
  const uint8_t* b = room ? bytes(p.read, room) : nullptr;
  // The zero must lie in the same block.
  const void* zero = b ? std::memchr(b, 0, size_t(room)) : nullptr;
  if (!zero) {
    r = Text();
    return;
  }
  const size_t n = size_t(static_cast<const uint8_t*>(zero) - b);
  r = Text(std::string_view(reinterpret_cast<const char*>(b), n));
  p.read += uint32_t(n) + 1;
}

void write_textptr() {
  const Text t = values::run_text();
  auto& p = pointers();
  // Checked before hold_text(), so that no text is kept for a slot that lies outside the blocks.
  uint8_t* b = bytes(p.write, 4);
  if (!b) return;
  const uint32_t a = memory_blocks::hold_text(p.write, t);
  std::memcpy(b, &a, 4);
  p.write += 4;
}

void read_textptr(void* holder) {
  bool ok;
  // The pointer passes the four bytes even when text_at() knows no text at the address and gives
  // an empty one.
  const uint32_t a = uint32_t(read_le(4, &ok));
  values::text_result(holder) = ok ? memory_blocks::text_at(a) : Text();
}

// Fills exactly text_length bytes, cutting a longer text and padding a shorter one with blanks:
// "abc" at length 5 becomes "abc" and two blanks. No zero is added, so a reader needs the same
// length set.
void write_textfix() {
  const Text t = values::run_text();
  auto& p = pointers();
  const int32_t n = p.text_length;
  if (n <= 0) return;
  uint8_t* b = bytes(p.write, uint32_t(n));
  if (!b) return;
  const int32_t copied = t.length() < n ? t.length() : n;
  std::memcpy(b, t.data(), size_t(copied));
  std::memset(b + copied, ' ', size_t(n - copied));
  p.write += uint32_t(n);
}

void read_textfix(void* holder) {
  auto& p = pointers();
  const int32_t n = p.text_length;
  Text& r = values::text_result(holder);
  const uint8_t* b = n > 0 ? bytes(p.read, uint32_t(n)) : nullptr;
  if (!b) {
    r = Text();
    return;
  }
  // All `n` bytes are taken, with padding blanks and zero bytes included.
  r = Text(std::string_view(reinterpret_cast<const char*>(b), size_t(n)));
  p.read += uint32_t(n);
}

void set_text_len() {
  const int32_t n = integer_operand(run_num());
  // A length of 0 makes write_textfix() do nothing and read_textfix() give an empty text.
  pointers().text_length = n < 0 ? 0 : n;
}
long double get_text_len() { return pointers().text_length; }

// ---- Memory and the current files

void mem_from_file() {
  const int32_t n = integer_operand(run_num());
  if (n < 1) return;
  auto& p = pointers();
  // Bytes from the file land at the read pointer, not the write pointer; mem_to_file() likewise
  // takes its bytes from the write pointer. The range is checked first, so a refusal consumes
  // nothing from the file.
  uint8_t* b = bytes(p.read, uint32_t(n));
  if (!b) return;
  for (int32_t i = 0; i < n; ++i) b[i] = files::read_byte();
  p.read += uint32_t(n);
}

void mem_to_file() {
  const int32_t n = integer_operand(run_num());
  if (n < 1) return;
  auto& p = pointers();
  const uint8_t* b = bytes(p.write, uint32_t(n));
  if (!b) return;
  for (int32_t i = 0; i < n; ++i) files::write_byte(b[i]);
  p.write += uint32_t(n);
}

using namespace routines;

// dll_call is listed both as a number and as a command, so a program may use the result or drop
// it.
const RoutineEntry kLibraries[] = {
    number(code::dll_load, dll_load),
    command(code::dll_free, dll_free),
    number(code::dll_function, dll_function),
    number(code::dll_call, dll_call_value),
    command(code::dll_call, dll_call_command),
};

const RoutineEntry kMemory[] = {
    number(code::mem_alloc, mem_alloc),
    command(code::mem_free, mem_free),
    number(code::mem_resize, mem_resize),
    set_get(code::mem_read_ptr, set_read_ptr, get_read_ptr),
    set_get(code::mem_write_ptr, set_write_ptr, get_write_ptr),
    command(code::mem_copy, mem_copy),
    number(code::mem_compare, mem_compare),
    set_get(code::mem_sbyte, write_int<1>, read_int<1, true>),
    set_get(code::mem_byte, write_int<1>, read_int<1, false>),
    set_get(code::mem_sword, write_int<2>, read_int<2, true>),
    set_get(code::mem_word, write_int<2>, read_int<2, false>),
    set_get(code::mem_sint24, write_int<3>, read_int<3, true>),
    set_get(code::mem_int24, write_int<3>, read_int<3, false>),
    set_get(code::mem_slong, write_int<4>, read_int<4, true>),
    set_get(code::mem_long, write_long, read_int<4, false>),
    set_get(code::mem_float, write_float, read_float),
    set_get(code::mem_double, write_double, read_double),
    set_get(code::mem_bool, write_bool, read_bool),
    set_get(code::mem_text0, Kind::Text, write_text0, read_text0),
    set_get(code::mem_textptr, Kind::Text, write_textptr, read_textptr),
    set_get(code::mem_textfix, Kind::Text, write_textfix, read_textfix),
    set_get(code::mem_text_len, set_text_len, get_text_len),
    command(code::mem_from_file, mem_from_file),
    command(code::mem_to_file, mem_to_file),
};

}  // namespace

std::span<const RoutineEntry> library_routines() { return kLibraries; }
std::span<const RoutineEntry> memory_routines() { return kMemory; }

// Closes the libraries before the tables are replaced, as the handles are the last record of them.
// Numbering then starts again at kFirstHandle.
void reset_library_state() {
  memory_blocks::reset();
  for (auto& [id, h] : libs().handles) platform::close_library(h);
  libs() = Libraries{};
}

}  // namespace zk
