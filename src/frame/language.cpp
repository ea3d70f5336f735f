/*
 * Keeps the table of interface languages and makes one of its rows current. The constant rows are
 * copied into a mutable table on first use, and lookups go through that copy. select_language
 * copies the row's settings into the language state and the text layer's state, then passes on the
 * out-of-memory texts. A row changed after its selection therefore has no effect on those states
 * until it is selected again.
 */
#include "frame/language.h"

#include <string>

#include "frame/out_of_memory.h"
#include "platform/codepage.h"
#include "values/text_state.h"

namespace zk {

namespace {

// The strings are kept as the bytes of each row's own code page, so the
// runtime can hand them to the text layer without converting. Escapes are
// split off from the following letters so they stay single bytes.
constexpr const char* kEnCancel = "Cancel";
constexpr const char* kEnAllFiles = "All files";
constexpr const char* kEnOomTitle = "Insufficient Memory";
constexpr const char* kEnOomMessage =
    "Sorry, this program will be terminated due to the insufficient memory!";

// Code page 1250.
constexpr const char* kCsAllFiles = "V\x9a" "echny soubory";
constexpr const char* kCsOomTitle = "Nedostatek pam\xec" "ti";
constexpr const char* kCsOomMessage =
    "Lituji, program bude ukon\xe8" "en z d\xf9" "vodu nedostatku pam\xec" "ti!";

// Unsplit, the escape would take the following "e" as a third hex digit.
constexpr const char* kSkAllFiles = "V\x9a" "etky s\xfa" "bory";
constexpr const char* kSkOomTitle = "Nedostatok pam\xe4" "ti";
constexpr const char* kSkOomMessage =
    "\xbc" "utujem, program bude ukon\xe8" "en\xfd" " z d\xf4" "vodu nedostatku pam\xe4" "ti!";

constexpr const char* kPlAllFiles = "Wszystkie pliki";
constexpr const char* kPlOomTitle = "Brak pami\xea" "ci";
constexpr const char* kPlOomMessage =
    "\xaf" "a\xb3" "uj\xea" ", program b\xea" "dzie zako\xf1" "czeny z powodu braku pami\xea" "ci!";

// Code page 1252.
constexpr const char* kDeCancel = "Abbrechen";
constexpr const char* kDeAllFiles = "Alle Dateien";
constexpr const char* kDeOomTitle = "Speicherplatzmangel";
constexpr const char* kDeOomMessage =
    "Ich bedauere, das Programm wird wegen Speicherplatzmangel beendet!";

// A row for a language without strings of its own. The English texts are plain ASCII, so they read
// the same in each code page used here.
constexpr LanguageRow english_texts(uint32_t id, uint32_t cp, uint32_t charset) {
  return {id, cp, charset, -1, kEnCancel, kEnAllFiles, kEnOomTitle, kEnOomMessage};
}

// The order matters: kEnglishIndex and the index constants below are positions in this table, and
// a row inserted before them shifts them.
constexpr LanguageRow kInitialTable[kLanguageCount] = {
    english_texts(2, 1251, 204),  // Bulgarian
    {5, 1250, 238, -1, "Storno", kCsAllFiles, kCsOomTitle, kCsOomMessage},  // Czech
    english_texts(6, 1252, 0),  // Danish
    {7, 1252, 0, -1, kDeCancel, kDeAllFiles, kDeOomTitle, kDeOomMessage},  // German
    english_texts(8, 1253, 161),   // Greek
    english_texts(9, 1252, 0),     // English
    english_texts(10, 1252, 0),    // Spanish
    english_texts(11, 1257, 186),  // Finnish
    english_texts(12, 1252, 0),    // French
    english_texts(14, 1250, 238),  // Hungarian
    english_texts(15, 1257, 186),  // Icelandic
    english_texts(16, 1252, 0),    // Italian
    english_texts(19, 1252, 0),    // Dutch
    english_texts(20, 1257, 186),  // Norwegian
    {21, 1250, 238, -1, "Anuluj", kPlAllFiles, kPlOomTitle, kPlOomMessage},  // Polish
    english_texts(22, 1252, 0),    // Portuguese
    english_texts(24, 1251, 204),  // Romanian
    english_texts(25, 1251, 204),  // Russian
    english_texts(26, 1250, 238),  // Croatian
    {27, 1250, 238, -1, "Storno", kSkAllFiles, kSkOomTitle, kSkOomMessage},  // Slovak
    english_texts(28, 1253, 161),  // Albanian
    english_texts(29, 1257, 186),  // Swedish
    english_texts(31, 1254, 162),  // Turkish
};

constexpr int kCzechIndex = 1;
constexpr int kPolishIndex = 14;
constexpr int kSlovakIndex = 19;

struct LanguageTable {
  LanguageRow rows[kLanguageCount];
  LanguageTable() {
    for (int i = 0; i < kLanguageCount; ++i) rows[i] = kInitialTable[i];
  }
};

// Built on the first call, so it is ready even when another file's static initialiser asks for a
// row.
LanguageTable& table() {
  static LanguageTable t;
  return t;
}

// The row to try when the current language lacks a text. Czech and Slovak name each other, so this
// is a single step: following it repeatedly from either would never reach English.
int fallback_for(int index) {
  switch (index) {
    case kCzechIndex: return kSlovakIndex;
    case kPolishIndex:
    case kSlovakIndex: return kCzechIndex;
    default: return kEnglishIndex;
  }
}

}  // namespace

LanguageRow& language_row(int index) {
  // An index out of range yields the English row, so the -1 of a failed find_language can be
  // passed straight in.
  if (index < 0 || index >= kLanguageCount) index = kEnglishIndex;
  return table().rows[index];
}

int find_language(uint32_t id) {
  for (int i = 0; i < kLanguageCount; ++i)
    if (table().rows[i].id == id) return i;
  return -1;
}

LanguageState& language_state() {
  static LanguageState state;
  return state;
}

void select_language(int index) {
  // Corrected here as well as in language_row, because the index itself is stored below and
  // decides the fallback and the separator.
  if (index < 0 || index >= kLanguageCount) index = kEnglishIndex;
  const LanguageRow& row = language_row(index);
  LanguageState& ls = language_state();
  ls.current_index = index;
  ls.current_id = row.id;
  ls.code_page = row.code_page;
  ls.charset = row.charset;
  ls.fallback_index = fallback_for(index);

  TextState& ts = text_state();
  ts.code_page = int(row.code_page);
  ts.font_charset = int(row.charset);
  // Every language except English gets a decimal comma.
  ts.decimal_separator = index == kEnglishIndex ? '.' : ',';

  // Converted now, while memory is plentiful: the stop itself must not
  // allocate.
  const int cp = int(row.code_page);
  const std::string title = platform::to_utf8(row.out_of_memory_title, cp);
  const std::string message = platform::to_utf8(row.out_of_memory_message, cp);
  // Both pointers belong to local strings and are valid only until this function returns.
  set_out_of_memory_text(title.c_str(), message.c_str());
}

}  // namespace zk
