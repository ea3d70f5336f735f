// The Qt main window and event loop on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QStatusBar>
#include <vector>
#include <cstdlib>

#include "display/main_window.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_input.h"
#include "platform/qt/qt_main_window.h"

// The font configuration caches that Qt keeps for the whole process are
// not this program's leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace zk::platform::qt {
namespace {

// The handlers capture nothing, so they record into the static `calls`, while the window is a
// member and therefore new for each test. A test creates the window, usually shows it, and drains
// the event queue before reading what the handlers recorded.
class QtWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The last argument 0 keeps a platform already chosen in the environment. The variable has to
    // be set before the application starts, because Qt picks its platform plugin at that moment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    start_application();
  }
  void SetUp() override {
    // Static counts outlive a test, so they are cleared here before the new window can report
    // anything.
    calls = Calls{};
    WindowEvents e;
    e.close_requested = [] { ++calls.close; };
    e.paint = [] { ++calls.paint; };
    e.resized = [](int w, int h, SizeKind) {
      ++calls.resized;
      calls.last_w = w;
      calls.last_h = h;
    };
    // Rounds the size down by moving only the right and bottom edges, so the top left corner stays
    // put: a width of 237 becomes 230.
    e.sizing = [](int edge, Rect& r) {
      calls.edge = edge;
      // Snap to multiples of 10 for the test.
      r.right = r.left + (r.width() / 10) * 10;
      r.bottom = r.top + (r.height() / 10) * 10;
    };
    window.set_events(e);
  }
  // Handling one event can post others, so the queue is emptied several times. No pass blocks when
  // nothing is waiting.
  static void drain() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  struct Calls {
    int close = 0, paint = 0, resized = 0, last_w = 0, last_h = 0, edge = 0;
  };
  static Calls calls;
  QtMainWindow window;
};
QtWindowTest::Calls QtWindowTest::calls;

TEST_F(QtWindowTest, ClientAreaHasTheRequestedSizeAndKeepsItWithTheStatusBar) {
  ASSERT_TRUE(window.create(Rect{10, 20, 10 + 640, 20 + 480}, "Tiles"));
  window.show(SizeKind::Restored);
  drain();
  window.set_client_size(640, 480);
  drain();
  int cw, ch;
  window.client_size(cw, ch);
  EXPECT_EQ(cw, 640);
  EXPECT_EQ(ch, 480);
  const FrameMargins m = window.frame_margins();
  EXPECT_EQ(window.outer_rect().width(), 640 + m.left + m.right);
  EXPECT_EQ(window.outer_rect().height(), 480 + m.top + m.bottom);
  window.set_status("Ready", true);
  drain();
  int cw2, ch2;
  window.client_size(cw2, ch2);
  EXPECT_EQ(cw2, 640);
  EXPECT_EQ(ch2, 480);
  EXPECT_GT(window.status_height(), 0);
  // The status bar's height is added to the widget instead of being taken from the client area,
  // which is still 640 x 480. Hiding the bar gives the height back.
  EXPECT_EQ(window.height(), 480 + window.status_height());
  window.set_status("", false);
  drain();
  EXPECT_EQ(window.height(), 480);
  EXPECT_EQ(window.windowTitle().toStdString(), "Tiles");
}

// The status bar (whose font measuring sets up the fonts) is made only when
// a status is set: an empty hidden one is no reason.
TEST_F(QtWindowTest, TheStatusBarIsMadeAtTheFirstStatus) {
  ASSERT_TRUE(window.create(Rect{0, 0, 320, 200}, ""));
  window.show(SizeKind::Restored);
  drain();
  window.set_status("", false);
  EXPECT_EQ(window.findChild<QStatusBar*>(), nullptr);
  // A text is enough to make the bar even when it is not to be shown; it then exists but stays
  // hidden.
  window.set_status("Ready", false);
  ASSERT_NE(window.findChild<QStatusBar*>(), nullptr);
  EXPECT_FALSE(window.findChild<QStatusBar*>()->isVisible());
  EXPECT_FALSE(window.status_shown());
}

