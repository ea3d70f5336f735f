// Variable, list, frame and call routines. Every routine is generated per
// value kind from one template; operands were resolved by the compiler.
#include "interp/variables.h"

#include <algorithm>

#include "interp/control_flow.h"
#include "interp/list_rules.h"
#include "interp/stores.h"

namespace zk::interp {

// Counts the levels still free, not the levels in use: each call lowers it around its body and
// raises it again, and a body runs while the lowered value is at least 0.
int call_depth = kCallDepthLimit;
// Both hooks start as empty functions, so the routines below call them without a null test.
void (*background_map_assigned)() = [] {};
void (*sprites_released)(int32_t, int32_t) = [](int32_t, int32_t) {};
// Without the sprites, a sprite variable only takes the image set.
void (*sprite_images_assigned)(int32_t, const SpriteImages&) = [](int32_t i, const SpriteImages& images) {
  // The slot is not tested here: assign checks that it exists before it calls this hook, and any
  // other caller has to do the same.
  stores().sprites.slot(i)->images = images;
};

namespace {

// ---- the store of each kind and how its values travel

template <Kind K>
struct KindTraits;

// Each specialisation ties a kind to its element type and its store. The primary template has no
// body, so using a kind without an entry fails to compile.
template <>
struct KindTraits<Kind::Number> {
  using E = double;
  static Store<double>& store() { return stores().numbers; }
};
template <>
struct KindTraits<Kind::Flag> {
  using E = uint8_t;
  static Store<uint8_t>& store() { return stores().flags; }
};
#define ZK_HOLDER_KIND(K, Type, member)              \
  template <>                                        \
  struct KindTraits<K> {                             \
    using E = Type;                                  \
    static Store<Type>& store() { return stores().member; } \
  };
ZK_HOLDER_KIND(Kind::Text, Text, texts)
ZK_HOLDER_KIND(Kind::Picture, Picture, pictures)
ZK_HOLDER_KIND(Kind::Background, Background, backgrounds)
ZK_HOLDER_KIND(Kind::Sound, Sound, sounds)
ZK_HOLDER_KIND(Kind::Music, Music, music)
ZK_HOLDER_KIND(Kind::Map, Map, maps)
ZK_HOLDER_KIND(Kind::Sprite, SpriteRecord, sprites)
#undef ZK_HOLDER_KIND

// ---- list records (the rules are in list_rules.h)

using lists::global_record;
using lists::local_record;
// These two share one signature, so set_index and set_step further down can take either as their
// find argument.
ListRecord* global_list(int32_t r) { return global_record(r); }
ListRecord* local_list(int32_t m) { return local_record(m); }

// ---- slot addressing per access variant

enum class Access { Global, GlobalList, Local, LocalList };

// Local addresses count back from the store's end, so they hold for the length at the moment of
// the call: with 20 elements, op1 5 and list index 2, a local list access reaches slot 20 - 5 + 2
// = 17. Anything pushed and not yet popped would shift the result, which is why callers resolve
// the slot before they evaluate a value.
template <Kind K, Access A>
struct Slot {
  // Resolves the slot index; for list elements also returns the record so
  // that it can be advanced after the access.
  static int32_t index(const ExecItem& it, ListRecord*& rec) {
    auto& s = KindTraits<K>::store();
    rec = nullptr;
    switch (A) {
      case Access::Global: return it.op1;
      case Access::GlobalList: rec = global_list(it.op2); return lists::element_slot(it.op1, rec);
      case Access::Local: return s.length() - it.op1;
      case Access::LocalList:
        rec = local_list(it.op2);
        return lists::element_slot(s.length() - it.op1, rec);
    }
    return -1;
  }
};

void advance(ListRecord* rec) { lists::step(rec); }

// A list record may have moved if the store grew during an evaluation:
// find it again from the operands.
template <Access A>
ListRecord* refetch(const ExecItem& it) {
  // A local record is found from the current length of the record store, so this gives the same
  // list again provided the evaluation popped every record it pushed.
  if constexpr (A == Access::GlobalList) return global_list(it.op2);
  if constexpr (A == Access::LocalList) return local_list(it.op2);
  return nullptr;
}

// ---- reads

template <Kind K, Access A>
long double read_number(const ExecItem* self) {
  const ExecItem& it = *self;
  // Global slots were checked at compile time, so this path skips the range test and has no record
  // to advance. The other variants go through get, which yields 0 for a slot outside the store.
  if constexpr (A == Access::Global) return KindTraits<K>::store().global(it.op1);
  ListRecord* rec;
  const int32_t i = Slot<K, A>::index(it, rec);
  const long double v = KindTraits<K>::store().get(i);
  advance(rec);
  return v;
}

template <Kind K, Access A>
bool read_flag(const ExecItem* self) {
  const ExecItem& it = *self;
  if constexpr (A == Access::Global) return KindTraits<K>::store().global(it.op1) != 0;
  ListRecord* rec;
  const int32_t i = Slot<K, A>::index(it, rec);
  const bool v = KindTraits<K>::store().get(i) != 0;
  advance(rec);
  return v;
}

template <Kind K, Access A>
void read_holder(const ExecItem* self, void* holder) {
  const ExecItem& it = *self;
  ListRecord* rec;
  const int32_t i = Slot<K, A>::index(it, rec);
  // This is a reference into the store, so it has to be copied out before anything can push and
  // move the elements.
  const auto& v = KindTraits<K>::store().get(i);
  if constexpr (K == Kind::Sprite) {
    // A sprite read hands over the image set alone; the other fields of the caller's record stay
    // as they were.
    static_cast<SpriteRecord*>(holder)->images = v.images;
  } else {
    *static_cast<typename KindTraits<K>::E*>(holder) = v;
  }
  advance(rec);
}

template <Kind K, Access A>
void* read_routine() {
  if constexpr (K == Kind::Number) return routine_ptr(read_number<K, A>);
  else if constexpr (K == Kind::Flag) return routine_ptr(read_flag<K, A>);
  else return routine_ptr(read_holder<K, A>);
}

// ---- assignments: slot first, then the value, then store and step

template <Kind K, Access A>
void assign(const ExecItem* self) {
  // The target slot is fixed before the value runs, so a value that moves the same list's index
  // cannot redirect the write. With index 0, step 1 and size 5, assigning a list's element to
  // itself reads slot 0 and moves the index to 1, then writes slot 0 and moves it to 2.
  const ExecItem& it = *self;
  ListRecord* rec;
  const int32_t i = Slot<K, A>::index(it, rec);
  // This refers to the store object and not to an element, so it stays valid when the evaluation
  // below makes the buffer grow.
  auto& s = KindTraits<K>::store();
  const ExecItem* next;
  if constexpr (K == Kind::Number) {
    const double v = static_cast<double>(exec_num(self + 1, next));
    if constexpr (A == Access::Global) s.global(i) = v;
    else s.set(i, v);
  } else if constexpr (K == Kind::Flag) {
    const uint8_t v = exec_flag(self + 1, next) ? 1 : 0;
    if constexpr (A == Access::Global) s.global(i) = v;
    else s.set(i, v);
  } else if constexpr (K == Kind::Sprite) {
    SpriteRecord v;
    exec_hold(self + 1, &v, next);
    // The images go through the hook instead of s.set, which would overwrite the whole record. A
    // slot out of range skips the hook, but the value has been evaluated and the list still steps.
    if (s.slot(i)) sprite_images_assigned(i, v.images);
  } else {
    typename KindTraits<K>::E v;
    exec_hold(self + 1, &v, next);
    s.set(i, v);
    if constexpr (K == Kind::Map && (A == Access::Global || A == Access::GlobalList)) {
      // Map slot 0 has a listener, told after the new map is in place so that it can read it from
      // the store. Local variants are left out at compile time.
      if (i == 0) background_map_assigned();
    }
  }
  // The step starts from the index as the evaluation left it, not from the one that chose the
  // slot.
  advance(refetch<A>(it));
}

// ---- frames

template <Kind K>
void push_copy(const ExecItem* self) {
  KindTraits<K>::store().push_copy(self->op1);
}
template <Kind K>
void push_copies(const ExecItem* self) {
  // op1 is the source slot and op2 the count; all copies take the source's value from before the
  // first push.
  KindTraits<K>::store().push_copies(self->op1, self->op2);
}
template <Kind K>
void push_value(const ExecItem* self) {
  auto& s = KindTraits<K>::store();
  const ExecItem* next;
  if constexpr (K == Kind::Number) {
    // The operand is evaluated in full before the push, so its local addresses count from a store
    // that does not yet hold this parameter.
    s.push(static_cast<double>(exec_num(self + 1, next)));
  } else if constexpr (K == Kind::Flag) {
    s.push(exec_flag(self + 1, next) ? 1 : 0);
  } else if constexpr (K == Kind::Sprite) {
    SpriteRecord v;
    exec_hold(self + 1, &v, next);
    s.push(v);
  } else {
    typename KindTraits<K>::E v;
    exec_hold(self + 1, &v, next);
    s.push(v);
  }
}
template <Kind K>
void pop(const ExecItem* self) {
  auto& s = KindTraits<K>::store();
  if constexpr (K == Kind::Sprite) {
    // The count is clamped as Store::pop clamps it, so the hook gets the exact range about to go,
    // end excluded: with 12 sprites and op1 3 it receives 9 and 12. It has to run before the pop,
    // while those records still exist.
    const int32_t n = std::min(self->op1, s.length());
    if (n > 0) sprites_released(s.length() - n, s.length());
  }
  s.pop(self->op1);
}

// ---- calls

// Runs the items of a frame or release block (f, always a frame_block)
// without dispatching to the block itself.
[[gnu::always_inline]] inline void run_frame_items(const ExecItem* f) {
  // op1 holds the number of items less one, so 0 runs one item and a negative value runs none.
  // exec_cmd moves c past the item and its operands, whatever their length.
  const ExecItem* c = f + 1;
  for (int32_t n = f->op1; n >= 0; --n) exec_cmd(c, c);
}

// Runs the frame block after the call item, the body (within the depth
// limit), then returns the release block for the caller to run.
const ExecItem* enter_and_run_body(const ExecItem* call) {
  const ExecItem* frame = call + 1;
  run_frame_items(frame);
  const int32_t body = call->op1;
  // At the depth limit, or with a negative body index, just the body is skipped. The frame has
  // already been pushed and the caller still releases it, so the stores stay balanced and a value
  // call reads its result slot as the frame left it.
  if (--call_depth >= 0 && body >= 0) run_block_at(g.items.data() + body);
  ++call_depth;
  // A return or break ends at the call that ran the body; other stop bits stay set, so they reach
  // the code around the call.
  g.stop &= ~(kStopReturn | kStopBreak);
  // The frame's extent covers the block item and all its contents, so the release block starts
  // right after it.
  return frame + frame->extent;
}

void run_release(const ExecItem* release) { run_frame_items(release); }

template <Kind K>
long double call_number(const ExecItem* self) {
  // op2 is the result's distance from the end of the store, measured with the frame still in
  // place: with 40 elements after the body and op2 3, slot 37 is read. It must be read before the
  // release pops it.
  const int32_t d = self->op2;
  const ExecItem* release = enter_and_run_body(self);
  auto& s = KindTraits<K>::store();
  // A double: it is kept across the release as one.
  const double v = s.get(s.length() - d);
  run_release(release);
  return v;
}

template <Kind K>
bool call_flag(const ExecItem* self) {
  const int32_t d = self->op2;
  const ExecItem* release = enter_and_run_body(self);
  auto& s = KindTraits<K>::store();
  const bool v = s.get(s.length() - d) != 0;
  run_release(release);
  return v;
}

template <Kind K>
void call_holder(const ExecItem* self, void* holder) {
  const int32_t d = self->op2;
  const ExecItem* release = enter_and_run_body(self);
  auto& s = KindTraits<K>::store();
  // The reference points into the frame that the release destroys, so the value is copied to the
  // holder first.
  const auto& v = s.get(s.length() - d);
  if constexpr (K == Kind::Sprite) {
    static_cast<SpriteRecord*>(holder)->images = v.images;
  } else {
    *static_cast<typename KindTraits<K>::E*>(holder) = v;
  }
  run_release(release);
}

// ---- calls whose frames hold numbers and flags only: the frame's pushes
// and the release's pops run in place, without a dispatch each.

[[gnu::always_inline]] inline const ExecItem* push_plain_frame(const ExecItem* frame) {
  // Comparing the routine pointer picks out the two number pushes to run in place; flag items fall
  // through to the ordinary dispatch. Items run in order, because a later operand may address the
  // parameters pushed before it.
  const ExecItem* c = frame + 1;
  for (int32_t n = frame->op1; n >= 0; --n) {
    const OwnCmd r = c->routine.own_cmd;
    if (r == push_value<Kind::Number>) {
      // exec_num writes the position after the operand back into c, which steps over operands of
      // any length. A copy has no operand, so there c moves by one.
      const double v = static_cast<double>(exec_num(c + 1, c));
      stores().numbers.push(v);
    } else if (r == push_copy<Kind::Number>) {
      stores().numbers.push_copy(c->op1);
      ++c;
    } else {
      exec_cmd(c, c);
    }
  }
  // After the last item c stands on the release block, so the frame's extent is not needed here.
  return c;
}

[[gnu::always_inline]] inline void pop_plain_frame(const ExecItem* release) {
  const ExecItem* c = release + 1;
  for (int32_t n = release->op1; n >= 0; --n) {
    if (c->routine.own_cmd == pop<Kind::Number>) {
      stores().numbers.pop(c->op1);
      ++c;
    } else {
      exec_cmd(c, c);
    }
  }
}

[[gnu::always_inline]] inline const ExecItem* run_plain_call(const ExecItem* self) {
  // The frame is pushed before the depth is lowered, so calls inside parameter operands count at
  // the caller's level, as in enter_and_run_body.
  const ExecItem* release = push_plain_frame(self + 1);
  const int32_t body = self->op1;
  if (--call_depth >= 0 && body >= 0) run_block_at(g.items.data() + body);
  ++call_depth;
  g.stop &= ~(kStopReturn | kStopBreak);
  return release;
}

template <Kind K>
long double call_plain_number(const ExecItem* self) {
  const int32_t d = self->op2;
  const ExecItem* release = run_plain_call(self);
  auto& s = KindTraits<K>::store();
  const double v = s.get(s.length() - d);
  pop_plain_frame(release);
  return v;
}

template <Kind K>
bool call_plain_flag(const ExecItem* self) {
  const int32_t d = self->op2;
  const ExecItem* release = run_plain_call(self);
  auto& s = KindTraits<K>::store();
  const bool v = s.get(s.length() - d) != 0;
  pop_plain_frame(release);
  return v;
}

template <Kind K>
void* plain_call_routine() {
  // Kinds other than number and flag have no plain call and get null, so the entry has to be
  // tested before use.
  if constexpr (K == Kind::Number) return routine_ptr(call_plain_number<K>);
  else if constexpr (K == Kind::Flag) return routine_ptr(call_plain_flag<K>);
  else return nullptr;
}

template <Kind K>
void* call_routine() {
  if constexpr (K == Kind::Number) return routine_ptr(call_number<K>);
  else if constexpr (K == Kind::Flag) return routine_ptr(call_flag<K>);
  else return routine_ptr(call_holder<K>);
}

// ---- empty values (parameter defaults)

long double empty_number(const ExecItem*) { return 0; }
bool empty_flag(const ExecItem*) { return false; }
template <Kind K>
void empty_holder(const ExecItem*, void* holder) {
  if constexpr (K == Kind::Sprite) {
    // Matches the sprite read: the image set is cleared and the rest of the record is left alone.
    static_cast<SpriteRecord*>(holder)->images = SpriteImages();
  } else {
    *static_cast<typename KindTraits<K>::E*>(holder) = typename KindTraits<K>::E();
  }
}
template <Kind K>
void* empty_routine() {
  if constexpr (K == Kind::Number) return routine_ptr(empty_number);
  else if constexpr (K == Kind::Flag) return routine_ptr(empty_flag);
  else return routine_ptr(empty_holder<K>);
}

template <Kind K>
VariableRoutines make_routines() {
  // The entries are matched to the fields of VariableRoutines by position, so both orders have to
  // change together; a swap between two entries of the same type would still compile.
  return VariableRoutines{
      read_routine<K, Access::Global>(),
      read_routine<K, Access::GlobalList>(),
      read_routine<K, Access::Local>(),
      read_routine<K, Access::LocalList>(),
      assign<K, Access::Global>,
      assign<K, Access::GlobalList>,
      assign<K, Access::Local>,
      assign<K, Access::LocalList>,
      push_copy<K>,
      push_copies<K>,
      push_value<K>,
      pop<K>,
      call_routine<K>(),
      empty_routine<K>(),
      plain_call_routine<K>(),
  };
}

// ---- case over texts and objects

template <Kind K>
bool same_value(const typename KindTraits<K>::E& a, const typename KindTraits<K>::E& b) {
  // Two sprites count as equal when their image sets are equal, whatever else their records hold.
  if constexpr (K == Kind::Text) return equals(a, b);
  else if constexpr (K == Kind::Sprite) return a.images == b.images;
  else return a == b;
}

template <Kind K>
void case_holder(const ExecItem* self) {
  // The selector is evaluated once, then the values one at a time until the first match, so values
  // after the match are not evaluated and a duplicate value cannot win. With op1 0 the default
  // block follows the selector directly.
  const int32_t n = self->op1;
  typename KindTraits<K>::E sel;
  const ExecItem* v;
  exec_hold(self + 1, &sel, v);
  const ExecItem* target = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    const ExecItem* const value = v;
    typename KindTraits<K>::E val;
    exec_hold(value, &val, v);
    if (same_value<K>(sel, val)) {
      // skip is counted from the value's own first item, which is why that position is kept while
      // v moves on to the next value.
      target = value + value->skip;
      break;
    }
  }
  // No match: the default block, after the last value.
  exec_cmd(target ? target : v);
}

}  // namespace

