#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/collation.h"

namespace zk::platform {
namespace {

// Every code page of the language table, with a letter pair that only it
// (among these) can show and the UTF-8 of a sample in it.
struct PageCase {
  int cp;
  std::string bytes;
  std::string utf8;
};

const PageCase kPages[] = {
    {1250, "\x8A\x9A\xE8\xC8", "ŠščČ"},
    {1251, "\xC6\xE6\xDF\xFF", "ЖжЯя"},
    {1252, "\xC4\xE4\x80\xDF", "Ää€ß"},
    {1253, "\xC1\xE1\xD9\xF9", "ΑαΩω"},
    {1254, "\xDE\xFE\xD0\xF0", "ŞşĞğ"},
    {1255, "\xE0\xFA", "את"},
    {1256, "\xC7\xED", "اي"},
    {1257, "\xC0\xE0\xDE\xFE", "ĄąŽž"},
};

TEST(CodePage, EveryLanguagePageConvertsBothWays) {
  for (const PageCase& c : kPages) {
    EXPECT_EQ(to_utf8(c.bytes, c.cp), c.utf8) << c.cp;
    EXPECT_EQ(from_utf8(c.utf8, c.cp), c.bytes) << c.cp;
    for (unsigned char b : c.bytes) EXPECT_EQ(uint8_t(wide_to_byte(byte_to_wide(b, c.cp), c.cp)), b);
  }
}

TEST(CodePage, UnmappableCharactersAndBytes) {
  EXPECT_EQ(from_utf8("aЖ€", 1250), "a?\x80");
  EXPECT_EQ(from_utf8("x😀y", 1252), "x?y");  // one '?' for a character outside the BMP
  EXPECT_EQ(from_utf8("\xFF", 1252), "?");   // ill-formed UTF-8
  EXPECT_EQ(wide_to_byte(u'\u4E2D', 1251), '?');
}

TEST(CodePage, UnknownPagesActAs1252) {
  EXPECT_EQ(to_utf8("\x80\xE4", 9999), "€ä");
  EXPECT_EQ(from_utf8("Ж€", 1), "?\x80");
  EXPECT_EQ(to_upper_byte(0xE4, 9999), 0xC4);
}

TEST(CodePage, CaseMappingStaysInThePage) {
  struct Case {
    int cp;
    uint8_t lower, upper;
  } pairs[] = {
      {1250, 0x9A, 0x8A},  // š Š
      {1250, 0xF8, 0xD8},  // ř Ř
      {1251, 0xE6, 0xC6},  // ж Ж
      {1253, 0xE1, 0xC1},  // α Α
      {1254, 0xFE, 0xDE},  // ş Ş
      {1257, 0xE0, 0xC0},  // ą Ą
      {1252, 0xFF, 0x9F},  // ÿ Ÿ
      {1252, 'q', 'Q'},
  };
  for (const Case& c : pairs) {
    EXPECT_EQ(to_upper_byte(c.lower, c.cp), c.upper) << c.cp << " " << int(c.lower);
    EXPECT_EQ(to_lower_byte(c.upper, c.cp), c.lower) << c.cp << " " << int(c.upper);
  }
  // Letters whose other case the page cannot show stay as they are.
  EXPECT_EQ(to_upper_byte(0xDF, 1252), 0xDF);  // ß
  EXPECT_EQ(to_upper_byte(0xB5, 1252), 0xB5);  // µ: its capital is Greek
  EXPECT_EQ(to_upper_byte('1', 1250), '1');
  EXPECT_EQ(to_upper_byte(0x81, 1252), 0x81);  // a control character
}

TEST(Collation, LocaleFromTheEnvironment) {
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {{"C", "en"}, {"POSIX", "en"}, {"", "en"}, {"de_DE.UTF-8", "de_DE"},
               {"cs_CZ.ISO-8859-2@euro", "cs_CZ"}};
  for (const Case& c : cases) {
    reset_collation(c.name);
    EXPECT_EQ(collation_locale(), c.want) << c.name;
  }
  reset_collation("sv_SE");
  // Swedish puts å after z; English puts it with a.
  EXPECT_GT(collate(u"åka", u"zebra"), 0);
  reset_collation("en");
  EXPECT_LT(collate(u"åka", u"zebra"), 0);
  EXPECT_EQ(collate(u"abc", u"abc"), 0);
  reset_collation();
}

}  // namespace
}  // namespace zk::platform
