// The registry elements: the current root, key and value name, and reading,
// writing and deleting string and 32-bit values there. As with INI files a
// failed read gives the default and a failed write is ignored.
#include <cstring>
#include <span>
#include <string>

#include "compiler/routines.h"
#include "platform/codepage.h"
#include "system/ini_registry_state.h"
#include "system/registry_store.h"
#include "values/text.h"
#include "values/text_state.h"
#include "values/text_operands.h"

namespace zk {

namespace {

using interp::run_hold;
using interp::run_num;

IniRegistryState& state() { return ini_registry_state(); }

// The store holds Unicode; programs see their own code page.
std::string utf8_of(const Text& t) {
  std::string_view v = t.view();
  v = v.substr(0, v.find('\0'));
  return platform::to_utf8(v, text_state().code_page);
}

bool has_operand() { return interp::self().op1 != 0; }

void set_root() { state().reg_root = interp::to_int_operand(run_num()); }
long double get_root() { return state().reg_root; }
void set_key() { run_hold(&state().reg_key); }
void get_key(void* holder) { values::text_result(holder) = state().reg_key; }
void set_value_name() { run_hold(&state().reg_value); }
void get_value_name(void* holder) { values::text_result(holder) = state().reg_value; }

// The value as the reader finds it at the current place, or null.
struct Found {
  RegistryStore store;
  const RegistryValue* value = nullptr;
};
Found find_current() {
  Found f{load_registry(), nullptr};
  f.value = f.store.value(state().reg_root, utf8_of(state().reg_key), utf8_of(state().reg_value));
  return f;
}

// The bytes a reader of the value gets: a string's characters with their
// terminating zero, a number's four bytes, lowest first.
std::string raw_bytes(const RegistryValue& v) {
  if (!v.is_number) return platform::from_utf8(v.text, text_state().code_page) + '\0';
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[size_t(i)] = char(v.number >> (8 * i));
  return b;
}

void write(const RegistryValue* v) {
  const int root = state().reg_root;
  const std::string key = utf8_of(state().reg_key);
  const std::string name = utf8_of(state().reg_value);
  (void)update_registry([&](RegistryStore& s) {
    if (!v) {
      if (!s.value(root, key, name)) return false;
      s.remove_value(root, key, name);
      return true;
    }
    return s.set(root, key, name, *v);
  });
}

void reg_text_read(void* holder) {
  Text fallback;
  if (has_operand()) run_hold(&fallback);
  const Found f = find_current();
  // The reader's buffer holds 4096 bytes; a longer value does not fit.
  const std::string b = f.value ? raw_bytes(*f.value) : std::string();
  if (b.empty() || b.size() > 4096) {
    values::text_result(holder) = fallback;
    return;
  }
  Text r(std::string_view(b).substr(0, b.size() - 1));
  r.cut_at_zero();
  values::text_result(holder) = r;
}

void reg_text_write() {
  if (!has_operand()) return write(nullptr);
  Text t;
  run_hold(&t);
  RegistryValue v;
  v.text = utf8_of(t);
  write(&v);
}

long double reg_num_read() {
  const int32_t fallback = has_operand() ? interp::to_int_operand(run_num()) : 0;
  const Found f = find_current();
  if (!f.value) return fallback;
  // Four bytes are read over the default; a longer value does not fit.
  const std::string b = raw_bytes(*f.value);
  if (b.size() > 4) return fallback;
  uint32_t n = uint32_t(fallback);
  for (size_t i = 0; i < b.size(); ++i) {
    n = (n & ~(0xFFu << (8 * i))) | (uint32_t(uint8_t(b[i])) << (8 * i));
  }
  return int32_t(n);
}

void reg_num_write() {
  if (!has_operand()) return write(nullptr);
  RegistryValue v;
  v.is_number = true;
  v.number = uint32_t(interp::to_int_operand(run_num()));
  write(&v);
}

using namespace routines;

const RoutineEntry kRegistry[] = {
    set_get(code::reg_root, set_root, get_root),
    set_get(code::reg_key, Kind::Text, set_key, get_key),
    set_get(code::reg_value, Kind::Text, set_value_name, get_value_name),
    command(code::reg_text, reg_text_write),
    text(code::reg_text, reg_text_read),
    command(code::reg_num, reg_num_write),
    number(code::reg_num, reg_num_read),
};

}  // namespace

std::span<const RoutineEntry> registry_routines() { return kRegistry; }

}  // namespace zk
