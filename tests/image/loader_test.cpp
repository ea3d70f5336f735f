/*
 * Loads images built in memory and checks what ends up in the global stores, the item trees and
 * the language state. A test fills the fixture's ImageData, and load() writes it to bytes and
 * passes them to load_image(). Loaded objects may point straight into those bytes, so the bytes
 * must outlive them. The last tests overwrite fields or random bytes of a good image and expect it
 * to load or to throw DamagedImage, with the damaged record named where the place is known.
 */
#include "image/loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/language.h"
#include "image/image_data.h"
#include "image/image_view.h"
#include "interp/stores.h"
#include "platform/backend.h"
#include "values/text_state.h"

namespace zk::image {
namespace {

constexpr uint32_t kEnglish = 9, kGerman = 7, kCzech = 5, kSlovak = 27, kBulgarian = 2;
// Digit d has the code 17 + d, so the digits take 17 to 26 and the point follows at 27.
constexpr int32_t kDigit0 = 17, kMinus = 10, kPoint = 27;
constexpr int32_t kListSize = 255, kListIndex = 256, kListStep = 257;
constexpr int32_t kIparam = 53;

// A program tree written as nested nodes; the has-children and
// has-next-sibling flags are derived from the nesting.
struct Node {
  int32_t code;
  int32_t data_buffer = -1;
  int32_t data_index = -1;
  int32_t name = -1;
  std::vector<Node> kids = {};
  // Added to the flags derived from the nesting; the tests use 0x10 and 0x80 to switch an item
  // off.
  uint32_t extra_flags = 0;
};

// Writes each node before its children and the whole subtree before the next sibling. This order
// gives the record numbers the tests use: a list with a one-digit size has itself at 0, the size
// at 1, the digit at 2 and the element at 3.
void flatten(const std::vector<Node>& nodes, std::vector<Item>& out) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    uint32_t flags = n.extra_flags;
    if (!n.kids.empty()) flags |= kItemHasChildren;
    if (i + 1 < nodes.size()) flags |= kItemHasNext;
    out.push_back(Item{flags, 0, 0, n.data_buffer, n.data_index, -1, n.name, n.code});
    flatten(n.kids, out);
  }
}

std::vector<Item> tree(const std::vector<Node>& nodes) {
  std::vector<Item> out;
  flatten(nodes, out);
  return out;
}

// Makes a list-size item with one child per character, so "2.5" becomes the codes 19, 27 and 22.
// Characters other than minus and point are taken to be digits without a check.
Node digits(const std::string& s) {
  Node size{kListSize};
  for (char c : s) {
    if (c == '-') size.kids.push_back({kMinus});
    else if (c == '.') size.kids.push_back({kPoint});
    else size.kids.push_back({kDigit0 + (c - '0')});
  }
  return size;
}

std::vector<uint8_t> u32s(std::initializer_list<uint32_t> v) {
  std::vector<uint8_t> out;
  for (uint32_t x : v) {
    out.resize(out.size() + 4);
    std::memcpy(out.data() + out.size() - 4, &x, 4);
  }
  return out;
}

std::string S(const Text& t) { return std::string(t.view()); }

// The language, the stores and the backend are global and outlive a test, so both ends of the
// fixture put them back. A test changes data first and then calls load().
class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    select_language(kEnglishIndex);
    // switch_language() goes back to this row when it is asked for a language that does not exist.
    language_state().startup_index = kEnglishIndex;
    data = ImageData::with_editor_defaults();
  }
  void TearDown() override {
    platform::install_backend(nullptr);
    // The objects are let go here, while bytes still exists: a fixture's members are destroyed
    // only after TearDown.
    stores().free_all();
    select_language(kEnglishIndex);
  }

  void use_language(uint32_t id) { select_language(find_language(id)); }

  void load() {
    // The bytes are kept in a member because loaded pictures, sounds and other objects point into
    // them after load_image() returns.
    bytes = write_image(data);
    load_image(bytes);
  }

  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (int i = 0; i < stores().texts.length(); ++i) out.push_back(S(stores().texts.get(i)));
    return out;
  }

  ImageData data;
  std::vector<uint8_t> bytes;
};

