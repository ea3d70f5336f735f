/*
 * Loads a program image into the stores and item trees of the running program. load_image() reads
 * the data buffers into the stores first and the GLOBAL, LOCAL and PROGRAM trees after them,
 * because maps, lists and the title look up values stored earlier. Each tree is indexed before its
 * records are used, and the list, frame and sprite passes then fill in more of them. Texts are
 * read through one cursor per language, kept in the single LoadedProgram; switch_language()
 * rewinds these cursors and reads the texts again, so the image bytes must stay alive after
 * loading.
 */
#include "image/loader.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "compiler/element_codes.h"
#include "frame/out_of_memory.h"
#include "frame/subsystems.h"
#include "image/image_data.h"
#include "interp/exec.h"
#include "interp/stores.h"
#include "platform/backend.h"
#include "values/number_text.h"

namespace zk::image {

namespace {

constexpr int32_t kCodeMinus = 10;
// The digit codes have no gaps, so 17 is '0' and 26 is '9'; number_from_digits() computes the
// character from this.
constexpr int32_t kCodeDigit0 = 17;
constexpr int32_t kCodeDigit9 = 26;
constexpr int32_t kCodePoint = 27;
constexpr int32_t kCodeExponent = 28;
constexpr int32_t kCodeListSize = 255;
constexpr int32_t kCodeListIndex = 256;
constexpr int32_t kCodeListStep = 257;
constexpr int32_t kMaxListSize = 1048576;

std::string record_name(const char* buffer, uint32_t index) {
  return std::string(buffer) + " record " + std::to_string(index);
}

[[noreturn]] void damaged(const std::string& what) { throw DamagedImage(what); }

// Sizes are unsigned in the image but int32_t in the program, so a value from 2147483648 up is
// refused here instead of turning negative.
int32_t checked_int32(uint32_t v, const std::string& what, const char* field) {
  if (v > uint32_t(INT32_MAX)) damaged(what + " has a " + field + " of " + std::to_string(v));
  return int32_t(v);
}

// Rounds to the nearest integer, ties to even; values outside 32 bits give
// the integer indefinite, as every number used as an integer does.
int32_t nearest_int32(double v) {
  const double r = std::nearbyint(v);
  // The negated test also catches NaN, which fails both comparisons. It must come before the cast,
  // which is undefined for values outside int32_t.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
  return int32_t(r);
}

// ---- Texts -------------------------------------------------------------------

// Length of the text at `cursor`, or -1 when the cursor is empty. The
// cursors were checked when the blocks were walked; they are checked again
// here because the language switch reuses them.
int64_t text_length_at(const LoadedProgram& lp, int64_t cursor) {
  if (cursor < 0) return -1;
  if (size_t(cursor) + 4 > lp.text_end) damaged("TEXT cursor runs past the end of the TEXT buffer");
  const uint32_t len = load<uint32_t>(lp.image.data() + cursor);
  if (size_t(cursor) + 4 + len > lp.text_end) {
    damaged("TEXT text " + std::to_string(lp.text_counter) + " runs past the end of the TEXT buffer");
  }
  return len;
}

// Walks the blocks once to find where the texts of each known language start, then lets
// read_next_text() choose a language text by text. Needs lp.image and lp.scrambled to be set
// already.
void read_texts(const ImageView& view, LoadedProgram& lp) {
  const Descriptor& d = view.descriptor(kText);
  const uint32_t blocks = view.text_block_count();
  lp.text_end = view.buffer_start(kText) + d.size;
  if (blocks == 0 && d.count > 0) {
    damaged("TEXT buffer lists " + std::to_string(d.count) + " texts but no language block");
  }
  lp.text_count = checked_int32(d.count, "TEXT buffer", "text count");
  // The language rows are not part of LoadedProgram, so starts from an earlier image are cleared
  // here; -1 marks a language without a block.
  for (int r = 0; r < kLanguageCount; ++r) language_row(r).text_block = -1;

  ByteReader in = view.reader(kText);
  for (uint32_t b = 0; b < blocks; ++b) {
    in.set_what("TEXT block " + std::to_string(b));
    const uint32_t id = in.u32();
    in.u32();  // the block's code page: the language row's is used
    const int row = find_language(id);
    // An offset from the start of the image, taken just past the id and code page, so it points at
    // the length dword of text 0.
    if (row >= 0) language_row(row).text_block = int64_t(view.buffer_start(kText) + in.pos());
    for (uint32_t t = 0; t < d.count; ++t) {
      const uint32_t len = in.u32();
      // Blocks store no size of their own: stepping over every text is the only way to the next
      // block. It also checks the lengths in blocks of unknown languages.
      in.skip(len);
    }
  }

  for (int r = 0; r < kLanguageCount; ++r) lp.cursors[r] = language_row(r).text_block;
  lp.text_counter = 0;
  Stores& s = stores();
  for (int32_t t = 0; t < lp.text_count; ++t) s.texts.push(read_next_text());
  lp.texts_after_text_buffer = s.texts.length();
}

// ---- Data buffers ---------------------------------------------------------------

void read_reals(const ImageView& view) {
  ByteReader in = view.reader(kReal);
  for (uint32_t i = 0; i < view.count(kReal); ++i) {
    in.set_what(record_name("REAL", i));
    stores().numbers.push(in.f64());
  }
}

void read_bools(const ImageView& view) {
  ByteReader in = view.reader(kBool);
  for (uint32_t i = 0; i < view.count(kBool); ++i) {
    in.set_what(record_name("BOOL", i));
    stores().flags.push(in.u8() != 0 ? 1 : 0);
  }
}

void read_pictures(const ImageView& view) {
  ByteReader in = view.reader(kPicture);
  Stores& s = stores();
  for (uint32_t i = 0; i < view.count(kPicture); ++i) {
    in.set_what(record_name("PICTURE", i));
    // Taken before u32() moves the reader, because the record handed on begins at its length
    // dword. The skip then checks the whole record before the pointer is used.
    const uint8_t* record = in.here();
    in.skip(in.u32());
    s.pictures.push(picture_over_image(record));
  }
  // Every image has at least one picture: maps and icons refer to picture 0.
  if (s.pictures.length() == 0) s.pictures.push(new_picture());
}

void read_maps(const ImageView& view) {
  ByteReader in = view.reader(kMap);
  Stores& s = stores();
  for (uint32_t i = 0; i < view.count(kMap); ++i) {
    const std::string what = record_name("MAP", i);
    in.set_what(what);
    const uint32_t width = in.u32();
    const uint32_t height = in.u32();
    if (width == 0 || height == 0) {
      damaged(what + " is " + std::to_string(width) + " x " + std::to_string(height) + " cells");
    }
    // Checked before anything is allocated: the cells must lie in the image.
    const uint64_t cells = uint64_t(width) * height;
    // Dividing the remaining bytes avoids the overflow that cells * 8 could cause. Buffer sizes
    // are 32-bit, so a map that passes has fewer than 2^29 cells, and its width and height both
    // fit in int32_t.
    if (cells > in.remaining() / sizeof(image::MapCell)) {
      damaged(what + " (" + std::to_string(width) + " x " + std::to_string(height) +
              " cells) runs past the end of its buffer");
    }
    Map map = new_map(int32_t(width), int32_t(height));
    for (uint64_t c = 0; c < cells; ++c) {
      const uint32_t picture = in.u32();
      const uint32_t value = in.u32();
      zk::MapCell& cell = map->cells[c];
      // A picture number too large for int32_t is looked up as -1, not as whatever negative number
      // a plain cast would give.
      cell.picture = s.pictures.get(picture > uint32_t(INT32_MAX) ? -1 : int32_t(picture));
      cell.value = value;
    }
    s.maps.push(map);
  }
  if (s.maps.length() == 0) {
    Map map = new_map(15, 10);
    for (int32_t c = 0; c < 15 * 10; ++c) map->cells[c].picture = s.pictures.get(0);
    s.maps.push(map);
  }
}

void read_backgrounds(const ImageView& view) {
  ByteReader in = view.reader(kBackgrnd);
  for (uint32_t i = 0; i < view.count(kBackgrnd); ++i) {
    const std::string what = record_name("BACKGRND", i);
    in.set_what(what);
    const int32_t width = checked_int32(in.u32(), what, "width");
    const int32_t height = checked_int32(in.u32(), what, "height");
    const uint8_t* record = in.here();
    in.skip(in.u32());
    stores().backgrounds.push(background_over_image(width, height, record));
  }
}

void read_sprites(const ImageView& view) {
  ByteReader in = view.reader(kSprite);
  Stores& s = stores();
  for (uint32_t i = 0; i < view.count(kSprite); ++i) {
    const std::string what = record_name("SPRITE", i);
    in.set_what(what);
    const uint32_t phases = in.u32();
    const uint32_t directions = in.u32();
    const uint32_t still = in.u32();
    const uint16_t width = in.u16();
    const uint16_t height = in.u16();
    const uint32_t delay = in.u32();
    const uint32_t level = in.u32();
    const double steps = in.f64();
    if (phases == 0 || directions == 0) {
      damaged(what + " has " + std::to_string(phases) + " phases and " +
              std::to_string(directions) + " directions");
    }
    // Each phase image needs at least its length field in the image.
    const uint64_t images = uint64_t(phases) * directions;
    // Passing this test also means that phases and directions each fit in int32_t for the calls
    // below.
    if (images > in.remaining() / 4) {
      damaged(what + " (" + std::to_string(images) + " phase images) runs past the end of its buffer");
    }
    SpriteImages set = new_sprite_images(int32_t(phases), int32_t(directions));
    set->still_phases = int32_t(still < phases ? still : phases);
    set->delay = int32_t(delay);
    set->level = int32_t(level);
    set->steps_per_cell = steps;
    for (uint64_t k = 0; k < images; ++k) {
      in.set_what(what + " phase image " + std::to_string(k));
      const uint8_t* record = in.here();
      in.skip(in.u32());
      // Phase images carry no dimensions in the buffer; they all take those of the sprite header.
      set->images[k] = background_over_image(width, height, record);
    }
    SpriteRecord sprite;
    sprite.images = set;
    s.sprites.push(sprite);
  }
  // The two walkers always exist.
  while (s.sprites.length() < 2) s.sprites.push(SpriteRecord{});
}

void read_sounds(const ImageView& view) {
  ByteReader in = view.reader(kSound);
  for (uint32_t i = 0; i < view.count(kSound); ++i) {
    const std::string what = record_name("SOUND", i);
    in.set_what(what);
    const int32_t size = checked_int32(in.u32(), what, "data size");
    const int32_t rate = checked_int32(in.u32(), what, "sample rate");
    const uint16_t format = in.u16();
    const uint8_t channels = in.u8();
    const uint8_t bits = in.u8();
    const uint8_t* data = in.here();
    // Comes before the format header is examined, so that with a size of at least 18 the word at
    // data + 16 is known to lie in the buffer.
    in.skip(size_t(size));
    int32_t header_length = 0;
    if (format != 1) {
      // A compressed sound's data begin with its format header, whose
      // extra-size word says how long the header is.
      if (size < 18) damaged(what + " is too short for its format header");
      // The word counts the bytes after the fixed 18: a value of 32 gives a header of 50 bytes.
      header_length = 18 + load<uint16_t>(data + 16);
      if (header_length > size) damaged(what + " has a format header longer than its data");
    }
    stores().sounds.push(sound_over_image(size, rate, format, channels, bits, header_length, data));
  }
}

void read_music(const ImageView& view) {
  ByteReader in = view.reader(kMusic);
  for (uint32_t i = 0; i < view.count(kMusic); ++i) {
    const std::string what = record_name("MUSIC", i);
    in.set_what(what);
    const int32_t size = checked_int32(in.u32(), what, "length");
    const uint8_t* data = in.here();
    in.skip(size_t(size));
    stores().music.push(music_over_image(data, size));
  }
}

// ---- Trees ---------------------------------------------------------------------

ItemTree read_tree(const ImageView& view, int buffer) {
  ItemTree tree;
  const uint32_t n = view.item_count(buffer);
  tree.items.reserve(n);
  for (uint32_t i = 0; i < n; ++i) tree.items.push_back(view.item(buffer, i));
  tree.records.assign(n, IndexRecord{});
  return tree;
}

// Rebuilds parents and subtree sizes from the flat item order, in which children directly follow
// their parent. For item 0 with children, item 1 with a next sibling and item 2 without one, item
// 0 is opened, item 1 leaves it open, and item 2 closes it with a subtree size of 2 - 0 + 1 = 3.
// Later passes rely on these sizes to find or step over a subtree, so this must run first.
void index_tree(ItemTree& tree, const char* buffer) {
  const int32_t n = tree.count();
  std::vector<int32_t> open;          // open parents; open.size() is the depth
  std::vector<uint8_t> next_at_depth;  // next-sibling bit of the latest item per depth
  for (int32_t k = 0; k < n; ++k) {
    const Item& it = tree.items[size_t(k)];
    IndexRecord& r = tree.records[size_t(k)];
    size_t depth = open.size();
    r.parent = depth == 0 ? -1 : open.back();
    r.subtree_size = 1;
    r.store_index = it.data_index;
    if (next_at_depth.size() <= depth) next_at_depth.resize(2 * depth + 16);
    next_at_depth[depth] = it.has_next();
    if (it.has_children()) {
      if (open.size() >= size_t(kMaxNesting)) {
        damaged(std::string(buffer) + " items nested deeper than " + std::to_string(kMaxNesting) +
                " levels");
      }
      open.push_back(k);
      continue;
    }
    // An item without a next sibling ends its parent's subtree. The parent's own bit then decides
    // whether the level above ends too, so one item can close several parents.
    while (depth > 0 && !next_at_depth[depth]) {
      const int32_t p = open.back();
      open.pop_back();
      --depth;
      tree.records[size_t(p)].subtree_size = k - p + 1;
    }
  }
  // Parents the buffer ends inside of (a damaged tree) end with the buffer.
  for (int32_t p : open) tree.records[size_t(p)].subtree_size = n - p;
}

long double parse_digits(const std::string& digits) { return parse_number(digits.data(), digits.size()); }

// Gives each active list a record with its size, index and step, and points all items below it at
// that record. With with_slots, as for GLOBAL, store elements get one set of copies per list here;
// LOCAL passes false because lay_out_frames() reserves the slots per frame instead. Needs an
// indexed tree and loaded numbers and texts.
void setup_lists(ItemTree& tree, bool with_slots) {
  Stores& s = stores();
  for (int32_t k = 0; k < tree.count(); ++k) {
    const Item& list = tree.items[size_t(k)];
    // A list nested in an active one already has the outer list's record from the pass below, so
    // it is skipped and shares that size and index.
    if (list.code != kCodeList || list.switched_off() || tree.records[size_t(k)].list_record >= 0) continue;
    const int32_t record = s.lists.push_default();
    tree.records[size_t(k)].list_record = record;
    const int32_t end = k + tree.records[size_t(k)].subtree_size;

    int32_t size = 1;
    // The size is found in a pass of its own because the index and the copies need it, wherever
    // its element stands. The first size element counts: 2.5 gives 3, and anything below 1 gives
    // 1. Without such an element the size stays 1.
    for (int32_t d = k + 1; d < end; ++d) {
      if (tree.items[size_t(d)].code != kCodeListSize) continue;
      double v = double(number_from_digits(tree, d));
      if (!(v >= 1)) v = 1;  // also NaN
      if (v > 2147483647.0) v = 2147483647.0;
      v = std::trunc(v + 0.5);
      size = v > kMaxListSize ? kMaxListSize : int32_t(v);
      break;
    }
    s.lists.slot(record)->size = size;

    for (int32_t d = k + 1; d < end; ++d) {
      IndexRecord& r = tree.records[size_t(d)];
      const int32_t code = tree.items[size_t(d)].code;
      r.list_record = record;
      if (code == kCodeListIndex) {
        const double v = std::round(s.numbers.get(r.store_index));  // half away from zero
        // Wraps the start index into 0 to size - 1. With size 5, 7 becomes 2, and -1 stays -1
        // after fmod and becomes 4 below.
        double m = std::isfinite(v) ? std::fmod(v, double(size)) : 0.0;
        if (m < 0) m += size;
        s.lists.slot(record)->index = int32_t(m);
      } else if (code == kCodeListStep) {
        s.lists.slot(record)->step = nearest_int32(s.numbers.get(r.store_index));
      } else if (with_slots && size > 1 && is_store_kind(code)) {
        r.store_index = s.push_copies(code, r.store_index, size);
      }
    }
  }
}

// Lets every item below a sprite refer to the sprite's own slot. It copies store_index and the
// frame fields, so it must run after setup_lists() and, for LOCAL, after lay_out_frames(), which
// set them.
void share_sprite_fields(ItemTree& tree) {
  for (int32_t k = 0; k < tree.count(); ++k) {
    if (tree.items[size_t(k)].code != kCodeSprite) continue;
    const IndexRecord src = tree.records[size_t(k)];
    const int32_t end = k + src.subtree_size;
    for (int32_t d = k + 1; d < end; ++d) {
      IndexRecord& r = tree.records[size_t(d)];
      r.store_index = src.store_index;
      r.list_record = src.list_record;
      r.frame_offset = src.frame_offset;
      r.frame_list = src.frame_list;
    }
  }
}

// The results 0 to 8 index the nine counters in lay_out_frames(), so a new kind needs a larger
// array there; -1 means the item takes no frame slot.
int kind_slot(int32_t code) {
  switch (code) {
    case code::real: return 0;
    case code::picture: return 1;
    case code::sound: return 2;
    case code::music: return 3;
    case code::map: return 4;
    case code::sprite: return 5;
    case code::text: return 6;
    case code::bool_: return 7;
    case code::background: return 8;
    default: return -1;
  }
}

// Numbers the slots each top-level item needs, separately for each kind and starting afresh for
// each top-level item. It goes backwards and adds before storing, so offsets start at 1 at the
// end: for a number in a list of 5 followed by a plain number, the plain one gets 1 and the list's
// gets 6.
void lay_out_frames(ItemTree& tree) {
  const Stores& s = stores();
  for (int32_t top = 0; top < tree.count(); top += tree.records[size_t(top)].subtree_size) {
    const int32_t end = top + tree.records[size_t(top)].subtree_size;
    int32_t counters[9] = {};
    int32_t lists = 0;
    for (int32_t k = end - 1; k >= top; --k) {
      IndexRecord& r = tree.records[size_t(k)];
      const int32_t code = tree.items[size_t(k)].code;
      if (code == kCodeList) r.frame_list = ++lists;
      const int slot = kind_slot(code);
      if (slot >= 0 && r.store_index >= 0) {
        // A frame of more slots than a store can hold can never be pushed:
        // its memory cannot be had.
        const int64_t offset =
            int64_t(counters[slot]) + (r.list_record >= 0 ? s.lists.get(r.list_record).size : 1);
        if (offset > INT32_MAX) out_of_memory_stop();
        counters[slot] = int32_t(offset);
        r.frame_offset = counters[slot];
      }
    }
    // Runs forwards so that outer lists come first: a nested list has already taken the outer
    // number when it hands its own down, and the whole nest ends up with one frame_list.
    for (int32_t k = top; k < end; ++k) {
      if (tree.items[size_t(k)].code != kCodeList) continue;
      const IndexRecord list = tree.records[size_t(k)];
      for (int32_t d = k + 1; d < k + list.subtree_size; ++d) tree.records[size_t(d)].frame_list = list.frame_list;
    }
  }
}

// Takes the title from the name text of the last GLOBAL item that refers to entry 0 of LOCAL,
// hence the backward search. Without such an item the title stays empty.
void find_title(LoadedProgram& lp) {
  lp.title.clear();
  for (int32_t k = lp.global.count() - 1; k >= 0; --k) {
    const Item& it = lp.global.items[size_t(k)];
    if (it.data_buffer == kLocal && it.data_index == 0) {
      lp.title = stores().texts.get(it.name);
      return;
    }
  }
}

}  // namespace

LoadedProgram& loaded_program() {
  // Allocated once and never deleted, so the reference stays valid even while static objects are
  // destroyed at exit.
  static LoadedProgram* lp = new LoadedProgram();
  return *lp;
}

void reset_program() {
  stores().free_all();
  loaded_program() = LoadedProgram{};
  interp::g = interp::ExecState{};
  interp::services = interp::LoopServices{};
}

// Reads the text at the cursors, taking the first language in which it is not empty: current,
// fallback, English, then any other in row order. If the current text has length 0, the fallback
// has no block and English has 5 bytes, English is used. A text empty in all languages still gets
// its number, which switch_language() and translated() use to find it again.
Text read_next_text() {
  LoadedProgram& lp = loaded_program();
  const LanguageState& ls = language_state();
  int chosen = -1;
  for (int row : {ls.current_index, ls.fallback_index, kEnglishIndex}) {
    if (row >= 0 && row < kLanguageCount && text_length_at(lp, lp.cursors[row]) > 0) {
      chosen = row;
      break;
    }
  }
  for (int row = 0; chosen < 0 && row < kLanguageCount; ++row) {
    if (text_length_at(lp, lp.cursors[row]) > 0) chosen = row;
  }

  Text text;
  if (chosen >= 0) {
    const int64_t at = lp.cursors[chosen];
    const int len = int(text_length_at(lp, at));
    text = Text(reinterpret_cast<const char*>(lp.image.data() + at + 4), len);
    if (lp.scrambled) {
      char* p = text.make_unique();
      for (int i = 0; i < len; ++i) p[i] = char(unscramble_byte(uint8_t(p[i])));
    }
  }
  // All cursors move, not just the chosen one, so that they stay on the same text number. An empty
  // text still advances its cursor by the 4 length bytes; missing languages stay at -1.
  for (int row = 0; row < kLanguageCount; ++row) {
    const int64_t len = text_length_at(lp, lp.cursors[row]);
    if (len >= 0) lp.cursors[row] += len + 4;
  }
  text.set_number(lp.text_counter++);
  return text;
}

// Joins the digit elements below an item into a number: codes 18, 27 and 22 give "1.5".
// Switched-off elements are skipped with everything under them. With no digits left the item's
// name text is parsed instead, so the texts must be loaded; a lone minus counts as -1.
long double number_from_digits(const ItemTree& tree, int32_t item) {
  if (item < 0 || item >= tree.count()) return 0;
  std::string digits;
  const int32_t end = item + tree.records[size_t(item)].subtree_size;
  for (int32_t d = item + 1; d < end && d < tree.count();) {
    const Item& it = tree.items[size_t(d)];
    if (it.switched_off()) {
      d += tree.records[size_t(d)].subtree_size;
      continue;
    }
    if (it.code == kCodeMinus) digits += '-';
    else if (it.code >= kCodeDigit0 && it.code <= kCodeDigit9) digits += char('0' + it.code - kCodeDigit0);
    else if (it.code == kCodePoint) digits += '.';
    else if (it.code == kCodeExponent) digits += 'E';
    ++d;
  }
  if (digits.empty()) {
    const Text& name = stores().texts.get(tree.items[size_t(item)].name);
    digits.assign(name.data(), size_t(name.length()));
  }
  if (digits == "-") digits = "-1";
  return parse_digits(digits);
}

// An item is also absent when any of its ancestors is switched off, so this climbs the parent
// links that index_tree() set until it reaches -1.
bool is_absent(const ItemTree& tree, int32_t item) {
  for (int32_t k = item; k >= 0 && k < tree.count(); k = tree.records[size_t(k)].parent) {
    if (tree.items[size_t(k)].switched_off()) return true;
  }
  return false;
}

void load_image(std::span<const uint8_t> image) {
  // Built first, so an image with a bad header or buffer table throws while the previous program
  // is still untouched. Damage inside a record is found only after that program has been cleared.
  const ImageView view(image);
  LoadedProgram& lp = loaded_program();
  lp.image = image;
  lp.scrambled = view.scrambled();
  lp.title.clear();
  lp.switched_texts.clear();
  lp.global = lp.local = lp.program = ItemTree{};
  Stores& s = stores();
  // The readers push records in buffer order and items use data_index directly as store index, so
  // the previous contents must go first.
  s.free_all();

  read_reals(view);
  read_texts(view, lp);
  read_bools(view);
  read_pictures(view);
  read_maps(view);
  read_backgrounds(view);
  read_sprites(view);
  read_sounds(view);
  read_music(view);

  lp.global = read_tree(view, kGlobal);
  index_tree(lp.global, "GLOBAL");
  setup_lists(lp.global, true);
  lp.texts_after_global_lists = s.texts.length();
  share_sprite_fields(lp.global);

  lp.local = read_tree(view, kLocal);
  index_tree(lp.local, "LOCAL");
  setup_lists(lp.local, false);
  lay_out_frames(lp.local);
  share_sprite_fields(lp.local);

  lp.program = read_tree(view, kProgram);
  index_tree(lp.program, "PROGRAM");

  find_title(lp);
}

// Reads all image texts again in the new language and swaps them in by text number. An id that is
// not in the language table selects the startup language.
void switch_language(uint32_t language_id) {
  LanguageState& ls = language_state();
  if (language_id == ls.current_id) return;
  int row = find_language(language_id);
  if (row < 0) row = ls.startup_index;
  select_language(row);
  LoadedProgram& lp = loaded_program();
  platform::backend().activate_keyboard_layout(ls.current_id);

  for (int r = 0; r < kLanguageCount; ++r) lp.cursors[r] = language_row(r).text_block;
  // Numbering restarts with the cursors, so fresh[j] is the new version of the text that was given
  // number j at load.
  lp.text_counter = 0;
  std::vector<Text> fresh;
  fresh.reserve(size_t(lp.text_count));
  for (int32_t j = 0; j < lp.text_count; ++j) fresh.push_back(read_next_text());

  // Every slot that still holds an image text gets its new version: the
  // image texts themselves, the slots of global text lists and the copies
  // made since. A text the program changed has lost its number.
  Store<Text>& texts = stores().texts;
  for (int32_t i = texts.length() - 1; i >= 0; --i) {
    const int32_t j = texts.get(i).number();
    if (j >= 0 && j < lp.text_count) texts.set(i, fresh[size_t(j)]);
  }
  // Fetched before lp.title is replaced. A title without an image text number is kept, and the
  // subsystems are then not notified.
  const int32_t title = lp.title.number();
  lp.switched_texts = std::move(fresh);
  if (title >= 0 && title < lp.text_count) {
    lp.title = lp.switched_texts[size_t(title)];
    for (const Subsystem& s : subsystems()) s.title_translated();
  }
}

// For texts held outside the stores, which switch_language() does not reach. Before the first
// switch switched_texts is empty, so the text comes back unchanged, as does one without an image
// text number.
Text translated(const Text& t) {
  const LoadedProgram& lp = loaded_program();
  const int32_t j = t.number();
  if (j >= 0 && size_t(j) < lp.switched_texts.size()) return lp.switched_texts[size_t(j)];
  return t;
}

}  // namespace zk::image
