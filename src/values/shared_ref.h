// Shared, reference-counted value objects. Every object of the large value
// kinds (texts aside, which have their own handle) begins with a 32-bit
// reference count; a holder owns one count. Objects whose data lie in the
// program image carry kImageFlag in their count so that releases never
// bring them to zero.
#pragma once

#include <cstdint>
#include <utility>

namespace zk {

inline constexpr int32_t kImageFlag = 0x40000000;

// Each kind specialises this with:
//   static T* empty();            the static empty object (baseline count 1)
//   static void destroy(T* obj);  frees the object and what it owns
//   static T* clone(T* obj);      a private copy with count 1
template <typename T>
struct SharedTraits;

// A holder of one count of a shared object. Never null: a default holder
// shares the kind's empty object. Copying shares; assignment takes the new
// count before dropping the old one, so self-assignment keeps the object.
template <typename T>
class Ref {
 public:
  Ref() : p_(SharedTraits<T>::empty()) { ++p_->refs; }
  Ref(const Ref& other) : p_(other.p_) { ++p_->refs; }
  Ref(Ref&& other) noexcept : p_(other.p_) { other.p_ = take_empty(); }
  ~Ref() { drop(p_); }

  Ref& operator=(const Ref& other) {
    ++other.p_->refs;
    T* old = p_;
    p_ = other.p_;
    drop(old);
    return *this;
  }
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      T* old = p_;
      p_ = other.p_;
      other.p_ = take_empty();
      drop(old);
    }
    return *this;
  }

  // Takes over a count the caller already owns (a new object's count 1, or
  // the image flag plus one for an object over image bytes).
  static Ref adopt(T* obj) { return Ref(obj, 0); }
  // Shares an object held elsewhere.
  static Ref share(T* obj) {
    ++obj->refs;
    return Ref(obj, 0);
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  bool is_empty_value() const { return p_ == SharedTraits<T>::empty(); }
  bool operator==(const Ref& other) const { return p_ == other.p_; }

  // Before changing the object in place: a shared object (count 2 or more,
  // which includes every object over image bytes and the empty object) is
  // replaced by a private copy with count 1.
  T* make_unique() {
    if (p_->refs >= 2) {
      T* copy = SharedTraits<T>::clone(p_);
      --p_->refs;
      p_ = copy;
    }
    return p_;
  }

 private:
  Ref(T* obj, int) : p_(obj) {}
  static T* take_empty() {
    T* e = SharedTraits<T>::empty();
    ++e->refs;
    return e;
  }
  static void drop(T* obj) {
    if (--obj->refs == 0) SharedTraits<T>::destroy(obj);
  }

  T* p_;
};

}  // namespace zk
