// Full screen on Qt's offscreen platform: the same state as the headless
// window on a screen of the same size, and mouse positions in the mode's
// pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <cstdlib>
#include <vector>

#include "display/display.h"
#include "display/full_screen.h"
#include "display/main_window.h"
#include "display/painting.h"
#include "display/scene.h"
#include "interp/stores.h"
#include "pictures/map.h"
#include "platform/headless_window.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_main_window.h"
#include "ui/window_table.h"

namespace zk::display {
namespace {

// Handling one event can post others, so a single pass might leave the window halfway through a
// change. Five passes let such follow-ups be handled before a size or state is read.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// What the program and the screen see at one step.
struct State {
  // full is the program's own flag and platform_full is what the window reports. Both are kept so
  // that a disagreement between the two shows up in the comparison.
  bool full = false, platform_full = false, minimised = false;
  int cw = 0, ch = 0;
  bool covers_screen = false;
  int screen_w = 0, screen_h = 0, depth = 0;
  double zoom = 0;
  bool operator==(const State&) const = default;
};

// GoogleTest finds this by its name and argument type and uses it to write out a State when a
// comparison fails.
void PrintTo(const State& s, std::ostream* os) {
  *os << "full " << s.full << "/" << s.platform_full << " min " << s.minimised << " client "
      << s.cw << "x" << s.ch << " covers " << s.covers_screen << " screen " << s.screen_w << "x"
      << s.screen_h << "/" << s.depth << " zoom " << s.zoom;
}

// Settles first, so that requests made just before have reached the window. sw and sh are the size
// of the real screen, whereas screen_w and screen_h come from the program's globals.
State state_now(int sw, int sh) {
  settle();
  platform::MainWindow* w = platform::main_window();
  const WindowGlobals& g = window_globals();
  State s;
  s.full = g.full_screen;
  s.platform_full = w->full_screen();
  s.minimised = w->state() == platform::SizeKind::Minimised;
  w->client_size(s.cw, s.ch);
  // True only if the outer rectangle starts at the screen's origin and has exactly its size. The
  // client size is recorded apart from this, as it is counted in the mode's pixels.
  s.covers_screen = w->outer_rect() == platform::Rect{0, 0, sw, sh};
  s.screen_w = g.screen_width;
  s.screen_h = g.screen_height;
  s.depth = g.screen_depth;
  s.zoom = layout_state().zoom;
  return s;
}

// Windowed, full screen at 640 x 480 x 16, the application left and
// returned to, then windowed again, over a scene of 15 x 10 tiles.
std::vector<State> run_steps(int sw, int sh) {
  // The window globals and the full-screen state outlive a run. Both are reset so that a second
  // run, under another backend, starts where the first one did.
  window_globals() = WindowGlobals{};
  reset_full_screen();
  Map m = new_map(15, 10);
  // Slot 0 holds the background map. A later run in the same process finds it filled and replaces
  // it.
  if (stores().maps.length() == 0) stores().maps.push(m);
  else stores().maps.set(0, m);
  display::open();
  EXPECT_TRUE(create_main_window());
  set_up_scene();
  show_main_window();
  std::vector<State> out;
  settle();
  // The window may have got its real size only while events were handled, so the geometry is read
  // and the layout worked out again before the first state is taken.
  read_geometry();
  paint_hooks().layout();
  State windowed = state_now(sw, sh);
  // Cleared because the two backends may report different desktop depths, which would make
  // otherwise equal steps differ.
  windowed.depth = 0;  // the desktop's own depth
  out.push_back(windowed);
  request_display_mode(parse_mode_request("640*480/16"));
  out.push_back(state_now(sw, sh));
  // Called directly, in place of the user switching to another application and back, so that both
  // backends go through the same steps.
  full_screen_activated(false);
  out.push_back(state_now(sw, sh));
  full_screen_activated(true);
  out.push_back(state_now(sw, sh));
  toggle_full_screen();
  State back = state_now(sw, sh);
  back.depth = 0;
  out.push_back(back);
  close_main_window();
  return out;
}

// Hands its screen to the window it makes, so the sizes have to be filled in before the run
// creates its main window.
struct ScreenBackend : platform::HeadlessBackend {
  platform::ScreenInfo screen;
  std::unique_ptr<platform::MainWindow> make_main_window() override {
    return std::make_unique<platform::HeadlessWindow>(screen);
  }
};

class QtFullScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The last argument, 0, keeps a platform already set in the environment. Qt reads the variable
    // when the application object is built, so it has to be set before the next line.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::qt::start_application();
  }
  void TearDown() override {
    platform::set_main_window(nullptr);
    // The installed backend may be a local of the test body, so its pointer is dropped here and
    // cannot reach the next test.
    platform::install_backend(nullptr);
    window_globals() = WindowGlobals{};
    reset_full_screen();
  }
};