const VariableRoutines* variable_routines(Kind k) {
  // Built on the first call and kept for the whole run, so the returned pointers stay valid. The
  // row order must agree with the indices in the switch below.
  static const VariableRoutines table[] = {
      make_routines<Kind::Number>(),  make_routines<Kind::Flag>(),
      make_routines<Kind::Text>(),    make_routines<Kind::Picture>(),
      make_routines<Kind::Background>(), make_routines<Kind::Sound>(),
      make_routines<Kind::Music>(),   make_routines<Kind::Map>(),
      make_routines<Kind::Sprite>(),
  };
  switch (k) {
    case Kind::Number: return &table[0];
    case Kind::Flag: return &table[1];
    case Kind::Text: return &table[2];
    case Kind::Picture: return &table[3];
    case Kind::Background: return &table[4];
    case Kind::Sound: return &table[5];
    case Kind::Music: return &table[6];
    case Kind::Map: return &table[7];
    case Kind::Sprite: return &table[8];
    default: return nullptr;
  }
}

void* case_object_routine(int kind) {
  // Numbers and flags have no object comparison and land in the default, which yields a routine
  // that does nothing instead of null.
  switch (static_cast<Kind>(kind)) {
    case Kind::Text: return routine_ptr(case_holder<Kind::Text>);
    case Kind::Picture: return routine_ptr(case_holder<Kind::Picture>);
    case Kind::Background: return routine_ptr(case_holder<Kind::Background>);
    case Kind::Sound: return routine_ptr(case_holder<Kind::Sound>);
    case Kind::Music: return routine_ptr(case_holder<Kind::Music>);
    case Kind::Map: return routine_ptr(case_holder<Kind::Map>);
    case Kind::Sprite: return routine_ptr(case_holder<Kind::Sprite>);
    default: return routine_ptr(do_nothing);
  }
}

