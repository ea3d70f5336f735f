// The typed stores: one growable array per value kind plus the list-record
// store. Each is at once the table of global variables (its bottom, filled
// by the loader), the element area of global lists and the stack of the
// running calls' locals (its top). Elements move when a store grows, so no
// pointer to an element is kept across a push.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "frame/memory.h"
#include "frame/out_of_memory.h"
#include "pictures/map.h"
#include "pictures/picture.h"
#include "pictures/sprite.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "values/text.h"

namespace zk {

// A list's record: current index, size, automatic index step, and a fourth
// field that is always 0.
struct ListRecord {
  int32_t index = 0;
  int32_t size = 1;
  int32_t step = 0;
  int32_t reserved = 0;
};
static_assert(sizeof(ListRecord) == 16);

// E is a plain value (double, flag byte, list record) or a holder of a
// shared object (Text, Ref<...>, SpriteRecord). Holders are single
// pointers plus plain data, so moving the buffer moves them intact.
template <typename E>
class Store {
 public:
  constexpr explicit Store(int32_t initial_capacity) : initial_(initial_capacity) {}
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store() { free_all(); }

  int32_t length() const { return len_; }
  int32_t capacity() const { return cap_; }

  // The value of an empty slot of this kind.
  static const E& empty_value() {
    static const E e{};
    return e;
  }

  int32_t push(const E& value) {
    E copy(value);  // `value` may be an element of this store
    reserve_one();
    new (&buf_[len_]) E(std::move(copy));
    return len_++;
  }

  int32_t push_copy(int32_t index) { return push(get(index)); }

  // n >= 1 copies of element `index` as it was before the first append.
  int32_t push_copies(int32_t index, int32_t n) {
    const int32_t first = len_;
    if (n < 1) return first;
    E copy(get(index));
    reserve(int64_t(len_) + n);
    for (int32_t i = 0; i < n; ++i) new (&buf_[len_++]) E(copy);
    return first;
  }

  // n >= 0 more slots of a plain kind at the top, for the caller to fill
  // at once: one capacity check for a whole frame. Valid until the next push.
  E* append(int32_t n) {
    static_assert(std::is_trivially_copyable_v<E> && std::is_trivially_destructible_v<E>);
    if (int64_t(len_) + n > cap_) [[unlikely]] grow(int64_t(len_) + n);
    E* p = buf_ + len_;
    len_ += n;
    return p;
  }

  // Removes the top min(n, length) elements, releasing from the top down.
  int32_t pop(int32_t n) {
    if (n > len_) n = len_;
    for (; n > 0; --n) buf_[--len_].~E();
    return len_;
  }

  // Out-of-range reads give the empty value.
  const E& get(int32_t index) const {
    return (index >= 0 && index < len_) ? buf_[index] : empty_value();
  }

  // The slot of a global variable (or of a text constant), unchecked: the
  // compiler checked the index against the store as the loader filled it,
  // and that bottom part stays for the whole run (frames come and go above
  // it). Valid only until the next push.
  E& global(int32_t index) { return buf_[index]; }
  const E& global(int32_t index) const { return buf_[index]; }

  // The slot itself, for in-place changes; null when out of range. Valid
  // only until the next push.
  E* slot(int32_t index) { return (index >= 0 && index < len_) ? &buf_[index] : nullptr; }

  // Holders take the new count before dropping the old one, so setting a
  // slot to what it holds keeps the object. Out-of-range indices are ignored.
  void set(int32_t index, const E& value) {
    if (index >= 0 && index < len_) buf_[index] = value;
  }

  void free_all() {
    pop(len_);
    mem::free(buf_);
    buf_ = nullptr;
    cap_ = 0;
  }

 private:
  void reserve_one() {
    if (len_ == cap_) reserve(int64_t(len_) + 1);
  }
  [[gnu::noinline]] void grow(int64_t needed) { reserve(needed); }
  void reserve(int64_t needed) {
    if (needed <= cap_) return;
    int64_t cap = cap_ == 0 ? initial_ : cap_;
    while (cap < needed) cap *= 2;
    // Lengths are 32-bit; a store that would pass that cannot be held.
    if (cap > INT32_MAX) cap = INT32_MAX;
    if (needed > cap) out_of_memory_stop();
    buf_ = static_cast<E*>(mem::reallocate(buf_, std::ptrdiff_t(cap) * std::ptrdiff_t(sizeof(E))));
    cap_ = int32_t(cap);
  }

  E* buf_ = nullptr;
  int32_t len_ = 0;
  int32_t cap_ = 0;
  int32_t initial_;
};

class ListStore : public Store<ListRecord> {
 public:
  using Store::Store;
  int32_t push_default() { return push(ListRecord{}); }
};

struct Stores {
  Store<double> numbers{512};          // 43
  Store<uint8_t> flags{4096};          // 63, 0 or 1
  Store<Text> texts{1024};             // 51
  Store<Picture> pictures{1024};       // 44
  Store<Background> backgrounds{1024}; // 246
  Store<Sound> sounds{1024};           // 45
  Store<Music> music{1024};            // 46
  Store<Map> maps{1024};               // 48
  Store<SpriteRecord> sprites{1024};   // 49
  ListStore lists{256};                // list records

  // Length of the store that function code `code` names, -1 for others.
  int32_t length(int32_t code) const;
  // push copies on the store of `code`; -1 for a code that names no store.
  int32_t push_copies(int32_t code, int32_t index, int32_t n);
  // Releases every element of every store and frees the buffers.
  void free_all();
};

// Holds the one set of stores without destroying it: at exit the memory
// manager releases its heap as a whole.
union StoresHolder {
  Stores value;
  constexpr StoresHolder() : value() {}
  ~StoresHolder() {}
};
extern constinit StoresHolder g_stores;

// The one set of stores of the runtime; every variable access goes through
// it, so it is a constant-initialised global rather than a function-local
// static with its guard.
inline Stores& stores() { return g_stores.value; }

// True for the function codes that name a value store (43, 44, 45, 46, 48,
// 49, 51, 63, 246).
bool is_store_kind(int32_t code);

}  // namespace zk
