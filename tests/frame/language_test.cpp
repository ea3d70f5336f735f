/*
 * Checks the table of language rows and what selecting a row does. The first tests only read the
 * table, by index or by id. The others call select_language, which sets the language state and the
 * text state together and prepares the texts of the out-of-memory stop. That state belongs to the
 * whole process, so these tests select English again before they end.
 */
#include "frame/language.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/out_of_memory.h"
#include "platform/codepage.h"
#include "values/text_state.h"

namespace zk {
namespace {

// The expected texts are UTF-8, whatever code page the row at `index` stores them in.
struct RowTexts {
  int index;
  const char* cancel;
  const char* all_files;
  const char* oom_title;
  const char* oom_message;
};

// The strings are stored in each row's code page; converting them back must
// give exactly these characters (a wrong escape byte shows up here).
TEST(LanguageTable, StoredStringsConvertToTheirLanguagesText) {
  const RowTexts cases[] = {
      {1, "Storno", "Všechny soubory", "Nedostatek paměti",
       "Lituji, program bude ukončen z důvodu nedostatku paměti!"},
      {19, "Storno", "Všetky súbory", "Nedostatok pamäti",
       "Ľutujem, program bude ukončený z dôvodu nedostatku pamäti!"},
      {14, "Anuluj", "Wszystkie pliki", "Brak pamięci",
       "Żałuję, program będzie zakończeny z powodu braku pamięci!"},
      {3, "Abbrechen", "Alle Dateien", "Speicherplatzmangel",
       "Ich bedauere, das Programm wird wegen Speicherplatzmangel beendet!"},
      {5, "Cancel", "All files", "Insufficient Memory",
       "Sorry, this program will be terminated due to the insufficient memory!"},
      // A row without its own texts carries the English ones.
      {17, "Cancel", "All files", "Insufficient Memory",
       "Sorry, this program will be terminated due to the insufficient memory!"},
  };
  for (const RowTexts& c : cases) {
    SCOPED_TRACE(c.index);
    const LanguageRow& row = language_row(c.index);
    const int cp = int(row.code_page);
    // The row's own code page must drive the conversion: read with another one, the same bytes
    // above 0x7F can give other letters.
    EXPECT_EQ(platform::to_utf8(row.cancel_text, cp), c.cancel);
    EXPECT_EQ(platform::to_utf8(row.all_files_text, cp), c.all_files);
    EXPECT_EQ(platform::to_utf8(row.out_of_memory_title, cp), c.oom_title);
    EXPECT_EQ(platform::to_utf8(row.out_of_memory_message, cp), c.oom_message);
  }
}

TEST(LanguageTable, RowsKeepTheirIdsAndCodePagePairs) {
  struct Row { int index; uint32_t id, cp, charset; };
  const Row rows[] = {
      {0, 2, 1251, 204},  {1, 5, 1250, 238},  {2, 6, 1252, 0},
      {3, 7, 1252, 0},    {4, 8, 1253, 161},  {6, 10, 1252, 0},
      {7, 11, 1257, 186}, {8, 12, 1252, 0},   {9, 14, 1250, 238},
      {10, 15, 1257, 186}, {11, 16, 1252, 0}, {12, 19, 1252, 0},
      {13, 20, 1257, 186}, {14, 21, 1250, 238}, {15, 22, 1252, 0},
      {16, 24, 1251, 204}, {17, 25, 1251, 204}, {18, 26, 1250, 238},
      {19, 27, 1250, 238}, {20, 28, 1253, 161}, {21, 29, 1257, 186},
      {22, 31, 1254, 162},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    const LanguageRow& row = language_row(r.index);
    EXPECT_EQ(row.id, r.id);
    EXPECT_EQ(row.code_page, r.cp);
    EXPECT_EQ(row.charset, r.charset);
    // The way back from id to index also shows that no other row takes the id first.
    EXPECT_EQ(find_language(r.id), r.index);
  }
  // Index 5 is left out of the table above; English is covered by this line. An id without a row
  // gives -1.
  EXPECT_EQ(find_language(9), kEnglishIndex);
  EXPECT_EQ(find_language(0), -1);
  EXPECT_EQ(find_language(13), -1);  // Hebrew: not a row
}

TEST(SelectLanguage, SetsFallbackSeparatorAndCodePage) {
  struct Case { int index; int fallback; char separator; int cp; int charset; };
  const Case cases[] = {
      {1, 19, ',', 1250, 238},   // Czech falls back to Slovak
      {19, 1, ',', 1250, 238},   // Slovak to Czech
      {14, 1, ',', 1250, 238},   // Polish to Czech
      {3, 5, ',', 1252, 0},      // German to English
      {17, 5, ',', 1251, 204},
      {22, 5, ',', 1254, 162},
      {5, 5, '.', 1252, 0},
  };
  // The cases share one state, so each selection must overwrite what the one before left. Going
  // from row 22 to row 5, for example, the separator changes from ',' to '.' and the charset from
  // 162 to 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    select_language(c.index);
    const LanguageState& ls = language_state();
    EXPECT_EQ(ls.current_index, c.index);
    EXPECT_EQ(ls.current_id, language_row(c.index).id);
    EXPECT_EQ(ls.fallback_index, c.fallback);
    EXPECT_EQ(int(ls.code_page), c.cp);
    EXPECT_EQ(int(ls.charset), c.charset);
    EXPECT_EQ(text_state().decimal_separator, c.separator);
    EXPECT_EQ(text_state().code_page, c.cp);
    EXPECT_EQ(text_state().font_charset, c.charset);
  }
  select_language(kEnglishIndex);
}

// The stop runs when nothing can be allocated: selection hands it the
// texts already converted to UTF-8.
TEST(SelectLanguageDeathTest, OutOfMemoryStopShowsTheSelectedLanguage) {
  // In this style the child process starts the test program anew and runs this test up to the exit
  // statement, so the selection is made in the child as well.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  select_language(14);
  EXPECT_EXIT(out_of_memory_stop(), ::testing::ExitedWithCode(253),
              "zirko: Brak pamięci: Żałuję, program będzie zakończeny");
  select_language(kEnglishIndex);
  // English must replace the Polish texts prepared by the selection before.
  EXPECT_EXIT(out_of_memory_stop(), ::testing::ExitedWithCode(253),
              "zirko: Insufficient Memory: Sorry, this program");
}

}  // namespace
}  // namespace zk
