// Console input and the language elements in whole runs: the console reads
// the process's standard input, and the language and code page follow the
// program's switches.
#include <gtest/gtest.h>

#include "system/zirko_run.h"

namespace zk {
namespace {

TEST(ConsoleRuns, InputIsOneReadWithoutTheLineBreak) {
  const test::ZirkoRun zirko("console-in");
  const std::string out = zirko.run("c.zt",
                                    "text before = \"x\"\n"
                                    "text first = \"\"\n"
                                    "text second = \"x\"\n"
                                    "real accented = 0\n"
                                    "function main\n"
                                    "  body:\n"
                                    "    before\n"
                                    "      console_in\n"
                                    "    console\n"
                                    "    first\n"
                                    "      console_in\n"
                                    "    accented\n"
                                    "      text_code\n"
                                    "        text_mid\n"
                                    "          text_mid_pos\n"
                                    "            3\n"
                                    "          text_mid_len\n"
                                    "            1\n"
                                    "          text_input\n"
                                    "            first\n"
                                    "    second\n"
                                    "      console_in\n",
                                    "", "abc\xC3\xA9\r\n");
  // Outside console mode nothing is read, so the whole line is still there
  // for the first read in console mode; the terminal's UTF-8 becomes the
  // program's code page (é is 233 in 1252); at the end of the input the
  // text is empty.
  EXPECT_EQ(out, "before = \"\"\nfirst = \"abc\\xE9\"\nsecond = \"\"\naccented = 233\n");
}

// Piped input arrives in pieces of any size: each read is one line, its CR
// LF or LF taken and dropped, the rest kept for the next read; the last
// line needs no line break.
TEST(ConsoleRuns, InputIsOneLineHoweverItArrives) {
  const test::ZirkoRun zirko("console-lines");
  const char* const kProgram =
      "text a = \"x\"\n"
      "text b = \"x\"\n"
      "text c = \"x\"\n"
      "text d = \"x\"\n"
      "text e = \"x\"\n"
      "function main\n"
      "  body:\n"
      "    console\n"
      "    a\n"
      "      console_in\n"
      "    b\n"
      "      console_in\n"
      "    c\n"
      "      console_in\n"
      "    d\n"
      "      console_in\n"
      "    e\n"
      "      console_in\n";
  // All lines at once, as a file or a fast pipe gives them.
  EXPECT_EQ(zirko.run("lines.zt", kProgram, "", "one\r\ntwo\n\nfour"),
            "a = \"one\"\nb = \"two\"\nc = \"\"\nd = \"four\"\ne = \"\"\n");
  // A line in pieces, with pauses between them, from a pipe.
  EXPECT_EQ(zirko.run("pieces.zt", kProgram, "", "",
                      nullptr, "{ printf 'fi'; sleep 0.2; printf 'rst\\nsec'; sleep 0.2; printf 'ond\\n'; } |"),
            "a = \"first\"\nb = \"second\"\nc = \"\"\nd = \"\"\ne = \"\"\n");
}

TEST(LanguageRuns, SwitchesLanguageCodePageAndTexts) {
  const test::ZirkoRun zirko("language");
  // A changed copy of an image text keeps the language it was made in,
  // while the image text itself follows every switch.
  const std::string out = zirko.run("l.zt",
                                    "languages: en=9:1252 cs=5:1250\n"
                                    "text greeting = \"Hello\" cs:\"Ahoj\"\n"
                                    "real start = 0\n"
                                    "real czech = 0\n"
                                    "real czech_code_page = 0\n"
                                    "text czech_greeting = \"\"\n"
                                    "real unknown = 0\n"
                                    "real unknown_code_page = 0\n"
                                    "real negative_code_page = -1\n"
                                    "real cyrillic_code_page = 0\n"
                                    "function main\n"
                                    "  body:\n"
                                    "    start\n"
                                    "      language\n"
                                    "    language\n"
                                    "      5\n"
                                    "    czech\n"
                                    "      language\n"
                                    "    czech_code_page\n"
                                    "      code_page\n"
                                    "    czech_greeting\n"
                                    "      text_upper\n"
                                    "        greeting\n"
                                    "    language\n"
                                    "      77\n"
                                    "    unknown\n"
                                    "      language\n"
                                    "    unknown_code_page\n"
                                    "      code_page\n"
                                    "    code_page\n"
                                    "      -3\n"
                                    "    negative_code_page\n"
                                    "      code_page\n"
                                    "    code_page\n"
                                    "      1251\n"
                                    "    cyrillic_code_page\n"
                                    "      code_page\n",
                                    "LANG=C LC_ALL=C");
  EXPECT_EQ(out,
            "greeting = \"Hello\"\n"
            "start = 9\n"
            "czech = 5\n"
            "czech_code_page = 1250\n"
            "czech_greeting = \"AHOJ\"\n"
            "unknown = 9\n"
            "unknown_code_page = 1252\n"
            "negative_code_page = 0\n"
            "cyrillic_code_page = 1251\n");
}

}  // namespace
}  // namespace zk
