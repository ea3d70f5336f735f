// The standard dialogs on Qt's offscreen platform, answered by a person
// played from a timer: the message box's buttons and default button, the
// text dialog's layout and answers, the file dialog's folder, filter and
// default extension, and the modeless find dialog of rich edit fields
// beside a running program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "display/main_window.h"
#include "platform/backend.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_main_window.h"
#include "ui/input.h"
#include "ui/window_table.h"

namespace zk::platform::qt {
namespace {

// Runs `answer` on the modal dialog as soon as it is open.
void when_open(std::function<void(QWidget*)> answer) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, answer] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    poll->stop();
    poll->deleteLater();
    answer(w);
  });
  poll->start(1);
}

QPushButton* button_named(QWidget* w, const QString& text) {
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text().remove('&') == text) return b;
  return nullptr;
}

void press(QWidget* w, int key) {
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &down);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &up);
}

class QtDialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    start_application();
  }
};

TEST_F(QtDialogsTest, MessageBoxButtonsAndTheirAnswers) {
  struct Case {
    int buttons, default_button;
    const char* focused;  // the default button's caption
    const char* pressed;  // nullptr: Enter on the default, "esc": Escape
    int result;
  } cases[] = {
      {4, 1, "No", nullptr, 7},        // Yes, No with the second focused: Enter is No
      {3, 0, "Yes", nullptr, 6},
      {2, 1, "Retry", "Ignore", 5},
      {1, 0, "OK", "esc", 2},          // Escape is Cancel
      {5, 1, "Cancel", "Retry", 4},
      {0, 0, "OK", nullptr, 1},
  };
  for (const Case& c : cases) {
    MessageBoxRequest r;
    r.caption = "Caption";
    r.text = "Text";
    r.icon = 2;
    r.buttons = c.buttons;
    r.default_button = c.default_button;
    QString focused, title;
    bool question = false;
    when_open([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      question = box->icon() == QMessageBox::Question;
      focused = box->defaultButton() ? box->defaultButton()->text().remove('&') : QString();
      if (!c.pressed) press(box, Qt::Key_Return);
      else if (std::string_view(c.pressed) == "esc") press(box, Qt::Key_Escape);
      else button_named(box, c.pressed)->click();
    });
    EXPECT_EQ(qt_message_box(r, nullptr), c.result) << c.buttons;
    EXPECT_EQ(focused, c.focused) << c.buttons;
    EXPECT_EQ(title, "Caption");
    EXPECT_TRUE(question);
  }
}

TEST_F(QtDialogsTest, TextDialogShowsItsLinesAndGivesTheAnswer) {
  TextDialogRequest r;
  r.caption = "Nick";
  r.lines[0] = "first";
  r.lines[1] = "second";
  r.lines[2] = "third";
  r.answer = "default";
  r.cancel_caption = "Storno";
  QStringList lines;
  QString edit_text;
  when_open([&](QWidget* w) {
    for (QLabel* l : w->findChildren<QLabel*>()) {
      lines << l->text();
      EXPECT_TRUE(l->alignment() & Qt::AlignHCenter);
    }
    auto* edit = w->findChild<QLineEdit*>();
    edit_text = edit->text();
    EXPECT_NE(button_named(w, "Storno"), nullptr);
    edit->setText("Ann");
    press(edit, Qt::Key_Return);  // Enter is OK
  });
  EXPECT_EQ(qt_text_dialog(r, nullptr), 1);
  EXPECT_EQ(r.answer, "Ann");
  EXPECT_EQ(lines, (QStringList{"first", "second", "third"}));
  EXPECT_EQ(edit_text, "default");

  r.answer = "default";
  when_open([&](QWidget* w) { button_named(w, "Storno")->click(); });
  EXPECT_EQ(qt_text_dialog(r, nullptr), 0);
  when_open([&](QWidget* w) { press(w, Qt::Key_Escape); });
  EXPECT_EQ(qt_text_dialog(r, nullptr), 0);
}