TEST_F(Loader, EachTextFallsBackOnItsOwn) {
  data.text_blocks = {
      {0, 1252, {"n0", "n1", "n2", "n3", "n4"}},  // the neutral block is never used
      {kGerman, 1252, {"g0", "", "g2", "", ""}},
      {kEnglish, 1252, {"e0", "e1", "", "", ""}},
      {kCzech, 1250, {"c0", "c1", "", "c3", ""}},
      {kBulgarian, 1251, {"", "", "", "b3", ""}},
  };
  use_language(kGerman);
  load();
  // Text 3 is in neither German nor English: the first row in table order
  // that has it is Bulgarian (row 0). Text 4 is nowhere: empty.
  EXPECT_EQ(texts(), (std::vector<std::string>{"g0", "e1", "g2", "b3", ""}));
  // A text keeps its index as its number, whichever language it was taken from.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(stores().texts.get(i).number(), i);
  EXPECT_EQ(loaded_program().texts_after_text_buffer, 5);
}

TEST_F(Loader, CzechFallsBackToSlovakBeforeEnglish) {
  data.text_blocks = {
      {kEnglish, 1252, {"e0", "e1", "e2"}},
      {kSlovak, 1250, {"s0", "s1", ""}},
      {kCzech, 1250, {"c0", "", ""}},
  };
  use_language(kCzech);
  load();
  // Slovak is asked before English, so text 1 is "s1" and not "e1"; it has nothing for text 2,
  // which then comes from English.
  EXPECT_EQ(texts(), (std::vector<std::string>{"c0", "s1", "e2"}));
}

TEST_F(Loader, NoBlockForTheLanguageOrItsFallback) {
  data.text_blocks = {{kBulgarian, 1251, {"b0", "b1"}}, {kEnglish, 1252, {"e0", ""}}};
  use_language(kCzech);
  load();
  // With neither Czech nor Slovak present, English comes next, and its empty text 1 is filled from
  // Bulgarian.
  EXPECT_EQ(texts(), (std::vector<std::string>{"e0", "b1"}));
}

TEST_F(Loader, ScrambledTextsAreReadPlain) {
  data.scrambled = true;
  // The explicit length 4 keeps the leading zero byte, at which a plain C string would end.
  data.text_blocks = {{kEnglish, 1252, {"Hello", std::string("\x00\xFF z", 4)}}};
  load();
  EXPECT_EQ(texts(), (std::vector<std::string>{"Hello", std::string("\x00\xFF z", 4)}));
}

TEST_F(Loader, GlobalTextListOfThreeSharesOneTextObject) {
  std::vector<std::string> t;
  for (int i = 0; i < 8; ++i) t.push_back("t" + std::to_string(i));
  data.text_blocks = {{kEnglish, 1252, t}};
  data.global = tree({{kCodeList, -1, -1, -1, {digits("3"), {kCodeText, kText, 7}}}});
  load();
  const LoadedProgram& lp = loaded_program();
  Stores& s = stores();
  // Eight image texts and three list elements. The elements take slots 8 to 10, after the image's
  // own.
  ASSERT_EQ(s.texts.length(), 11);
  for (int i = 8; i < 11; ++i) EXPECT_TRUE(s.texts.get(i).shares_with(s.texts.get(7)));
  // The image's slot 7 and the three elements hold one object together, so the list costs no
  // copies of the text.
  EXPECT_EQ(s.texts.get(7).refs(), 4);
  const IndexRecord& element = lp.global.records[3];
  EXPECT_EQ(element.store_index, 8);
  EXPECT_EQ(element.list_record, 0);
  EXPECT_EQ(s.lists.get(0).size, 3);
  EXPECT_EQ(lp.texts_after_text_buffer, 8);
  EXPECT_EQ(lp.texts_after_global_lists, 11);
  // A list of size 1 keeps its element in place.
  EXPECT_EQ(lp.global.records[0].list_record, 0);
}

