#include "compiler/compiler.h"

#include "compiler/element_codes.h"
#include <array>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "compiler/fuse_functions.h"
#include "compiler/fuse_loops.h"
#include "compiler/fuse_operands.h"
#include "compiler/routines.h"
#include "frame/out_of_memory.h"
#include "interp/control_flow.h"
#include "interp/variables.h"

namespace zk {

using image::Item;
using interp::g;

Kind kind_of_data_code(int32_t code) {
  switch (code) {
    case image::kCodeNumber: return Kind::Number;
    case image::kCodeFlag: return Kind::Flag;
    case image::kCodeText: return Kind::Text;
    case image::kCodePicture: return Kind::Picture;
    case image::kCodeBackground: return Kind::Background;
    case image::kCodeSound: return Kind::Sound;
    case image::kCodeMusic: return Kind::Music;
    case image::kCodeMap: return Kind::Map;
    case image::kCodeSprite: return Kind::Sprite;
    default: return Kind::None;
  }
}

int32_t data_code_of(Kind k) {
  switch (k) {
    case Kind::Number: return image::kCodeNumber;
    case Kind::Flag: return image::kCodeFlag;
    case Kind::Text: return image::kCodeText;
    case Kind::Picture: return image::kCodePicture;
    case Kind::Background: return image::kCodeBackground;
    case Kind::Sound: return image::kCodeSound;
    case Kind::Music: return image::kCodeMusic;
    case Kind::Map: return image::kCodeMap;
    case Kind::Sprite: return image::kCodeSprite;
    default: return -1;
  }
}

namespace {

constexpr int32_t kParam = 20000;
constexpr int32_t kCallAsCommand = 20047;

// Frame counters per kind (indexed by Kind) and for list records.
struct FrameCounters {
  std::array<int32_t, kKindCount> kind{};
  int32_t lists = 0;
};

// A frame offset while frames are being built: more slots than a store can
// hold can never be pushed, so the memory for them cannot be had.
int32_t frame_sum(int32_t a, int32_t b) {
  const int64_t n = int64_t(a) + b;
  if (n > INT32_MAX) out_of_memory_stop();
  return int32_t(n);
}

// The order in which a call's frame is released.
constexpr Kind kReleaseOrder[] = {Kind::Number, Kind::Text,       Kind::Flag,
                                  Kind::Picture, Kind::Map,       Kind::Background,
                                  Kind::Sprite,  Kind::Sound,     Kind::Music};

// The elements that only compute a value from their operands: number,
// logic and text functions. Nothing they do sets a stop flag or reaches the
// window, so loops and blocks made of them and of the interpreter's plain
// routines need no stop checks between their commands.
bool computes_only(int32_t code) {
  return (code >= 16 && code <= 42) || (code >= 89 && code <= 120) || code == 239 || code == 240 ||
         (code >= 277 && code <= 293) || code == 296 || code == 297 || (code >= 380 && code <= 382) || code == 424 || code == 512;
}

class Compiler {
 public:
  explicit Compiler(CompileInput& in) : in_(in) {}

  void run() {
    g.items.clear();
    g.items.reserve(256);
    const TreeView& p = in_.program;
    // 1. Every top-level tree of PROGRAM is a function body.
    for (int32_t i = 0; i < p.count; i += std::max(1, p.records[i].subtree_size)) {
      if (p.records[i].parent != -1) break;  // not a top-level tree: malformed
      p.records[i].code_start = count();
      block_commands(i);
    }
    // 2. The call of the main function.
    g.main_start = count();
    if (!compile_call(-1, kCallAsCommand)) {
      g.main_start = 0;
    }
    fuse_operands(g.items);
    fuse_functions(g.items);
    fuse_loops(g.items, plain_loops_);
    // 3. Call targets: PROGRAM index -> code start.
    for (int32_t idx : calls_) {
      ExecItem& e = g.items[idx];
      e.op1 = p.records[e.op1].code_start;
      choose_number_call(g.items, size_t(idx));
    }
  }

