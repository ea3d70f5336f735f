// Printing goes through the printing module (zirko_qt_print.so, Qt Print
// Support), loaded at the first printed page; the screen capture of the
// drawing elements.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QImage>

#include "platform/modules.h"
#include "platform/qt/qt_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace zk::platform::qt {

bool QtBackend::print_page(const PrintJob& job) {
  if (!job.rgb || job.width <= 0 || job.height <= 0 || !job.place) return false;
  start_application();
  using PrintPage = bool (*)(const PrintJob*);
  static PrintPage print = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    std::string why;
    print = reinterpret_cast<PrintPage>(open_module("zirko_qt_print.so", "zirko_qt_print_page", why));
    if (!print) std::fprintf(stderr, "zirko: no printing: %s\n", why.c_str());
  }
  return print && print(&job);
}

// The screen capture of the drawing elements reads the primary screen here.
void QtBackend::grab_screen(int x, int y, int w, int h, uint8_t* rgb) {
  start_application();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || w <= 0 || h <= 0) return;
  const QImage shot = screen->grabWindow(0, x, y, w, h).toImage().convertToFormat(QImage::Format_RGB888);
  for (int row = 0; row < std::min(h, shot.height()); ++row)
    std::memcpy(rgb + size_t(row) * size_t(w) * 3, shot.constScanLine(row), size_t(std::min(w, shot.width())) * 3);
}

}  // namespace zk::platform::qt
