// The language and code page elements: reading and switching the language
// of the runtime and its program texts, and setting the code page directly.
#include <span>

#include "compiler/routines.h"
#include "frame/language.h"
#include "image/loader.h"
#include "values/text.h"
#include "values/text_state.h"

namespace zk {

namespace {

long double language_routine() { return language_state().current_id; }

void set_language_routine() {
  image::switch_language(static_cast<uint32_t>(interp::to_int_operand(interp::run_num())));
}

long double code_page_routine() { return text_state().code_page; }

void set_code_page_routine() {
  const int32_t cp = interp::to_int_operand(interp::run_num());
  set_code_page(cp < 0 ? 0 : cp);
}

using namespace routines;

const RoutineEntry kLanguage[] = {
    number(code::language, language_routine),
    command(code::language, set_language_routine),
    number(code::code_page, code_page_routine),
    command(code::code_page, set_code_page_routine),
};

}  // namespace

std::span<const RoutineEntry> language_routines() { return kLanguage; }

}  // namespace zk