TEST_F(QtDialogsTest, FileDialogOpensInItsFolderWithItsFilterAndExtension) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zk-file-dialog-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "report.txt") << "x";
  FileDialogRequest r;
  r.filters = {{"Pictures (*.bmp)", "*.bmp"}, {"Text files", "*.txt"}};
  r.selected_filter = 1;
  r.default_extension = "txt";
  r.folder = dir.string();
  r.file_name = "report";
  QString folder, filter, name;
  when_open([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    folder = d->directory().absolutePath();
    filter = d->selectedNameFilter();
    name = d->findChild<QLineEdit*>("fileNameEdit")->text();
    static_cast<QDialog*>(d)->accept();
  });
  // The name without its extension is completed with the default one.
  EXPECT_EQ(qt_file_dialog(r, nullptr), (dir / "report.txt").string());
  EXPECT_EQ(folder.toStdString(), dir.string());
  EXPECT_TRUE(filter.startsWith("Text files")) << filter.toStdString();
  EXPECT_EQ(name, "report");

  // Saving a new name; cancelling gives nothing.
  r.save = true;
  r.file_name = "new";
  when_open([&](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
  EXPECT_EQ(qt_file_dialog(r, nullptr), (dir / "new.txt").string());
  when_open([&](QWidget* w) { qobject_cast<QFileDialog*>(w)->reject(); });
  EXPECT_EQ(qt_file_dialog(r, nullptr), "");
  std::filesystem::remove_all(dir);
}

Text T(const char* s) { return Text(std::string_view(s)); }

// The find dialog stays open while the program runs; its own keys do not
// reach the program, its find button searches the field.
TEST_F(QtDialogsTest, FindDialogIsModelessBesideTheProgram) {
  install_backend(&desktop_backend());
  auto w = backend().make_main_window();
  w->create(Rect{0, 0, 640, 480}, "t");
  w->show(SizeKind::Restored);
  set_main_window(std::move(w));
  display::WindowGlobals& g = display::window_globals();
  g = display::WindowGlobals{};
  g.shown = true;
  main_window()->client_size(g.client_width, g.client_height);
  ui::prepare_controls();
  ui::reset_input();

  const int r = ui::create_entry(ui::kRichEdit);
  ui::write_text(r, T("one two one two"));
  ui::set_focus(r);
  auto ctrl_f = [] {
    ui::input().keys[17] = 1;
    InputEvent k;
    k.kind = InputEvent::KeyDown;
    k.key = 'F';
    const bool swallowed = ui::navigate(k, 'F');
    ui::input().keys[17] = 0;
    return swallowed;
  };
  EXPECT_TRUE(ctrl_f());
  // Back in the program at once, with the dialog open.
  QWidget* find = qt_find_dialog_widget();
  ASSERT_NE(find, nullptr);
  EXPECT_TRUE(find->isVisible());
  EXPECT_FALSE(find->isModal());
  EXPECT_TRUE(ui::table().find_open);
  EXPECT_FALSE(ctrl_f());  // not a second one
  auto* edit = find->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  QKeyEvent t(QEvent::KeyPress, Qt::Key_T, Qt::NoModifier, "t");
  QCoreApplication::sendEvent(edit, &t);
  QKeyEvent wo(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, "wo");
  QCoreApplication::sendEvent(edit, &wo);
  EXPECT_EQ(edit->text(), "two");
  EXPECT_TRUE(ui::input().key_ring.empty());  // the dialog's keys are its own
  ui::entry(r)->caret = ui::entry(r)->caret_end = 5;
  press(edit, Qt::Key_Return);  // the find button, from the start of the selection
  EXPECT_FALSE(ui::table().find_open);
  EXPECT_EQ(ui::entry(r)->caret, 12);
  EXPECT_EQ(ui::entry(r)->caret_end, 15);
  EXPECT_EQ(ui::table().find_text.view(), "two");
  QCoreApplication::processEvents();
  EXPECT_EQ(qt_find_dialog_widget(), nullptr);

  // Closed without finding: nothing searched, the next Ctrl+F opens it
  // again with the last text.
  EXPECT_TRUE(ctrl_f());
  find = qt_find_dialog_widget();
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(find->findChild<QLineEdit*>()->text(), "two");
  find->close();
  EXPECT_FALSE(ui::table().find_open);
  EXPECT_EQ(ui::entry(r)->caret, 12);
  EXPECT_TRUE(ctrl_f());
  // The run's end closes it.
  ui::teardown_controls();
  QCoreApplication::processEvents();
  EXPECT_EQ(qt_find_dialog_widget(), nullptr);
  ui::reset_table();
  set_main_window(nullptr);
  install_backend(nullptr);
  display::window_globals() = display::WindowGlobals{};
}

}  // namespace
}  // namespace zk::platform::qt