 private:
  CompileInput& in_;
  FrameCounters fc_;
  std::vector<int32_t> calls_;  // exec indices of call items
  std::vector<PlainLoop> plain_loops_;  // the plain loops and their bodies
  // Counts the items emitted so far that can set a stop flag or run
  // something outside the interpreter (calls, break, return, waits, loops,
  // the other elements): a subtree during which it did not change is plain.
  int64_t unplain_ = 0;
  std::vector<int32_t> block_starts_;  // see block()

  // ---- exec array
  int32_t count() const { return static_cast<int32_t>(g.items.size()); }
  // An element's routine.
  int32_t emit(void* routine, int32_t op1 = -1, int32_t op2 = -1) {
    ExecItem e{};
    e.routine.raw = routine;
    e.op1 = op1;
    e.op2 = op2;
    e.skip = 0;
    e.extent = 0;
    g.items.push_back(e);
    return count() - 1;
  }
  // One of the interpreter's own routines: its extent is one item until
  // the operands that follow it are known (set_extent).
  int32_t emit_own(void* routine, int32_t op1 = -1, int32_t op2 = -1) {
    const int32_t i = emit(routine, op1, op2);
    g.items[i].extent = 1;
    return i;
  }
  template <typename F>
  int32_t emit_fn(F f, int32_t op1 = -1, int32_t op2 = -1) {
    return emit_own(routine_ptr(f), op1, op2);
  }
  // The item at `start` heads everything emitted since.
  void set_extent(int32_t start) {
    if (g.items[start].extent != 0) g.items[start].extent = count() - start;
  }
  void truncate(int32_t index) {
    g.items.resize(static_cast<size_t>(index));
    std::erase_if(plain_loops_, [index](const PlainLoop& l) { return l.loop >= index; });
  }
  int32_t emit_constant(double v) {
    const int32_t i = emit_fn(interp::number_constant);
    g.items[i].set_constant(v);
    return i;
  }

  // ---- tree navigation (PROGRAM unless told otherwise)
  static bool valid(const TreeView& t, int32_t i) { return i >= 0 && i < t.count; }
  const Item& item(int32_t i) const { return in_.program.items[i]; }
  const TreeRecord& rec(int32_t i) const { return in_.program.records[i]; }
  static int32_t first_child(const TreeView& t, int32_t i) {
    if (!valid(t, i) || !t.items[i].has_children() || i + 1 >= t.count) return -1;
    return i + 1;
  }
  static int32_t next_sibling(const TreeView& t, int32_t i) {
    if (!t.items[i].has_next()) return -1;
    const int32_t n = i + std::max(1, t.records[i].subtree_size);
    if (n >= t.count || t.records[n].parent != t.records[i].parent) return -1;
    return n;
  }
  template <typename F>
  void for_children(const TreeView& t, int32_t i, F f) const {
    for (int32_t c = first_child(t, i); c != -1; c = next_sibling(t, c)) {
      if (!f(c)) return;
    }
  }
  bool usable(int32_t i) const { return valid(in_.program, i) && !item(i).switched_off(); }

  // ---- compile by kind
  bool compile(Kind k, int32_t i) {
    if (!usable(i)) return false;
    // Each level of nesting is a level of native recursion here and when the
    // program runs (times the active calls): the loader bounds the depth,
    // and start-up runs both on a stack made for that depth.
    // The own routines that head operands get their extent where they are
    // emitted: single items at once, the others once their operands are.
    switch (k) {
      case Kind::Command: return compile_command(i);
      case Kind::Number: return compile_number(i);
      case Kind::Flag: return compile_flag(i);
      default: return compile_object(k, i);
    }
  }

  // Emits `routine` (one of the interpreter's own), then the item's first
  // child compiled as kind k.
  bool emit_with_value(Kind k, int32_t i, void* routine, int32_t op1 = -1, int32_t op2 = -1) {
    const int32_t start = emit_own(routine, op1, op2);
    const int32_t c = first_child(in_.program, i);
    if (c == -1 || !compile(k, c)) {
      truncate(start);
      return false;
    }
    set_extent(start);
    return true;
  }