TEST_F(QtFullScreenTest, SameStateAsHeadlessOnAScreenOfTheSameSize) {
  const QRect g = QGuiApplication::primaryScreen()->geometry();
  platform::install_backend(&platform::qt::desktop_backend());
  const std::vector<State> qt = run_steps(g.width(), g.height());
  ScreenBackend headless;
  // The headless screen copies the size of Qt's primary screen, with the work area as large as the
  // screen, so that the states can be compared field by field.
  headless.screen.screen_width = headless.screen.work_width = g.width();
  headless.screen.screen_height = headless.screen.work_height = g.height();
  platform::install_backend(&headless);
  const std::vector<State> hl = run_steps(g.width(), g.height());
  ASSERT_EQ(qt.size(), hl.size());
  for (size_t i = 0; i < qt.size(); ++i) EXPECT_EQ(qt[i], hl[i]) << "step " << i;
  // And the steps are what they should be.
  EXPECT_FALSE(qt[1].minimised);
  EXPECT_TRUE(qt[1].full && qt[1].platform_full && qt[1].covers_screen);
  EXPECT_EQ(qt[1].cw, 640);
  EXPECT_EQ(qt[1].ch, 480);
  EXPECT_EQ(qt[1].depth, 16);
  // The scene is 15 x 10 tiles of 32 pixels, 480 x 320. The ratios are 640/480 = 1.33 and 480/320
  // = 1.5; the smaller one, cut down to a quarter step as full screen requires, gives 1.25.
  EXPECT_DOUBLE_EQ(qt[1].zoom, 1.25);
  EXPECT_TRUE(qt[2].minimised);
  EXPECT_EQ(qt[3], qt[1]);
  EXPECT_FALSE(qt[4].full || qt[4].platform_full);
  EXPECT_EQ(qt[4].cw, qt[0].cw);
  EXPECT_EQ(qt[4].ch, qt[0].ch);
}

// Overwritten by the window's input handler at each event, so it holds the latest one.
platform::InputEvent g_last;

