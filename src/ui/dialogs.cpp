/*
 * Prepares and shows the message box, the text dialog and the file dialogs. The show functions
 * share one path: bring the window up to date, take a scripted answer if there is one, return a
 * fixed result if a script is active without one, and only then call the platform backend under a
 * Showing guard and record the outcome. Texts are in the program's code page and become UTF-8 for
 * the backend and for recorded answers. The two globals hold whether a dialog is open and whether
 * it stops painting.
 */
#include "ui/dialogs.h"

#include <algorithm>

#include "display/display.h"
#include "display/main_window.h"
#include "display/painting.h"
#include "frame/language.h"
#include "frame/subsystems.h"
#include "platform/backend.h"
#include "platform/codepage.h"
#include "platform/win_paths.h"
#include "ui/input_script.h"
#include "ui/window_table.h"
#include "values/text_state.h"

namespace zk::ui {

namespace {

std::string utf8(const Text& t) { return platform::to_utf8(t.view(), text_state().code_page); }
Text text_of_utf8(const std::string& s) {
  return Text(std::string_view(platform::from_utf8(s, text_state().code_page)));
}
Text T(std::string_view s) { return Text(s); }

Text trimmed(Text t) {
  t.trim_left();
  t.trim_right();
  return t;
}

Text upper(Text t) {
  t.to_upper();
  return t;
}

// The view returned looks into s, so it lasts only as long as the storage behind s.
std::string_view after(std::string_view s, size_t pos) { return pos < s.size() ? s.substr(pos) : ""; }

// The dialog about to open: a 3D view and the scene are shown as they are
// now; the owner is the active window.
int owner_of_dialog() {
  // The render phase runs first so that the repaint shows its result.
  run_phase(Phase::Render);
  display::repaint();
  return table().active;
}

int g_showing = 0;         // a system dialog is showing
bool g_blocks_window = false;  // ... one that keeps the window from painting in full screen

// While the platform shows a dialog; after it, a full-screen window is
// painted again.
class Showing {
 public:
  // The old flag is saved so that dialogs can nest: a file dialog opened over a message box leaves
  // painting blocked, and closing it restores the flag as it was.
  explicit Showing(bool blocks_window) : was_blocking_(g_blocks_window) {
    ++g_showing;
    g_blocks_window = g_blocks_window || blocks_window;
  }
  // Count and flag are put back before the repaint, so the dialog now closing no longer blocks it.
  ~Showing() {
    --g_showing;
    g_blocks_window = was_blocking_;
    if (display::window_globals().full_screen && display::paint_hooks().repaint_window)
      display::paint_hooks().repaint_window();
  }

