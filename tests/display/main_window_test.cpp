/*
 * Checks how the main window is placed, sized, shown, titled and closed, using headless windows on
 * a simulated screen with a panel. A test sets the scene size, has the window created hidden, then
 * acts as the program or as the user and reads the result from the window and the shared globals.
 * Several tests reach the same state through the interpreter's numbered routines, and one runs the
 * whole program loop with a recording event loop. The globals and paint hooks outlive a test, so
 * the fixture resets them on both sides; other settings have to be put back by the test that
 * changes them.
 */
#include "display/main_window.h"

#include <gtest/gtest.h>

#include <string>

#include "compiler/routines.h"
#include "display/screenshot.h"
#include "frame/run_loop.h"
#include "platform/backend.h"
#include "platform/headless_window.h"
#include "system/console.h"

namespace zk::display {
namespace {

using platform::HeadlessWindow;
using platform::Rect;

// Read at the moment a window is made, so a change to it affects later windows and not the present
// one.
platform::ScreenInfo g_screen;

// Headless windows on g_screen.
struct TestBackend : platform::HeadlessBackend {
  std::unique_ptr<platform::MainWindow> make_main_window() override {
    return std::make_unique<HeadlessWindow>(g_screen);
  }
};
TestBackend g_backend;

// A 1024 x 768 screen whose panel takes 30 pixels at the bottom.
platform::ScreenInfo screen_1024() {
  // The work height is 768 - 30 = 738. The full client size takes the frame off the work area:
  // 1024 - 8 = 1016 and 738 - 27 = 711.
  platform::ScreenInfo s;
  s.screen_width = 1024;
  s.screen_height = 768;
  s.work_x = 0;
  s.work_y = 0;
  s.work_width = 1024;
  s.work_height = 738;
  s.full_client_width = 1016;
  s.full_client_height = 711;
  return s;
}

// Expected rectangles are built from these margins, so they follow the headless window's frame if
// that changes.
constexpr platform::FrameMargins kM = HeadlessWindow::kFrame;

class MainWindowTest : public ::testing::Test {
 protected:
  // Globals and hooks are cleared first because they belong to the process, not to the fixture.
  // Some tests call this again between cases to get a fresh start.
  void SetUp() override {
    window_globals() = WindowGlobals{};
    paint_hooks() = PaintHooks{};
    g_screen = screen_1024();
    platform::install_backend(&g_backend);
  }
  void TearDown() override {
    platform::set_main_window(nullptr);
    platform::install_backend(nullptr);
    window_globals() = WindowGlobals{};
    paint_hooks() = PaintHooks{};
  }
  // The scene size has to be in the globals before the window is made, since the first rectangle
  // is worked out from it. The window is returned hidden; the reference is good until the main
  // window is replaced or removed.
  HeadlessWindow& created(int tiles_w, int tiles_h) {
    window_globals().scene_width = tiles_w * 32;
    window_globals().scene_height = tiles_h * 32;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(create_main_window());
    return *static_cast<HeadlessWindow*>(platform::main_window());
  }
  static void client(const HeadlessWindow& w, int& cw, int& ch) { w.client_size(cw, ch); }
};

TEST_F(MainWindowTest, WindowRectangleForTheScene) {
  struct Case {
    const char* what;
    int tiles_w, tiles_h;
    int client_w, client_h;
    Rect outer;
  };
  // With the default frame these come to 8 and 27 pixels.
  const int fw = kM.left + kM.right, fh = kM.top + kM.bottom;
  const Case cases[] = {
      // Centred on the work area (1024 x 738): 512, 369.
      {"20 x 15 at zoom 1", 20, 15, 640, 480,
       {512 - (640 + fw) / 2, 369 - (480 + fh) / 2, 512 - (640 + fw) / 2 + 640 + fw,
        369 - (480 + fh) / 2 + 480 + fh}},
      {"the default map of 15 x 10", 15, 10, 480, 320,
       {512 - (480 + fw) / 2, 369 - (320 + fh) / 2, 512 - (480 + fw) / 2 + 480 + fw,
        369 - (320 + fh) / 2 + 320 + fh}},
      // 1280 x 960 pixels: the window is the screen, its corner at 0, 0.
      {"larger than the screen", 40, 30, 1024 - fw, 768 - fh, {0, 0, 1024, 768}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the previous case's window and globals, so no position or size carries over.
    TearDown();
    SetUp();
    HeadlessWindow& w = created(c.tiles_w, c.tiles_h);
    int cw, ch;
    client(w, cw, ch);
    EXPECT_EQ(cw, c.client_w);
    EXPECT_EQ(ch, c.client_h);
    EXPECT_EQ(w.outer_rect(), c.outer);
    // The globals keep their own copy of the rectangle, which must agree with the window's.
    EXPECT_EQ(window_globals().outer, c.outer);
    EXPECT_FALSE(w.visible()) << "created hidden";
  }
}

TEST_F(MainWindowTest, ShownOnceWithTheFocus) {
  HeadlessWindow& w = created(20, 15);
  show_main_window();
  // The second call must do nothing; a repeated show would take the focus again and count a second
  // activation.
  show_main_window();
  EXPECT_TRUE(w.visible());
  EXPECT_EQ(w.activations(), 1);
}

// The size follows the mean of the two ratios, rounded to a 32nd and applied to both sides, so the
// scene keeps its shape. The edge being dragged decides which corner stays put.
TEST_F(MainWindowTest, SizingSnapsToThirtySecondsOfTheScene) {
  HeadlessWindow& w = created(20, 15);  // 640 x 480
  const Rect start = w.outer_rect();
  const int fw = kM.left + kM.right, fh = kM.top + kM.bottom;
  struct Case {
    const char* what;
    int edge;
    int client_w, client_h;  // proposed
    int want_w, want_h;      // snapped client size
    // True when the left or the top stays where it was proposed and the opposite side moves; false
    // when the right or the bottom is the fixed one.
    bool grows_right, grows_down;
  };
  const Case cases[] = {
      // (500/480 + 700/640) / 2 = 1.0677 -> 34/32: 680 x 510
      {"bottom right", platform::kEdgeBottomRight, 700, 500, 680, 510, true, true},
      {"top left", platform::kEdgeTopLeft, 700, 500, 680, 510, false, false},
      {"right", platform::kEdgeRight, 700, 500, 680, 510, true, true},
      {"top right", platform::kEdgeTopRight, 700, 500, 680, 510, true, false},
      {"bottom left", platform::kEdgeBottomLeft, 700, 500, 680, 510, false, true},
      {"left", platform::kEdgeLeft, 700, 500, 680, 510, false, false},
      {"bottom", platform::kEdgeBottom, 700, 500, 680, 510, true, true},
      // Half size exactly stays.
      {"half", platform::kEdgeBottomRight, 320, 240, 320, 240, true, true},
      // Never below 1/32 of the scene.
      {"tiny", platform::kEdgeBottomRight, 3, 2, 20, 15, true, true},
      {"nothing", platform::kEdgeBottomRight, 0, 0, 20, 15, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same top left is used for every edge, so the fixed side is compared with the proposal
    // and not with where the window was.
    const Rect proposed{start.left, start.top, start.left + c.client_w + fw,
                        start.top + c.client_h + fh};
    const Rect r = snap_sizing(c.edge, proposed);
    EXPECT_EQ(r.width() - fw, c.want_w);
    EXPECT_EQ(r.height() - fh, c.want_h);
    if (c.grows_right) {
      EXPECT_EQ(r.left, proposed.left);
    } else {
      EXPECT_EQ(r.right, proposed.right);
    }
    if (c.grows_down) {
      EXPECT_EQ(r.top, proposed.top);
    } else {
      EXPECT_EQ(r.bottom, proposed.bottom);
    }
  }
  const Rect odd{10, 10, 700, 500};
  // Numbers outside the known edges give the rectangle back untouched, even at a size that is no
  // multiple of a 32nd.
  EXPECT_EQ(snap_sizing(0, odd), odd);
  EXPECT_EQ(snap_sizing(9, odd), odd);
}

TEST_F(MainWindowTest, DraggingTheEdgeResizesTheClientAreaToTheSnappedSize) {
  HeadlessWindow& w = created(20, 15);
  int layouts = 0;
  // The hook's lambda captures nothing, so it reaches the local count through this static pointer.
  static int* counter = nullptr;
  counter = &layouts;
  paint_hooks().layout = [] { ++*counter; };
  show_main_window();
  EXPECT_EQ(layouts, 1) << "the first show is a size message";
  // Drops the layout caused by the first show, so the drag is counted alone.
  layouts = 0;
  const Rect s = w.outer_rect();
  // Proposes a client area of 701 x 499. The mean ratio is 1.067, or 34.2 / 32, which rounds to
  // 34/32 and gives 680 x 510.
  w.user_drag(platform::kEdgeBottomRight, Rect{s.left, s.top, s.right + 61, s.bottom + 19});
  int cw, ch;
  client(w, cw, ch);
  EXPECT_EQ(cw, 680);
  EXPECT_EQ(ch, 510);
  EXPECT_EQ(window_globals().client_width, 680);
  EXPECT_EQ(window_globals().client_height, 510);
  // One drag, one layout: a second would mean the same size was handled twice.
  EXPECT_EQ(layouts, 1);
  // The status bar's height does not count as client area.
  window_globals().requested_status = Text("Ready");
  apply_pending_status();
  const Rect t = w.outer_rect();
  // Proposes 639 x 479 once the bar's height is taken off. That is 31.9 / 32 and rounds to the
  // full 640 x 480; leaving the bar in would raise the ratio.
  w.user_drag(platform::kEdgeBottomRight, Rect{t.left, t.top, t.right - 41, t.bottom - 31});
  client(w, cw, ch);
  EXPECT_EQ(cw, 640);
  EXPECT_EQ(ch, 480);
}

TEST_F(MainWindowTest, SizingIsLeftAloneInDialogModeUnlessTheSceneIsPainted) {
  HeadlessWindow& w = created(20, 15);
  // Set directly in the globals, so the sizing code has to read the flag at the time of the drag.
  window_globals().dialog_mode = true;
  const Rect s = w.outer_rect();
  const Rect proposed{s.left, s.top, s.right + 61, s.bottom + 19};
  w.user_drag(platform::kEdgeBottomRight, proposed);
  EXPECT_EQ(w.outer_rect(), proposed);
  window_globals().dialog_graphic = true;
  // One pixel wider than the last proposal, which is enough to start a new sizing. With the scene
  // painted in dialog mode, the snapping applies again.
  w.user_drag(platform::kEdgeBottomRight, Rect{proposed.left, proposed.top, proposed.right + 1,
                                                proposed.bottom});
  int cw, ch;
  client(w, cw, ch);
  // A 32nd of the scene is 20 x 15, so a snapped width divides by 20 and the sides keep the ratio
  // 4 to 3. Here 680 x 510 passes both checks.
  EXPECT_EQ(cw % 20, 0);
  EXPECT_EQ(cw * 3, ch * 4) << "a multiple of 1/32 of 640 x 480";
}

TEST_F(MainWindowTest, StatusTextIsCutAtItsFirstReturnAndTheBarKeepsTheClientSize) {
  HeadlessWindow& w = created(20, 15);
  const Rect before = w.outer_rect();
  request_status(Text("Score 10\r\nnext line"));
  EXPECT_EQ(w.status(), "") << "applied only by the painting pass";
  apply_pending_status();
  EXPECT_EQ(w.status(), "Score 10");
  EXPECT_TRUE(w.status_shown());
  int cw, ch;
  client(w, cw, ch);
  EXPECT_EQ(cw, 640);
  EXPECT_EQ(ch, 480);
  // The bar is added below the client area, so the window grows and the scene keeps its pixels.
  EXPECT_EQ(w.outer_rect().height(), before.height() + HeadlessWindow::kStatusHeight);

  // The return comes first, so the text left to show is empty. An empty text hides the bar and
  // gives its height back.
  request_status(Text("\rhidden"));
  apply_pending_status();
  EXPECT_FALSE(w.status_shown());
  EXPECT_EQ(w.outer_rect(), before);

  // Only the flag is set and no mode is switched: applying the text looks at the flag and keeps
  // the bar away.
  window_globals().full_screen = true;
  request_status(Text("Score 11"));
  apply_pending_status();
  EXPECT_FALSE(w.status_shown()) << "no status bar in full screen";
}

TEST_F(MainWindowTest, PendingTitleIsAppliedByThePaintingPass) {
  HeadlessWindow& w = created(20, 15);
  request_title(Text("Tiles"));
  // The request waits in the globals, so the window still has its empty title.
  EXPECT_EQ(w.title(), "");
  apply_pending_title();
  EXPECT_EQ(w.title(), "Tiles");
  EXPECT_EQ(window_globals().title.view(), "Tiles");
}

TEST_F(MainWindowTest, NewSceneSizeKeepsTheWindowCentre) {
  HeadlessWindow& w = created(20, 15);
  // Moves the centre away from that of the work area. Otherwise a window that was simply centred
  // on the screen again would pass as well.
  w.move(100, 50);
  const Rect old = w.outer_rect();
  scene_size_changed(10 * 32, 5 * 32);
  const Rect now = w.outer_rect();
  int cw, ch;
  client(w, cw, ch);
  EXPECT_EQ(cw, 320);
  EXPECT_EQ(ch, 160);
  // Exact equality is fair here: width and height both change by 320, an even number, so halving
  // loses nothing on either side.
  EXPECT_EQ((now.left + now.right) / 2, (old.left + old.right) / 2);
  EXPECT_EQ((now.top + now.bottom) / 2, (old.top + old.bottom) / 2);
}

TEST_F(MainWindowTest, MinimisedFlagFollowsTheSizeMessages) {
  HeadlessWindow& w = created(20, 15);
  show_main_window();
  // The flag is not set by hand; it has to arrive through the size message the window sends.
  w.set_state(platform::SizeKind::Minimised);
  EXPECT_TRUE(window_globals().minimised);
  w.set_state(platform::SizeKind::Restored);
  EXPECT_FALSE(window_globals().minimised);
}

// An event loop that records the quit request. The user presses the close button twice during the run (once the timer
// runs): once while closing is switched off, once after it is on again.
class RecordingLoop : public platform::EventLoop {
 public:
  // Static because the loop object is made inside the run and handed to it, leaving the test no
  // instance to ask.
  static int quits;
  // Starting the timer is the point in the run where the window's handlers are in place, so the
  // presses are made from here.
  void start_timer() override {
    auto* w = static_cast<HeadlessWindow*>(platform::main_window());
    window_globals().closable = false;
    // With closing switched off, the press leaves a request for the program to read and posts no
    // quit.
    w->user_close();
    EXPECT_EQ(RecordingLoop::quits, 0);
    EXPECT_TRUE(window_globals().close_request);
    window_globals().closable = true;
    w->user_close();
  }
  void stop_timer() override {}
  // Offers the run no events of its own, so what happens comes from the two presses alone.
  platform::Event take(bool) override { return platform::Event::None; }
  bool timer_pending() override { return false; }
  void post_quit() override { ++quits; }
};
int RecordingLoop::quits = 0;

// Keeps the headless windows of its base and replaces just the event loop.
struct RecordingBackend : TestBackend {
  std::unique_ptr<platform::EventLoop> make_event_loop(bool) override {
    return std::make_unique<RecordingLoop>();
  }
};

TEST_F(MainWindowTest, CloseButtonPostsQuitOnlyWhenClosable) {
  created(20, 15);
  RecordingLoop::quits = 0;
  RecordingBackend backend;
  // The window already exists; this swap is for the event loop that run_program asks for.
  platform::install_backend(&backend);
  run_program(RunOptions{});
  // The recording backend is a local object, so the shared one goes back in before it is
  // destroyed.
  platform::install_backend(&g_backend);
  // Exactly one: the first press must not count, and the second must not be lost.
  EXPECT_EQ(RecordingLoop::quits, 1);
}

TEST_F(MainWindowTest, WindowCloseReadsTheCloseRequestOnce) {
  HeadlessWindow& w = created(20, 15);
  // Routines are looked up by code and kind and come back without their real signature. The kind
  // asked for and the type cast to must match, or the call would be made with the wrong form.
  auto read = reinterpret_cast<interp::FlagRoutine>(find_routine(771, Kind::Flag));
  ASSERT_NE(read, nullptr);
  window_globals().closable = false;
  w.user_close();
  EXPECT_TRUE(read());
  // Reading consumes the request, so one press of the button is reported once.
  EXPECT_FALSE(read());
}

// The command line reads a window's pixels only for a screenshot: a window
// made while one is requested keeps them, others are told theirs go unread;
// without the command line's word every window keeps them.
TEST_F(MainWindowTest, PixelsGoUnreadOnlyWhenOnlyAScreenshotWouldReadThem) {
  struct Case {
    bool only_screenshots;
    // Whether pixels are kept is settled when the window is made, so a later request would come
    // too late for it.
    const char* screenshot;  // requested before the window is made
    bool unread;
  };
  const Case cases[] = {
      {false, "", false},
      {false, "shot.png", false},
      {true, "", true},
      {true, "shot.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.only_screenshots ? "only screenshots, " : "anyone, ") + c.screenshot);
    set_only_screenshots_read_pixels(c.only_screenshots);
    request_screenshot(c.screenshot);
    EXPECT_EQ(created(15, 10).pixels_unread(), c.unread);
    // Takes the window away so that the next case makes a new one under its own settings.
    platform::set_main_window(nullptr);
    window_globals() = WindowGlobals{};
  }
  // Neither setting is part of the globals the fixture resets, so both are put back here for the
  // tests that follow.
  set_only_screenshots_read_pixels(false);
  request_screenshot("");
}

TEST_F(MainWindowTest, FailingWindowGivesFalse) {
  // A backend that can make no window at all. Creation has to report it by returning false and
  // must not leave a main window registered.
  struct NoWindows : platform::HeadlessBackend {
    std::unique_ptr<platform::MainWindow> make_main_window() override { return nullptr; }
  } none;
  platform::install_backend(&none);
  EXPECT_FALSE(create_main_window());
  EXPECT_EQ(platform::main_window(), nullptr);
}

}  // namespace
}  // namespace zk::display

namespace zk::display {
namespace {

// Runs the command form of a flag element with `value` as its operand.
void run_flag_command(int32_t code, bool value) {
  auto cmd = reinterpret_cast<interp::CmdRoutine>(find_routine(code, Kind::Command));
  ASSERT_NE(cmd, nullptr) << code;
  ExecItem operand{};
  // The unary plus turns both lambdas into plain function pointers. Without it the two arms would
  // have different types and the choice would not compile.
  operand.routine.flag = value ? +[] { return true; } : +[] { return false; };
  interp::g.ep = &operand;
  cmd();
}

bool run_flag_function(int32_t code) {
  auto f = reinterpret_cast<interp::FlagRoutine>(find_routine(code, Kind::Flag));
  // A code without a flag routine reads as false.
  return f ? f() : false;
}

// Reuses the fixture unchanged and gives the tests of the numbered elements a suite name of their
// own.
class MainWindowElements : public MainWindowTest {};

TEST_F(MainWindowElements, MaximiseAndMinimiseBeforeAndAfterTheFirstShow) {
  struct Case {
    const char* what;
    int32_t code;
    bool value;
    // Before the first show the elements must show the window themselves when given true and leave
    // it hidden when given false.
    bool shown_before;
    bool visible_after;
    platform::SizeKind state_after;
  };
  using platform::SizeKind;
  const Case cases[] = {
      {"window_max true before the show shows it maximised", 772, true, false, true, SizeKind::Maximised},
      {"window_max false before the show does nothing", 772, false, false, false, SizeKind::Restored},
      {"window_min true before the show shows it minimised", 773, true, false, true, SizeKind::Minimised},
      {"window_min false before the show does nothing", 773, false, false, false, SizeKind::Restored},
      {"window_max true maximises", 772, true, true, true, SizeKind::Maximised},
      {"window_min true minimises", 773, true, true, true, SizeKind::Minimised},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    HeadlessWindow& w = created(20, 15);
    if (c.shown_before) show_main_window();
    // Taken after the optional show, which activates the window itself; the comparison below
    // concerns the element alone.
    const int activations = w.activations();
    run_flag_command(c.code, c.value);
    EXPECT_EQ(w.visible(), c.visible_after);
    EXPECT_EQ(w.state(), c.state_after);
    // Both state functions are read in each case, so a maximised window must not also report
    // itself as minimised.
    EXPECT_EQ(run_flag_function(772), c.state_after == SizeKind::Maximised);
    EXPECT_EQ(run_flag_function(773), c.state_after == SizeKind::Minimised);
    if (c.state_after == SizeKind::Minimised) {
      EXPECT_EQ(w.activations(), activations) << "minimising does not activate";
    }
    // Once shown by an element, the first painting pass does not show it again.
    if (c.visible_after) EXPECT_TRUE(window_globals().shown);
  }
}

TEST_F(MainWindowElements, WindowCloseSwitchesClosingAndClearsTheRequest) {
  HeadlessWindow& w = created(20, 15);
  run_flag_command(771, false);
  w.user_close();
  EXPECT_TRUE(window_globals().close_request);
  // The value is true here, yet the pending request goes as well: a press made while closing was
  // off must not take effect later.
  run_flag_command(771, true);
  EXPECT_TRUE(window_globals().closable);
  EXPECT_FALSE(window_globals().close_request) << "setting the flag clears the request";
}

TEST_F(MainWindowElements, DialogGraphicRedoesTheLayoutOnlyOnAChange) {
  created(20, 15);
  static int layouts = 0;
  // The count is static so the captureless hook can reach it. It is therefore set back here in
  // case the test runs more than once in a process.
  layouts = 0;
  paint_hooks().layout = [] { ++layouts; };
  // The flag starts false, so the first call is a change and the second is not. The window is
  // never shown, so no size message adds to the count.
  run_flag_command(795, true);
  run_flag_command(795, true);
  EXPECT_EQ(layouts, 1);
  EXPECT_TRUE(run_flag_function(795));
}

}  // namespace
}  // namespace zk::display

namespace zk::display {
namespace {

TEST_F(MainWindowTest, InConsoleModeTheTitleGoesAtOnceAndLeavingItShowsTheWindow) {
  // The hooks tie the console switch to the window, so they are installed before the first toggle.
  install_main_window_hooks();
  HeadlessWindow& w = created(20, 15);
  toggle_console();
  ASSERT_TRUE(console_mode());
  request_title(Text("Console"));
  // No painting pass has run, so in console mode the title reached the window without waiting for
  // one.
  EXPECT_EQ(w.title(), "Console");
  EXPECT_FALSE(w.visible());
  toggle_console();
  EXPECT_TRUE(w.visible());
  // The globals must agree that the window was shown, or a later painting pass would show it a
  // second time.
  EXPECT_TRUE(window_globals().shown);
  // The fixture does not clean up the console, so the test frees it here.
  free_console();
}

}  // namespace
}  // namespace zk::display