TEST_F(Loader, ListSizes) {
  // The size is kept between 1 and 1048576, hence 1 for "0" and "-5". In the last case the digit 2
  // carries the flag 0x10 and is passed over, so the size is 4 and not 42.
  struct Case {
    Node size;
    int32_t want;
  } cases[] = {
      {digits("0"), 1},
      {digits("-5"), 1},
      {digits("5000000"), 1048576},
      {digits("2.5"), 3},  // add a half and truncate
      {digits("-"), 1},    // a lone minus reads as -1
      {Node{kListSize, -1, -1, 0}, 12},  // no digit items: the name text "12"
      {Node{kListSize, -1, -1, -1, {{kDigit0 + 4}, {kDigit0 + 2, -1, -1, -1, {}, 0x10}}}, 4},
  };
  for (const Case& c : cases) {
    // The fixture's data is reused by every pass, so it starts afresh to keep the previous case's
    // items out.
    data = ImageData::with_editor_defaults();
    data.text_blocks = {{kEnglish, 1252, {"12"}}};
    data.reals = {1.0};
    data.global = tree({{kCodeList, -1, -1, -1, {c.size, {kCodeNumber, kReal, 0}}}});
    load();
    EXPECT_EQ(stores().lists.get(0).size, c.want) << c.want;
    // A longer list adds its elements after the one number from REAL, so size 12 gives 13 slots; a
    // list of size 1 adds none.
    EXPECT_EQ(stores().numbers.length(), c.want > 1 ? 1 + c.want : 1);
  }
}

TEST_F(Loader, ListIndexAndStep) {
  // The index is rounded with halves away from zero and wrapped into the four elements: 9 gives 1,
  // and -2.5 becomes -3 and then 1. The step rounds halves to the even number instead, so 2.5
  // gives 2 and 3.5 gives 4, and it is not wrapped. A step too large for 32 bits becomes
  // INT32_MIN.
  struct Case {
    double index, step;
    int32_t want_index, want_step;
  } cases[] = {
      {-1, 0, 3, 0}, {9, 0, 1, 0}, {2.5, 2.5, 3, 2}, {-2.5, 3.5, 1, 4}, {4, -1, 0, -1},
      {1e300, 1e300, 0, INT32_MIN},
  };
  for (const Case& c : cases) {
    data = ImageData::with_editor_defaults();
    data.reals = {c.index, c.step};
    data.global = tree({{kCodeList, -1, -1, -1,
                         {digits("4"), {kListIndex, kReal, 0}, {kListStep, kReal, 1}}}});
    load();
    EXPECT_EQ(stores().lists.get(0).index, c.want_index) << c.index;
    EXPECT_EQ(stores().lists.get(0).step, c.want_step) << c.step;
  }
}

TEST_F(Loader, DefaultsForEmptyDataBuffers) {
  load();
  Stores& s = stores();
  ASSERT_EQ(s.pictures.length(), 1);
  EXPECT_EQ(s.pictures.get(0)->kind, kTransparencyUnknown);
  EXPECT_EQ(s.pictures.get(0)->refs, 1 + 150);  // the store and every map cell
  // An empty MAP buffer still gives one map, 15 by 10, whose 150 cells all hold the single default
  // picture.
  ASSERT_EQ(s.maps.length(), 1);
  const MapData* map = s.maps.get(0).get();
  EXPECT_EQ(map->width, 15);
  EXPECT_EQ(map->height, 10);
  for (int c = 0; c < 150; ++c) {
    EXPECT_EQ(map->cells[c].picture.get(), s.pictures.get(0).get());
    EXPECT_EQ(map->cells[c].value, 0u);
  }
  // Without any sprite record there are still two slots, both without images. One stored record
  // also gives two slots, the second of them empty.
  ASSERT_EQ(s.sprites.length(), 2);
  EXPECT_TRUE(s.sprites.get(0).images.is_empty_value());
  EXPECT_TRUE(s.sprites.get(1).images.is_empty_value());
  EXPECT_EQ(loaded_program().title.length(), 0);
}