TEST_F(QtFullScreenTest, MousePositionsComeInTheModesPixels) {
  platform::qt::QtMainWindow w;
  ASSERT_TRUE(w.create(platform::Rect{10, 10, 400, 300}, "t"));
  platform::WindowEvents e;
  e.input = [](const platform::InputEvent& in) {
    g_last = in;
    return false;
  };
  w.set_events(e);
  w.show(platform::SizeKind::Restored);
  settle();
  const QSize before = w.size();
  ASSERT_TRUE(w.set_full_screen(true, 640, 480, 32));
  settle();
  QWidget* client = w.client_widget();
  // The mode's picture fills the screen's width, shape kept, centred.
  const int sw = client->width(), sh = client->height();
  // On an 800 x 800 client, th is 600 and top is 100. The client's middle (400, 400) then lies at
  // 400 * 640 / 800 = 320 and (400 - 100) * 480 / 600 = 240 in the mode. The formula presumes a
  // client no wider than 4:3.
  const int th = sw * 480 / 640, top = (sh - th) / 2;
  struct Case {
    int wx, wy, mx, my;
  } cases[] = {{0, top, 0, 0}, {sw / 2, top + th / 2, 320, 240}, {sw - 1, top + th - 1, 639, 479}};
  for (const Case& c : cases) {
    QMouseEvent move(QEvent::MouseMove, QPointF(c.wx, c.wy), client->mapToGlobal(QPointF(c.wx, c.wy)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so g_last can be checked without settling.
    QCoreApplication::sendEvent(client, &move);
    EXPECT_EQ(g_last.kind, platform::InputEvent::MouseMove);
    // One pixel of leeway covers the rounding between client and mode pixels.
    EXPECT_NEAR(g_last.x, c.mx, 1) << c.wx;
    EXPECT_NEAR(g_last.y, c.my, 1) << c.wy;
  }
  ASSERT_TRUE(w.set_full_screen(false, 0, 0, 0));
  settle();
  EXPECT_FALSE(w.full_screen());
  EXPECT_EQ(w.size(), before);
}

// Notes the application's override cursor at every resize, move and state
// change of the window it watches that comes while it is on (events the
// window system sends later are not part of the switch).
struct CursorWatch : QObject {
  bool on = false;
  std::vector<int> shapes;  // -1: no override cursor
  bool eventFilter(QObject*, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (on && (t == QEvent::Resize || t == QEvent::Move || t == QEvent::WindowStateChange)) {
      // Qt returns null when no override cursor is set, which is noted as -1 and so fails the
      // later check for a blank cursor.
      const QCursor* c = QGuiApplication::overrideCursor();
      shapes.push_back(c ? int(c->shape()) : -1);
    }
    // False lets the event go on to the window; the watch must not alter the switch it observes.
    return false;
  }
};

TEST_F(QtFullScreenTest, TheCursorIsBlankWhileTheWindowSwitches) {
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  platform::install_backend(&platform::qt::desktop_backend());
  window_globals() = WindowGlobals{};
  reset_full_screen();
  Map m = new_map(15, 10);
  if (stores().maps.length() == 0) stores().maps.push(m);
  else stores().maps.set(0, m);
  display::open();
  ASSERT_TRUE(create_main_window());
  set_up_scene();
  show_main_window();
  settle();
  auto* w = dynamic_cast<QWidget*>(platform::main_window());
  ASSERT_NE(w, nullptr);
  CursorWatch watch;
  w->installEventFilter(&watch);
  // On only around the call itself, so the events of showing and settling are not counted.
  watch.on = true;
  request_display_mode(parse_mode_request("640*480/16"));
  watch.on = false;
  ASSERT_TRUE(window_globals().full_screen);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  settle();
  // Remembered so that the check after leaving can tell that this switch brought events of its
  // own. Without such events the loop over the shapes would prove nothing.
  const size_t entering = watch.shapes.size();
  EXPECT_GT(entering, 0u);
  watch.on = true;
  leave_full_screen();
  watch.on = false;
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  w->removeEventFilter(&watch);
  EXPECT_GT(watch.shapes.size(), entering);
  for (const int shape : watch.shapes) EXPECT_EQ(shape, int(Qt::BlankCursor));
  close_main_window();
}

TEST_F(QtFullScreenTest, TheMainWindowsFlagsReachTheQtWindowAndWaitOutFullScreen) {
  platform::install_backend(&platform::qt::desktop_backend());
  window_globals() = WindowGlobals{};
  reset_full_screen();
  Map m = new_map(15, 10);
  if (stores().maps.length() == 0) stores().maps.push(m);
  else stores().maps.set(0, m);
  display::open();
  ASSERT_TRUE(create_main_window());
  ui::reset_table();
  set_up_scene();
  show_main_window();
  settle();
  auto* w = dynamic_cast<platform::qt::QtMainWindow*>(platform::main_window());
  ASSERT_NE(w, nullptr);
  // Changing a window's flags can make the toolkit build a new native window. The id is kept to
  // show that this does not happen.
  const WId id = w->winId();
  ui::WindowEntry& main = *ui::entry(0);
  struct Case {
    bool frame, caption, topmost;
    Qt::WindowFlags on, off;
  };
  // The cases run one after another on the same window, so each also shows that hints set by the
  // one before are gone, such as staying on top after the first case.
  const Case cases[] = {
      {false, false, true, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, {}},
      {true, false, false, Qt::CustomizeWindowHint,
       Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint},
      {true, true, false, Qt::WindowTitleHint, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame << c.caption << c.topmost);
    main.frame = c.frame;
    main.caption = c.caption;
    main.topmost = c.topmost;
    ui::flags_changed(0);
    settle();
    EXPECT_EQ(w->windowFlags() & c.on, c.on);
    EXPECT_EQ(w->windowFlags() & c.off, Qt::WindowFlags{});
    int cw, ch;
    w->client_size(cw, ch);
    // 15 x 10 tiles of 32 pixels: the client area keeps the scene's size whatever frame surrounds
    // it.
    EXPECT_EQ(cw, 480);
    EXPECT_EQ(ch, 320);
    EXPECT_EQ(w->winId(), id);  // the same native window
  }
  // Changed while full screen: the window stays over the screen; leaving
  // gives it the new frame.
  request_display_mode(parse_mode_request("640*480"));
  main.frame = main.caption = false;
  ui::flags_changed(0);
  settle();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The frame was switched off just above, yet the window must still cover the whole screen.
  EXPECT_EQ(w->geometry(), screen);
  EXPECT_TRUE(w->full_screen());
  leave_full_screen();
  settle();
  EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
  // The last case left topmost off and only the frame and caption were changed since, so this hint
  // must not come back.
  EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  int cw, ch;
  w->client_size(cw, ch);
  EXPECT_EQ(cw, 480);
  EXPECT_EQ(ch, 320);
  close_main_window();
}

}  // namespace
}  // namespace zk::display
