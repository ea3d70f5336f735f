#include <gtest/gtest.h>

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>

#include "frame/colour_tables.h"
#include "pictures/icon_file.h"
#include "pictures/picture_codec.h"
#include "platform/qt/qt_backend.h"

namespace zk {
namespace {

// A picture with a transparent left half and white (212) / black (223)
// stripes on the right, rows bottom first as pictures store them.
Picture striped_picture() {
  Picture p = new_picture();
  uint8_t* px = writable_pixels(p);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) px[y * 32 + x] = x < 16 ? 0 : (y % 2 ? 212 : 223);
  }
  settle_kind(p.get());
  return p;
}

TEST(QtSystemImages, IconKeepsColoursAndTransparency) {
  platform::qt::start_application();
  platform::qt::QtBackend maker;
  platform::install_backend(&maker);
  Picture p = striped_picture();
  const auto* icon = reinterpret_cast<const QIcon*>(system_icon(p));
  ASSERT_NE(icon, nullptr);
  const QImage img = icon->pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(img.width(), 32);
  EXPECT_EQ(qAlpha(img.pixel(3, 5)), 0);
  // Top row of the image = picture row 31 (odd: white); the row below it black.
  EXPECT_EQ(img.pixel(20, 0), qRgba(255, 255, 255, 255));
  EXPECT_EQ(img.pixel(20, 1), qRgba(0, 0, 0, 255));
  EXPECT_EQ(system_icon(p), reinterpret_cast<uintptr_t>(icon));  // made once
  // A change of the pixels drops the icon that shows the old ones.
  writable_pixels(p)[0] = 212;
  EXPECT_EQ(p->icon, 0u);
  EXPECT_NE(system_icon(p), 0u);
  p = Picture();  // freeing the picture frees its icon (the leak checker sees it)
  platform::install_backend(nullptr);
}

TEST(QtSystemImages, CursorPlanesBecomeBitmapAndMask) {
  platform::qt::start_application();
  platform::qt::QtBackend maker;
  CursorImage c{};
  // Pixel 0 transparent (AND 1, XOR 0), 1 black (0, 0), 2 white (0, 1),
  // 3 inverted (1, 1).
  c.and_plane[0] = 0x80 | 0x10;
  c.xor_plane[0] = 0x20 | 0x10;
  c.hot_x = 3;
  c.hot_y = 4;
  const auto* cursor = reinterpret_cast<const QCursor*>(maker.make_cursor(c));
  ASSERT_NE(cursor, nullptr);
  const QImage bits = cursor->bitmap().toImage().convertToFormat(QImage::Format_Mono);
  const QImage mask = cursor->mask().toImage().convertToFormat(QImage::Format_Mono);
  const bool b[4] = {false, true, false, true};
  const bool m[4] = {false, true, true, false};
  for (int x = 0; x < 4; ++x) {
    // In a mono QBitmap image, colour 1 is the set bit (color1 = black).
    EXPECT_EQ(bits.pixelIndex(x, 0) == 1, b[x]) << x;
    EXPECT_EQ(mask.pixelIndex(x, 0) == 1, m[x]) << x;
  }
  EXPECT_EQ(cursor->hotSpot(), QPoint(3, 4));
  EXPECT_EQ(reinterpret_cast<const QCursor*>(maker.arrow_cursor())->shape(), Qt::ArrowCursor);
  maker.release_images(0, reinterpret_cast<uintptr_t>(cursor));
}

// Hides and shows nest: the application's cursor is blank from the first
// hide until the shows have made up for every hide.
TEST(QtSystemImages, HiddenCursorIsBlankUntilEveryHideIsShownAgain) {
  platform::qt::start_application();
  platform::qt::QtBackend maker;
  auto blank = [] { return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BlankCursor; };
  ASSERT_FALSE(blank());
  const struct {
    bool show;
    int count;
    bool blank;
  } steps[] = {{false, -1, true}, {false, -2, true}, {true, -1, true}, {true, 0, false},
               {true, 1, false}, {false, 0, false}, {false, -1, true}, {true, 0, false}};
  for (const auto& s : steps) {
    EXPECT_EQ(maker.show_cursor(s.show), s.count);
    EXPECT_EQ(blank(), s.blank) << "count " << s.count;
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "nothing left on the override stack";
}

}  // namespace
}  // namespace zk