TEST_F(Loader, ObjectsPointIntoTheImage) {
  data.pictures = {u32s({3}), u32s({0})};
  data.pictures[0].insert(data.pictures[0].end(), {1, 2, 3});
  data.maps = {u32s({2, 1, 1, 0x11, 7, 0x22})};  // the second cell names a missing picture
  data.backgrounds = {u32s({0, 5, 1})};
  data.backgrounds[0].push_back(9);
  std::vector<uint8_t> sprite(sizeof(SpriteRecordHeader));
  // Two phases by one direction, so two pictures follow. The 5 still phases are more than there
  // are phases, and -3u is the unsigned form of a level that must be read as -3.
  const SpriteRecordHeader header{2, 1, 5, 8, 4, 70, -3u, 2.5};
  std::memcpy(sprite.data(), &header, sizeof header);
  for (uint32_t len : {1u, 2u}) {
    auto p = u32s({len});
    p.resize(p.size() + len, 0xAB);
    sprite.insert(sprite.end(), p.begin(), p.end());
  }
  data.sprites = {sprite};
  std::vector<uint8_t> pcm(sizeof(SoundRecordHeader));
  const SoundRecordHeader pcm_header{2, 8000, 1, 1, 8};
  std::memcpy(pcm.data(), &pcm_header, sizeof pcm_header);
  pcm.insert(pcm.end(), {0x80, 0x81});
  std::vector<uint8_t> packed(sizeof(SoundRecordHeader));
  // The size 22 covers the format header too, which is 18 bytes plus the 4 extra ones given in its
  // word at 16. This record therefore has a header and no sound bytes after it.
  const SoundRecordHeader packed_header{22, 44100, 85, 2, 0};
  std::memcpy(packed.data(), &packed_header, sizeof packed_header);
  std::vector<uint8_t> format(22, 0);
  format[16] = 4;  // extra-size word: 4 bytes after the 18-byte header
  packed.insert(packed.end(), format.begin(), format.end());
  data.sounds = {pcm, packed};
  data.music = {u32s({3})};
  data.music[0].insert(data.music[0].end(), {'M', 'T', 'h'});
  load();

  Stores& s = stores();
  const ImageView view(bytes);
  const uint8_t* pic = bytes.data() + view.buffer_start(kPicture);
  ASSERT_EQ(s.pictures.length(), 2);
  // A compressed picture points at its length word, not past it. The next record follows after 4 +
  // 3 = 7 bytes.
  EXPECT_EQ(s.pictures.get(0)->pixels, pic);
  EXPECT_EQ(s.pictures.get(1)->pixels, pic + 7);
  EXPECT_EQ(s.pictures.get(0)->kind, kCompressed);
  // Objects whose data lies in the image carry kImageFlag on top of their count; the default
  // picture made for an empty buffer has the bare count.
  EXPECT_EQ(s.pictures.get(0)->refs, kImageFlag + 1);  // the store
  EXPECT_EQ(s.pictures.get(1)->refs, kImageFlag + 2);  // the store and the map cell

  const MapData* map = s.maps.get(0).get();
  EXPECT_EQ(map->width, 2);
  EXPECT_EQ(map->cells[0].picture.get(), s.pictures.get(1).get());
  EXPECT_EQ(map->cells[0].value, 0x11u);
  // A picture number outside the store leaves the cell without a picture and is not treated as
  // damage.
  EXPECT_TRUE(map->cells[1].picture.is_empty_value());

  const BackgroundData* bg = s.backgrounds.get(0).get();
  EXPECT_EQ(bg->width, 1);  // clamped to at least 1
  EXPECT_EQ(bg->height, 5);
  // As with pictures, the pointer is at the length word, which follows the width and height.
  EXPECT_EQ(bg->pixels, bytes.data() + view.buffer_start(kBackgrnd) + 8);
  EXPECT_EQ(bg->texture_entry, -1);
  EXPECT_EQ(bg->refs, kImageFlag + 1);

  ASSERT_EQ(s.sprites.length(), 2);
  const SpriteImageSet* set = s.sprites.get(0).images.get();
  EXPECT_EQ(set->phases, 2);
  EXPECT_EQ(set->still_phases, 2);  // limited to the phases
  EXPECT_EQ(set->delay, 70);
  EXPECT_EQ(set->level, -3);
  EXPECT_EQ(set->steps_per_cell, 2.5);
  const uint8_t* spr = bytes.data() + view.buffer_start(kSprite);
  EXPECT_EQ(set->images[0]->pixels, spr + 32);
  // The first phase takes a length word and 1 byte, so the second starts 5 bytes later.
  EXPECT_EQ(set->images[1]->pixels, spr + 32 + 5);
  EXPECT_EQ(set->images[1]->width, 8);
  EXPECT_EQ(set->images[1]->height, 4);
  EXPECT_TRUE(s.sprites.get(1).images.is_empty_value());

  const uint8_t* snd = bytes.data() + view.buffer_start(kSound);
  EXPECT_EQ(s.sounds.get(0)->data, snd + 12);
  // Uncompressed sound has no format header, so its samples start right after the 12-byte record
  // header.
  EXPECT_EQ(s.sounds.get(0)->header_length, 0);
  EXPECT_EQ(s.sounds.get(0)->refs, kImageFlag + 1);
  EXPECT_EQ(s.sounds.get(1)->format, 85);
  EXPECT_EQ(s.sounds.get(1)->channels, 2);
  EXPECT_EQ(s.sounds.get(1)->header_length, 22);
  // Unlike pictures, music points past its length word, and the length is kept in size.
  EXPECT_EQ(s.music.get(0)->data, bytes.data() + view.buffer_start(kMusic) + 4);
  EXPECT_EQ(s.music.get(0)->size, 3);
}

