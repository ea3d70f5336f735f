/*
 * Checks the conversion between RTF and RichText, a list of text runs with one format each, in
 * both directions. Tables of RTF samples go through read_rtf(), and shown() turns the runs into
 * one line that can be compared and read in a failure message. Damaged samples must still give the
 * text that can be read. What write_rtf() makes is read back and compared run by run, and
 * replace_plain() is checked for the formats it keeps. The tests share no state.
 */
#include "ui/rich_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zk::ui {
namespace {

// The runs as one readable line: "[b]bold[/] plain" with b, i, u, k
// (strike-out), ^ and _ (raised, lowered), sN (half points), #rrggbb and
// @face for formats.
std::string shown(const RichText& t) {
  std::string s;
  for (const RichRun& r : t.runs) {
    const RichFormat& f = r.format;
    std::string tag;
    if (f.bold) tag += "b";
    if (f.italic) tag += "i";
    if (f.underline) tag += "u";
    if (f.strikeout) tag += "k";
    if (f.script > 0) tag += "^";
    if (f.script < 0) tag += "_";
    // 0 means that no size was given, so it gets no tag, and an empty face below means the same
    // for the font. Colour needs a flag of its own, since 0, 0, 0 is a real black.
    if (f.half_points) tag += "s" + std::to_string(f.half_points);
    if (f.has_colour) {
      // Seven characters of "#rrggbb" and the closing zero.
      char c[8];
      std::snprintf(c, sizeof c, "#%02x%02x%02x", f.r, f.g, f.b);
      tag += c;
    }
    if (!f.face.empty()) tag += "@" + f.face;
    s += tag.empty() ? r.text : "[" + tag + "]" + r.text + "[/]";
  }
  return s;
}

struct ReadCase {
  const char* what;
  const char* rtf;
  // The code page of the resulting text. The document names its own with \ansicpg, and characters
  // are converted from one to the other.
  int code_page;
  const char* expected;
};

TEST(RichText, ReadsTheSubsetOfRtfAndSkipsTheRest) {
  const ReadCase cases[] = {
      {"paragraphs; the last paragraph mark ends the text",
       "{\\rtf1\\ansi Hello\\par World\\par}", 1252, "Hello\r\nWorld"},
      {"a document without a final mark", "{\\rtf1 one\\par\\par two}", 1252, "one\r\n\r\ntwo"},
      {"bold, italic and underline on and off; groups keep their format",
       "{\\rtf1 a\\b b\\b0 c{\\i d}e\\ul f\\ulnone g\\ul0 h}", 1252, "a[b]b[/]c[i]d[/]e[u]f[/]gh"},
      {"font size in half points; \\plain resets", "{\\rtf1 \\fs40 big\\plain  small}", 1252,
       "[s40]big[/] small"},
      {"colour table, auto colour and a colour outside the table",
       "{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\\cf1 red\\cf2 navy\\cf0 "
       "auto\\cf9 none}",
       1252, "[#ff0000]red[/][#000080]navy[/]autonone"},
      {"\\u with its stand-in character skipped, negative values",
       "{\\rtf1\\uc1 \\u8364?\\u-3913? x\\uc0\\u269 y}", 1250, "\x80? x\xe8y"},
      {"\\u a code page cannot show", "{\\rtf1 \\u269?}", 1252, "?"},
      {"\\'hh in the document's code page, converted to the program's",
       "{\\rtf1\\ansi\\ansicpg1251 \\'e0\\'C1}", 1251, "\xe0\xc1"},
      {"the same bytes in a program of another code page", "{\\rtf1\\ansi\\ansicpg1251 \\'e0}", 1252,
       "?"},
      {"code page 1252 bytes by default", "{\\rtf1 caf\\'e9}", 1250, "caf\xe9"},
      {"escapes, tab, line break, special characters",
       "{\\rtf1 a\\\\b\\{c\\}\\tab d\\line e\\~f\\_g\\-h\\emdash}", 1252, "a\\b{c}\td\r\ne\xa0" "f-gh\x97"},
      {"destinations that are not text",
       "{\\rtf1{\\fonttbl{\\f0 ;}}{\\*\\generator Riched20;}{\\info{\\title T}}"
       "{\\pict\\pngblip 89504e47}{\\stylesheet{\\s0 Normal;}}text}",
       1252, "text"},
      {"strike-out, raised and lowered text",
       "{\\rtf1 a\\strike b\\strike0 c\\super d\\nosupersub e\\sub f\\plain g\\up6 h\\up0 i\\dn4 j}",
       1252, "a[k]b[/]c[^]d[/]e[_]f[/]g[^]h[/]i[_]j[/]"},
      {"the font table: the default font, fonts by number, \\plain back to the default",
       "{\\rtf1\\deff1{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
       "{\\f1\\fswiss{\\*\\panose 020b0604}Arial{\\*\\falt Helv};}}a\\f0 b{\\f7 c}\\plain d}",
       1252, "[@Arial]a[/][@Times New Roman]b[/]c[@Arial]d[/]"},
      {"a font table without groups, a name in the document's code page, an entry without ';'",
       "{\\rtf1\\ansicpg1251{\\fonttbl\\f0\\fnil \\'c0b;\\f1 Mono;{\\f2 Last}}\\f1 x\\f2 y\\f0 z}",
       1252, "[@Mono]x[/][@Last]y[/][@?b]z[/]"},
      {"raw line breaks and control bytes are not text", "{\\rtf1 a\r\nb\x01" "c}", 1252, "abc"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(shown(read_rtf(c.rtf, c.code_page)), c.expected) << c.what;
  // Zero bytes, raw or escaped, are never part of the text.
  EXPECT_EQ(read_rtf(std::string_view("{\\rtf1 a\0b\\'00c}", 16), 1252).plain(), "abc");
}

// A number too large to hold is cut to a limit, so the size comes out as 3276 half points, and a
// colour or font number outside its table leaves the text without one.
TEST(RichText, DamagedRtfGivesWhatCanBeRead) {
  const ReadCase cases[] = {
      {"groups left open", "{\\rtf1 {\\b {{ a", 1252, "[b] a[/]"},
      {"more groups closed than opened", "{\\rtf1 a}}}} b", 1252, "a b"},
      {"a cut \\' escape", "{\\rtf1 a\\'4", 1252, "a"},
      {"a \\' escape without hex digits", "{\\rtf1 a\\'zzb}", 1252, "ab"},
      {"a backslash at the end", "{\\rtf1 a\\", 1252, "a"},
      {"a huge number", "{\\rtf1 \\fs99999999999999999999 x\\cf-5 y}", 1252, "[s3276]xy[/]"},
      {"a font table never closed", "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Cour", 1252, ""},
      {"a font number beyond any table", "{\\rtf1{\\fonttbl{\\f0 A;}}\\f-99999999999 x\\f2147483647 y}",
       1252, "xy"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(shown(read_rtf(c.rtf, c.code_page)), c.expected) << c.what;

  // Nesting far deeper than any document: read as flat, the text kept.
  std::string deep = "{\\rtf1 ";
  // A reader that called itself for each group could run out of stack here.
  for (int i = 0; i < 100000; ++i) deep += "{\\b ";
  deep += "x";
  for (int i = 0; i < 100000; ++i) deep += "}";
  // The "y" comes after the inner groups have closed but inside the outermost one, so it is lost
  // if the closing braces are miscounted.
  deep += "y}";
  EXPECT_EQ(read_rtf(deep, 1252).plain(), "xy");
}

// The texts are chosen to break a careless writer: braces and backslashes are RTF syntax, a lone
// \n or \r must not turn into a full line break, and the byte 0x01 is dropped by the reader unless
// it is written as an escape.
TEST(RichText, WrittenRtfReadsBackToTheSameRuns) {
  RichText t;
  RichFormat bold;
  bold.bold = true;
  RichFormat fancy;
  fancy.italic = fancy.underline = true;
  fancy.half_points = 36;
  fancy.has_colour = true;
  fancy.r = 200, fancy.g = 10, fancy.b = 0;
  RichFormat blue;
  blue.has_colour = true;
  blue.b = 255;
  t.append("plain {braces} \\ and\ttab\r\n", RichFormat{});
  t.append("bold \xe8\x80 bytes", bold);
  t.append("\r\nfancy\r\n", fancy);
  t.append("blue, lone \n and \r", blue);
  t.append("\x01 end\r\n", RichFormat{});
  RichFormat struck;
  struck.strikeout = true;
  struck.face = "Courier New";
  RichFormat up;
  up.script = 1;
  // A semicolon ends a name in the font table and braces end its group, so this name survives only
  // if the writer escapes them.
  up.face = " odd; {name}\\ \r\n\t\xe8";
  RichFormat down = up;
  down.script = -1;
  t.append("struck", struck);
  t.append("up", up);
  t.append("down", down);
  t.append("back", RichFormat{});
  const std::string rtf = write_rtf(t, 1250);
  EXPECT_TRUE(is_rtf(rtf));
  EXPECT_NE(rtf.find("\\ansicpg1250"), std::string::npos);
  EXPECT_EQ(read_rtf(rtf, 1250), t) << rtf;
  // Empty text: an empty document.
  EXPECT_TRUE(read_rtf(write_rtf(RichText{}, 1252), 1252).runs.empty());
}

// Text that stays keeps its format, and new text takes the format of the character before it: the
// X after "abcd" follows the bold "d" and becomes bold. At the start there is none before it, so
// the first format is used.
TEST(RichText, ReplacingThePlainTextKeepsTheFormatOfWhatStays) {
  const RichText base = read_rtf("{\\rtf1 ab\\b cd\\b0 ef}", 1252);
  struct Case {
    const char* what;
    const char* text;
    const char* expected;
  } cases[] = {
      {"typing inside bold", "abcXd" "ef", "ab[b]cXd[/]ef"},
      {"typing after bold takes bold", "abcdXef", "ab[b]cdX[/]ef"},
      {"typing at the start takes the first format", "Xabcdef", "Xab[b]cd[/]ef"},
      {"deleting across formats", "af", "af"},
      {"deleting the bold", "abef", "abef"},
      {"no change", "abcdef", "ab[b]cd[/]ef"},
      {"everything new", "", ""},
  };
  for (const Case& c : cases) {
    // Each row works on a copy, so one replacement does not affect the next.
    RichText t = base;
    t.replace_plain(c.text);
    EXPECT_EQ(shown(t), c.expected) << c.what;
    EXPECT_EQ(t.plain(), c.text) << c.what;
  }
}

// Only the first characters are looked at, in either case. A leading blank or a shortened "{\rt"
// makes the text plain.
TEST(RichText, RtfIsTheTextThatStartsAsRtf) {
  EXPECT_TRUE(is_rtf("{\\rtf1 x}"));
  EXPECT_TRUE(is_rtf("{\\RTF"));
  EXPECT_FALSE(is_rtf(" {\\rtf1"));
  EXPECT_FALSE(is_rtf("{\\rt"));
  EXPECT_FALSE(is_rtf("plain"));
}

}  // namespace
}  // namespace zk::ui
