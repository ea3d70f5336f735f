// Library calls and memory blocks in whole runs of the zirko command: entry
// points of the C library and of a small test library called through call
// blocks, the refusals of calls that cannot reach a looked-up entry point,
// and the memory elements' values, texts and bounds.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "system/zirko_run.h"

namespace zk {
namespace {

// Runs `body` as main's body after the globals `globals` and gives the dump.
std::string run_program(test::ZirkoRun& z, const std::string& globals, const std::string& body,
                        const std::string& settings = "") {
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before the process starts. `ZirkoRun` has already made the cfg folder and passes it as the
  // configuration folder. With empty `settings` no file is written at all.
  if (!settings.empty()) std::ofstream(z.dir() / "cfg" / "settings.ini") << settings;
  // A status of -1 can't pass for success if the shell does not exit normally, since `run` also
  // stores -1 then. The check below is an EXPECT, so the output still goes back to the caller and
  // its own checks run on it.
  int status = -1;
  // `globals` must end in a line break, because the line `function main` is joined straight to it.
  // The lines of `body` must start four spaces deep, under `body:`, which is what ind(0) gives.
  const std::string out = z.run("calls.zt", globals + "function main\n  body:\n" + body, "", "", &status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

// Program text helpers: NAME <- VALUE lines at the body's indentation.
std::string ind(int n) { return std::string(size_t(4 + 2 * n), ' '); }

// `target = dll_function(lib, name, args)`.
std::string lookup(const std::string& target, const std::string& lib, const std::string& name, int args) {
  // `lib` is pasted in as an expression, so it may be a global's name or a literal such as 0.
  // `name` is put between quotes without escaping and must hold neither quotes nor backslashes.
  // The block that the lookup gives is kept in `target`, for `at_slot` and `call` to use.
  return ind(0) + target + "\n" + ind(1) + "dll_function\n" + ind(2) + "dll_function_lib\n" + ind(3) + lib +
         "\n" + ind(2) + "dll_function_name\n" + ind(3) + "\"" + name + "\"\n" + ind(2) +
         "dll_function_args\n" + ind(3) + std::to_string(args) + "\n";
}

// Sets the write pointer to slot `slot` of the call block `block`.
std::string at_slot(const std::string& block, int slot) {
  // Slots are four bytes wide and begin eight bytes into the block: slot 0 lies at block + 8, slot
  // 1 at block + 12. The writing elements move the pointer on, so for several arguments it is set
  // once to slot 0 and the writes follow in order.
  return ind(0) + "mem_write_ptr\n" + ind(1) + "add\n" + ind(2) + block + "\n" + ind(2) +
         std::to_string(8 + 4 * slot) + "\n";
}

// One command with one operand line.
std::string cmd(const std::string& name, const std::string& operand) {
  // `operand` may itself span lines. The first line gets its indentation here, and the following
  // ones must bring their own, from ind(2) on, as the callers do with "add" and its two operands.
  return ind(0) + name + "\n" + ind(1) + operand + "\n";
}

// The block must have been looked up, and its slots filled, by lines placed earlier in the body.
// `dll_call` gives a value, so it can also stand inside an expression, as in the `same_pid` step.
std::string call(const std::string& target, const std::string& block) {
  return ind(0) + target + "\n" + ind(1) + "dll_call\n" + ind(2) + block + "\n";
}

// One program makes all the calls in a single process. Each call follows the same order: look up
// the block, point the write pointer at its slots, write the arguments, call. Results land in
// globals and are then looked for in the dump as text.
TEST(LibraryCalls, CLibraryAndTestLibraryThroughCallBlocks) {
  test::ZirkoRun z("libcalls");
  const std::string globals =
      "real libc = 0\nreal mine = 0\nreal buf = 0\nreal out = 0\n"
      "real f_strlen = 0\nreal f_abs = 0\nreal f_labs = 0\nreal f_getpid = 0\nreal f_only = 0\n"
      "real f_none = 0\nreal f_pid = 0\nreal f_weighted = 0\nreal f_upper = 0\n"
      "real strlen_hello = 0\nreal abs_neg7 = 0\nreal labs_neg5 = 0\nreal same_pid = 0\n"
      "real only_a = 0\nreal none = 0\nreal weighted = 0\nreal upper_n = 0\ntext upper = \"\"\n"
      "bool low_addresses = false\n";
  std::string body;
  body += ind(0) + "libc\n" + ind(1) + "dll_load\n" + ind(2) + "\"libc.so.6\"\n";
  // The macro must expand to a string literal, because it is joined to the quoted pieces beside it
  // at compile time.
  body += ind(0) + "mine\n" + ind(1) + "dll_load\n" + ind(2) + "\"" ZK_TEST_EXPORTS "\"\n";
  body += ind(0) + "buf\n" + ind(1) + "mem_alloc\n" + ind(2) + "64\n";
  body += ind(0) + "out\n" + ind(1) + "mem_alloc\n" + ind(2) + "100000\n";
  body += cmd("mem_write_ptr", "buf") + cmd("mem_text0", "\"hello\"");
  // The address in `buf` goes to strlen through a four-byte slot, so it has to fit in 32 bits; the
  // `low_addresses` check further down covers that. "hello" was written with its ending zero,
  // which gives 5.
  body += lookup("f_strlen", "libc", "strlen", 1) + at_slot("f_strlen", 0) + cmd("mem_slong", "buf") +
          call("strlen_hello", "f_strlen");
  body += lookup("f_abs", "libc", "abs", 1) + at_slot("f_abs", 0) + cmd("mem_slong", "-7") +
          call("abs_neg7", "f_abs");
  // A long argument: the slot's sign reaches the whole register.
  body += lookup("f_labs", "libc", "labs", 1) + at_slot("f_labs", 0) + cmd("mem_slong", "-5") +
          call("labs_neg5", "f_labs");
  // Both are looked up with no arguments, so their blocks need no slot writes before the call.
  body += lookup("f_getpid", "libc", "getpid", 0) + lookup("f_pid", "mine", "probe_pid", 0);
  // Subtracts one process id from the other, expecting 0. If just one call failed and gave 0, the
  // difference would be the other id. If both failed it would still be 0, which is why the test
  // also demands that `f_getpid` is not 0.
  body += ind(0) + "same_pid\n" + ind(1) + "sub\n" + ind(2) + "dll_call\n" + ind(3) + "f_getpid\n" + ind(2) +
          "dll_call\n" + ind(3) + "f_pid\n";
  // Only "probe_onlyA" is exported.
  body += lookup("f_only", "mine", "probe_only", 2) + at_slot("f_only", 0) + cmd("mem_slong", "4") +
          cmd("mem_slong", "2") + call("only_a", "f_only");
  // Looked up by its exact exported name and with no arguments, unlike the lookup above, which has
  // to find a name with a suffix.
  body += lookup("f_none", "mine", "probe_none", 0) + call("none", "f_none");
  body += lookup("f_weighted", "mine", "probe_weighted", 8) + at_slot("f_weighted", 0);
  // Writes 1, -2, 3, -4 up to -8 into consecutive slots. The expected sum weights each argument by
  // its position, so swapped or dropped arguments change it. Where the calling convention has six
  // integer registers, as on x86-64 Linux, the last two arguments also test passing on the stack.
  for (int i = 1; i <= 8; ++i) body += cmd("mem_slong", std::to_string(i * (i % 2 ? 1 : -1)));
  body += call("weighted", "f_weighted");
  // A text in and a text back through pointers; the output block is large.
  body += lookup("f_upper", "mine", "probe_upper", 2) + at_slot("f_upper", 0) + cmd("mem_textptr", "\"MiXed 1\"") +
          cmd("mem_slong", "add\n" + ind(2) + "out\n" + ind(2) + "99000") + call("upper_n", "f_upper");
  // The call was given out + 99000 as its target, so the text is read back from there. Reading at
  // the block's start would miss it.
  body += cmd("mem_read_ptr", "add\n" + ind(2) + "out\n" + ind(2) + "99000");
  body += ind(0) + "upper\n" + ind(1) + "mem_text0\n";
  // True only if the end of `out` and the start of `buf` both lie below 2147483648, which is 2 to
  // the power 31. An address from there on would not fit the signed four-byte value that
  // `mem_slong` writes into a slot.
  body += ind(0) + "low_addresses\n" + ind(1) + "and\n" + ind(2) + "less\n" + ind(3) + "add\n" + ind(4) + "out\n" +
          ind(4) + "100000\n" + ind(3) + "2147483648\n" + ind(2) + "less\n" + ind(3) + "buf\n" + ind(3) +
          "2147483648\n";
  const std::string out = run_program(z, globals, body);
  // The line break belongs to the searched text here and in the checks below: without it, a value
  // of 57 would also match "strlen_hello = 5".
  EXPECT_NE(out.find("strlen_hello = 5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("abs_neg7 = 7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("labs_neg5 = 5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("same_pid = 0\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("f_getpid = 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("only_a = 42\n"), std::string::npos) << out;
  EXPECT_NE(out.find("none = 42\n"), std::string::npos) << out;
  // 1 - 4 + 9 - 16 + 25 - 36 + 49 - 64
  EXPECT_NE(out.find("weighted = -36\n"), std::string::npos) << out;
  EXPECT_NE(out.find("upper_n = 7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("upper = \"MIXED 1\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("low_addresses = true\n"), std::string::npos) << out;
}

// Results from `no_lib` to `call_short_block` start at -1 and must end at 0, so a 0 shows that the
// element ran and refused. The program has to reach its end with status 0 after all these
// refusals, which `run_program` checks.
TEST(LibraryCalls, RefusedLookupsAndCalls) {
  test::ZirkoRun z("librefuse");
  const std::string globals =
      "real libc = 0\nreal win = 0\nreal f = 0\nreal blank = 0\n"
      "real no_lib = -1\nreal no_name = -1\nreal missing = -1\nreal too_many = -1\nreal negative = -1\n"
      "real call_zero = -1\nreal call_zeroed_block = -1\nreal call_stray = -1\nreal call_after_free = -1\n"
      "real call_short_block = -1\nbool before_free = false\n";
  std::string body;
  body += ind(0) + "libc\n" + ind(1) + "dll_load\n" + ind(2) + "\"libc.so.6\"\n";
  // No settings are passed in this test, so nothing maps the Windows name to a library here and
  // the load must give 0. The next test loads the same name with a mapping.
  body += ind(0) + "win\n" + ind(1) + "dll_load\n" + ind(2) + "\"KERNEL32.DLL\"\n";
  // One lookup for each reason to refuse: no library, an empty name, a name the library does not
  // have, and argument counts of 65536 and -1. The last two use strlen, which does exist in the
  // library, so only the count can be the cause.
  body += lookup("no_lib", "0", "strlen", 1) + lookup("no_name", "libc", "", 1) +
          lookup("missing", "libc", "no_such_entry_point", 1) + lookup("too_many", "libc", "strlen", 65536) +
          lookup("negative", "libc", "strlen", -1);
  body += call("call_zero", "0");
  body += ind(0) + "blank\n" + ind(1) + "mem_alloc\n" + ind(2) + "16\n";
  // 12345678 was given by no allocation and no lookup in this program, so it must be turned down
  // as a block rather than followed as a pointer.
  body += call("call_zeroed_block", "blank") + call("call_stray", "12345678");
  // A block whose count claims more slots than it has.
  body += lookup("f", "libc", "getpid", 0);
  body += cmd("mem_write_ptr", "blank");
  // The argument count sits four bytes into the block, just before the slots at 8. The block was
  // looked up for zero arguments, so a count of 3 claims slots it does not have.
  body += ind(0) + "mem_write_ptr\n" + ind(1) + "add\n" + ind(2) + "f\n" + ind(2) + "4\n";
  body += cmd("mem_word", "3");
  body += call("call_short_block", "f");
  body += cmd("mem_word", "0");
  // Puts the count back to 0 so that the block is valid again. Without this the next call would be
  // refused for its count, and the check after `dll_free` would prove nothing.
  body += ind(0) + "mem_write_ptr\n" + ind(1) + "add\n" + ind(2) + "f\n" + ind(2) + "4\n";
  body += cmd("mem_word", "0");
  // A process id is positive, so true here shows that the repaired block works while the library
  // is loaded. The refusal after `dll_free` can then only come from the freeing.
  body += ind(0) + "before_free\n" + ind(1) + "greater\n" + ind(2) + "dll_call\n" + ind(3) + "f\n" + ind(2) + "0\n";
  body += cmd("dll_free", "libc") + call("call_after_free", "f");
  const std::string out = run_program(z, globals, body);
  for (const char* zero : {"win", "no_lib", "no_name", "missing", "too_many", "negative", "call_zero",
                           "call_zeroed_block", "call_stray", "call_short_block", "call_after_free"}) {
    EXPECT_NE(out.find(std::string(zero) + " = 0\n"), std::string::npos) << zero << "\n" << out;
  }
  EXPECT_NE(out.find("before_free = true\n"), std::string::npos) << out;
}

// The program asks for the name in capitals while the setting has it in small letters, so the
// match must ignore case. That strlen is found and gives 3 for "abc" shows that the mapped library
// was the one loaded.
TEST(LibraryCalls, SettingMapsAWindowsLibraryName) {
  test::ZirkoRun z("libmap");
  const std::string globals = "real k = 0\nreal f = 0\nreal buf = 0\nreal n = 0\n";
  std::string body;
  body += ind(0) + "k\n" + ind(1) + "dll_load\n" + ind(2) + "\"KERNEL32.DLL\"\n";
  body += ind(0) + "buf\n" + ind(1) + "mem_alloc\n" + ind(2) + "8\n";
  body += cmd("mem_write_ptr", "buf") + cmd("mem_text0", "\"abc\"");
  body += lookup("f", "k", "strlen", 1) + at_slot("f", 0) + cmd("mem_slong", "buf") + call("n", "f");
  const std::string out = run_program(z, globals, body, "[libraries]\nkernel32.dll=libc.so.6\n");
  EXPECT_NE(out.find("n = 3\n"), std::string::npos) << out;
}

// Works through one block `b` by setting the read and write pointers to known offsets, writing,
// reading back and measuring how far the pointers moved. The order of the steps matters, since
// later ones reuse offsets: the text at offset 0 replaces the compared numbers and is what the
// resize check finds.
TEST(MemoryElements, ValuesTextsAndBounds) {
  test::ZirkoRun z("memory");
  const std::string globals =
      "real b = 0\nreal big = 0\n"
      "real cmp_equal = -1\nreal cmp_equal_moved = -1\nreal cmp_third = -1\nreal cmp_third_moved_r = -1\n"
      "real cmp_third_moved_w = -1\n"
      "real s24 = 0\nreal u24 = 0\nreal sbyte = 0\nreal slong = 0\nreal ulong = 0\nreal fl = 0\nreal dbl = 0\n"
      "bool bl = false\n"
      "text fix_short = \"\"\ntext fix_long = \"\"\ntext zero_back = \"\"\nreal zero_moved = -1\n"
      "text ptr_back = \"\"\nreal ptr_moved = -1\ntext saved = \"kept\"\n"
      "real past_end = -1\nreal past_end_ptr = -1\nreal outside = -1\nreal big_end = -1\n"
      "real resized = -1\nreal resized_keeps = -1\nbool resized_low = false\n";
  std::string body;
  const std::string r = "mem_read_ptr", w = "mem_write_ptr";
  // Points the read or the write pointer, named by `which`, at b + off. Elements move the pointers
  // as they work, so a value read several ways needs this before each reading.
  auto at = [&](const std::string& which, int off) {
    return ind(0) + which + "\n" + ind(1) + "add\n" + ind(2) + "b\n" + ind(2) + std::to_string(off) + "\n";
  };
  auto get = [&](const std::string& target, const std::string& el) {
    return ind(0) + target + "\n" + ind(1) + el + "\n";
  };
  // Stores the distance of a pointer from b + off. With the offset last passed to `at`, that is
  // the number of bytes the elements in between have moved over.
  auto diff = [&](const std::string& target, const std::string& which, int off) {
    return ind(0) + target + "\n" + ind(1) + "sub\n" + ind(2) + which + "\n" + ind(2) + "add\n" + ind(3) + "b\n" +
           ind(3) + std::to_string(off) + "\n";
  };
  // The size matters to the bounds check: a four-byte read at offset 62 would end at 66, two bytes
  // past the end.
  body += ind(0) + "b\n" + ind(1) + "mem_alloc\n" + ind(2) + "64\n";
  // Compare: 4 equal bytes, then a difference at the third.
  body += at(w, 0) + cmd("mem_slong", "67305985") + at(w, 8) + cmd("mem_slong", "67305985") + at(w, 16) +
          cmd("mem_slong", "67371521");  // 01 02 03 04 / 01 02 04 04
  // All four bytes agree, so the result is 0 and the read pointer has moved by 4. In the next
  // comparison the third byte differs: the result is 2, and both pointers stop after the two equal
  // bytes.
  body += at(r, 0) + at(w, 8) + ind(0) + "cmp_equal\n" + ind(1) + "mem_compare\n" + ind(2) + "4\n" +
          diff("cmp_equal_moved", r, 0);
  body += at(r, 0) + at(w, 16) + ind(0) + "cmp_third\n" + ind(1) + "mem_compare\n" + ind(2) + "4\n" +
          diff("cmp_third_moved_r", r, 0) + diff("cmp_third_moved_w", w, 16);
  // Integers.
  body += at(w, 24) + cmd("mem_byte", "255") + cmd("mem_byte", "255") + cmd("mem_byte", "255");
  // The same three bytes of 255 read three ways: -1 as a signed 24-bit number, 16777215 (2 to the
  // power 24, less 1) as an unsigned one, and -1 from the first byte alone as a signed byte.
  body += at(r, 24) + get("s24", "mem_sint24") + at(r, 24) + get("u24", "mem_int24") + at(r, 24) +
          get("sbyte", "mem_sbyte");
  // Four bytes with all bits set give -1 when read as signed and 4294967295 when read as unsigned.
  body += at(w, 28) + cmd("mem_long", "4294967295") + at(r, 28) + get("slong", "mem_slong") + at(r, 28) +
          get("ulong", "mem_long");
  // The three values are written in a row from one pointer setting and read below in the same
  // order. This works only if each element moves the read pointer by as much as it moved the write
  // pointer.
  body += at(w, 32) + cmd("mem_float", "0.1") + cmd("mem_double", "0.1") + cmd("mem_bool", "true");
  body += at(r, 32) + get("fl", "mem_float") + get("dbl", "mem_double") + get("bl", "mem_bool");
  // Fixed-length texts of length 6.
  body += cmd("mem_text_len", "6") + at(w, 48) + cmd("mem_textfix", "\"abc\"") + at(r, 48) +
          get("fix_short", "mem_textfix") + at(w, 48) + cmd("mem_textfix", "\"abcdefgh\"") + at(r, 48) +
          get("fix_long", "mem_textfix");
  // Zero-terminated text there and back.
  body += at(w, 0) + cmd("mem_text0", "\"round trip\"") + at(r, 0) + get("zero_back", "mem_text0") +
          diff("zero_moved", r, 0);
  // A text's address stored and the text read back through it.
  body += at(w, 56) + cmd("mem_textptr", "saved") + at(r, 56) + get("ptr_back", "mem_textptr") +
          diff("ptr_moved", r, 56);
  // Past the block's end: nothing read, the pointer stays.
  body += at(r, 62) + get("past_end", "mem_slong") + diff("past_end_ptr", r, 62);
  // 4096 lies in no block of this program. The read must give 0 instead of touching that address.
  body += cmd(r, "4096") + get("outside", "mem_byte");
  // A large block is addressable to its last byte; resizing keeps the bytes.
  body += ind(0) + "big\n" + ind(1) + "mem_alloc\n" + ind(2) + "200000\n";
  // 199999 is the last valid offset of a block of 200000 bytes, so this tests the bound from the
  // inside.
  body += ind(0) + w + "\n" + ind(1) + "add\n" + ind(2) + "big\n" + ind(2) + "199999\n" + cmd("mem_byte", "77");
  body += ind(0) + r + "\n" + ind(1) + "add\n" + ind(2) + "big\n" + ind(2) + "199999\n" + get("big_end", "mem_byte");
  // Resizing may move the block, so from here on its bytes are reached through `resized` and not
  // through `b`.
  body += ind(0) + "resized\n" + ind(1) + "mem_resize\n" + ind(2) + "mem_resize_addr\n" + ind(3) + "b\n" + ind(2) +
          "mem_resize_size\n" + ind(3) + "10000\n";
  body += cmd(r, "resized") + get("resized_keeps", "mem_text0");
  body += ind(0) + "resized_keeps\n" + ind(1) + "text_len\n" + ind(2) + "mem_text0\n";
  // This last assignment to `resized_keeps` is the one the dump shows. The block's first byte is
  // still the "r" of "round trip", 114 in ASCII.
  body += cmd(r, "resized") + ind(0) + "resized_keeps\n" + ind(1) + "mem_byte\n";
  body += ind(0) + "resized_low\n" + ind(1) + "less\n" + ind(2) + "resized\n" + ind(2) + "2147483648\n";
  const std::string out = run_program(z, globals, body);
  // A short fixed-length text comes back padded with spaces to 6 characters, and a long one is cut
  // to 6. `zero_moved` is 11 for ten characters and the ending zero, and `ptr_moved` is 4 because
  // a stored text address takes four bytes.
  const char* const expected[] = {
      "cmp_equal = 0\n",         "cmp_equal_moved = 4\n",   "cmp_third = 2\n",
      "cmp_third_moved_r = 2\n", "cmp_third_moved_w = 2\n", "s24 = -1\n",
      "u24 = 16777215\n",        "sbyte = -1\n",            "slong = -1\n",
      "ulong = 4294967295\n",    "dbl = 0.1\n",             "bl = true\n",
      "fix_short = \"abc   \"\n", "fix_long = \"abcdef\"\n", "zero_back = \"round trip\"\n",
      "zero_moved = 11\n",       "ptr_back = \"kept\"\n",   "ptr_moved = 4\n",
      "past_end = 0\n",          "past_end_ptr = 0\n",      "outside = 0\n",
      "big_end = 77\n",          "resized_low = true\n",        "resized_keeps = 114\n",
  };
  for (const char* e : expected) EXPECT_NE(out.find(e), std::string::npos) << e << out;
  // A single holds 0.1 only roughly.
  EXPECT_NE(out.find("fl = 0.100000001"), std::string::npos) << out;
}

}  // namespace
}  // namespace zk