 private:
  bool was_blocking_;
};

// Buttons of a set, in their order, as results.
std::vector<int> buttons_of(int set) {
  // request.default_button indexes these lists, so their lengths must agree with count in
  // message_box_request: one for set 0, three for sets 2 and 3, two for the rest.
  switch (set) {
    case 1: return {1, 2};
    case 2: return {3, 4, 5};
    case 3: return {6, 7, 2};
    case 4: return {6, 7};
    case 5: return {4, 2};
    default: return {1};
  }
}

}  // namespace

bool system_dialog_showing() { return g_showing > 0; }

bool window_paint_blocked_by_dialog() {
  // File dialogs leave the flag alone, so the window goes on painting behind them.
  return g_blocks_window && display::window_globals().full_screen;
}

platform::MessageBoxRequest message_box_request(const Text& caption, const Text& text, int icon,
                                                int buttons, int default_button) {
  platform::MessageBoxRequest r;
  Text c = caption;
  const int cr = c.find_char('\r');
  if (cr >= 0) c = c.left(cr);
  r.caption = utf8(c);
  r.text = utf8(text);
  // An unknown icon or button set becomes 0 rather than the nearest known one.
  r.icon = icon >= 0 && icon <= 4 ? icon : 0;
  r.buttons = buttons >= 0 && buttons <= 5 ? buttons : 0;
  const int count = r.buttons == 0 ? 1 : (r.buttons == 2 || r.buttons == 3) ? 3 : 2;
  // The operand counts from 1, the request from 0. For set 3 an operand of 5 is cut to 3 and
  // stored as 2; an operand of 0 is stored as 0.
  r.default_button = std::clamp(default_button, 1, count) - 1;
  return r;
}

int show_message_box(const platform::MessageBoxRequest& request) {
  const int owner = owner_of_dialog();
  const std::vector<int> results = buttons_of(request.buttons);
  DialogAnswer a;
  if (take_dialog_answer(a)) {
    if (a.kind == "button") {
      // A button the box does not have is not pressed: its default is.
      if (std::find(results.begin(), results.end(), a.button) != results.end()) return a.button;
      return results[size_t(request.default_button)];
    }
    if (a.kind == "cancel") {
      // Escape: Cancel where there is one, OK on a box of OK alone.
      if (std::find(results.begin(), results.end(), 2) != results.end()) return 2;
      return results.size() == 1 ? results[0] : results[size_t(request.default_button)];
    }
    // An answer of another kind, such as a text, counts as pressing the default button.
    return results[size_t(request.default_button)];
  }
  // A scripted run is answered by its script alone.
  if (script_active()) return 0;
  int r;
  {
    Showing showing(true);
    r = platform::backend().message_box(request, owner);
  }
  // A result of 0 or less is no pressed button and leaves nothing in the record.
  if (r > 0) record_answer(DialogAnswer{"button", r, std::string()});
  return r;
}

Text show_text_dialog(const Text& caption, const Text& line1, const Text& line2, const Text& line3,
                      const Text& answer) {
  const int owner = owner_of_dialog();
  DialogAnswer a;
  if (take_dialog_answer(a)) {
    if (a.kind == "text") return text_of_utf8(a.text);
    // Button 1 accepts the default answer unchanged; other buttons and kinds count as cancelling.
    if (a.kind == "button" && a.button == 1) return answer;
    return Text();
  }
  if (script_active()) return answer;
  platform::TextDialogRequest r;
  r.caption = utf8(caption);
  r.lines[0] = utf8(line1);
  r.lines[1] = utf8(line2);
  r.lines[2] = utf8(line3);
  r.answer = utf8(answer);
  const LanguageRow& row = language_row(language_state().current_index);
  // This text is in the language row's code page, not the program's, so utf8() would convert it
  // wrongly.
  if (row.cancel_text) r.cancel_caption = platform::to_utf8(row.cancel_text, row.code_page);
  int ok;
  {
    Showing showing(true);
    ok = platform::backend().text_dialog(r, owner);
  }
  // A negative result means the dialog did not open: the default answer stands and nothing is
  // recorded. 0 is a cancel, and otherwise the text is read back from r.answer.
  if (ok < 0) return answer;
  if (ok == 0) {
    record_answer(DialogAnswer{"cancel", 0, std::string()});
    return Text();
  }
  record_answer(DialogAnswer{"text", 0, r.answer});
  return text_of_utf8(r.answer);
}

// Splits the name into folder, file part and extension, then builds the filters and picks one. An
// extension in the name has first claim on the choice. For c:\data\a.txt with patterns *.doc and
// *.txt the folder is c:\data, the file part a, the default extension txt and the selected filter
// 1.
FileDialogSetup file_dialog_setup(const Text& name_in, const Text& descriptions,
                                  const Text& patterns, const Text& all_files,
                                  const Text& current_folder) {
  FileDialogSetup s;
  Text name = trimmed(name_in);
  name.strip_file_name_chars(0);
  const std::string_view n = name.view();
  const size_t bs = n.rfind('\\');
  if (bs != std::string_view::npos) {
    const bool keep = bs == 0 || (bs == 2 && n.size() > 1 && n[1] == ':');
    s.folder = T(n.substr(0, bs + (keep ? 1 : 0)));
    s.file_part = T(after(n, bs + 1));
  } else if (const size_t colon = n.find(':'); colon != std::string_view::npos) {
    s.folder = T(n.substr(0, colon + 1));
    s.file_part = T(after(n, colon + 1));
  } else {
    s.folder = current_folder;
    s.file_part = name;
  }
  Text key;
  bool ext_from_name = false;
  {
    const std::string_view f = s.file_part.view();
    // The first dot splits, so a.tar.gz gives a and tar.gz.
    const size_t dot = f.find('.');
    if (dot != std::string_view::npos) {
      std::string_view cand = after(f, dot + 1);
      if (cand.find('*') != std::string_view::npos) cand = "";
      // ext is built before file_part is replaced, because cand looks into the old file part.
      const Text ext = T(cand);
      s.file_part = T(f.substr(0, dot));
      if (!ext.empty()) {
        s.default_extension = ext;
        // The dot and semicolon make the search match whole extensions: .TXT; is found in
        // *.DOC;*.TXT; but not in *.TXTX;.
        key = upper(T("." + std::string(ext.view()) + ";"));
        ext_from_name = true;
      }
    }
  }
  // At least one filter is made, so empty operands still give the all-files entry with *.*.
  const int count = std::max({descriptions.line_count(), patterns.line_count(), 1});
  bool ext_from_pattern = false;
  int remembered = -1;
  Text remembered_ext;
  for (int i = 0; i < count; ++i) {
    Text d = trimmed(descriptions.line_at(i));
    if (d.empty()) d = T(std::string(all_files.view()) + " (*.*)");
    std::string p(trimmed(patterns.line_at(i)).view());
    while (!p.empty() && p.front() == ';') p.erase(p.begin());
    while (!p.empty() && p.back() == ';') p.pop_back();
    std::erase(p, ' ');
    if (p.empty()) p = "*.*";
    // The first pattern with a plain extension is remembered: *.doc;*.dot gives doc, while *.* is
    // passed over.
    if (!ext_from_pattern) {
      const size_t dot = p.find('.');
      std::string cand = dot == std::string::npos ? std::string() : p.substr(dot + 1);
      cand = cand.substr(0, cand.find(';'));
      if (!cand.empty() && cand.find('*') == std::string::npos) {
        ext_from_pattern = true;
        remembered = i;
        remembered_ext = T(cand);
        if (!ext_from_name) {
          s.default_extension = remembered_ext;
          key = upper(T("." + cand + ";"));
        }
      }
    }
    // A later match overwrites an earlier one, so the last matching filter is selected.
    if (!key.empty() && upper(T(p + ";")).find(key) >= 0) s.selected = i;
    s.filters.emplace_back(d, T(p));
  }
  // No filter holds the name's extension: the remembered filter and its extension replace it, or
  // both stay unset when there is none.
  if (s.selected < 0) {
    s.selected = remembered;
    s.default_extension = remembered >= 0 ? remembered_ext : Text();
  }
  return s;
}

Text show_file_dialog(bool save, const Text& caption, const FileDialogSetup& setup) {
  const int owner = owner_of_dialog();
  DialogAnswer a;
  if (take_dialog_answer(a)) {
    if (a.kind != "file" && a.kind != "text") return Text();
    const std::optional<std::string> abs = platform::absolute_path(a.text);
    // A path that cannot be made absolute is returned as the script gave it.
    return text_of_utf8(abs ? *abs : a.text);
  }
  if (script_active()) return Text();
  platform::FileDialogRequest r;
  r.save = save;
  r.caption = utf8(caption);
  for (const auto& [d, p] : setup.filters) r.filters.push_back({utf8(d), utf8(p)});
  r.selected_filter = setup.selected;
  r.default_extension = utf8(setup.default_extension);
  const std::optional<std::string> folder = platform::linux_path(utf8(setup.folder));
  // A folder without a Linux form is passed on as an empty string.
  r.folder = folder ? *folder : std::string();
  r.file_name = utf8(setup.file_part);
  std::string chosen;
  {
    Showing showing(false);
    chosen = platform::backend().file_dialog(r, owner);
  }
  if (chosen.empty()) {
    record_answer(DialogAnswer{"cancel", 0, std::string()});
    return Text();
  }
  const std::optional<std::string> win = platform::windows_path(chosen);
  // A chosen file without a Windows path gives an empty result and is not recorded.
  if (!win) return Text();
  record_answer(DialogAnswer{"file", 0, *win});
  return text_of_utf8(*win);
}

}  // namespace zk::ui
