// The standard dialogs: the message box, the one-line text input dialog
// and the open and save file dialogs with their filter list. Each is
// owned by the active window and stops the program until it is closed. A
// scripted run answers them from its script; otherwise the platform shows
// them, and without a desktop they fail as dialogs that cannot be shown.
#pragma once

#include <string>
#include <vector>

#include "platform/controls.h"
#include "values/text.h"

namespace zk::ui {

// A standard dialog is showing now.
bool system_dialog_showing();
// A message box or the text dialog is open in full screen: the main window
// is not painted meanwhile.
bool window_paint_blocked_by_dialog();

// The message box of dialog_box's operands: caption cut at its first CR,
// icon and button set limited to the known ones, the default button to
// the buttons there are.
platform::MessageBoxRequest message_box_request(const Text& caption, const Text& text, int icon,
                                                int buttons, int default_button);
// Shows it: the pressed button, 0 when it cannot be shown.
int show_message_box(const platform::MessageBoxRequest& request);

// The text dialog: the answer, empty when cancelled, the default answer
// when the dialog cannot be opened.
Text show_text_dialog(const Text& caption, const Text& line1, const Text& line2, const Text& line3,
                      const Text& answer);

// What a file dialog opens with, from its operands (texts in the
// program's code page).
struct FileDialogSetup {
  Text folder;     // Windows form
  Text file_part;  // the name field
  std::vector<std::pair<Text, Text>> filters;  // description, pattern
  int selected = -1;
  Text default_extension;
};
FileDialogSetup file_dialog_setup(const Text& name, const Text& descriptions, const Text& patterns,
                                  const Text& all_files, const Text& current_folder);
// Shows it: the chosen path in Windows form, empty when cancelled.
Text show_file_dialog(bool save, const Text& caption, const FileDialogSetup& setup);

}  // namespace zk::ui
