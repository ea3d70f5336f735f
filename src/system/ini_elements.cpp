// The INI file elements: the current file, section and key, and reading,
// writing and deleting values there. Reads never fail (a missing file or
// key gives the default) and a failing write is ignored.
#include <optional>
#include <span>
#include <string>

#include "compiler/routines.h"
#include "system/files.h"
#include "system/ini_file.h"
#include "system/ini_registry_state.h"
#include "values/text.h"
#include "values/text_state.h"
#include "values/text_operands.h"

namespace zk {

namespace {

using interp::run_hold;
using interp::run_num;

IniRegistryState& state() { return ini_registry_state(); }

std::string bytes_of(const Text& t) { return std::string(t.view()); }

void set_file() { run_hold(&state().ini_file); }
void set_section() { run_hold(&state().ini_section); }
void set_key() { run_hold(&state().ini_key); }
void get_file(void* holder) { values::text_result(holder) = state().ini_file; }
void get_section(void* holder) { values::text_result(holder) = state().ini_section; }
void get_key(void* holder) { values::text_result(holder) = state().ini_key; }

Text read_value(Text fallback) {
  fallback.trim_left();
  fallback.trim_right();
  const std::string v =
      ini_read(host_path(state().ini_file), bytes_of(state().ini_section), bytes_of(state().ini_key),
               fallback.view().substr(0, kIniValueMax), text_state().code_page);
  return Text(std::string_view(v));
}

void write_value(std::optional<std::string_view> value) {
  // What the file could not give back is not written in part: the write
  // fails visibly. Other failed writes are ignored.
  if (!ini_storable(bytes_of(state().ini_section), bytes_of(state().ini_key), value)) {
    files::set_error();
    return;
  }
  (void)ini_write(host_path(state().ini_file), bytes_of(state().ini_section),
                  bytes_of(state().ini_key), value, text_state().code_page);
}

bool has_operand() { return interp::self().op1 != 0; }

void ini_text_read(void* holder) {
  Text fallback;
  if (has_operand()) run_hold(&fallback);
  values::text_result(holder) = read_value(fallback);
}

void ini_text_write() {
  if (!has_operand()) return write_value(std::nullopt);
  Text v;
  run_hold(&v);
  write_value(v.view());
}

long double ini_num_read() {
  const int32_t fallback = has_operand() ? interp::to_int_operand(run_num()) : 0;
  return read_value(Text::from_int(fallback)).to_int();
}

void ini_num_write() {
  if (!has_operand()) return write_value(std::nullopt);
  const Text v = Text::from_int(interp::to_int_operand(run_num()));
  write_value(v.view());
}

using namespace routines;

const RoutineEntry kIni[] = {
    set_get(code::ini_file, Kind::Text, set_file, get_file),
    set_get(code::ini_section, Kind::Text, set_section, get_section),
    set_get(code::ini_key, Kind::Text, set_key, get_key),
    command(code::ini_text, ini_text_write),
    text(code::ini_text, ini_text_read),
    command(code::ini_num, ini_num_write),
    number(code::ini_num, ini_num_read),
};

}  // namespace

std::span<const RoutineEntry> ini_routines() { return kIni; }

}  // namespace zk
