// Icons and cursors of pictures as Qt objects. The handles the runtime keeps
// in a picture record are pointers to a QIcon or a QCursor, released with
// the picture (the arrow cursor is shared and lives as long as the process).
#include "pictures/picture.h"
#include "platform/qt/qt_backend.h"

#include <QBitmap>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace zk::platform::qt {

uintptr_t QtBackend::make_icon(std::span<const uint8_t>, const uint32_t* argb) {
  if (!argb) return 0;
  QImage image(kPictureSide, kPictureSide, QImage::Format_ARGB32);
  for (int y = 0; y < kPictureSide; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kPictureSide; ++x) row[x] = argb[y * kPictureSide + x];
  }
  return reinterpret_cast<uintptr_t>(new QIcon(QPixmap::fromImage(image)));
}

// The two planes combine as on the desktop the program was made for:
// AND 1 / XOR 0 transparent, AND 0 / XOR 0 black, AND 0 / XOR 1 white,
// AND 1 / XOR 1 inverted. Qt's bitmap and mask bits are: B 1 M 1 black,
// B 0 M 1 white, B 0 M 0 transparent, B 1 M 0 inverted where the window
// system can, so M = NOT AND and B = NOT (AND XOR XOR).
uintptr_t QtBackend::make_cursor(const CursorImage& c) {
  uchar bits[128];
  uchar mask[128];
  for (int i = 0; i < 128; ++i) {
    mask[i] = uchar(~c.and_plane[i]);
    bits[i] = uchar(~(c.and_plane[i] ^ c.xor_plane[i]));
  }
  const QBitmap b = QBitmap::fromData(QSize(32, 32), bits, QImage::Format_Mono);
  const QBitmap m = QBitmap::fromData(QSize(32, 32), mask, QImage::Format_Mono);
  return reinterpret_cast<uintptr_t>(new QCursor(b, m, c.hot_x, c.hot_y));
}

void QtBackend::release_images(uintptr_t icon, uintptr_t cursor) {
  delete reinterpret_cast<QIcon*>(icon);
  if (cursor != arrow_cursor()) delete reinterpret_cast<QCursor*>(cursor);
}

int QtBackend::show_cursor(bool show) {
  const bool was_visible = cursor_count() >= 0;
  const int count = HeadlessBackend::show_cursor(show);
  const bool visible = count >= 0;
  if (visible != was_visible && qGuiApp) {
    if (visible)
      QGuiApplication::restoreOverrideCursor();
    else
      QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
  }
  return count;
}

uintptr_t QtBackend::arrow_cursor() {
  static QCursor* arrow = new QCursor(Qt::ArrowCursor);
  return reinterpret_cast<uintptr_t>(arrow);
}

}  // namespace zk::platform::qt