  void emit_default(const ParamSlot& p) {
    switch (p.kind) {
      case Kind::Number: emit_constant(p.number_default); break;
      case Kind::Flag: emit_fn(p.flag_default ? interp::flag_true : interp::flag_false); break;
      case Kind::Command: emit_fn(interp::do_nothing); break;
      default:
        if (const auto* r = interp::variable_routines(p.kind)) {
          emit_own(r->empty_value);
        } else {
          emit_fn(interp::do_nothing);
        }
        break;
    }
  }

  // Finds the parameter slot's expression and compiles it, else the default.
  void parameter(Kind k, int32_t i, int32_t code, const ParamSlot* def) {
    bool done = false;
    for_children(in_.program, i, [&](int32_t c) {
      if (item(c).code + kParam == code && !item(c).switched_off()) {
        const int32_t e = first_child(in_.program, c);
        if (e != -1 && compile(k, e)) {
          done = true;
          return false;
        }
      }
      return true;
    });
    if (!done) {
      if (def) {
        emit_default(*def);
      } else {
        ParamSlot p{code - kParam, k};
        emit_default(p);
      }
    }
  }
  void parameter_number(int32_t i, int32_t code, double def) {
    ParamSlot p{code - kParam, Kind::Number, def};
    parameter(Kind::Number, i, code, &p);
  }
  void parameter_flag(int32_t i, int32_t code, bool def) {
    ParamSlot p{code - kParam, Kind::Flag, 0, uint8_t(def)};
    parameter(Kind::Flag, i, code, &p);
  }

  // A command slot: the first slot child whose children compile as a block.
  void parameter_block(int32_t i, int32_t code) {
    const int32_t start = count();
    bool done = false;
    for_children(in_.program, i, [&](int32_t c) {
      if (item(c).code + kParam == code && !item(c).switched_off() && item(c).has_children()) {
        if (block_commands(c)) {
          done = true;
          return false;
        }
      }
      return true;
    });
    if (!done) emit_fn(interp::do_nothing);
    g.items[start].skip = count() - start;
  }

  // Visits the children of i in order, groups (code 1) with children being
  // transparent.
  template <typename F>
  void visit_flat(int32_t i, F f) {
    for_children(in_.program, i, [&](int32_t c) {
      if (item(c).code == code::group && item(c).has_children() && !item(c).switched_off()) {
        visit_flat(c, f);
      } else {
        f(c);
      }
      return true;
    });
  }

  // A block of children compiled by kind k under a header routine (the
  // interpreter's own for command blocks, an element's for the others).
  // Command blocks always compile (possibly to do-nothing); others fail
  // when no child compiles.
  bool block(Kind k, int32_t i, void* several, void* single) {
    const int32_t h = k == Kind::Command ? emit_own(several, -1) : emit(several, -1);
    const int64_t unplain_before = unplain_;
    // The blocks being compiled share one stack of their commands' starts
    // (nested blocks push above and pop back to where they began).
    const size_t first = block_starts_.size();
    visit_flat(i, [&](int32_t c) {
      const int32_t s = count();
      if (compile(k, c)) {
        g.items[h].op1 += 1;
        block_starts_.push_back(s);
      }
    });
    // Every command's first item: the distance to the end of the block.
    for (size_t j = first; j < block_starts_.size(); ++j) {
      const int32_t st = block_starts_[j];
      g.items[st].skip = count() - st;
    }
    block_starts_.resize(first);
    if (g.items[h].op1 == -1) {
      if (k == Kind::Command) {
        g.items[h].routine.own_cmd = interp::do_nothing;
        set_extent(h);
        return true;
      }
      truncate(h);
      return false;
    }
    if (g.items[h].op1 == 0) {
      g.items[h].routine.raw = single;
    } else if (k == Kind::Command && unplain_ == unplain_before) {
      g.items[h].routine.own_cmd = interp::block_plain;
    }
    set_extent(h);
    return true;
  }
  bool block_commands(int32_t i) {
    return block(Kind::Command, i, routine_ptr(interp::block_several),
                 routine_ptr(interp::block_single));
  }

