#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include "display/main_window.h"
#include "display/painting.h"
#include "platform/backend.h"
#include "ui/input_script.h"
#include "ui/window_table.h"

namespace zk::ui {
namespace {

Text T(const char* s) { return Text(std::string_view(s)); }

TEST(MessageBox, OperandsLimitedToWhatTheBoxHas) {
  struct Case {
    int icon, buttons, def;
    int want_icon, want_buttons, want_default;
  } cases[] = {
      {0, 4, 3, 0, 4, 1},   // Yes, No with default 3: No, the last of two
      {7, 0, 1, 0, 0, 0},   // unknown icon: none
      {2, 9, 2, 2, 0, 0},   // unknown button set: OK alone
      {4, 3, 3, 4, 3, 2},
      {1, 2, 0, 1, 2, 0},   // below 1: the first
      {-1, -1, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const platform::MessageBoxRequest r = message_box_request(T("Title\r\nmore"), T("x"), c.icon, c.buttons, c.def);
    EXPECT_EQ(r.caption, "Title");
    EXPECT_EQ(r.icon, c.want_icon) << c.icon;
    EXPECT_EQ(r.buttons, c.want_buttons) << c.buttons;
    EXPECT_EQ(r.default_button, c.want_default) << c.buttons << " " << c.def;
  }
}

TEST(MessageBox, ScriptedAnswers) {
  set_script(parse_script("1 answer button 7\n1 answer button 3\n1 answer cancel\n1 answer cancel\n", "s"));
  const platform::MessageBoxRequest yes_no = message_box_request(T(""), T(""), 0, 4, 1);
  EXPECT_EQ(show_message_box(yes_no), 7);
  EXPECT_EQ(show_message_box(yes_no), 6);  // Abort is not there: the default
  EXPECT_EQ(show_message_box(message_box_request(T(""), T(""), 0, 3, 1)), 2);
  EXPECT_EQ(show_message_box(message_box_request(T(""), T(""), 0, 0, 1)), 1);
  // Without an answer and without a desktop the box cannot be shown.
  EXPECT_EQ(show_message_box(yes_no), 0);
  set_script({});
}

TEST(TextDialog, CancelGivesTheEmptyTextEvenWithADefaultAnswer) {
  set_script(parse_script("1 answer cancel\n2 answer text \"Ann\"\n3 answer button 1\n", "s"));
  EXPECT_EQ(show_text_dialog(T("Nick"), T("a"), T(""), T(""), T("guest")).view(), "");
  EXPECT_EQ(show_text_dialog(T("Nick"), T("a"), T(""), T(""), T("guest")).view(), "Ann");
  EXPECT_EQ(show_text_dialog(T("Nick"), T("a"), T(""), T(""), T("guest")).view(), "guest");
  // A dialog that cannot be opened leaves the default answer.
  EXPECT_EQ(show_text_dialog(T("Nick"), T("a"), T(""), T(""), T("guest")).view(), "guest");
  set_script({});
}

TEST(FileDialog, FoldersNamesFiltersAndExtensions) {
  struct Filter {
    const char* description;
    const char* pattern;
  };
  struct Case {
    const char* name;
    const char* descriptions;
    const char* patterns;
    const char* folder;
    const char* file;
    std::vector<Filter> filters;
    int selected;
    const char* extension;
  } cases[] = {
      {"C:\\Data\\report.txt", "Text files", "*.txt", "C:\\Data", "report", {{"Text files", "*.txt"}}, 0, "txt"},
      {"photo.jpg", "Pictures\r\nAll", "*.bmp;*.jpg\r\n*.*", "Z:\\cur", "photo",
       {{"Pictures", "*.bmp;*.jpg"}, {"All", "*.*"}}, 0, "jpg"},
      {"", "", "", "Z:\\cur", "", {{"All files (*.*)", "*.*"}}, -1, ""},
      // A drive root keeps its backslash; a colon alone ends the folder.
      {"C:\\x.bmp", "", "", "C:\\", "x", {{"All files (*.*)", "*.*"}}, -1, ""},
      {"\\top", "", "", "\\", "top", {{"All files (*.*)", "*.*"}}, -1, ""},
      {"D:name", "", "", "D:", "name", {{"All files (*.*)", "*.*"}}, -1, ""},
      // Patterns trimmed of blanks and outer semicolons; the last matching
      // filter wins; a name's extension no pattern has gives way to the
      // first pattern's.
      {" a.TXT ", "One\r\nTwo", " ;*.txt; \r\n*.doc;*.txt", "Z:\\cur", "a",
       {{"One", "*.txt"}, {"Two", "*.doc;*.txt"}}, 1, "TXT"},
      {"a.xyz", "One\r\n", "*.*\r\n*.png", "Z:\\cur", "a",
       {{"One", "*.*"}, {"All files (*.*)", "*.png"}}, 1, "png"},
      {"b", "Pics", "*.png", "Z:\\cur", "b", {{"Pics", "*.png"}}, 0, "png"},
      // Characters not allowed in names are dropped first.
      {"r<e>p|ort.txt", "T", "*.txt", "Z:\\cur", "report", {{"T", "*.txt"}}, 0, "txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileDialogSetup s = file_dialog_setup(T(c.name), T(c.descriptions), T(c.patterns),
                                                T("All files"), T("Z:\\cur"));
    EXPECT_EQ(s.folder.view(), c.folder);
    EXPECT_EQ(s.file_part.view(), c.file);
    ASSERT_EQ(s.filters.size(), c.filters.size());
    for (size_t i = 0; i < c.filters.size(); ++i) {
      EXPECT_EQ(s.filters[i].first.view(), c.filters[i].description);
      EXPECT_EQ(s.filters[i].second.view(), c.filters[i].pattern);
    }
    EXPECT_EQ(s.selected, c.selected);
    EXPECT_EQ(s.default_extension.view(), c.extension);
  }
}

// While the platform shows a dialog the runtime knows a system dialog is
// showing; in full screen a message box or the text dialog keeps the main
// window from painting, and the window is painted again after any dialog.
TEST(DialogFrame, ShowingFlagAndFullScreenPainting) {
  struct Seen {
    bool showing = false, blocked = false;
  };
  static Seen seen;
  struct Desk : platform::HeadlessBackend {
    int message_box(const platform::MessageBoxRequest&, int) override {
      look();
      return 6;
    }
    int text_dialog(platform::TextDialogRequest& r, int) override {
      look();
      r.answer = "typed";
      return 1;
    }
    std::string file_dialog(const platform::FileDialogRequest&, int) override {
      look();
      return std::string();
    }
    static void look() {
      seen.showing = system_dialog_showing();
      seen.blocked = display::paint_environment().window_repaint_blocked();
    }
  } desk;
  static int repaints = 0;
  const auto old_repaint = display::paint_hooks().repaint_window;
  display::paint_hooks().repaint_window = [] { ++repaints; };
  platform::install_backend(&desk);
  prepare_controls();
  set_script({});
  for (const bool full : {false, true}) {
    display::window_globals().full_screen = full;
    repaints = 0;
    seen = Seen{};
    EXPECT_EQ(show_message_box(message_box_request(T(""), T(""), 0, 4, 1)), 6);
    EXPECT_TRUE(seen.showing);
    EXPECT_EQ(seen.blocked, full);
    EXPECT_EQ(repaints, full ? 1 : 0);
    seen = Seen{};
    EXPECT_EQ(show_text_dialog(T(""), T(""), T(""), T(""), T("")).view(), "typed");
    EXPECT_TRUE(seen.showing);
    EXPECT_EQ(seen.blocked, full);
    seen = Seen{};
    show_file_dialog(false, T(""), file_dialog_setup(T(""), T(""), T(""), T("All"), T("C:\\")));
    EXPECT_TRUE(seen.showing);
    EXPECT_FALSE(seen.blocked);  // the file dialogs do not stop the painting
    EXPECT_FALSE(system_dialog_showing());
    EXPECT_FALSE(display::paint_environment().window_repaint_blocked());
  }
  teardown_controls();
  display::window_globals() = display::WindowGlobals{};
  display::paint_hooks().repaint_window = old_repaint;
  platform::install_backend(nullptr);
  reset_table();
}

}  // namespace
}  // namespace zk::ui