TEST_F(Loader, TreeIndexing) {
  data.program = tree({
      {kCodeFunction, -1, -1, -1, {{1, -1, 5}, {2, -1, -1, -1, {{3}, {4}}}, {5, -1, -1, -1, {}, 0x80}}},
      {kCodeFunction, -1, -1, -1, {{6}}},
  });
  load();
  const auto& r = loaded_program().program.records;
  const std::vector<int32_t> parents = {-1, 0, 0, 2, 2, 0, -1, 6};
  // A size counts the item itself and everything below it: record 0 has 1 + 1 + 3 + 1 = 6. Adding
  // the size to a record's number gives the first record after its subtree, 0 + 6 = 6 for the
  // second function.
  const std::vector<int32_t> sizes = {6, 1, 3, 1, 1, 1, 2, 1};  // a switched-off item keeps its place
  ASSERT_EQ(r.size(), 8u);
  for (size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(r[k].parent, parents[k]) << k;
    EXPECT_EQ(r[k].subtree_size, sizes[k]) << k;
    EXPECT_EQ(r[k].code_start, -1);
  }
  // The item names no data buffer, yet its data index is still taken over as the store index.
  EXPECT_EQ(r[1].store_index, 5);
  EXPECT_FALSE(is_absent(loaded_program().program, 3));
  EXPECT_TRUE(is_absent(loaded_program().program, 5));

  // A buffer that ends inside an open subtree: sizes stop at the end.
  data.program = {Item{kItemHasChildren, 0, 0, -1, -1, -1, -1, 47},
                  Item{kItemHasChildren, 0, 0, -1, -1, -1, -1, 1}};
  load();
  EXPECT_EQ(loaded_program().program.records[0].subtree_size, 2);
  EXPECT_EQ(loaded_program().program.records[1].subtree_size, 1);
}

TEST_F(Loader, FrameLayout) {
  // A text parameter t, a number n and a list L of size 3 with a number x.
  data.text_blocks = {{kEnglish, 1252, {"t"}}};
  data.reals = {1, 2};
  data.local = tree({
      {kCodeFunction, kProgram, 0, -1,
       {{kIparam, -1, -1, -1,
         {{kCodeText, kText, 0}, {kCodeNumber, kReal, 0},
          {kCodeList, -1, -1, -1, {digits("3"), {kCodeNumber, kReal, 1}}}}}}},
      {kCodeFunction, kProgram, 1, -1, {{kCodeNumber, kReal, 0}, {kCodeList, -1, -1, -1, {{kCodeFlag, kBool, 0}}}}},
  });
  data.bools = {1};
  load();
  const auto& r = loaded_program().local.records;
  // 0 fn, 1 iparam, 2 t, 3 n, 4 L, 5 size, 6 digit, 7 x | 8 fn, 9 number, 10 list, 11 flag
  EXPECT_EQ(r[2].frame_offset, 1);
  // Each type has its own counter, so the text is 1. The numbers need four slots, counted back
  // from the last one declared: the three of the list come first, giving x 3, and n, declared
  // before the list, gets 4.
  EXPECT_EQ(r[3].frame_offset, 4);
  EXPECT_EQ(r[7].frame_offset, 3);
  EXPECT_EQ(r[4].frame_list, 1);
  EXPECT_EQ(r[7].frame_list, 1);
  // Items inside a list carry its number too, here the size item; outside lists it is -1.
  EXPECT_EQ(r[5].frame_list, 1);
  EXPECT_EQ(r[3].frame_list, -1);
  EXPECT_EQ(r[1].frame_offset, -1);
  EXPECT_EQ(r[7].store_index, 1);  // local lists get no slots at load time
  // Just the two numbers of REAL are there, so x keeps its REAL index 1 as its store index.
  EXPECT_EQ(stores().numbers.length(), 2);
  // The counters start again for every definition.
  EXPECT_EQ(r[9].frame_offset, 1);
  // The number and the flag both get 1, as they are of different types; the list holds a single
  // element.
  EXPECT_EQ(r[11].frame_offset, 1);
  EXPECT_EQ(r[10].frame_list, 1);
}