  // ---- generic elements from the element table
  bool compile_element(Kind k, int32_t i) {
    const int32_t code = item(i).code;
    const ElementInfo* info = element_by_code(code);
    if (!info) {
      if (element_without_row(code)) throw UnsupportedElement(code, k);
      return false;
    }
    const ElementForm* form = element_form(*info, k);
    if (!form) return false;
    void* routine = find_routine(code, k);
    if (!routine) {
      // A code the kind compilers build in place that reached this point is
      // malformed (a variable code without its declaration, ...): dropped.
      if (compiled_in_place(code, k)) return false;
      throw UnsupportedElement(code, k);
    }
    if (!computes_only(code)) ++unplain_;
    if (form->nary) return block(form->value, i, routine, routine);
    const int32_t start = emit(routine);
    if (element_on_sprite(code) && !sprite_operand(i)) {
      truncate(start);
      return false;
    }
    if (form->value != Kind::None) {
      const int32_t c = first_child(in_.program, i);
      const int32_t value_start = count();
      const bool has_value = c != -1 && compile(form->value, c);
      if (!has_value && !form->value_optional) {
        truncate(start);
        return false;
      }
      if (!has_value) truncate(value_start);
      // An optional value tells the routine in op1 whether it is there.
      if (form->value_optional) g.items[start].op1 = has_value ? 1 : 0;
    }
    for (const ParamSlot& p : form->params) {
      if (p.kind == Kind::Command) {
        parameter_block(i, kParam + p.slot_code);
      } else {
        parameter(p.kind, i, kParam + p.slot_code, &p);
      }
    }
    return true;
  }

  // The store index of the sprite an element of one sprite refers to, as
  // the element's first operand.
  bool sprite_operand(int32_t i) {
    const VarRef v = resolve_var(i, Kind::Sprite, true);
    if (!v.ok) return false;
    const interp::SpriteSlotRoutines& r = interp::sprite_slot_routines();
    emit_own(routine_ptr(v.local ? (v.in_list ? r.local_list : r.local) : (v.in_list ? r.global_list : r.global)),
             v.op1, v.op2);
    return true;
  }

  // ---- variables
  struct VarRef {
    bool ok = false;
    bool local = false;
    bool in_list = false;
    int32_t op1 = -1, op2 = -1;
  };

  // Resolves a use of a declared variable of kind k.
  VarRef resolve_var(int32_t i, Kind k, bool adjust_for_frame) {
    VarRef v;
    const Item& it = item(i);
    const int32_t len = in_.store_length(k);
    if (it.ref_buffer == image::kGlobal) {
      const TreeView& t = in_.global;
      if (!valid(t, it.ref_index)) return v;
      const TreeRecord& r = t.records[it.ref_index];
      if (r.store_index < 0 || r.store_index >= len) return v;
      v.ok = true;
      v.in_list = r.list_record >= 0;
      v.op1 = r.store_index;
      v.op2 = r.list_record;
    } else if (it.ref_buffer == image::kLocal) {
      const TreeView& t = in_.local;
      if (!valid(t, it.ref_index)) return v;
      const TreeRecord& r = t.records[it.ref_index];
      if (r.store_index < 0 || r.store_index >= len || r.frame_offset < 0) return v;
      v.ok = true;
      v.local = true;
      v.in_list = r.list_record >= 0 && r.frame_list >= 0;
      v.op1 = frame_sum(r.frame_offset, adjust_for_frame ? fc_.kind[size_t(k)] : 0);
      v.op2 = frame_sum(r.frame_list, adjust_for_frame ? fc_.lists : 0);
    }
    return v;
  }

  bool read_var(Kind k, int32_t i) {
    const auto* r = interp::variable_routines(k);
    if (!r) return false;
    VarRef v = resolve_var(i, k, true);
    if (!v.ok) return false;
    void* routine = v.local ? (v.in_list ? r->read_local_list : r->read_local)
                            : (v.in_list ? r->read_global_list : r->read_global);
    emit_own(routine, v.op1, v.op2);
    return true;
  }

