// The program image loader: fills the typed stores with the image's initial
// data (texts in the user's language), builds an index record for every
// program item, lays out lists and call frames, finds the program title,
// and re-reads the texts when the program switches language.
//
// The loader does not trust the image: every read is checked and a damaged
// image raises DamagedImage (image_view.h) naming what and where. Objects
// over image data (pictures, sprites' phases, sounds, music) point into the
// image's bytes, which must outlive the run.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "frame/language.h"
#include "image/image_format.h"
#include "image/image_view.h"
#include "values/text.h"

namespace zk::image {

// The deepest nesting of items the loader accepts (an item with this many
// ancestors has no children). Compiling and running recurse once per level.
inline constexpr int32_t kMaxNesting = 10000;

// One per program item, parallel to the items of GLOBAL, LOCAL and PROGRAM.
struct IndexRecord {
  int32_t parent = -1;        // -1 for a top-level item
  int32_t subtree_size = 1;   // index + subtree_size = next sibling
  int32_t store_index = -1;   // data index; a global list element's first slot
  int32_t list_record = -1;   // record of the list the item belongs to
  int32_t frame_offset = -1;  // LOCAL: slot = store length - frame_offset
  int32_t frame_list = -1;    // LOCAL: list record = list store length - frame_list
  int32_t code_start = -1;    // PROGRAM: exec index of the body (the compiler's)
};

struct ItemTree {
  std::vector<Item> items;
  std::vector<IndexRecord> records;
  int32_t count() const { return int32_t(items.size()); }
};

struct LoadedProgram {
  std::span<const uint8_t> image;
  bool scrambled = false;
  ItemTree global, local, program;
  // The name text of the main function's global declaration; carries its
  // text number so that the language switch re-translates it.
  Text title;
  int32_t text_count = 0;                 // texts per language block
  int32_t texts_after_text_buffer = 0;    // text store length after TEXT
  int32_t texts_after_global_lists = 0;   // ... after the global lists' slots
  // Per language row: image offset of the next unread text, -1 when none.
  int64_t cursors[kLanguageCount]{};
  int32_t text_counter = 0;
  size_t text_end = 0;  // image offset of the end of the TEXT buffer
  // The texts of the language selected last by the language switch, by
  // text number (empty before the first switch).
  std::vector<Text> switched_texts;
};

// The program loaded at start-up, read by the compiler and the language switch.
LoadedProgram& loaded_program();
// Back to a fresh process: no program loaded, its values freed, no exec
// array, the interpreter's state as at start.
void reset_program();

// Runs the whole load sequence over `image`; empties the stores first.
// Throws DamagedImage.
void load_image(std::span<const uint8_t> image);

// The next text in the current language with its fallbacks; advances every
// language's cursor and numbers the text.
Text read_next_text();

// Selects the language with this id (the start-up row when no row has it)
// and re-translates the image texts in the text store and the title; the
// backend activates the language's keyboard layout, and the subsystems'
// title entries run when the title was re-translated.
void switch_language(uint32_t language_id);

// An image text in the language the switch selected last (a text kept
// outside the text store, such as the status bar's); any other text as it is.
Text translated(const Text& t);

// The value of the digit items under `item` of `tree` (codes 10 "-", 17..26
// digits, 27 ".", 28 "E"), or of the item's name text when it has none.
long double number_from_digits(const ItemTree& tree, int32_t item);

// True when the item is switched off or lies under a switched-off item.
bool is_absent(const ItemTree& tree, int32_t item);

}  // namespace zk::image