TEST_F(Loader, SpriteDescendantsShareTheDeclaration) {
  data.global = tree({{kCodeSprite, kSprite, 1, -1, {{kCodeNumber, kReal, 0}, {5}}}});
  load();
  const auto& r = loaded_program().global.records;
  // The sprite's slot 1 replaces what the items carry themselves, which is 0 for the number and -1
  // for the other.
  EXPECT_EQ(r[1].store_index, 1);
  EXPECT_EQ(r[2].store_index, 1);
}

TEST_F(Loader, LanguageSwitchRetranslatesImageTextsAndTitle) {
  data.text_blocks = {
      {kEnglish, 1252, {"Main", "yes", "list", "kept"}},
      {kGerman, 1252, {"Haupt", "ja", "Liste", ""}},
  };
  data.global = tree({
      {kCodeList, -1, -1, -1, {digits("2"), {kCodeText, kText, 2}}},
      {kCodeFunction, kLocal, 0, 0},
  });
  data.local = tree({{kCodeFunction, kProgram, 0}});
  data.program = tree({{kCodeFunction}});
  load();
  LoadedProgram& lp = loaded_program();
  EXPECT_EQ(S(lp.title), "Main");
  EXPECT_EQ(lp.title.number(), 0);

  // What the program does before switching: a copy of text 1 pushed as a
  // local, and a changed text that is no longer an image text.
  Stores& s = stores();
  // The four image texts and the list's two elements fill slots 0 to 5, so this copy is slot 6 and
  // the changed text pushed below is slot 7.
  s.texts.push_copy(1);
  Text changed = s.texts.get(1);
  // The change must stay in this copy: slot 1 still holds the image text and is translated later,
  // while the changed text has stopped being one.
  changed.append_char('!');
  s.texts.push(changed);

  // The backend is asked for each new language's keyboard layout.
  struct Layouts : platform::HeadlessBackend {
    std::vector<uint32_t> selected;
    void activate_keyboard_layout(uint32_t id) override { selected.push_back(id); }
  } layouts;
  platform::install_backend(&layouts);
  // switch_language() works on the stores, so a text held elsewhere keeps its old words until
  // translated() looks it up by its number.
  const Text status = s.texts.get(2);  // kept outside the store, like the status bar's

  switch_language(kGerman);
  EXPECT_EQ(language_state().current_id, kGerman);
  EXPECT_EQ(text_state().decimal_separator, ',');
  // Text 3 is empty in German and falls back to the English "kept", as it would at load time. The
  // list elements and the pushed copy follow the image texts they came from.
  EXPECT_EQ(texts(), (std::vector<std::string>{"Haupt", "ja", "Liste", "kept", "Liste", "Liste",
                                               "ja", "yes!"}));
  EXPECT_EQ(S(lp.title), "Haupt");
  EXPECT_EQ(layouts.selected, std::vector<uint32_t>{kGerman});
  EXPECT_EQ(S(translated(status)), "Liste");
  EXPECT_EQ(S(translated(changed)), "yes!");  // no image text any more

  switch_language(kGerman);  // the current language: nothing happens
  // A second request for the same language must not ask for the keyboard layout again.
  EXPECT_EQ(layouts.selected.size(), 1u);
  platform::install_backend(nullptr);

  switch_language(12345);  // no such row: back to the start-up language
  EXPECT_EQ(language_state().current_id, kEnglish);
  EXPECT_EQ(S(lp.title), "Main");
  // The way back from "ja" to "yes" works because the number 1 stays with the text; its words
  // alone would not tell where it came from.
  EXPECT_EQ(S(s.texts.get(6)), "yes");
  EXPECT_EQ(s.texts.get(6).number(), 1);
}