void call_command(const ExecItem* self) {
  const ExecItem* release = enter_and_run_body(self);
  run_release(release);
}

// The inner call returns the release block, so the frame is popped after the body has finished.
void call_command_plain(const ExecItem* self) { pop_plain_frame(run_plain_call(self)); }

// For calls with nothing to push: no frame or release items are looked at, while the depth limit
// and the clearing of return and break work as in the other calls.
void call_frameless(const ExecItem* self) {
  const int32_t body = self->op1;
  if (--call_depth >= 0 && body >= 0) run_block_at(g.items.data() + body);
  ++call_depth;
  g.stop &= ~(kStopReturn | kStopBreak);
}

void frame_block(const ExecItem* self) { run_frame_items(self); }

void push_list_record(const ExecItem* self) { stores().lists.push_copy(self->op1); }
void pop_list_records(const ExecItem* self) { stores().lists.pop(self->op1); }

long double list_index_global(const ExecItem* self) {
  // A list that does not exist reads as index 0, and its step likewise as 0 in the routines below.
  const ListRecord* r = global_list(self->op1);
  return r ? r->index : 0;
}
long double list_index_local(const ExecItem* self) {
  const ListRecord* r = local_list(self->op1);
  return r ? r->index : 0;
}
long double list_step_global(const ExecItem* self) {
  const ListRecord* r = global_list(self->op1);
  return r ? r->step : 0;
}
long double list_step_local(const ExecItem* self) {
  const ListRecord* r = local_list(self->op1);
  return r ? r->step : 0;
}

