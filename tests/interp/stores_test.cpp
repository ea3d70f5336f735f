/*
 * Exercises the element stores through their return values and reference counts: reads outside a
 * store, copying pushes, pops, growth, replacement and freeing. Handles kept outside the store act
 * as probes, since a count one too high or too low shows a reference leaked or lost. Pushes return
 * the index of the first new element and pops return the length that is left, so the checks can
 * follow the store's state from call to call. The cases build their own Stores, except the last,
 * which uses the shared one from stores() and empties it first.
 */
#include "interp/stores.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zk {
namespace {

Text T(const std::string& s) { return Text(s.data(), int(s.size())); }

TEST(Stores, OutOfRangeReadsGiveTheEmptyValue) {
  Stores s;
  EXPECT_EQ(s.numbers.get(0), 0.0);
  EXPECT_EQ(s.flags.get(-1), 0);
  // Five texts make 0 to 4 the valid indexes, so 5 is the first one past the end and 4 the last
  // that must still read its own value.
  for (int i = 0; i < 5; ++i) s.texts.push(T("t" + std::to_string(i)));
  // Comparing the block pointer, not the characters, requires the one shared empty block; a newly
  // made empty text would fail here.
  EXPECT_EQ(s.texts.get(5).block(), empty_text_data());
  EXPECT_EQ(s.texts.get(-1).block(), empty_text_data());
  EXPECT_EQ(std::string(s.texts.get(4).view()), "t4");
  EXPECT_TRUE(s.pictures.get(0).is_empty_value());
  // Object kinds give a usable default object even from an empty store, so a caller may
  // dereference the result without checking the index.
  EXPECT_EQ(s.backgrounds.get(0)->width, 32);
  EXPECT_EQ(s.backgrounds.get(0)->height, 32);
  EXPECT_EQ(s.maps.get(0)->width, 1);
  EXPECT_EQ(s.maps.get(0)->height, 1);
  EXPECT_EQ(s.sounds.get(3)->rate, 22050);
  EXPECT_EQ(s.sounds.get(3)->bits, 16);
  EXPECT_EQ(s.music.get(3)->size, 0);
  const SpriteRecord& sprite = s.sprites.get(0);
  EXPECT_TRUE(sprite.images.is_empty_value());
  EXPECT_EQ(sprite.images->phases, 1);
  EXPECT_EQ(sprite.steps_left, -1);
  EXPECT_EQ(sprite.status_value, -1);
  const ListRecord& list = s.lists.get(7);
  EXPECT_EQ(list.index, 0);
  EXPECT_EQ(list.size, 1);
  EXPECT_EQ(list.step, 0);
}

TEST(Stores, PushCopiesSharesOneObject) {
  Stores s;
  s.texts.push(T("a"));
  s.texts.push(T("b"));
  const Text t = T("shared");
  s.texts.push(t);
  // One count is the local handle, the other the element just pushed.
  ASSERT_EQ(t.refs(), 2);
  // The return value is the index of the first copy. Three more holders take the count from 2 to
  // 5, because no text is duplicated.
  EXPECT_EQ(s.texts.push_copies(2, 3), 3);
  EXPECT_EQ(s.texts.length(), 6);
  EXPECT_EQ(t.refs(), 5);
  for (int i = 3; i < 6; ++i) EXPECT_TRUE(s.texts.get(i).shares_with(t));

  // An index not below the length appends empty values.
  EXPECT_EQ(s.texts.push_copies(99, 2), 6);
  EXPECT_TRUE(s.texts.get(7).empty());
  EXPECT_EQ(s.texts.push_copy(99), 8);
  EXPECT_TRUE(s.texts.get(8).empty());
  // Zero copies add nothing, yet the result is still the index where the first one would have
  // gone, here the length 9.
  EXPECT_EQ(s.texts.push_copies(0, 0), 9);
  EXPECT_EQ(s.texts.length(), 9);
}

TEST(Stores, PopReleasesFromTheTop) {
  Stores s;
  const Text t = T("x");
  for (int i = 0; i < 4; ++i) s.texts.push(t);
  EXPECT_EQ(t.refs(), 5);
  EXPECT_EQ(s.texts.pop(1), 3);
  EXPECT_EQ(t.refs(), 4);
  // Asking for more than the 3 elements left empties the store and stops there; the local handle
  // then holds the only count.
  EXPECT_EQ(s.texts.pop(10), 0);
  EXPECT_EQ(t.refs(), 1);
  EXPECT_EQ(s.texts.pop(3), 0);
  s.numbers.push(1.5);
  // A negative count removes nothing, so the one number stays.
  EXPECT_EQ(s.numbers.pop(-2), 1);
}

TEST(Stores, GrowthDoublesFromTheInitialCapacityAndKeepsElements) {
  Stores s;
  // The stores have different element types, so each row reaches its own through captureless
  // lambdas that share one signature.
  struct {
    int32_t initial;
    int32_t (*grow)(Stores&, int32_t);
    int32_t (*cap)(Stores&);
  } kinds[] = {
      {512, [](Stores& s, int32_t n) { return s.numbers.push_copies(0, n); },
       [](Stores& s) { return s.numbers.capacity(); }},
      {4096, [](Stores& s, int32_t n) { return s.flags.push_copies(0, n); },
       [](Stores& s) { return s.flags.capacity(); }},
      {1024, [](Stores& s, int32_t n) { return s.texts.push_copies(0, n); },
       [](Stores& s) { return s.texts.capacity(); }},
      {256, [](Stores& s, int32_t n) { return s.lists.push_copies(0, n); },
       [](Stores& s) { return s.lists.capacity(); }},
  };
  for (auto& k : kinds) {
    EXPECT_EQ(k.cap(s), 0);
    // Index 0 does not exist yet in the empty store, so this appends one empty value and causes
    // the first allocation.
    k.grow(s, 1);
    EXPECT_EQ(k.cap(s), k.initial);
    k.grow(s, k.initial);  // one past the first capacity
    EXPECT_EQ(k.cap(s), 2 * k.initial);
  }

  // Elements survive the buffer moving, and pushing a value read from the
  // store itself at the moment it grows copies it before the move.
  Stores t;
  // Fills the store exactly to its capacity, so that the next push has to move the buffer.
  for (int i = 0; i < 1024; ++i) t.texts.push(T(std::to_string(i)));
  ASSERT_EQ(t.texts.capacity(), 1024);
  t.texts.push(t.texts.get(1000));
  EXPECT_EQ(t.texts.capacity(), 2048);
  EXPECT_EQ(std::string(t.texts.get(1024).view()), "1000");
  EXPECT_EQ(std::string(t.texts.get(17).view()), "17");
  // Elements 1000 and 1024 share one text; a third count would mean the move had left a reference
  // behind.
  EXPECT_EQ(t.texts.get(1000).refs(), 2);
}

TEST(Stores, SetTakesTheNewReferenceFirst) {
  Stores s;
  s.texts.push(T("only"));
  Text* slot = s.texts.slot(0);
  ASSERT_NE(slot, nullptr);
  ASSERT_EQ(slot->refs(), 1);
  // The argument refers to the slot's own text, whose count is 1. Releasing the old value before
  // counting the new one would bring it to zero and free the text about to be stored.
  s.texts.set(0, s.texts.get(0));
  EXPECT_EQ(std::string(s.texts.get(0).view()), "only");
  EXPECT_EQ(s.texts.get(0).refs(), 1);

  Picture p = new_picture();
  s.pictures.push(p);
  p = Picture();  // the store holds the only count now
  ASSERT_EQ(s.pictures.get(0)->refs, 1);
  s.pictures.set(0, s.pictures.get(0));
  EXPECT_EQ(s.pictures.get(0)->refs, 1);
  EXPECT_EQ(s.pictures.get(0)->kind, kTransparencyUnknown);

  s.texts.set(5, T("ignored"));  // outside the store: nothing happens
  EXPECT_EQ(s.texts.length(), 1);
}

TEST(Stores, ImageObjectsSurviveAllTheirHolders) {
  static const uint8_t samples[4] = {1, 2, 3, 4};
  Sound sound = sound_over_image(4, 11025, 1, 1, 8, 0, samples);
  SoundData* raw = sound.get();
  Stores s;
  for (int i = 0; i < 10; ++i) s.sounds.push(sound);
  // The flag is added to an ordinary count: ten elements and the creating handle make 11.
  EXPECT_EQ(raw->refs, kImageFlag + 11);
  sound = Sound();  // the creating handle goes too
  s.sounds.pop(10);
  // Every holder has released it; the flag keeps it from being freed.
  EXPECT_EQ(raw->refs, kImageFlag);
  s.sounds.push(Sound::share(raw));
  EXPECT_EQ(s.sounds.get(0)->rate, 11025);
  EXPECT_EQ(s.sounds.get(0)->data[3], 4);
}

TEST(Stores, ChangingOneOfTwoSharingHoldersCopies) {
  Stores s;
  static const uint8_t samples[4] = {10, 20, 30, 40};
  s.sounds.push(sound_over_image(4, 8000, 1, 1, 8, 0, samples));
  s.sounds.push_copy(0);
  // Both slots must point to one object first, or the separation below would prove nothing.
  ASSERT_EQ(s.sounds.get(0).get(), s.sounds.get(1).get());

  Sound* second = s.sounds.slot(1);
  // Gives this holder its own object and its own sample bytes. Only after that may the const be
  // cast away, since the shared bytes belong to the image.
  SoundData* own = second->make_unique();
  const_cast<uint8_t*>(own->data)[0] = 99;
  own->rate = 44100;
  EXPECT_NE(s.sounds.get(0).get(), s.sounds.get(1).get());
  EXPECT_EQ(s.sounds.get(0)->rate, 8000);
  EXPECT_EQ(s.sounds.get(0)->data[0], 10);
  EXPECT_EQ(samples[0], 10);  // the image bytes are never written
  EXPECT_EQ(s.sounds.get(1)->data[0], 99);
  EXPECT_EQ(s.sounds.get(1)->refs, 1);

  // The same for a map: the copy shares the cell pictures.
  Map m = new_map(2, 2);
  m->cells[0].picture = new_picture();
  s.maps.push(m);
  s.maps.push(m);
  // A further handle to the shared map: make_unique detaches it alone, and slot 1 changes only
  // when set stores it back.
  Map changed = s.maps.get(1);
  changed.make_unique()->cells[3].value = 7;
  s.maps.set(1, changed);
  EXPECT_EQ(s.maps.get(0)->cells[3].value, 0u);
  EXPECT_EQ(s.maps.get(1)->cells[3].value, 7u);
  EXPECT_EQ(s.maps.get(0)->cells[0].picture.get(), s.maps.get(1)->cells[0].picture.get());
}

TEST(Stores, TheEmptyValueIsCopiedBeforeAChange) {
  Stores s;
  s.sprites.push(SpriteRecord{});
  SpriteRecord* sprite = s.sprites.slot(0);
  // The images here are the shared empty set. Writing to it directly would change the default seen
  // by its other holders, so even this value must be copied first.
  SpriteImageSet* own = sprite->images.make_unique();
  own->delay = 99;
  EXPECT_EQ(SharedTraits<SpriteImageSet>::empty()->delay, kDefaultSpriteDelay);
  EXPECT_EQ(s.sprites.get(0).images->delay, 99);
  // Index 1 is past the end, so this reads the default again and shows that it kept its delay.
  EXPECT_EQ(s.sprites.get(1).images->delay, kDefaultSpriteDelay);
}

TEST(Stores, ListRecordStore) {
  Stores s;
  EXPECT_EQ(s.lists.push_default(), 0);
  s.lists.slot(0)->index = 3;
  s.lists.slot(0)->size = 4;
  s.lists.slot(0)->step = -1;
  EXPECT_EQ(s.lists.push_copy(0), 1);
  EXPECT_EQ(s.lists.get(1).index, 3);
  EXPECT_EQ(s.lists.get(1).size, 4);
  EXPECT_EQ(s.lists.get(1).step, -1);
  // No element 9 exists, so a default record is appended, with size 1 and not 0.
  EXPECT_EQ(s.lists.push_copy(9), 2);
  EXPECT_EQ(s.lists.get(2).size, 1);
  EXPECT_EQ(s.lists.get(2).reserved, 0);
}

TEST(Stores, FreeAllReleasesEverything) {
  Stores& s = stores();
  // The shared stores may still hold elements from earlier tests in the process, which would upset
  // the lengths checked below.
  s.free_all();
  const Text t = T("kept");
  s.texts.push(t);
  s.texts.push(t);
  s.numbers.push(2.0);
  s.free_all();
  EXPECT_EQ(t.refs(), 1);
  EXPECT_EQ(s.texts.length(), 0);
  // The buffer goes too, not only the elements, so the next push starts again from the initial
  // capacity.
  EXPECT_EQ(s.texts.capacity(), 0);
  EXPECT_EQ(s.numbers.length(), 0);
  EXPECT_EQ(s.length(51), 0);
  // Calls that pick a store by number answer -1 for a number without a store, while 51 has one and
  // reports its length.
  EXPECT_EQ(s.length(1), -1);
  EXPECT_EQ(s.push_copies(1, 0, 3), -1);
}

}  // namespace
}  // namespace zk