TEST_F(Loader, NumberFromDigitItems) {
  data.text_blocks = {{kEnglish, 1252, {"7.25"}}};
  data.program = tree({
      {16, -1, -1, -1, {{kMinus}, {kDigit0 + 1}, {kPoint}, {kDigit0 + 5}, {28}, {kDigit0 + 2}, {99}}},
      {16, -1, -1, 0},
      {16, -1, -1, -1, {{kMinus}}},
  });
  load();
  const ItemTree& p = loaded_program().program;
  // The items read as minus, 1, point, 5, exponent, 2, so -1.5 * 10^2 = -150; the unknown code 99
  // is passed over.
  EXPECT_EQ(number_from_digits(p, 0), -150.0L);
  // Record 8 has no digit items, so the number is read from its name, text 0.
  EXPECT_EQ(number_from_digits(p, 8), 7.25L);
  EXPECT_EQ(number_from_digits(p, 9), -1.0L);
  // There are 11 records, so 99 is past the end and gives zero.
  EXPECT_EQ(number_from_digits(p, 99), 0.0L);
}

// ---- Damaged images ------------------------------------------------------------------

void expect_damaged(const std::vector<uint8_t>& image, const std::string& names) {
  // Not throwing is a failure too, and the message must contain the given name, so that an error
  // raised for some other record does not pass.
  try {
    load_image(image);
    ADD_FAILURE() << "loaded a damaged image (" << names << ")";
  } catch (const DamagedImage& e) {
    EXPECT_NE(std::string(e.what()).find(names), std::string::npos) << e.what();
  }
}

TEST_F(Loader, DamagedRecordsAreReportedNotRead) {
  // Valid records, then one field overwritten: (buffer, offset in it, value).
  ImageData d = ImageData::with_editor_defaults();
  d.pictures = {u32s({1})};
  d.pictures[0].push_back(7);
  d.maps = {u32s({1, 1, 0, 5})};
  d.backgrounds = {u32s({4, 4, 1})};
  d.backgrounds[0].push_back(9);
  std::vector<uint8_t> sprite(32);
  const SpriteRecordHeader h{1, 1, 1, 1, 1, 0, 0, 0};
  std::memcpy(sprite.data(), &h, 32);
  const auto phase = u32s({0});
  sprite.insert(sprite.end(), phase.begin(), phase.end());
  d.sprites = {sprite};
  std::vector<uint8_t> sound(12);
  const SoundRecordHeader sh{4, 8000, 1, 1, 8};
  std::memcpy(sound.data(), &sh, 12);
  sound.resize(16);
  d.sounds = {sound};
  d.music = {u32s({0}), u32s({1})};
  d.music[1].push_back('x');
  const std::vector<uint8_t> good = write_image(d);
  const ImageView view(good);
  // This shows that the refusals below come from the patches and not from the records built above.
  load_image(good);  // the undamaged image loads

  // Some values are chosen to wrap: 0xFFFFFFFF squared is 1 in 32 bits, so the sprite would seem
  // to have one phase image, and 0x80000000 squared is 0, a map without cells. Offset 8 in the
  // sound record is the format word, changed from 1 to 2. Offset 4 in MUSIC is record 1, since
  // record 0 is only a length word.
  struct Case {
    const char* names;
    int buffer;
    std::vector<std::pair<size_t, uint32_t>> patches;
  } cases[] = {
      {"PICTURE record 0", kPicture, {{0, 100}}},
      {"MAP record 0", kMap, {{0, 0x80000000u}, {4, 0x80000000u}}},
      {"MAP record 0", kMap, {{0, 0}, {4, 7}}},
      {"BACKGRND record 0", kBackgrnd, {{8, 9}}},
      {"BACKGRND record 0", kBackgrnd, {{0, 0x90000000u}}},
      {"SPRITE record 0", kSprite, {{0, 0xFFFFFFFFu}, {4, 0xFFFFFFFFu}}},
      {"SPRITE record 0", kSprite, {{0, 0}}},
      {"SPRITE record 0 phase image 0", kSprite, {{32, 2}}},
      {"SOUND record 0", kSound, {{8, 2}}},  // compressed, but shorter than a format header
      {"SOUND record 0", kSound, {{0, 0x7FFFFFFFu}}},
      {"MUSIC record 1", kMusic, {{4, 5}}},
  };
  for (const Case& c : cases) {
    // A fresh copy per case keeps earlier patches out; the buffer starts still hold, as no patch
    // touches a descriptor.
    std::vector<uint8_t> image = good;
    for (auto [at, value] : c.patches) {
      std::memcpy(image.data() + view.buffer_start(c.buffer) + at, &value, 4);
    }
    expect_damaged(image, c.names);
  }
}

