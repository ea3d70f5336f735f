/*
 * Tests a counted-reference text type: handles share one block, a change to a shared block copies
 * it first, and all empty texts point at one static block. The cases then cover how each operation
 * treats zero bytes, null pointers, negative lengths and indexes past the end. Tests that depend
 * on the code page or the collation change state that outlives them, so they set it back before
 * they finish, and a new test must do the same. The last tests grow texts past the 32-bit length
 * limit in a child process, because the expected result is the end of the program.
 */
#include "values/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/collation.h"
#include "values/text_state.h"

namespace zk {
namespace {

// The length is passed explicitly, so zero bytes inside the string become part of the text instead
// of ending it.
Text T(const std::string& s) { return Text(s.data(), int(s.size())); }
// Copies the full length, zero bytes included, so a comparison also sees what lies behind an
// embedded zero.
std::string S(const Text& t) { return std::string(t.view()); }

TEST(Text, CopySharesAndFirstChangeCopiesOnce) {
  Text a = T("abc");
  Text b = a;
  EXPECT_TRUE(b.shares_with(a));
  EXPECT_EQ(a.refs(), 2);

  // With two references the append must move b to a block of its own, which drops the count of a
  // from 2 to 1.
  b.append_char('d');
  EXPECT_EQ(S(a), "abc");
  EXPECT_EQ(S(b), "abcd");
  EXPECT_FALSE(b.shares_with(a));
  EXPECT_EQ(a.refs(), 1);

  // Now unique: a further change keeps the block (no new copy).
  const TextData* before = b.block();
  b.set_char(0, 'X');
  EXPECT_EQ(b.block(), before);
  EXPECT_EQ(S(b), "Xbcd");

  // A move hands the block over and leaves the source on the empty text.
  Text moved = std::move(b);
  EXPECT_EQ(moved.block(), before);
  // Reading b after the move is intended: a moved-from handle must stay usable, and b is assigned
  // to again below.
  EXPECT_EQ(b.block(), empty_text_data());
  b = std::move(moved);
  EXPECT_EQ(b.block(), before);
  EXPECT_EQ(b.refs(), 1);
}

TEST(Text, EmptyFormsShareTheStaticBlock) {
  // Other handles may already hold the static block, so the counts below are checked relative to
  // this starting value.
  const int32_t base = empty_text_data()->refs;
  {
    // Constructing or assigning from a zero character gives the empty text, whereas
    // append_char('\0') adds a real zero byte.
    Text a('\0');
    Text b = T("x");
    b.assign_char('\0');
    Text c = T("yz");
    c.clear();
    Text d;
    for (const Text* t : {&a, &b, &c, &d}) EXPECT_EQ(t->block(), empty_text_data());
    // Each of the four handles holds one count, and their destructors must give all four back when
    // the scope ends.
    EXPECT_EQ(empty_text_data()->refs, base + 4);
  }
  EXPECT_EQ(empty_text_data()->refs, base);
  // Releasing a handle twice drops only one count: the handle moves to
  // the empty text on release, so the static block keeps its baseline.
  Text e = T("q");
  e.release();
  e.release();
  EXPECT_EQ(e.block(), empty_text_data());
  // The one extra count belongs to e itself, which still points at the empty text. A release that
  // failed to take a new count would leave base or less here.
  EXPECT_EQ(empty_text_data()->refs, base + 1);
  // Changing an empty text never writes into the static block.
  e.append_char('z');
  EXPECT_EQ(empty_text_data()->length, 0);
  EXPECT_EQ(empty_text_data()->chars()[0], 0);
}

TEST(Text, AssignKeepsNewReferenceBeforeOld) {
  Text a = T("solo");
  ASSERT_EQ(a.refs(), 1);
  // With a count of 1, dropping the old reference first would free the block that is about to be
  // assigned.
  a.assign(a);
  EXPECT_EQ(S(a), "solo");
  EXPECT_EQ(a.refs(), 1);
  Text& alias = a;
  a = alias;
  EXPECT_EQ(S(a), "solo");
}

TEST(Text, ConstructionForms) {
  // A length of -1 reads up to the first zero byte, while the explicit 4 on the next line keeps
  // the zero and the byte after it.
  EXPECT_EQ(S(Text("abc\0def", -1)), "abc");
  EXPECT_EQ(S(Text("ab\0d", 4)), std::string("ab\0d", 4));
  EXPECT_EQ(Text(static_cast<const char*>(nullptr), 5).length(), 0);
  EXPECT_EQ(S(Text('x')), "x");
  Text t = T("old");
  t.assign_chars("new one");
  EXPECT_EQ(S(t), "new one");
  t.assign_chars(nullptr);
  EXPECT_TRUE(t.empty());
  char buf[4] = {'#', '#', '#', '#'};
  T("ab").copy_to(buf);
  EXPECT_EQ(std::string(buf, 4), "ab##");  // no terminator copied
}

TEST(Text, SetLengthKeepsCharactersAndTerminator) {
  Text a = T("abcdef");
  Text shared = a;
  // The block is shared here, so it has to be copied before the terminator goes to index 3;
  // otherwise the other handle would lose its "def".
  a.set_length(3);
  EXPECT_EQ(S(a), "abc");
  EXPECT_EQ(a.data()[3], 0);
  EXPECT_EQ(S(shared), "abcdef");
  a.set_length(-4);
  EXPECT_EQ(a.length(), 0);
  EXPECT_EQ(a.data()[0], 0);
}

TEST(Text, Appending) {
  Text t = T("ab");
  // Source and target are the same block, so both the length and the bytes must be taken before
  // growing changes them.
  t.append(t);
  EXPECT_EQ(S(t), "abab");
  Text shared = t;
  t.append(t);  // shared with `shared`: doubling must read the old bytes
  EXPECT_EQ(S(t), "abababab");
  EXPECT_EQ(S(shared), "abab");

  Text u;
  u.append_chars("x");
  u.append_chars(nullptr);
  // This zero counts as a character: "x", the zero and "yz" make four bytes, while the null
  // pointer and the counts 0 and -3 add nothing.
  u.append_char('\0');
  u.append_bytes("yz", 2);
  u.append_bytes("no", 0);
  u.append_bytes("no", -3);
  EXPECT_EQ(S(u), std::string("x\0yz", 4));

  Text self = T("0123456789");
  // The source pointer leads into the block being grown. If that block is replaced, it must stay
  // alive until bytes 2 to 4, "234", have been copied.
  self.append_bytes(self.data() + 2, 3);  // from its own block
  EXPECT_EQ(S(self), "0123456789234");
}

TEST(Text, DigitAppenders) {
  struct Case {
    void (Text::*op)(int);
    int v;
    const char* want;
  } cases[] = {
      {&Text::append_2digits, 7, "07"},         {&Text::append_2digits, 42, "42"},
      {&Text::append_2digits_padded, 7, " 7"},  {&Text::append_2digits_padded, 0, " 0"},
      {&Text::append_2digits_padded, 31, "31"}, {&Text::append_4digits, 5, "0005"},
      {&Text::append_4digits, 12345, "9999"},   {&Text::append_4digits, -3, "0000"},
  };
  // The four-digit form clamps to 0..9999, so 12345 gives "9999" and -3 gives "0000", and the
  // width stays at four.
  for (const Case& c : cases) {
    Text t = T(">");
    (t.*c.op)(c.v);
    EXPECT_EQ(S(t), std::string(">") + c.want) << c.v;
  }
}

TEST(Text, BuildingNewTexts) {
  const Text a = T("ab");
  EXPECT_EQ(S(concat(a, T("cd"))), "abcd");
  EXPECT_EQ(S(concat_chars(a, "!")), "ab!");
  EXPECT_EQ(S(concat_chars(a, nullptr)), "ab");
  EXPECT_EQ(S(char_concat('>', a)), ">ab");
  EXPECT_EQ(S(concat_char(a, '\0')), std::string("ab\0", 3));
  EXPECT_EQ(S(a), "ab");
}

TEST(Text, PartsClamp) {
  // A negative start moves to 0 without shortening the count: mid(-3, 2) gives "ab", not the empty
  // part that lies in front of the text.
  const Text abc = T("abc");
  struct Case {
    Text got;
    const char* want;
  } cases[] = {
      {abc.left(-5), ""},      {abc.left(100), "abc"},  {abc.left(2), "ab"},
      {abc.right(2), "bc"},    {abc.right(-1), ""},     {abc.right(9), "abc"},
      {abc.mid(1, 100), "bc"}, {abc.mid(7, 2), ""},     {abc.mid(-3, 2), "ab"},
      {abc.mid(1, -1), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(S(c.got), c.want);
}

TEST(Text, RemoveAndTrims) {
  struct Case {
    int start, count;
    const char* want;
  } cases[] = {{1, 1, "ac"}, {3, 1, "abc"}, {0, 99, ""}, {-2, 1, "bc"}, {1, 0, "abc"}};
  // A negative start is moved to 0 here too, with the count kept: remove(-2, 1) deletes "a". A
  // start equal to the length removes nothing.
  for (const Case& c : cases) {
    Text t = T("abc");
    t.remove(c.start, c.count);
    EXPECT_EQ(S(t), c.want) << c.start << "," << c.count;
  }
  // A removal of nothing leaves the sharing (and the text number) intact.
  Text a = T("abc");
  Text b = a;
  b.remove(3, 1);
  EXPECT_TRUE(b.shares_with(a));

  // Trimming on the right takes zero bytes along with blanks and tabs, unlike trimming on the
  // left, which stops at a zero.
  Text r = T(std::string(" x \t\0\0", 6));
  r.trim_right();
  EXPECT_EQ(S(r), " x");
  Text l = T(std::string(" \t\x01y", 4));
  l.trim_left();
  EXPECT_EQ(S(l), "y");
  Text z = T(std::string(" \0 y", 4));
  z.trim_left();  // stops at the zero byte
  EXPECT_EQ(S(z), std::string("\0 y", 3));

  Text cut = T(std::string("ab\0cd\0", 6));
  cut.cut_at_zero();
  EXPECT_EQ(S(cut), "ab");
}

TEST(Text, CharacterAccess) {
  Text t = T("abc");
  EXPECT_EQ(t.char_at(0), 'a');
  // An index outside the text yields 0, which a caller can't tell from a stored zero byte without
  // checking the length.
  EXPECT_EQ(t.char_at(3), 0);
  EXPECT_EQ(t.char_at(-1), 0);
  EXPECT_EQ(t.last_char(), 'c');
  EXPECT_EQ(Text().last_char(), 0);
  t.set_char(1, 'X');
  // Writing a zero is ignored, as are indexes outside the text. Index 3 is where the terminator
  // sits, so a write there would leave the text unterminated.
  t.set_char(1, '\0');
  t.set_char(3, 'Y');
  t.set_char(-1, 'Y');
  EXPECT_EQ(S(t), "aXc");
}

TEST(Text, StripFileNameChars) {
  Text t = T("a\"b*c:/d<e>f?g|h\\i\x01");
  // Position 6 is the "/", which is deleted itself. Two deletions before it move the position to
  // 4, where "d", the next kept byte, now stands. The colon and the backslash are kept.
  const int pos = t.strip_file_name_chars(6);  // bytes 1 and 3 in front are deleted
  EXPECT_EQ(S(t), "abc:defgh\\i");
  EXPECT_EQ(pos, 4);
}

TEST(Text, Searching) {
  const Text abc = T("abcabc");
  EXPECT_EQ(abc.find(Text()), 0);
  EXPECT_EQ(abc.find(T("bc")), 1);
  EXPECT_EQ(abc.find(T("x")), -1);
  EXPECT_EQ(abc.find(T("cab")), 2);
  EXPECT_EQ(abc.find(T("abcabcd")), -1);
  EXPECT_EQ(abc.find_last_char('a'), 3);
  EXPECT_EQ(abc.find_last_char('z'), -1);
  const Text z = T(std::string("ab\0c", 4));
  // The two searches differ on purpose of the test: the forward one ends at the first zero byte,
  // the backward one covers the full length and finds index 3.
  EXPECT_EQ(z.find_char('c'), -1);  // not past the first zero byte
  EXPECT_EQ(z.find_last_char('c'), 3);
}

TEST(Text, Lines) {
  struct Count {
    const char* text;
    int lines;
  } counts[] = {{"", 0}, {"abc", 1}, {"a\r\nb\r\n", 2}, {"a\rb", 1},
                {"a\r\n", 1}, {"a\r\nb", 2}, {"\r\n", 1}};
  // Only the pair "\r\n" ends a line. A lone "\r" is an ordinary character, and a break at the
  // very end doesn't open another line.
  for (const Count& c : counts) EXPECT_EQ(T(c.text).line_count(), c.lines) << c.text;

  const Text t = T("a\r\nb\r\nc");
  EXPECT_EQ(S(t.line_at(1)), "b");
  EXPECT_EQ(S(t.line_at(2)), "c");
  EXPECT_EQ(S(t.line_at(5)), "");
  // A negative index reads the first line, while an index past the last line gives an empty text.
  EXPECT_EQ(S(t.line_at(-1)), "a");
  EXPECT_EQ(S(T("x\ry\r\nz").line_at(0)), "x\ry");
}

TEST(Text, LineBlock) {
  const Text t = T("abcd\r\nefgh\r\nijkl");
  struct Case {
    int l1, c1, l2, c2;
    const char* want;
  } cases[] = {
      {0, 1, 0, 3, "bc"},
      {0, 2, 1, 2, "cd\r\nef"},
      {1, 2, 0, 2, "cd\r\nef"},   // pairs put in order
      {1, 1, 1, 1, ""},
      {1, 0, -1, -1, "efgh\r\nijkl"},  // both end values infinite: to the end
      {0, 10, 0, 20, ""},          // columns stop at the line break
      {2, 1, 9, 0, "jkl"},         // end line beyond the text
      {0, 0, 1, 99, "abcd\r\nefgh"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S(t.line_block(c.l1, c.c1, c.l2, c.c2)), c.want)
        << c.l1 << "," << c.c1 << " " << c.l2 << "," << c.c2;
  }
}

TEST(Text, Comparison) {
  EXPECT_FALSE(equals(T("a"), T("A")));
  EXPECT_TRUE(equals(T(std::string("a\0b", 3)), T(std::string("a\0b", 3))));
  EXPECT_FALSE(equals(T(std::string("a\0b", 3)), T(std::string("a\0c", 3))));
  EXPECT_TRUE(not_equals(T("ab"), T("abc")));
  EXPECT_TRUE(equals_chars(T("ab"), "ab"));
  // The lengths count as well: a text of three bytes ending in a zero differs from the two
  // characters "ab".
  EXPECT_FALSE(equals_chars(T(std::string("ab\0", 3)), "ab"));
  EXPECT_TRUE(equals_chars(Text(), nullptr));
  EXPECT_TRUE(equals_char(T("x"), 'x'));
  EXPECT_FALSE(equals_char(T("xx"), 'x'));
}

TEST(Text, CollationIsLinguistic) {
  platform::reset_collation("C");  // the C locale collates as English
  EXPECT_EQ(platform::collation_locale(), "en");
  EXPECT_TRUE(collates_not_after(T("a"), T("B")));   // byte order would say no
  EXPECT_FALSE(collates_not_after(T("B"), T("a")));
  EXPECT_TRUE(collates_not_after(T("a"), T("a")));
  EXPECT_TRUE(collates_not_after(T("a"), T("A")));   // case-sensitive: lower first
  EXPECT_FALSE(collates_not_after(T("A"), T("a")));
  EXPECT_TRUE(collates_not_after(T("ab"), T(std::string("ab\0", 3))));  // full lengths

  // Czech sorts "ch" after "h"; English does not.
  const int saved = text_state().code_page;
  text_state().code_page = 1250;
  platform::reset_collation("cs_CZ.UTF-8");
  EXPECT_FALSE(collates_not_after(T("chata"), T("hrad")));
  platform::reset_collation("en_US");
  EXPECT_TRUE(collates_not_after(T("chata"), T("hrad")));
  text_state().code_page = saved;
  // The collation set above would otherwise still apply to later tests.
  platform::reset_collation();
}

TEST(Text, CaseMappingKeepsTheCodePage) {
  // The checks below are EXPECT ones, which don't leave the test on failure, so the line that
  // restores the code page is still reached.
  const int saved = text_state().code_page;
  text_state().code_page = 1250;
  // "žluťoučký kůň" in code page 1250
  Text t = T("\x9Elu\x9Dou\xE8k\xFD k\xF9\xF2");
  t.to_upper();
  EXPECT_EQ(S(t), "\x8ELU\x8DOU\xC8K\xDD K\xD9\xD2");
  t.to_lower();
  EXPECT_EQ(S(t), "\x9Elu\x9Dou\xE8k\xFD k\xF9\xF2");

  // 1252: the German sharp s has no single upper-case byte and stays;
  // y with diaeresis upper-cases to byte 0x9F.
  text_state().code_page = 1252;
  Text g = T("\xDF\xFF");
  g.to_upper();
  EXPECT_EQ(S(g), "\xDF\x9F");

  Text z = T(std::string("ab\0cd", 5));
  z.to_upper();  // up to the first zero byte
  EXPECT_EQ(S(z), std::string("AB\0cd", 5));
  text_state().code_page = saved;
}

TEST(Text, WideConversionRoundTripsCzech) {
  const int saved = text_state().code_page;
  text_state().code_page = 1250;
  // The literal is split after \xE1 and \xF3 because a hex escape takes every hex digit that
  // follows, and "be" and "d" would be read as part of it.
  const std::string czech = "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1" "belsk\xE9 \xF3" "dy";
  const Text t = T(czech);
  // One extra unit is reserved for the terminator. The "?" filling makes the check of the last
  // unit prove that to_wide wrote the zero.
  std::u16string wide(size_t(t.length()) + 1, u'?');
  t.to_wide(wide.data());
  EXPECT_EQ(wide.back(), u'\0');
  wide.pop_back();
  EXPECT_EQ(wide, u"Příliš žluťoučký kůň úpěl ďábelské ódy");
  EXPECT_EQ(S(Text(wide.data(), int(wide.size()))), czech);

  Text a = T("<");
  a.append_wide(u"ř\u4E2D", 2);  // a character 1250 cannot show becomes '?'
  EXPECT_EQ(S(a), "<\xF8?");
  EXPECT_EQ(S(Text(u"ok", -1)), "ok");
  text_state().code_page = saved;
}

TEST(Text, CodePageSetsTheFontCharset) {
  // The whole state is copied because set_code_page changes the font charset together with the
  // code page.
  const TextState saved = text_state();
  const std::pair<int, int> pairs[] = {{1250, 238}, {1251, 204}, {1252, 0}, {1253, 161},
                                       {1254, 162}, {1255, 1},   {1256, 178}, {1257, 186}, {437, 1}};
  for (auto [cp, charset] : pairs) {
    set_code_page(cp);
    EXPECT_EQ(text_state().code_page, cp);
    EXPECT_EQ(text_state().font_charset, charset) << cp;
  }
  text_state() = saved;
}

TEST(Text, Integers) {
  struct ToInt {
    const char* text;
    int32_t want;
  } to_ints[] = {{"  -+-42x", 42},        {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
                 {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"2147483648", INT32_MAX},
                 {"\t-7", -7},            {"x12", 0},                 {"", 0}};
  // Every minus flips the sign, so "-+-42x" is 42, and reading stops at the first non-digit.
  // Values outside 32 bits stick to the nearest limit instead of wrapping.
  for (const ToInt& c : to_ints) EXPECT_EQ(T(c.text).to_int(), c.want) << c.text;

  EXPECT_EQ(S(Text::from_int(0)), "0");
  EXPECT_EQ(S(Text::from_int(-123)), "-123");
  // The smallest value has no positive counterpart in 32 bits, so negating it before producing
  // digits would overflow.
  EXPECT_EQ(S(Text::from_int(INT32_MIN)), "-2147483648");
  EXPECT_EQ(S(Text::hex8(255)), "000000FF");
  EXPECT_EQ(S(Text::hex8(0xDEADBEEF)), "DEADBEEF");
}

TEST(Text, WithNumberSuffix) {
  struct Case {
    const char* text;
    int n;
    const char* want;
  } cases[] = {{"Player 12 ", 1, "Player"}, {"Player 3", 2, "Player 2"}, {"42", 1, "#"},
               {"", 3, "# 3"}, {"Ann", 0, "Ann"}};
  // An old number and the blanks around it are removed first, and a suffix is added only for 2 and
  // above in these cases. If nothing is left, "#" takes the place of the name: "42" with 1 gives
  // "#".
  for (const Case& c : cases) {
    Text t = T(c.text);
    t.with_number_suffix(c.n);
    EXPECT_EQ(S(t), c.want) << c.text;
  }
}

TEST(Text, ChangesForgetTheTextNumber) {
  Text t = T("abc");
  t.set_number(7);
  EXPECT_EQ(t.number(), 7);
  Text copy = t;
  EXPECT_EQ(copy.number(), 7);
  copy.append_char('d');
  EXPECT_EQ(copy.number(), -1);
  EXPECT_EQ(t.number(), 7);
  // By now t is the sole owner of its block, so this covers a change without a copy, which must
  // forget the number too.
  t.to_upper();
  EXPECT_EQ(t.number(), -1);
  EXPECT_EQ(concat(T("a"), T("b")).number(), -1);
}


// A text block of `length` characters over address space that is reserved
// but never touched, so lengths near the 32-bit limit cost no real memory.
// The block is never freed (its count stays high).
Text huge_text(int32_t length) {
  // The length is widened before the header and terminator are added, since INT32_MAX plus
  // anything would overflow an int. Fresh anonymous pages read as zero, so the terminator is
  // already there.
  void* p = mmap(nullptr, size_t(length) + sizeof(TextData) + 1, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // The empty text returned on failure is caught by the length check in the calling test.
  if (p == MAP_FAILED) return Text();
  auto* d = static_cast<TextData*>(p);
  // Memory from mmap must not reach the normal release of a block, so the count starts far above
  // what the handles can bring down to zero.
  d->refs = 1 << 20;
  d->length = length;
  d->number = -1;
  return Text::adopt(d);
}

// EXPECT_EXIT searches the child's error output for this as a regular expression. It holds no
// special characters, so it matches literally.
constexpr const char* kOutOfMemory =
    "zirko: Insufficient Memory: Sorry, this program will be terminated due to the "
    "insufficient memory!";

// A length past 2^31 - 1 cannot be held: growing or joining texts to it ends
// the run as running out of memory does, never with a wrapped length.
TEST(TextDeathTest, LengthsPastTheLimitEndTheRunAsOutOfMemory) {
  struct Case {
    const char* what;
    int32_t length;  // of the big text
    void (*grow)(Text& big);
  };
  // Each length is picked so that the result is exactly 2^31, the first one that doesn't fit: 2^30
  // doubled, or INT32_MAX - 3 plus four digits.
  static const Case cases[] = {
      {"append itself", 1 << 30, [](Text& t) { t.append(t); }},
      {"append one more", INT32_MAX, [](Text& t) { t.append_char('x'); }},
      {"append bytes", INT32_MAX - 2, [](Text& t) { t.append_bytes("abc", 3); }},
      {"append chars", INT32_MAX - 1, [](Text& t) { t.append_chars("ab"); }},
      {"append wide", INT32_MAX, [](Text& t) { t.append_wide(u"a", 1); }},
      {"append digits", INT32_MAX - 3, [](Text& t) { t.append_4digits(1234); }},
      {"concat", 1 << 30, [](Text& t) { Text r = concat(t, t); }},
      {"concat char", INT32_MAX, [](Text& t) { Text r = concat_char(t, 'x'); }},
      {"char concat", INT32_MAX, [](Text& t) { Text r = char_concat('x', t); }},
      {"concat chars", INT32_MAX - 1, [](Text& t) { Text r = concat_chars(t, "ab"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Text big = huge_text(c.length);
    ASSERT_EQ(big.length(), c.length);
    // The growth runs in a child process, so its exit leaves this loop running for the next case.
    EXPECT_EXIT(c.grow(big), testing::ExitedWithCode(253), kOutOfMemory);
  }
}

TEST(TextDeathTest, BytesPastTheLimitEndTheRunAsOutOfMemory) {
  // This is 2^31 + 4, computed as size_t. Narrowed to a 32-bit int it would turn negative, so the
  // limit must be checked before any conversion.
  const size_t n = size_t(INT32_MAX) + 5;
  void* p = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  const std::string_view bytes(static_cast<const char*>(p), n);
  EXPECT_EXIT(Text t(bytes), testing::ExitedWithCode(253), kOutOfMemory);
  munmap(p, n);
}

}  // namespace
}  // namespace zk