  bool assign_var(Kind k, int32_t i) {
    const auto* r = interp::variable_routines(k);
    if (!r) return false;
    VarRef v = resolve_var(i, k, false);
    if (!v.ok) return false;
    interp::OwnCmd routine = v.local ? (v.in_list ? r->assign_local_list : r->assign_local)
                                     : (v.in_list ? r->assign_global_list : r->assign_global);
    // Maps and sprites tell the display and the sprites of the new value.
    if (k != Kind::Number && k != Kind::Flag && k != Kind::Text) ++unplain_;
    return emit_with_value(k, i, routine_ptr(routine), v.op1, v.op2);
  }

  // List index (256), step (257) and size (255) of the list the item names.
  struct ListRef {
    bool ok = false;
    bool local = false;
    int32_t op = -1;
    int32_t size = 1;
  };
  ListRef resolve_list(int32_t i, bool adjust_for_frame) {
    ListRef l;
    const Item& it = item(i);
    const TreeView* t = it.ref_buffer == image::kGlobal  ? &in_.global
                        : it.ref_buffer == image::kLocal ? &in_.local
                                                         : nullptr;
    if (!t || !valid(*t, it.ref_index)) return l;
    const TreeRecord& r = t->records[it.ref_index];
    if (r.list_record < 0) return l;
    l.size = in_.list_size(r.list_record);
    if (it.ref_buffer == image::kGlobal) {
      l.ok = true;
      l.op = r.list_record;
    } else {
      if (r.frame_list < 0) return l;
      l.ok = true;
      l.local = true;
      l.op = frame_sum(r.frame_list, adjust_for_frame ? fc_.lists : 0);
    }
    return l;
  }

  // ---- command compiler
  bool compile_command(int32_t i) {
    const int32_t code = item(i).code;
    switch (code) {
      case code::if_: {
        const int32_t h = emit_fn(interp::if_routine);
        parameter_flag(i, kParam + code::if_cond, true);
        parameter_block(i, kParam + code::then);
        parameter_block(i, kParam + code::else_);
        set_extent(h);
        return true;
      }
      case code::while_: {
        const int32_t h = emit_fn(interp::while_routine);
        const int64_t unplain_before = unplain_;
        parameter_flag(i, kParam + code::while_cond, false);
        const int32_t body = count();
        parameter_block(i, kParam + code::while_body);
        if (unplain_ == unplain_before) {
          g.items[h].routine.own_cmd = interp::while_plain;
          plain_loops_.push_back({h, body});
        }
        ++unplain_;  // the loop service
        set_extent(h);
        return true;
      }
      case code::repeat: {
        const int32_t h = emit_fn(interp::repeat_routine);
        const int64_t unplain_before = unplain_;
        parameter_number(i, kParam + code::repeat_num, 0);
        const int32_t body = count();
        parameter_block(i, kParam + code::while_body);
        if (unplain_ == unplain_before) {
          g.items[h].routine.own_cmd = interp::repeat_plain;
          plain_loops_.push_back({h, body});
        }
        ++unplain_;
        set_extent(h);
        return true;
      }
      case code::break_: ++unplain_; emit_fn(interp::break_routine); return true;
      case code::return_: ++unplain_; emit_fn(interp::return_routine); return true;
      case code::wait:
        ++unplain_;
        if (emit_with_value(Kind::Number, i, routine_ptr(interp::wait_routine))) return true;
        emit_fn(interp::wait_tick_routine);
        return true;
      case code::case_: return compile_case(i);
      case code::function: return compile_call(i, kCallAsCommand);
      case code::list_index:
      case code::list_step: {
        ListRef l = resolve_list(i, false);
        if (!l.ok) return false;
        interp::OwnCmd r = code == code::list_index
                                   ? (l.local ? interp::set_list_index_local : interp::set_list_index_global)
                                   : (l.local ? interp::set_list_step_local : interp::set_list_step_global);
        return emit_with_value(Kind::Number, i, routine_ptr(r), l.op);
      }
      default: break;
    }
    if (item(i).ref_buffer == image::kGlobal || item(i).ref_buffer == image::kLocal) {
      const Kind k = kind_of_data_code(code);
      if (k != Kind::None) return assign_var(k, i);
    }
    return compile_element(Kind::Command, i);
  }

