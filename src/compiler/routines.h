// The exec routines of the element families, by function code and result
// kind. Each family lists its routines in a table of its own, written with
// the registration functions below, which take each routine with the
// signature of its kind: a routine of the wrong signature does not compile.
// The compiler looks them up once while compiling, never at run time; the
// families are the routine tables of the subsystem table
// (frame/subsystems.cpp).
#pragma once

#include <cstdint>
#include <span>

#include "compiler/element_codes.h"
#include "compiler/element_table.h"
#include "interp/exec.h"

namespace zk {

// How the compiler lays out an element (see compiler.cpp, compile_element):
// the routine's item, then its value operand (the first child) when its form
// has one, then one operand per parameter slot in the table's order. For an
// optional value operand op1 is 1 when the operand follows and 0 when not.
// An n-ary element is a block: op1 = operands - 1, every operand's first
// item holding the distance to the end of the block in its skip field.
//
// One row of a family's table: the command routine of a code, its value
// routine of one kind, or both (a setting that is stored as a command and
// read back as a value).
struct RoutineEntry {
  int32_t code = 0;
  interp::CmdRoutine command = nullptr;
  Kind value_kind = Kind::None;  // None: no value routine
  union Value {
    interp::NumRoutine num;
    interp::FlagRoutine flag;
    interp::HolderRoutine hold;  // text, picture, ..., sprite
  } value{nullptr};

  // The routine for (code, kind) as an exec item holds it, or null.
  void* routine_for(Kind kind) const;
};

// ---- Registration: one function per result kind. A family's file says
// `using namespace routines;` before its table.
namespace routines {

constexpr RoutineEntry command(int32_t code, interp::CmdRoutine r) {
  return RoutineEntry{code, r, Kind::None, {nullptr}};
}
constexpr RoutineEntry number(int32_t code, interp::NumRoutine r) {
  RoutineEntry e{code, nullptr, Kind::Number, {nullptr}};
  e.value.num = r;
  return e;
}
constexpr RoutineEntry flag(int32_t code, interp::FlagRoutine r) {
  RoutineEntry e{code, nullptr, Kind::Flag, {nullptr}};
  e.value.flag = r;
  return e;
}
// The reference kinds: the routine fills a holder of its kind.
constexpr RoutineEntry holder(int32_t code, Kind kind, interp::HolderRoutine r) {
  RoutineEntry e{code, nullptr, kind, {nullptr}};
  e.value.hold = r;
  return e;
}
constexpr RoutineEntry text(int32_t code, interp::HolderRoutine r) { return holder(code, Kind::Text, r); }
constexpr RoutineEntry picture(int32_t code, interp::HolderRoutine r) { return holder(code, Kind::Picture, r); }
constexpr RoutineEntry background(int32_t code, interp::HolderRoutine r) { return holder(code, Kind::Background, r); }
constexpr RoutineEntry sound(int32_t code, interp::HolderRoutine r) { return holder(code, Kind::Sound, r); }
constexpr RoutineEntry music(int32_t code, interp::HolderRoutine r) { return holder(code, Kind::Music, r); }
constexpr RoutineEntry map(int32_t code, interp::HolderRoutine r) { return holder(code, Kind::Map, r); }
constexpr RoutineEntry sprite(int32_t code, interp::HolderRoutine r) { return holder(code, Kind::Sprite, r); }
// A setting: the command stores, the value reads it back.
constexpr RoutineEntry set_get(int32_t code, interp::CmdRoutine set, interp::NumRoutine get) {
  RoutineEntry e = number(code, get);
  e.command = set;
  return e;
}
constexpr RoutineEntry set_get(int32_t code, interp::CmdRoutine set, interp::FlagRoutine get) {
  RoutineEntry e = flag(code, get);
  e.command = set;
  return e;
}
constexpr RoutineEntry set_get(int32_t code, Kind kind, interp::CmdRoutine set, interp::HolderRoutine get) {
  RoutineEntry e = holder(code, kind, get);
  e.command = set;
  return e;
}

}  // namespace routines

// A family's table, as the subsystem table lists it.
using RoutineTable = std::span<const RoutineEntry> (*)();

// The routine of (code, kind), or nullptr when no family provides one.
void* find_routine(int32_t code, Kind kind);

// Every family's table, as the rows of the subsystem table list them.
std::span<const RoutineEntry> number_routines();
std::span<const RoutineEntry> logic_routines();
std::span<const RoutineEntry> text_routines();
std::span<const RoutineEntry> return_code_routines();
std::span<const RoutineEntry> console_routines();
std::span<const RoutineEntry> command_line_routines();
std::span<const RoutineEntry> program_routines();
std::span<const RoutineEntry> ini_routines();
std::span<const RoutineEntry> registry_routines();
std::span<const RoutineEntry> time_routines();
std::span<const RoutineEntry> language_routines();
std::span<const RoutineEntry> library_routines();
std::span<const RoutineEntry> memory_routines();
std::span<const RoutineEntry> dde_routines();
std::span<const RoutineEntry> serial_routines();
std::span<const RoutineEntry> joystick_routines();
std::span<const RoutineEntry> mixer_routines();
std::span<const RoutineEntry> file_routines();
std::span<const RoutineEntry> folder_routines();
std::span<const RoutineEntry> main_window_routines();
std::span<const RoutineEntry> full_screen_routines();
std::span<const RoutineEntry> picture_routines();
std::span<const RoutineEntry> map_routines();
std::span<const RoutineEntry> background_op_routines();
std::span<const RoutineEntry> drawing_routines();
std::span<const RoutineEntry> input_routines();
std::span<const RoutineEntry> window_routines();
std::span<const RoutineEntry> sprite_routines();
std::span<const RoutineEntry> text_output_routines();
std::span<const RoutineEntry> d3_routines();
std::span<const RoutineEntry> net_routines();
std::span<const RoutineEntry> sound_data_routines();
std::span<const RoutineEntry> sound_playback_routines();
std::span<const RoutineEntry> music_data_routines();
std::span<const RoutineEntry> music_playback_routines();
std::span<const RoutineEntry> cd_routines();
std::span<const RoutineEntry> dialog_routines();
std::span<const RoutineEntry> printing_routines();

}  // namespace zk
