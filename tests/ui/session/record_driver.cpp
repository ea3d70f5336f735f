// Runs a program on Qt's offscreen platform the way `zirko --record FILE
// --screenshot SHOT --ticks N PROGRAM` does, and plays a person at the
// window: synthetic Qt key and mouse events reach the main window at fixed
// ticks of the virtual clock, through Qt's own event delivery, as a
// keyboard and a mouse would send them. The recording and the screenshot
// are what the test then replays and compares.
//
//   zk-record-driver PROGRAM RECORD SHOT TICKS [edit]
//
// With `edit` the person works the edit fields of
// tests/ui/data/edit_session.zt instead (keys to the focused field, mouse
// selections and clicks on the fields), and the globals are printed at the
// end as `zirko --dump` prints them.
#include <QApplication>
#include <QWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "display/screenshot.h"
#include "frame/image_source.h"
#include "frame/run_loop.h"
#include "frame/startup.h"
#include "platform/backend.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_main_window.h"
#include "ui/input_script.h"
#include "ui/window_table.h"

namespace {

using namespace zk::platform;

// The session: what the person does, and when.
struct Step {
  uint64_t tick;
  enum Kind { Key, Move, Press, Release, DoubleClick, KeyDown, KeyUp } kind;
  int key = 0;             // Qt key
  const char* text = "";   // the key's character
  int x = 0, y = 0;        // client pixels (in control `entry` when it is not 0)
  bool right = false;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
  int entry = 0;           // mouse: the control under the mouse
};

const Step kSession[] = {
    {3, Step::Key, Qt::Key_Right},
    {4, Step::Key, Qt::Key_Right},
    {5, Step::Key, Qt::Key_H, "H"},
    {5, Step::Key, Qt::Key_I, "i"},
    {6, Step::Move, 0, "", 70, 40},
    {7, Step::Press, 0, "", 70, 40},
    {8, Step::Release, 0, "", 70, 40},
    {9, Step::Move, 0, "", 180, 20},
    {10, Step::Press, 0, "", 180, 20, true},
    {11, Step::Release, 0, "", 180, 20, true},
    {12, Step::Key, Qt::Key_Right},
    {12, Step::Key, Qt::Key_Right},
    {12, Step::Key, Qt::Key_Right},
    {13, Step::Key, Qt::Key_Left},
    {14, Step::Key, Qt::Key_Exclam, "!"},
    {15, Step::Move, 0, "", 120, 70},
    {16, Step::Press, 0, "", 120, 70},
    {16, Step::Release, 0, "", 120, 70},
};

// The edit fields of edit_session.zt: 1 the edit field, 2 the memo, 3 the
// plain-text rich memo, 4 the combo box with an edit field. Shift and Ctrl go down and up as keys of their own.
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;
const Step kEditSession[] = {
    // "hello world", the caret at the start: to the end, one left, select
    // to the start, collapse, a word left, delete, type.
    {3, Step::Key, Qt::Key_End},
    {3, Step::Key, Qt::Key_Left},
    {3, Step::KeyDown, Qt::Key_Shift, "", 0, 0, false, kShift},
    {3, Step::Key, Qt::Key_Home, "", 0, 0, false, kShift},
    {3, Step::KeyUp, Qt::Key_Shift},
    {3, Step::Key, Qt::Key_Right},
    {3, Step::KeyDown, Qt::Key_Control, "", 0, 0, false, kCtrl},
    {3, Step::Key, Qt::Key_Left, "", 0, 0, false, kCtrl},
    {3, Step::KeyUp, Qt::Key_Control},
    {3, Step::Key, Qt::Key_Delete},
    {3, Step::Key, Qt::Key_W, "W", 0, 0, false, kShift},
    // A selection made with the mouse, typed over.
    {4, Step::Press, 0, "", 4, 10, false, Qt::NoModifier, 1},
    {4, Step::Move, 0, "", 30, 10, false, Qt::NoModifier, 1},
    {4, Step::Release, 0, "", 30, 10, false, Qt::NoModifier, 1},
    {5, Step::Key, Qt::Key_Y, "y"},
    // The memo, by a click: lines down, its end, typing, a line selected
    // and deleted, then undone.
    {6, Step::Press, 0, "", 6, 6, false, Qt::NoModifier, 2},
    {6, Step::Release, 0, "", 6, 6, false, Qt::NoModifier, 2},
    {7, Step::Key, Qt::Key_Down},
    {7, Step::Key, Qt::Key_Down},
    {7, Step::Key, Qt::Key_End},
    {7, Step::Key, Qt::Key_Exclam, "!", 0, 0, false, kShift},
    {7, Step::Key, Qt::Key_Up},
    {7, Step::KeyDown, Qt::Key_Shift, "", 0, 0, false, kShift},
    {7, Step::Key, Qt::Key_Home, "", 0, 0, false, kShift},
    {7, Step::KeyUp, Qt::Key_Shift},
    {7, Step::Key, Qt::Key_Delete},
    {8, Step::KeyDown, Qt::Key_Control, "", 0, 0, false, kCtrl},
    {8, Step::Key, Qt::Key_Z, "\x1a", 0, 0, false, kCtrl},
    {8, Step::KeyUp, Qt::Key_Control},
    {8, Step::Key, Qt::Key_Right},
    {9, Step::Key, Qt::Key_Return, "\r"},
    // The rich memo: to its end, a tab and a letter.
    {10, Step::Press, 0, "", 6, 6, false, Qt::NoModifier, 3},
    {10, Step::Release, 0, "", 6, 6, false, Qt::NoModifier, 3},
    {11, Step::Key, Qt::Key_End},
    {11, Step::Key, Qt::Key_Tab, "\t"},
    {11, Step::Key, Qt::Key_Z, "z"},
    // The combo box's edit field: typing, to its start, typing, to its end
    // and one character back.
    {12, Step::Press, 0, "", 10, 10, false, Qt::NoModifier, 4},
    {12, Step::Release, 0, "", 10, 10, false, Qt::NoModifier, 4},
    {13, Step::Key, Qt::Key_A, "a"},
    {13, Step::Key, Qt::Key_B, "b"},
    {13, Step::Key, Qt::Key_Home},
    {13, Step::Key, Qt::Key_X, "X", 0, 0, false, kShift},
    {13, Step::Key, Qt::Key_End},
    {13, Step::Key, Qt::Key_Backspace, "\b"},
    // The combo box's lines from the keyboard: past the last line, one back
    // up, and the chosen line (selected in the field) typed over.
    {14, Step::Key, Qt::Key_Down},
    {14, Step::Key, Qt::Key_Down},
    {14, Step::Key, Qt::Key_Down},
    {14, Step::Key, Qt::Key_Down},
    {14, Step::Key, Qt::Key_Up},
    {15, Step::Key, Qt::Key_Q, "q"},
};

const Step* g_session = kSession;
size_t g_steps = std::size(kSession);
size_t g_next = 0;

// The widget of a window-table entry among the main window's controls.
QWidget* entry_widget(QWidget* client, int entry) {
  for (QWidget* c : client->findChildren<QWidget*>()) {
    const QVariant v = c->property("zk_entry");
    if (v.isValid() && v.toInt() == entry && c->parentWidget() && !c->parentWidget()->property("zk_entry").isValid())
      return c;
  }
  return nullptr;
}

void send(QObject* to, QEvent* e) { QCoreApplication::sendEvent(to, e); }

bool g_held = false;  // the left button, between a press and its release

void play(qt::QtMainWindow* w, const Step& s) {
  QWidget* client = w->client_widget();
  // Mouse messages go to the widget under the mouse; keys to the focused one.
  QWidget* target = client;
  QPointF at(s.x, s.y);
  if (s.entry > 0) {
    QWidget* c = entry_widget(client, s.entry);
    if (!c) return;
    QWidget* inner = c->childAt(s.x, s.y);
    target = inner ? inner : c;
    at = target->mapFrom(c, QPointF(s.x, s.y));
  }
  QWidget* keys = w;
  if (g_session != kSession) {
    keys = QApplication::focusWidget();
    if (!keys) keys = entry_widget(client, zk::ui::table().focus);
    if (!keys) keys = w;
  }
  const QPointF global = target->mapToGlobal(at);
  const Qt::MouseButton button = s.right ? Qt::RightButton : Qt::LeftButton;
  const Qt::MouseButtons held = s.kind == Step::Move && g_held ? Qt::LeftButton : Qt::NoButton;
  switch (s.kind) {
    case Step::Key: {
      QKeyEvent down(QEvent::KeyPress, s.key, s.mods, QString::fromUtf8(s.text));
      send(keys, &down);
      QKeyEvent up(QEvent::KeyRelease, s.key, s.mods, QString::fromUtf8(s.text));
      send(keys, &up);
      break;
    }
    case Step::KeyDown: {
      QKeyEvent down(QEvent::KeyPress, s.key, s.mods);
      send(keys, &down);
      break;
    }
    case Step::KeyUp: {
      QKeyEvent up(QEvent::KeyRelease, s.key, Qt::NoModifier);
      send(keys, &up);
      break;
    }
    case Step::Move: {
      QMouseEvent e(QEvent::MouseMove, at, global, Qt::NoButton, held, Qt::NoModifier);
      send(target, &e);
      break;
    }
    case Step::Press: {
      g_held = !s.right;
      // A click gives a control that takes the focus by clicks the focus
      // (Qt does so for the events of a real mouse).
      if (s.entry > 0)
        if (QWidget* c = entry_widget(client, s.entry); c && (c->focusPolicy() & Qt::ClickFocus))
          c->setFocus(Qt::MouseFocusReason);
      QMouseEvent e(QEvent::MouseButtonPress, at, global, button, button, Qt::NoModifier);
      send(target, &e);
      break;
    }
    case Step::Release: {
      g_held = false;
      QMouseEvent e(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, Qt::NoModifier);
      send(target, &e);
      break;
    }
    case Step::DoubleClick: {
      QMouseEvent e(QEvent::MouseButtonDblClick, at, global, button, button, Qt::NoModifier);
      send(target, &e);
      break;
    }
  }
}

// Qt's event loop, with the person's events of the ticks gone by sent
// before each look for the next event.
class SessionLoop : public EventLoop {
 public:
  explicit SessionLoop(std::unique_ptr<EventLoop> inner) : inner_(std::move(inner)) {}
  void start_timer() override { inner_->start_timer(); }
  void stop_timer() override { inner_->stop_timer(); }
  bool timer_pending() override { return inner_->timer_pending(); }
  void post_quit() override { inner_->post_quit(); }
  Event take(bool block) override {
    auto* w = dynamic_cast<qt::QtMainWindow*>(main_window());
    while (w && g_next < g_steps && g_session[g_next].tick <= zk::tick_count()) play(w, g_session[g_next++]);
    return inner_->take(block);
  }