TEST_F(QtWindowTest, PresentGoesThroughThePaletteAndGrabReturnsIt) {
  ASSERT_TRUE(window.create(Rect{0, 0, 8, 4}, ""));
  window.set_client_size(8, 4);
  Rgb palette[256] = {};
  palette[7] = Rgb{10, 20, 30};
  palette[9] = Rgb{200, 100, 50};
  // A 3 x 2 image in a stride of 4, placed at (2, 1) and partly outside.
  const uint8_t pixels[] = {7, 9, 7, 0xEE, 9, 9, 7, 0xEE};
  window.fill(0, 0, 8, 4, Rgb{1, 2, 3});
  window.present(pixels, 3, 2, 4, palette, 2, 1);
  // Only columns 6 and 7 of the bottom row are left, so just the first two pixels, 7 and 9, land.
  window.present(pixels, 3, 2, 4, palette, 6, 3);  // clipped to 2 x 1
  // The bytes run blue, green, red, unused, so 50, 60, 70 comes back as Rgb{70, 60, 50}.
  const uint8_t bgrx[] = {50, 60, 70, 0};
  window.present_rgb32(bgrx, 1, 1, 4, 0, 3);
  std::string rgb;
  int w, h;
  ASSERT_TRUE(window.grab(rgb, w, h));
  ASSERT_EQ(w, 8);
  ASSERT_EQ(h, 4);
  auto at = [&](int x, int y) {
    // The grabbed rows are packed at three bytes a pixel without padding: (5, 1) starts at byte (8
    // + 5) * 3 = 39.
    const size_t i = (size_t(y) * 8 + size_t(x)) * 3;
    return Rgb{uint8_t(rgb[i]), uint8_t(rgb[i + 1]), uint8_t(rgb[i + 2])};
  };
  EXPECT_EQ(at(0, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(at(2, 1), (Rgb{10, 20, 30}));
  EXPECT_EQ(at(3, 1), (Rgb{200, 100, 50}));
  EXPECT_EQ(at(4, 2), (Rgb{10, 20, 30}));
  EXPECT_EQ(at(5, 1), (Rgb{1, 2, 3})) << "beyond the image's width";
  EXPECT_EQ(at(6, 3), (Rgb{10, 20, 30}));
  EXPECT_EQ(at(7, 3), (Rgb{200, 100, 50}));
  EXPECT_EQ(at(0, 3), (Rgb{70, 60, 50}));
}

TEST_F(QtWindowTest, CloseButtonOnlyAsksTheRuntime) {
  ASSERT_TRUE(window.create(Rect{0, 0, 100, 100}, ""));
  window.show(SizeKind::Restored);
  drain();
  // The close event is only counted by the handler. The window must stay visible, since closing it
  // is left to whoever receives the request.
  window.close();
  drain();
  EXPECT_EQ(calls.close, 1);
  EXPECT_TRUE(window.isVisible());
}

TEST_F(QtWindowTest, ShowingAsksForAPaint) {
  ASSERT_TRUE(window.create(Rect{0, 0, 100, 100}, ""));
  window.show(SizeKind::Restored);
  drain();
  EXPECT_GE(calls.paint, 1);
}

TEST_F(QtWindowTest, UserResizeGoesThroughTheSizingHandler) {
  ASSERT_TRUE(window.create(Rect{0, 0, 200, 100}, ""));
  window.show(SizeKind::Restored);
  drain();
  const Rect before = window.outer_rect();
  // Only the right and bottom edges move, which is how the window can tell that the bottom right
  // corner was dragged.
  const Rect dragged{before.left, before.top, before.right + 37, before.bottom + 23};
  window.user_resized(before, dragged);
  drain();
  EXPECT_EQ(calls.edge, kEdgeBottomRight);
  EXPECT_EQ(window.outer_rect().width() % 10, 0);
  EXPECT_EQ(window.outer_rect().height() % 10, 0);
  EXPECT_EQ(window.outer_rect().left, before.left);
  int cw, ch;
  window.client_size(cw, ch);
  // The resize handler is told the client size, not the outer size that the sizing handler
  // rounded.
  EXPECT_EQ(calls.last_w, cw);
  EXPECT_EQ(calls.last_h, ch);
}

// These are globals because the input handler captures nothing; the test clears them before
// sending keys.
std::vector<InputEvent> g_inputs;
bool g_swallow = false;

TEST_F(QtWindowTest, KeysReachTheInputFilterWithTheirCharacters) {
  ASSERT_TRUE(window.create(Rect{0, 0, 100, 100}, ""));
  WindowEvents e;
  e.input = [](const InputEvent& in) {
    g_inputs.push_back(in);
    return g_swallow;
  };
  window.set_events(e);
  g_inputs.clear();
  g_swallow = false;
  // A press that carries text arrives as two events, KeyDown with the key's code 'A' and then Char
  // with the typed 'a'. The release below adds one KeyUp, which makes three.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QCoreApplication::sendEvent(&window, &press);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &up);
  ASSERT_EQ(g_inputs.size(), 3u);
  EXPECT_EQ(g_inputs[0].kind, InputEvent::KeyDown);
  EXPECT_EQ(g_inputs[0].key, 'A');
  EXPECT_EQ(g_inputs[1].kind, InputEvent::Char);
  EXPECT_EQ(g_inputs[1].key, 'a');
  EXPECT_EQ(g_inputs[2].kind, InputEvent::KeyUp);
  EXPECT_EQ(g_inputs[2].key, 37);
  // A swallowed key types nothing.
  g_inputs.clear();
  g_swallow = true;
  // F10 is given a text on purpose: without the swallowing, a Char for "x" would follow the
  // KeyDown and the count would be 2.
  QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier, QStringLiteral("x"));
  QCoreApplication::sendEvent(&window, &f10);
  ASSERT_EQ(g_inputs.size(), 1u);
  EXPECT_EQ(g_inputs[0].key, 121);
}

TEST(QtInput, KeypadKeysHaveTheirOwnCodes) {
  // The keypad flag separates keys that share a Qt code: Key_5 is '5' (53) on the main block and
  // 101 on the keypad.
  struct Case { int qt_key; bool keypad; int vk; };
  const Case cases[] = {
      {Qt::Key_5, false, '5'}, {Qt::Key_5, true, 101}, {Qt::Key_Enter, true, 173},
      {Qt::Key_Return, false, 13}, {Qt::Key_Plus, true, 107}, {Qt::Key_F12, false, 123},
      {Qt::Key_Z, false, 'Z'}, {Qt::Key_Period, true, 110}, {Qt::Key_Period, false, 190},
  };
  for (const Case& c : cases) EXPECT_EQ(virtual_key_of(c.qt_key, c.keypad), c.vk) << c.qt_key;
}

TEST(QtEventLoopTest, VirtualClockGivesATickAtEveryLookAndQuitsOnRequest) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  auto loop = make_event_loop(true);
  EXPECT_EQ(loop->take(false), Event::None) << "no timer yet";
  loop->start_timer();
  // The look that finds no tick makes one pending, and the next look takes it. Ticks thus depend
  // on the number of looks and not on elapsed time, so the order of these calls matters.
  EXPECT_EQ(loop->take(false), Event::None);
  EXPECT_TRUE(loop->timer_pending());
  EXPECT_EQ(loop->take(false), Event::Timer);
  EXPECT_EQ(loop->take(false), Event::None);
  EXPECT_EQ(loop->take(true), Event::Timer) << "a blocking take waits for the next tick";
  loop->post_quit();
  EXPECT_EQ(loop->take(true), Event::Quit);
  loop->stop_timer();
}

