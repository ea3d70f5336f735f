// The standard dialogs' elements: dialog_box, dialog_text and the open
// and save file dialogs.
#include <span>

#include "compiler/element_codes.h"
#include "compiler/routines.h"
#include "frame/language.h"
#include "platform/codepage.h"
#include "platform/win_paths.h"
#include "ui/dialogs.h"
#include "values/text_operands.h"
#include "values/text_state.h"

namespace zk {

namespace {

using interp::run_num;
using interp::to_int_operand;
using values::run_text;

// The operands are read in separate statements because C++ does not fix the order in which
// function arguments are evaluated, and these reads must happen in this order.
long double dialog_box_number() {
  const Text caption = run_text();
  const Text text = run_text();
  const int icon = to_int_operand(run_num());
  const int buttons = to_int_operand(run_num());
  const int def = to_int_operand(run_num());
  return ui::show_message_box(ui::message_box_request(caption, text, icon, buttons, def));
}
// The box is shown just the same; only the pressed button is dropped.
void dialog_box_command() { dialog_box_number(); }

void dialog_text_routine(void* holder) {
  const Text caption = run_text();
  const Text l1 = run_text();
  const Text l2 = run_text();
  const Text l3 = run_text();
  const Text answer = run_text();
  // The holder is written only once the dialog has closed.
  values::text_result(holder) = ui::show_text_dialog(caption, l1, l2, l3, answer);
}

void file_dialog(void* holder, bool save) {
  const Text caption = run_text();
  const Text descriptions = run_text();
  const Text patterns = run_text();
  const Text name = run_text();
  const LanguageRow& row = language_row(language_state().current_index);
  // The row's text is in the row's own code page, so it goes through UTF-8 into the program's,
  // which the other texts here use. A row without one gets the English text.
  const Text all_files = row.all_files_text
                             ? Text(std::string_view(platform::from_utf8(
                                   platform::to_utf8(row.all_files_text, row.code_page),
                                   text_state().code_page)))
                             : Text(std::string_view("All files"));
  // file_dialog_setup takes this as the folder only when the name holds neither a backslash nor a
  // colon.
  const Text current(std::string_view(
      platform::from_utf8(platform::current_folder(), text_state().code_page)));
  const ui::FileDialogSetup setup =
      ui::file_dialog_setup(name, descriptions, patterns, all_files, current);
  values::text_result(holder) = ui::show_file_dialog(save, caption, setup);
}
void file_open_routine(void* holder) { file_dialog(holder, false); }
void file_save_routine(void* holder) { file_dialog(holder, true); }

using namespace routines;

// dialog_box is entered both as a command and as a number; the other three only give a text.
const RoutineEntry kDialogs[] = {
    set_get(code::dialog_box, dialog_box_command, dialog_box_number),
    text(code::dialog_text, dialog_text_routine),
    text(code::file_open_dialog, file_open_routine),
    text(code::file_save_dialog, file_save_routine),
};

}  // namespace

// The span refers to a static table, so it stays valid while the program runs.
std::span<const RoutineEntry> dialog_routines() { return kDialogs; }

}  // namespace zk