 private:
  std::unique_ptr<EventLoop> inner_;
};

class SessionBackend : public qt::QtBackend {
 public:
  std::unique_ptr<EventLoop> make_event_loop(bool virtual_time) override {
    return std::make_unique<SessionLoop>(qt::make_event_loop(virtual_time));
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool edit = argc == 6 && std::string(argv[5]) == "edit";
  if (argc != 5 && !edit) {
    std::fprintf(stderr, "usage: zk-record-driver PROGRAM RECORD SHOT TICKS [edit]\n");
    return 2;
  }
  if (edit) {
    g_session = kEditSession;
    g_steps = std::size(kEditSession);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string program = std::filesystem::absolute(argv[1]).string();
  zk::StartupTexts& t = zk::startup_texts();
  t.exe_path = program;
  t.arguments = {program};
  t.command_line = zk::join_command_line(t.arguments);
  if (!zk::ui::start_recording(argv[2])) {
    std::fprintf(stderr, "zk-record-driver: cannot write %s\n", argv[2]);
    return 2;
  }
  zk::display::request_screenshot(argv[3]);
  static SessionBackend backend;
  install_backend(&backend);
  zk::StartOptions options;
  options.virtual_time = true;
  options.quit_at_tick = std::strtoull(argv[4], nullptr, 10);
  options.dump = edit;
  zk::run_startup([program] { return zk::image_of_file(program, nullptr); }, options);
}
