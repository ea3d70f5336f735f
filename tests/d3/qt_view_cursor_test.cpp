// On the desktop backend the 3D view's switches hide the cursor over the
// whole application (a blank override cursor) while they last.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <vector>

#include "d3/render.h"
#include "platform/headless_window.h"
#include "platform/qt/qt_backend.h"

namespace zk {
namespace {

// Notes, at every back-end start, whether the application's cursor is blank.
struct WatchedQt : platform::qt::QtBackend {
  std::vector<bool> blank_at_open;
  std::unique_ptr<platform::Render3d> open_render_3d(int type, int kind, int w, int h) override {
    const QCursor* c = QGuiApplication::overrideCursor();
    blank_at_open.push_back(c && c->shape() == Qt::BlankCursor);
    return QtBackend::open_render_3d(type, kind, w, h);
  }
};

TEST(QtThreeDView, CursorIsBlankWhileTheViewStartsAndBackAfter) {
  platform::qt::start_application();
  WatchedQt b;
  platform::install_backend(&b);
  auto w = std::make_unique<platform::HeadlessWindow>();
  w->create(platform::Rect{0, 0, 400, 400}, "3d");
  w->set_client_size(160, 120);
  w->show(platform::SizeKind::Restored);
  platform::set_main_window(std::move(w));
  d3::set_view(0, 0, 160, 120);
  ASSERT_FALSE(b.blank_at_open.empty());
  for (bool blank : b.blank_at_open) EXPECT_TRUE(blank);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor shows again";
  d3::set_view(0, 0, 0, 0);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  d3::reset();
  platform::set_main_window(nullptr);
  platform::install_backend(nullptr);
}

}  // namespace
}  // namespace zk