  // ---- number compiler
  bool compile_number(int32_t i) {
    const int32_t code = item(i).code;
    switch (code) {
      case code::num: {
        emit_constant(static_cast<double>(in_.number_constant(i)));
        return true;
      }
      case code::angle_0: emit_constant(0); return true;
      case code::function: return compile_call(i, kParam + image::kCodeNumber);
      case code::list_size: {
        ListRef l = resolve_list(i, true);
        if (!l.ok) return false;
        emit_constant(l.size);
        return true;
      }
      case code::list_index:
      case code::list_step: {
        ListRef l = resolve_list(i, true);
        if (!l.ok) return false;
        interp::OwnNum r = code == code::list_index
                                   ? (l.local ? interp::list_index_local : interp::list_index_global)
                                   : (l.local ? interp::list_step_local : interp::list_step_global);
        emit_fn(r, l.op);
        return true;
      }
      default: break;
    }
    if (code >= 17 && code <= 26) {
      emit_constant(code - 17);
      return true;
    }
    if (code == image::kCodeNumber &&
        (item(i).ref_buffer == image::kGlobal || item(i).ref_buffer == image::kLocal)) {
      return read_var(Kind::Number, i);
    }
    return compile_element(Kind::Number, i);
  }

  // ---- flag compiler
  bool compile_flag(int32_t i) {
    const int32_t code = item(i).code;
    switch (code) {
      case code::true_: emit_fn(interp::flag_true); return true;
      case code::false_: emit_fn(interp::flag_false); return true;
      case code::function: return compile_call(i, kParam + image::kCodeFlag);
      default: break;
    }
    if (code == image::kCodeFlag &&
        (item(i).ref_buffer == image::kGlobal || item(i).ref_buffer == image::kLocal)) {
      return read_var(Kind::Flag, i);
    }
    return compile_element(Kind::Flag, i);
  }

  // ---- text, picture, background, sound, music, map, sprite compilers
  bool compile_object(Kind k, int32_t i) {
    const int32_t code = item(i).code;
    if (code == code::function) return compile_call(i, kParam + data_code_of(k));
    if (k == Kind::Text && code == code::text_const) {  // text constant
      const int32_t name = item(i).name;
      if (name < 0 || name >= in_.store_length(Kind::Text)) return false;
      const int32_t slot = in_.push_text_copy(name);
      emit_own(interp::variable_routines(Kind::Text)->read_global, slot);
      return true;
    }
    const bool is_var_code = code == data_code_of(k) || (k == Kind::Picture && code == code::picture_var);
    if (is_var_code && (item(i).ref_buffer == image::kGlobal || item(i).ref_buffer == image::kLocal)) {
      return read_var(k, i);
    }
    return compile_element(k, i);
  }

  // ---- case
  bool compile_case(int32_t i) {
    const int32_t h = emit_fn(interp::case_number_routine, 0);
    static constexpr Kind kOrder[] = {Kind::Number, Kind::Flag,  Kind::Picture,
                                      Kind::Map,    Kind::Sprite, Kind::Music,
                                      Kind::Background, Kind::Sound, Kind::Text};
    Kind chosen = Kind::None;
    for_children(in_.program, i, [&](int32_t c) {
      if (item(c).code != code::case_sel || item(c).switched_off()) return true;
      const int32_t e = first_child(in_.program, c);
      if (e == -1) return true;
      for (Kind k : kOrder) {
        if (compile(k, e)) {
          chosen = k;
          return false;
        }
      }
      return true;
    });
    if (chosen == Kind::None) {
      truncate(h);
      return false;
    }
    g.items[h].routine.raw = case_routine(chosen);
    // Values of every branch, numbered -1, -2, ...
    std::vector<int32_t> branches;
    for_children(in_.program, i, [&](int32_t c) {
      if (item(c).code == code::case_branch && !item(c).switched_off()) branches.push_back(c);
      return true;
    });
    std::vector<std::pair<int32_t, int32_t>> values;  // (exec index, branch number)
    for (size_t b = 0; b < branches.size(); ++b) {
      for_children(in_.program, branches[b], [&](int32_t v) {
        if (item(v).code == code::case_value && !item(v).switched_off()) {
          const int32_t e = first_child(in_.program, v);
          const int32_t s = count();
          if (e != -1 && compile(chosen, e)) {
            g.items[h].op1 += 1;
            g.items[s].skip = -1 - int32_t(b);
            values.emplace_back(s, -1 - int32_t(b));
          }
        }
        return true;
      });
    }
    const int32_t def = count();
    parameter_block(i, kParam + code::case_default);
    std::vector<int32_t> block_starts{def};
    for (size_t b = 0; b < branches.size(); ++b) {
      const int32_t start = count();
      block_commands(branches[b]);
      block_starts.push_back(start);
      for (auto& [vi, num] : values) {
        if (num == -1 - int32_t(b)) g.items[vi].skip = start - vi;
      }
    }
    for (int32_t s : block_starts) g.items[s].skip = count() - s;
    set_extent(h);
    return true;
  }

