// The language table of the user interface, the current and fallback
// language, and the selection of a language.
#pragma once

#include <cstdint>

namespace zk {

inline constexpr int kLanguageCount = 23;
inline constexpr int kEnglishIndex = 5;

struct LanguageRow {
  uint32_t id;         // Windows primary language id
  uint32_t code_page;  // ANSI code page of the language's texts
  uint32_t charset;    // font character set
  // Filled by the loader: byte offset in the program image of the first text
  // of this language's block, or -1 when the image has no block for it.
  int64_t text_block;
  // The four strings, stored in the row's code page.
  const char* cancel_text;
  const char* all_files_text;
  const char* out_of_memory_title;
  const char* out_of_memory_message;
};

struct LanguageState {
  int current_index = kEnglishIndex;
  uint32_t current_id = 9;
  uint32_t code_page = 1252;
  uint32_t charset = 0;
  int fallback_index = kEnglishIndex;
  int system_charset = 0;  // from the system ANSI code page at start
  int startup_index = kEnglishIndex;  // the row found at start-up
};

// Row `index` (0 .. 22) of the table. Rows are mutable: start-up may rewrite
// the English row's code page, the loader fills text_block.
LanguageRow& language_row(int index);
// Index of the row with this language id, or -1.
int find_language(uint32_t id);
LanguageState& language_state();
// Makes row `index` current: language state, fallback, code page, font
// charset and decimal separator of the text layer, out-of-memory texts.
void select_language(int index);

}  // namespace zk
