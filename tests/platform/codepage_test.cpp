#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <string>

#include "platform/codepage_tables.h"
#include "platform/collation.h"
#include "platform/icu.h"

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

// Every character of a built-in page turns back into the first byte that
// shows it, and every character none shows into '?'.
TEST(CodePage, EveryCharacterOfABuiltInPageGoesBackToItsFirstByte) {
  for (int i = 0; i < kBuiltInCodePageCount; ++i) {
    const BuiltInCodePage& t = kBuiltInCodePages[i];
    SCOPED_TRACE(t.code_page);
    for (int b = 0; b < 256; ++b) {
      if (!t.defined[size_t(b)]) continue;
      int first = b;
      for (int a = 0; a < b; ++a)
        if (t.defined[size_t(a)] && t.to_wide[size_t(a)] == t.to_wide[size_t(b)]) {
          first = a;
          break;
        }
      EXPECT_EQ(uint8_t(wide_to_byte(t.to_wide[size_t(b)], t.code_page)), first) << b;
    }
    for (char16_t wc : {char16_t(0x4E2D), char16_t(0xFFFD), char16_t(0xFFFF)}) {
      bool shown = false;
      for (int b = 0; b < 256; ++b) shown |= t.defined[size_t(b)] && t.to_wide[size_t(b)] == wc;
      if (!shown) EXPECT_EQ(wide_to_byte(wc, t.code_page), '?') << int(wc);
    }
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


// The code pages built into the runtime give what ICU's converter gives for
// every byte, both case mappings included (the built-in tables are written
// from ICU at build time; this checks them against the ICU the tests run
// with, and the derivation against a second one written here).
TEST(CodePage, BuiltInPagesMatchTheSystemConverter) {
  for (int cp : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(("windows-" + std::to_string(cp)).c_str(), &status);
    ASSERT_TRUE(U_SUCCESS(status)) << cp;
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    char16_t wide[256];
    bool defined[256];
    for (int b = 0; b < 256; ++b) {
      const char in = char(b);
      UChar out[4];
      status = U_ZERO_ERROR;
      ucnv_reset(conv);
      const int32_t n = ucnv_toUChars(conv, out, 4, &in, 1, &status);
      defined[b] = U_SUCCESS(status) && n == 1;
      wide[b] = defined[b] ? out[0] : char16_t(0xFFFD);
      EXPECT_EQ(byte_to_wide(uint8_t(b), cp), wide[b]) << cp << " byte " << b;
    }
    ucnv_close(conv);
    for (int b = 0; b < 256; ++b) {
      if (!defined[b]) {
        EXPECT_EQ(to_upper_byte(uint8_t(b), cp), b) << cp << " byte " << b;
        continue;
      }
      // The case partner, when the page holds it (the first byte that shows it).
      auto partner = [&](UChar32 c) {
        for (int k = 0; k < 256; ++k)
          if (defined[k] && wide[k] == c) return k;
        return b;
      };
      EXPECT_EQ(to_upper_byte(uint8_t(b), cp), partner(u_toupper(wide[b]))) << cp << " byte " << b;
      EXPECT_EQ(to_lower_byte(uint8_t(b), cp), partner(u_tolower(wide[b]))) << cp << " byte " << b;
    }
  }
}

// Ill-formed UTF-8: one U+FFFD for each longest start of a well-formed
// sequence, as ICU's conversion with a substitute gives.
TEST(CodePage, Utf8ToUtf16ReplacesLikeIcu) {
  const std::string cases[] = {
      "",
      "plain ASCII",
      "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80",  // ä € and an emoji (a surrogate pair)
      "\x80",                                  // a lone continuation byte
      "\xC0\xAF",                              // overlong
      "\xE0\x80\xAF",                          // overlong, three bytes
      "\xED\xA0\x80",                          // a surrogate
      "\xF4\x90\x80\x80",                      // above U+10FFFF
      "\xF5\x80",                              // no such lead byte
      "\xE2\x82",                              // cut short at the end
      "\xE2\x82x",                             // cut short before ASCII
      "\xF0\x9F\x98",                          // four bytes cut short
      "\xFF\xFEa\xC2",                         // several in a row
      "a\xC2\xC2\xA9",                         // a lead byte followed by another sequence
  };
  for (const std::string& in : cases) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    u_strFromUTF8WithSub(nullptr, 0, &n, in.data(), int32_t(in.size()), 0xFFFD, nullptr, &status);
    std::u16string want(size_t(n), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(want.data(), n, nullptr, in.data(), int32_t(in.size()), 0xFFFD, nullptr, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(utf8_to_utf16(in), want) << testing::PrintToString(in);
  }
  // And on random bytes, biased toward the bytes of multi-byte sequences.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0xFF; };
  for (int round = 0; round < 2000; ++round) {
    std::string in;
    const int len = int(next() % 12);
    for (int i = 0; i < len; ++i) {
      const uint32_t r = next();
      in.push_back(char(r < 64 ? r : r < 128 ? 0x80 + (r & 0x3F) : r < 192 ? 0xC0 + (r & 0x3F) : r));
    }
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[64];
    int32_t n = 0;
    u_strFromUTF8WithSub(buffer, 64, &n, in.data(), int32_t(in.size()), 0xFFFD, nullptr, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(utf8_to_utf16(in), std::u16string(reinterpret_cast<const char16_t*>(buffer), size_t(n)))
        << testing::PrintToString(in);
  }
}

TEST(CodePage, CaseFoldingThroughTheLoadedIcu) {
  struct Case {
    std::string in, folded;
  };
  const Case cases[] = {
      {"", ""},
      {"ReadMe.TXT", "readme.txt"},
      {"Straße", "strasse"},  // folding can lengthen a text
      {"ΣΑΣ ŠČ", "σασ šč"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},  // ill-formed: U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(fold_case_utf8(c.in), c.folded) << c.in;
}

}  // namespace
}  // namespace zk::platform