TEST(QtEventLoopTest, RealTimerEndsABlockingWait) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  auto loop = make_event_loop(false);
  loop->start_timer();
  EXPECT_EQ(loop->take(true), Event::Timer);
  // The take above consumed the tick, so none is left over for the same period.
  EXPECT_FALSE(loop->timer_pending()) << "one message per period";
  loop->stop_timer();
}

}  // namespace
}  // namespace zk::platform::qt

namespace zk::display {
namespace {

// The runtime's sizing rules over the Qt window and the offscreen screen.
TEST(QtMainWindowRules, SceneLargerThanTheScreenGetsAWindowNoLargerThanTheScreen) {
  // This test does not use the fixture, so it has to choose the platform and start the application
  // itself to be able to run alone.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  platform::qt::start_application();
  // The window is created through the installed backend, so this comes before
  // create_main_window().
  platform::install_backend(&platform::qt::desktop_backend());
  window_globals() = WindowGlobals{};
  window_globals().scene_width = 100 * 32;
  window_globals().scene_height = 80 * 32;
  ASSERT_TRUE(create_main_window());
  show_main_window();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  platform::MainWindow* w = platform::main_window();
  const platform::ScreenInfo s = w->screen();
  ASSERT_GT(s.screen_width, 0);
  const platform::Rect r = w->outer_rect();
  EXPECT_LE(r.width(), s.screen_width);
  EXPECT_LE(r.height(), s.screen_height);
  EXPECT_GE(r.left, 0);
  EXPECT_GE(r.top, 0);
  int cw, ch;
  w->client_size(cw, ch);
  EXPECT_GT(cw, 0);
  EXPECT_GT(ch, 0);
  // The window is closed while its backend is still installed. Backend and globals are shared by
  // the whole process, so both are reset for the tests that follow.
  close_main_window();
  platform::install_backend(nullptr);
  window_globals() = WindowGlobals{};
}

}  // namespace
}  // namespace zk::display
