#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/exit.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_main_window.h"

namespace zk::platform::qt {

namespace {

bool set_in_env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// The last warning Qt gave; when the platform plugin then cannot start it
// says why (the display that could not be reached, say).
QByteArray& last_warning() {
  static QByteArray text;
  return text;
}

// A platform plugin that cannot start is fatal to Qt; for the runtime it
// means that the main window cannot be made. The message is one line: the
// warning that says why, or the first line of Qt's own text.
void on_qt_message(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg || type == QtCriticalMsg) {
    last_warning() = message.section(QLatin1Char('\n'), 0, 0).toLocal8Bit();
    return;
  }
  if (type != QtFatalMsg) return;  // the runtime logs nothing
  QByteArray why = last_warning();
  if (why.isEmpty()) why = message.section(QLatin1Char('\n'), 0, 0).toLocal8Bit();
  // Qt's X11 platform names the display it tried; with DISPLAY unset that
  // name is empty, and the likely cause is a Wayland-only session.
  if (!set_in_env("DISPLAY") && why.endsWith("display ")) {
    why = "no X display (DISPLAY is not set)";
    if (set_in_env("WAYLAND_DISPLAY"))
      why += " and Qt has no Wayland platform here (package qt6-wayland)";
  }
  std::fprintf(stderr, "zirko: cannot create the main window: %s (--headless runs the program without one)\n",
               why.constData());
  std::fflush(stderr);
  std::_Exit(kExitWindow);
}

}  // namespace

bool display_available() {
  return set_in_env("DISPLAY") || set_in_env("WAYLAND_DISPLAY") || set_in_env("QT_QPA_PLATFORM");
}

void start_application() {
  if (QApplication::instance()) return;
  qInstallMessageHandler(on_qt_message);
  static int argc = 1;
  static char name[] = "zirko";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // lives until the process exits
  QApplication::setQuitOnLastWindowClosed(false);
}

std::unique_ptr<MainWindow> make_window() {
  start_application();
  return std::make_unique<QtMainWindow>();
}

bool QtBackend::has(Group group) const {
  return group == Group::Window || group == Group::SystemImages || group == Group::Controls ||
         group == Group::Printing ||
         HeadlessBackend::has(group);
}

namespace {

QtControlView* g_view = nullptr;  // the view of the current main window

QWidget* owner_widget(int owner) {
  if (g_view) {
    if (QWidget* w = g_view->widget(owner)) return w;
  }
  return nullptr;
}

class TrackedView : public QtControlView {
 public:
  using QtControlView::QtControlView;
  ~TrackedView() override {
    if (g_view == this) g_view = nullptr;
  }
};

}  // namespace

std::unique_ptr<ControlView> QtBackend::make_control_view(MainWindow* main) {
  auto* m = dynamic_cast<QtMainWindow*>(main);
  if (!m) return nullptr;
  auto v = std::make_unique<TrackedView>(m);
  g_view = v.get();
  return v;
}

int QtBackend::message_box(const MessageBoxRequest& request, int owner) {
  return qt_message_box(request, owner_widget(owner));
}

int QtBackend::text_dialog(TextDialogRequest& request, int owner) {
  return qt_text_dialog(request, owner_widget(owner));
}

std::string QtBackend::file_dialog(const FileDialogRequest& request, int owner) {
  return qt_file_dialog(request, owner_widget(owner));
}

bool QtBackend::open_find_dialog(const FindRequest& request, int owner, const FindEvents& events) {
  return qt_open_find_dialog(request, owner_widget(owner), events);
}

void QtBackend::close_find_dialog() { qt_close_find_dialog(); }

QtBackend& desktop_backend() {
  static QtBackend b;
  return b;
}

}  // namespace zk::platform::qt
