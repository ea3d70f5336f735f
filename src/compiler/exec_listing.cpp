/*
 * Turns the compiled exec array into readable text by mapping routine addresses back to names. A
 * table keyed by address is filled from the interpreter's routines, then the fused ones, then the
 * element tables, and is kept for the life of the process. The listing walks the items in order
 * and looks up each routine there. It only reads the items, so it can be called at any stage of
 * compilation.
 */
#include "compiler/exec_listing.h"

#include <cstdio>
#include <unordered_map>

#include "compiler/fuse_functions.h"
#include "compiler/fuse_loops.h"
#include "compiler/fuse_operands.h"
#include "compiler/routines.h"
#include "frame/subsystems.h"
#include "interp/control_flow.h"
#include "interp/number_calls.h"
#include "interp/variables.h"

namespace zk {

namespace {

using Names = std::unordered_map<void*, std::string>;

// Null routines are left out, so callers can pass optional entries unchecked. emplace keeps an
// existing entry: when two names share an address, the first one registered wins, which makes the
// order of calls in make_names significant.
void name(Names& n, void* r, const std::string& s) {
  if (r) n.emplace(r, s);
}

template <typename F>
void name_fn(Names& n, F f, const char* s) {
  name(n, routine_ptr(f), s);
}

// Kind::Command is absent because it has no variable routines to name here; commands get their
// names from the element tables. A kind missing from this list gets none of the per-kind names
// below.
constexpr Kind kValueKindList[] = {Kind::Number,     Kind::Flag,  Kind::Text,  Kind::Picture,
                                   Kind::Background, Kind::Sound, Kind::Music, Kind::Map,
                                   Kind::Sprite};

Names make_names() {
  Names n;
  // The interpreter's own routines.
  name_fn(n, interp::block_single, "block_single");
  name_fn(n, interp::block_several, "block_several");
  name_fn(n, interp::block_plain, "block_several (plain)");
  name_fn(n, interp::do_nothing, "do_nothing");
  name_fn(n, interp::if_routine, "if");
  name_fn(n, interp::while_routine, "while");
  name_fn(n, interp::repeat_routine, "repeat");
  name_fn(n, interp::while_plain, "while (plain)");
  name_fn(n, interp::repeat_plain, "repeat (plain)");
  name_fn(n, interp::break_routine, "break");
  name_fn(n, interp::return_routine, "return");
  name_fn(n, interp::wait_tick_routine, "wait_tick");
  name_fn(n, interp::wait_routine, "wait");
  name_fn(n, interp::case_number_routine, "case (number)");
  name_fn(n, interp::case_flag_routine, "case (flag)");
  name_fn(n, interp::number_constant, "number_constant");
  name_fn(n, interp::flag_true, "flag_true");
  name_fn(n, interp::flag_false, "flag_false");
  name_fn(n, interp::call_command, "call_command");
  name_fn(n, interp::call_command_plain, "call_command (numbers and flags)");
  name_fn(n, interp::call_frameless, "call_frameless");
  name_fn(n, interp::frame_block, "frame_block");
  name_fn(n, interp::push_list_record, "push_list_record");
  name_fn(n, interp::pop_list_records, "pop_list_records");
  name_fn(n, interp::list_index_global, "list_index_global");
  name_fn(n, interp::list_index_local, "list_index_local");
  name_fn(n, interp::list_step_global, "list_step_global");
  name_fn(n, interp::list_step_local, "list_step_local");
  name_fn(n, interp::set_list_index_global, "set_list_index_global");
  name_fn(n, interp::set_list_index_local, "set_list_index_local");
  name_fn(n, interp::set_list_step_global, "set_list_step_global");
  name_fn(n, interp::set_list_step_local, "set_list_step_local");
  const interp::SpriteSlotRoutines& sprite = interp::sprite_slot_routines();
  name_fn(n, sprite.global, "sprite_slot_global");
  name_fn(n, sprite.global_list, "sprite_slot_global_list");
  name_fn(n, sprite.local, "sprite_slot_local");
  name_fn(n, sprite.local_list, "sprite_slot_local_list");
  for (Kind k : kValueKindList) {
    const std::string kind = std::string(" (") + kind_name(k) + ")";
    // Number and Flag have their own case routines, already named above; the other kinds are
    // looked up by kind.
    if (k != Kind::Number && k != Kind::Flag)
      name(n, interp::case_object_routine(static_cast<int>(k)), "case" + kind);
    // A kind without variable routines gives null here and keeps only its case name.
    const interp::VariableRoutines* v = interp::variable_routines(k);
    if (!v) continue;
    name(n, v->read_global, "read_global" + kind);
    name(n, v->read_global_list, "read_global_list" + kind);
    name(n, v->read_local, "read_local" + kind);
    name(n, v->read_local_list, "read_local_list" + kind);
    name(n, routine_ptr(v->assign_global), "assign_global" + kind);
    name(n, routine_ptr(v->assign_global_list), "assign_global_list" + kind);
    name(n, routine_ptr(v->assign_local), "assign_local" + kind);
    name(n, routine_ptr(v->assign_local_list), "assign_local_list" + kind);
    name(n, routine_ptr(v->push_copy), "push_copy" + kind);
    name(n, routine_ptr(v->push_copies), "push_copies" + kind);
    name(n, routine_ptr(v->push_value), "push_value" + kind);
    name(n, routine_ptr(v->pop), "pop" + kind);
    name(n, v->call_value, "call_value" + kind);
    name(n, v->call_value_plain, "call_value" + kind + " (numbers and flags)");
    name(n, v->empty_value, "empty" + kind);
  }
  // The fused routines are named before the element tables, so an address found in both keeps its
  // fused name.
  for (auto& [r, s] : fused_routine_names()) name(n, r, s);
  for (auto& [r, s] : fused_loop_names()) name(n, r, s);
  for (auto& [r, s] : interp::number_call_routine_names()) name(n, r, s);
  for (auto& [r, s] : fused_function_names()) name(n, r, s);
  // The elements' routines, from every row of the subsystem table.
  for (const Subsystem& s : subsystems()) {
    for (RoutineTable family : s.routines) {
      for (const RoutineEntry& e : family()) {
        // A code without element info still gets a usable label, such as "code 57".
        const ElementInfo* info = element_by_code(e.code);
        const std::string element = info ? info->name : "code " + std::to_string(e.code);
        // One row can supply both a command and a value routine, so each is registered under its
        // own kind.
        name(n, e.routine_for(Kind::Command), element + " (command)");
        if (e.value_kind != Kind::None)
          name(n, e.routine_for(e.value_kind), element + " (" + kind_name(e.value_kind) + ")");
      }
    }
  }
  return n;
}

}  // namespace

std::string routine_name(void* routine) {
  // Built on the first call and reused, so each later call costs one hash lookup.
  static const Names names = make_names();
  auto it = names.find(routine);
  return it == names.end() ? "?" : it->second;
}

std::string list_exec(const std::vector<ExecItem>& items, int32_t main_start) {
  std::string out;
  // Holds only the short formatted pieces; routine names are appended to the string directly, so
  // their length cannot truncate a line.
  char line[160];
  std::snprintf(line, sizeof line, "%zu exec items; the main function starts at %d\n", items.size(),
                main_start);
  out += line;
  static void* const constant = routine_ptr(interp::number_constant);
  for (size_t i = 0; i < items.size(); ++i) {
    const ExecItem& it = items[i];
    // With main_start 42, item 42 is marked "42>"; a main_start outside the array marks no line.
    std::snprintf(line, sizeof line, "%7zu%s ", i, int32_t(i) == main_start ? ">" : " ");
    out += line;
    std::string r = routine_name(it.routine.raw);
    // Pads short names to align the operands; a longer name is kept whole and shifts its own line.
    if (r.size() < 38) r.resize(38, ' ');
    out += r;
    if (it.routine.raw == constant) {
      // Seventeen significant digits identify a double exactly, so 0.1 prints as
      // 0.10000000000000001.
      std::snprintf(line, sizeof line, " %.17g", it.constant());
    } else {
      std::snprintf(line, sizeof line, " %d %d", it.op1, it.op2);
    }
    out += line;
    if (it.skip != 0) {
      // Skips are relative to the item itself: item 10 with skip 3 prints "skip +3 -> 13". The
      // index is made signed first so that a negative skip cannot wrap around.
      std::snprintf(line, sizeof line, "  skip %+d -> %lld", it.skip, (long long)i + it.skip);
      out += line;
    }
    out += '\n';
  }
  return out;
}

}  // namespace zk
