// Runs a program on Qt's offscreen platform the way `zirko --record FILE
// --screenshot SHOT --ticks N PROGRAM` does, and plays a person at the
// window: synthetic Qt key and mouse events reach the main window at fixed
// ticks of the virtual clock, through Qt's own event delivery, as a
// keyboard and a mouse would send them. The recording and the screenshot
// are what the test then replays and compares.
//
//   zk-record-driver PROGRAM RECORD SHOT TICKS
#include <QApplication>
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

namespace {

using namespace zk::platform;

// The session: what the person does, and when.
struct Step {
  uint64_t tick;
  enum Kind { Key, Move, Press, Release, DoubleClick } kind;
  int key = 0;             // Qt key
  const char* text = "";   // the key's character
  int x = 0, y = 0;        // client pixels
  bool right = false;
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

size_t g_next = 0;

void send(QObject* to, QEvent* e) { QCoreApplication::sendEvent(to, e); }

void play(qt::QtMainWindow* w, const Step& s) {
  QWidget* client = w->client_widget();
  const QPointF at(s.x, s.y);
  const QPointF global = client->mapToGlobal(at);
  const Qt::MouseButton button = s.right ? Qt::RightButton : Qt::LeftButton;
  switch (s.kind) {
    case Step::Key: {
      QKeyEvent down(QEvent::KeyPress, s.key, Qt::NoModifier, QString::fromUtf8(s.text));
      send(w, &down);
      QKeyEvent up(QEvent::KeyRelease, s.key, Qt::NoModifier, QString::fromUtf8(s.text));
      send(w, &up);
      break;
    }
    case Step::Move: {
      QMouseEvent e(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      send(client, &e);
      break;
    }
    case Step::Press: {
      QMouseEvent e(QEvent::MouseButtonPress, at, global, button, button, Qt::NoModifier);
      send(client, &e);
      break;
    }
    case Step::Release: {
      QMouseEvent e(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, Qt::NoModifier);
      send(client, &e);
      break;
    }
    case Step::DoubleClick: {
      QMouseEvent e(QEvent::MouseButtonDblClick, at, global, button, button, Qt::NoModifier);
      send(client, &e);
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
    while (w && g_next < std::size(kSession) && kSession[g_next].tick <= zk::tick_count())
      play(w, kSession[g_next++]);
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
  if (argc != 5) {
    std::fprintf(stderr, "usage: zk-record-driver PROGRAM RECORD SHOT TICKS\n");
    return 2;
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
  zk::run_startup([program] { return zk::image_of_file(program, nullptr); }, options);
}