namespace {

void set_index(const ExecItem* self, ListRecord* (*find)(int32_t)) {
  const int32_t op = self->op1;
  const ExecItem* next;
  const int32_t v = to_int_operand(exec_num(self + 1, next));
  // The record is looked up after the operand has run, since the operand may push records and move
  // the buffer. If there is no such list, the operand's effects remain and the value is dropped.
  // An index outside the list wraps: 7 in a list of 5 becomes 2, and -1 becomes 4.
  if (ListRecord* r = find(op)) lists::set_index(*r, v);
}

void set_step(const ExecItem* self, ListRecord* (*find)(int32_t)) {
  const int32_t op = self->op1;
  const ExecItem* next;
  const int32_t v = to_int_operand(exec_num(self + 1, next));
  // The remainder keeps the sign, so in a list of 5 a step of -7 is stored as -2 and a step of 5
  // as 0, which leaves the index still.
  if (ListRecord* r = find(op)) lists::set_step(*r, v);
}

}  // namespace

void set_list_index_global(const ExecItem* self) { set_index(self, global_list); }
void set_list_index_local(const ExecItem* self) { set_index(self, local_list); }
void set_list_step_global(const ExecItem* self) { set_step(self, global_list); }
void set_list_step_local(const ExecItem* self) { set_step(self, local_list); }

namespace {

template <Access A>
long double sprite_slot(const ExecItem* self) {
  ListRecord* rec;
  // Yields the slot's number instead of its content, without a range check, and steps the list as
  // a read would: first slot 30, index 2, size 4 and step 1 give 32 and leave the index at 3.
  const int32_t i = Slot<Kind::Sprite, A>::index(*self, rec);
  advance(rec);
  return i;
}

}  // namespace

const SpriteSlotRoutines& sprite_slot_routines() {
  // The four entries follow the order of Access, and are matched by position to the fields of
  // SpriteSlotRoutines.
  static const SpriteSlotRoutines r{sprite_slot<Access::Global>, sprite_slot<Access::GlobalList>,
                                    sprite_slot<Access::Local>, sprite_slot<Access::LocalList>};
  return r;
}

}  // namespace zk::interp