TEST_F(Loader, DamagedTextsAreReported) {
  data.text_blocks = {{kEnglish, 1252, {"ab", "cd"}}, {kGerman, 1252, {"ef", "gh"}}};
  const std::vector<uint8_t> good = write_image(data);
  const ImageView view(good);
  const size_t text = view.buffer_start(kText);

  std::vector<uint8_t> long_text = good;
  const uint32_t huge = 0xFFFFFFF0u;
  // The 8 bytes are the block's language and code page, the 6 are the length and letters of "ab".
  std::memcpy(long_text.data() + text + 8 + 6, &huge, 4);  // the second text of block 0
  expect_damaged(long_text, "TEXT block 0");

  std::vector<uint8_t> many_blocks = good;
  const uint32_t blocks = 3;
  // TEXT's descriptor starts after the 16 fixed bytes and the descriptors before it; its extra
  // words are at 16, and the second of them is the number of blocks. Blocks count from 0, so the
  // missing third one is reported as block 2.
  std::memcpy(many_blocks.data() + 16 + kText * 32 + 16 + 4, &blocks, 4);
  expect_damaged(many_blocks, "TEXT block 2");

  std::vector<uint8_t> no_blocks = good;
  const uint32_t zero = 0;
  std::memcpy(no_blocks.data() + 16 + kText * 32 + 16 + 4, &zero, 4);
  // With no blocks declared, the stored texts belong to none, so the buffer as a whole is
  // reported.
  expect_damaged(no_blocks, "TEXT buffer");
}

TEST_F(Loader, MutatedImagesLoadOrFailCleanly) {
  data.text_blocks = {{kEnglish, 1252, {"Main", "a"}}, {kCzech, 1250, {"Hlavn\xED", "b"}}};
  data.reals = {4, -1};
  data.global = tree({{kCodeList, -1, -1, -1, {digits("3"), {kCodeText, kText, 1}, {kListIndex, kReal, 1}}},
                      {kCodeFunction, kLocal, 0, 0}});
  data.local = tree({{kCodeFunction, kProgram, 0, -1, {{kCodeNumber, kReal, 0}}}});
  data.program = tree({{kCodeFunction, -1, -1, -1, {{16, -1, -1, 1}}}});
  data.pictures = {u32s({1})};
  data.pictures[0].push_back(3);
  data.maps = {u32s({1, 1, 0, 5})};
  const std::vector<uint8_t> good = write_image(data);
  // The fixed seed makes every run try the same images, so a failure can be repeated.
  std::mt19937 rng(1234);
  int damaged_count = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> image = good;
    const int flips = 1 + int(rng() % 4);
    for (int f = 0; f < flips; ++f) {
      // Mostly the header and buffers' lengths, where damage matters most.
      const size_t at = rng() % 2 ? rng() % kHeaderSize : kHeaderSize + rng() % (image.size() - kHeaderSize);
      image[at] = uint8_t(rng());
    }
    // About one round in eight also loses 1 to 64 bytes at the end, so that buffers may run past
    // the image.
    if (rng() % 8 == 0) image.resize(image.size() - 1 - rng() % 64);
    try {
      load_image(image);
    } catch (const DamagedImage&) {
      ++damaged_count;
    }
  }
  // Without a single refusal the changes would not have reached the loader's checks, and the test
  // would prove little.
  EXPECT_GT(damaged_count, 0);
}

}  // namespace
}  // namespace zk::image