  static void* case_routine(Kind k);

  // ---- function calls
  bool compile_call(int32_t i, int32_t result_code) {
    ++unplain_;  // the body may do anything
    int32_t def = -1;  // LOCAL index of the local definition
    if (i >= 0) {
      const Item& it = item(i);
      if (it.ref_buffer == image::kLocal) {
        if (result_code != kCallAsCommand) return false;
        if (!valid(in_.local, it.ref_index)) return false;
        const Item& d = in_.local.items[it.ref_index];
        if (d.data_buffer != image::kProgram || !body_ok(d.data_index)) return false;
        calls_.push_back(emit_fn(interp::call_frameless, d.data_index));
        return true;
      }
      if (it.ref_buffer != image::kGlobal || !valid(in_.global, it.ref_index)) return false;
      const Item& decl = in_.global.items[it.ref_index];
      if (decl.code != image::kCodeFunction || decl.data_buffer != image::kLocal) return false;
      def = decl.data_index;
    } else {
      def = 0;
    }
    if (!valid(in_.local, def)) return false;
    const Item& d = in_.local.items[def];
    if (d.data_buffer != image::kProgram || !body_ok(d.data_index)) return false;
    const int32_t body = d.data_index;

    // The result of a value call: the first output of the kind.
    int32_t result_offset = -1;
    Kind result_kind = Kind::None;
    if (result_code != kCallAsCommand) {
      const int32_t want = result_code - kParam;
      result_kind = kind_of_data_code(want);
      if (result_kind == Kind::None) return false;
      for_children(in_.local, def, [&](int32_t c) {
        if (in_.local.items[c].code != code::oparam) return true;
        const int32_t end = c + std::max(1, in_.local.records[c].subtree_size);
        for (int32_t j = c + 1; j < end && j < in_.local.count; ++j) {
          if (in_.local.items[j].code == want) {
            result_offset = in_.local.records[j].frame_offset;
            break;
          }
        }
        return false;
      });
      if (result_offset < 0) return false;
    }

    const int32_t start = count();
    if (result_code == kCallAsCommand) {
      calls_.push_back(emit_fn(interp::call_command, body));
    } else {
      calls_.push_back(emit_own(interp::variable_routines(result_kind)->call_value, body, result_offset));
    }
    const int32_t frame = emit_fn(interp::frame_block, -1);
    FrameCounters totals;
    const int32_t end = def + std::max(1, in_.local.records[def].subtree_size);
    for (int32_t j = def; j < end && j < in_.local.count; ++j) {
      const Item& lj = in_.local.items[j];
      const TreeRecord& rj = in_.local.records[j];
      if (lj.code == image::kCodeList) {
        emit_fn(interp::push_list_record, rj.list_record);
        fc_.lists += 1;
        totals.lists += 1;
        g.items[frame].op1 += 1;
        continue;
      }
      const Kind k = kind_of_data_code(lj.code);
      if (k == Kind::None) continue;
      const auto* r = interp::variable_routines(k);
      const int32_t n = rj.list_record >= 0 ? in_.list_size(rj.list_record) : 1;
      bool pushed = false;
      if (n == 1 && i >= 0) {
        for_children(in_.program, i, [&](int32_t c) {
          const Item& a = item(c);
          if (a.ref_buffer == image::kLocal && a.ref_index == j && a.has_children() &&
              !a.switched_off()) {
            pushed = emit_with_value(k, c, routine_ptr(r->push_value));
            return false;
          }
          return true;
        });
      }
      if (!pushed) {
        if (n == 1) {
          emit_fn(r->push_copy, rj.store_index);
        } else {
          emit_fn(r->push_copies, rj.store_index, n);
        }
      }
      fc_.kind[size_t(k)] = frame_sum(fc_.kind[size_t(k)], n);
      totals.kind[size_t(k)] += n;
      g.items[frame].op1 += 1;
    }
    g.items[frame].skip = count() - frame;
    set_extent(frame);
    const int32_t release = emit_fn(interp::frame_block, -1);
    for (Kind k : kReleaseOrder) {
      if (totals.kind[size_t(k)] != 0) {
        emit_fn(interp::variable_routines(k)->pop, totals.kind[size_t(k)]);
        g.items[release].op1 += 1;
        fc_.kind[size_t(k)] -= totals.kind[size_t(k)];
      }
    }
    if (totals.lists != 0) {
      emit_fn(interp::pop_list_records, totals.lists);
      g.items[release].op1 += 1;
      fc_.lists -= totals.lists;
    }
    g.items[release].skip = count() - release;
    set_extent(release);
    set_extent(start);
    // A frame of numbers and flags only: the call runs its pushes and pops
    // in place.
    bool plain_frame = totals.lists == 0;
    for (size_t k = 0; k < totals.kind.size(); ++k) {
      if (totals.kind[k] != 0 && Kind(k) != Kind::Number && Kind(k) != Kind::Flag) plain_frame = false;
    }
    if (plain_frame) {
      ExecItem& call = g.items[start];
      if (result_code == kCallAsCommand) {
        call.routine.own_cmd = interp::call_command_plain;
      } else if (void* r = interp::variable_routines(result_kind)->call_value_plain) {
        call.routine.raw = r;
      }
    }
    return true;
  }

  // A call target must be the root of a function body.
  bool body_ok(int32_t body) const {
    return valid(in_.program, body) && in_.program.records[body].parent == -1;
  }
};

void* Compiler::case_routine(Kind k) {
  switch (k) {
    case Kind::Number: return routine_ptr(interp::case_number_routine);
    case Kind::Flag: return routine_ptr(interp::case_flag_routine);
    default: return interp::case_object_routine(static_cast<int>(k));
  }
}

}  // namespace

namespace {

std::string unsupported_message(int32_t code, Kind kind) {
  const ElementInfo* e = element_by_code(code);
  std::string m = "the program uses the element ";
  if (e && e->name) {
    m += e->name;
    m += " (code " + std::to_string(code) + ")";
  } else {
    m += "with code " + std::to_string(code);
  }
  m += " as a ";
  m += kind_name(kind);
  m += ", which this runtime does not have";
  return m;
}

}  // namespace

UnsupportedElement::UnsupportedElement(int32_t code, Kind kind)
    : std::runtime_error(unsupported_message(code, kind)), code_(code), kind_(kind) {}

bool compiled_in_place(int32_t code, Kind k) {
  switch (code) {
    case code::if_: case code::while_: case code::repeat: case code::break_:
    case code::return_: case code::wait: case code::case_:
      return k == Kind::Command;
    case code::function:
      return true;
    case code::list_index: case code::list_step:
      return k == Kind::Command || k == Kind::Number;
    case code::num: case code::angle_0: case code::list_size:
      return k == Kind::Number;
    case code::true_: case code::false_:
      return k == Kind::Flag;
    case code::text_const:
      return k == Kind::Text;
    case code::picture_var:
      return k == Kind::Picture;
    default: break;
  }
  if (code >= code::num_0 && code <= code::num_9) return k == Kind::Number;
  // Variables: assigned as commands, read as values of their own kind.
  const Kind var = kind_of_data_code(code);
  return var != Kind::None && (k == Kind::Command || k == var);
}

void compile_program(CompileInput& in) {
  Compiler c(in);
  c.run();
}

}  // namespace zk
