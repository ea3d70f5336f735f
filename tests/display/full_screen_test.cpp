/*
 * Drives the main window into and out of full screen on a simulated 1024 x 768 screen and checks
 * what the display, the window and the globals say afterwards. Each test starts from a visible
 * window around a 480 x 320 scene. Requests go in through the display or window-table functions,
 * or through simulated user actions; the results are read back from the headless window's record
 * of tried modes, its rectangles and state, and from the shared globals and layout state. The
 * backend object outlives the tests, so the fixture installs it before a window is made and takes
 * it out again at the end.
 */
#include "display/full_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "display/display.h"
#include "display/main_window.h"
#include "display/painting.h"
#include "display/scene.h"
#include "interp/stores.h"
#include "pictures/map.h"
#include "platform/backend.h"
#include "platform/headless_window.h"
#include "ui/input.h"
#include "ui/window_table.h"

namespace zk::platform {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace that
// holds HeadlessWindow. A failed comparison then prints a mode as 640x480/16 instead of raw bytes.
void PrintTo(const HeadlessWindow::Mode& m, std::ostream* os) {
  *os << m.width << "x" << m.height << "/" << m.depth;
}
}  // namespace zk::platform

namespace zk::display {
namespace {

using platform::HeadlessWindow;
using Mode = HeadlessWindow::Mode;

// The window needs the backend's cursor count and the backend makes the window. Declaring the
// object ahead of its type breaks that circle.
struct TestBackend;
extern TestBackend g_backend;

// A headless window that notes the cursor count at every change of its
// frame, size or state.
struct WatchedWindow : HeadlessWindow {
  using HeadlessWindow::HeadlessWindow;
  std::vector<int> counts;  // the cursor count at each change
  int count_now() const;
  bool set_full_screen(bool on, int width, int height, int depth) override {
    // The count is noted before the base class acts, so it is the one in force when the change
    // begins.
    counts.push_back(count_now());
    return HeadlessWindow::set_full_screen(on, width, height, depth);
  }
  void set_outer_rect(const platform::Rect& outer) override {
    counts.push_back(count_now());
    HeadlessWindow::set_outer_rect(outer);
  }
  void set_state(platform::SizeKind kind) override {
    counts.push_back(count_now());
    HeadlessWindow::set_state(kind);
  }
};

// A 1024 x 768 screen; the screen saver's requests are counted.
struct TestBackend : platform::HeadlessBackend {
  int screen_saver_calls = 0;
  // The work area equals the screen here, so no panel takes space. The full client size is the
  // screen less the default frame: 1024 - 2 * 4 = 1016 and 768 - 23 - 4 = 741.
  std::unique_ptr<platform::MainWindow> make_main_window() override {
    platform::ScreenInfo s;
    s.screen_width = s.work_width = 1024;
    s.screen_height = s.work_height = 768;
    s.full_client_width = 1016;
    s.full_client_height = 741;
    return std::make_unique<WatchedWindow>(s);
  }
  void inhibit_screen_saver(bool on) override {
    ++screen_saver_calls;
    HeadlessBackend::inhibit_screen_saver(on);
  }
};
TestBackend g_backend;

// Defined down here because calling into g_backend needs the complete TestBackend type.
int WatchedWindow::count_now() const { return g_backend.cursor_count(); }

// The display opened over a scene of 15 x 10 tiles (480 x 320), the main
// window made and shown.
class FullScreenTest : public ::testing::Test {
 protected:
  // Borrowed from the platform layer, which holds the window until TearDown takes it away.
  WatchedWindow* win = nullptr;
  // The frame after the first show; leaving full screen has to bring back exactly this rectangle.
  platform::Rect windowed;

  // The order matters: the backend must be in place before create_main_window, which gets its
  // window from it, and the map must be in the store before the display opens over it.
  void SetUp() override {
    platform::install_backend(&g_backend);
    Map m = new_map(15, 10);
    // The map store outlives a single test. The first test appends the map and later ones
    // overwrite slot 0, so the scene comes from a new 15 x 10 map each time.
    if (stores().maps.length() == 0) stores().maps.push(m);
    else stores().maps.set(0, m);
    display::open();
    ASSERT_TRUE(create_main_window());
    // The cast holds because the installed backend makes no other kind of window.
    win = static_cast<WatchedWindow*>(platform::main_window());
    ui::reset_table();
    set_up_scene();
    show_main_window();
    windowed = win->outer_rect();
  }
  void TearDown() override {
    // The screen saver is released while the backend that receives the call is still installed.
    ui::release_screen_saver();
    platform::set_main_window(nullptr);
    platform::install_backend(nullptr);
  }
  void client(int& cw, int& ch) const { win->client_size(cw, ch); }
};

TEST_F(FullScreenTest, RequestsGiveTheModeTheClientAreaAndAQuarterStepZoom) {
  struct Case {
    const char* text;
    Mode mode;
    double zoom;  // the largest quarter that fits 480 x 320 into the mode
  };
  const Case cases[] = {
      {"640*480/16", {640, 480, 16}, 1.25},  // windowed it would be 43/32
      {"20x15", {640, 480, 32}, 1.25},       // tiles, any depth: 32 bits score 0
      {"", {512, 384, 32}, 1.0},             // the scene's own size
      {"800*600/15", {800, 600, 16}, 1.5},   // 15 bits ask for 16
      {"1024*768", {1024, 768, 32}, 2.0},    // 68/32 windowed
      {"99999*99999/32", {1024, 768, 32}, 2.0},  // limited to the widest mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    request_display_mode(parse_mode_request(c.text));
    const WindowGlobals& g = window_globals();
    // An assertion, since the mode checks below mean nothing if the switch failed.
    ASSERT_TRUE(g.full_screen);
    EXPECT_TRUE(win->full_screen());
    EXPECT_EQ(win->full_screen_tries().back(), c.mode);
    EXPECT_EQ(g.screen_width, c.mode.width);
    EXPECT_EQ(g.screen_height, c.mode.height);
    EXPECT_EQ(g.screen_depth, c.mode.depth);
    int cw, ch;
    client(cw, ch);
    EXPECT_EQ(cw, c.mode.width);
    EXPECT_EQ(ch, c.mode.height);
    // The outer rectangle stays in desktop units whatever the mode, while the client size above
    // follows the mode.
    EXPECT_EQ(win->outer_rect(), (platform::Rect{0, 0, 1024, 768}));
    EXPECT_DOUBLE_EQ(layout_state().zoom, c.zoom);
    // Centred in the mode's area.
    EXPECT_EQ(layout_state().scaled_w, int(480 * c.zoom));

    // Leaving inside the loop makes the next request start from a windowed state again.
    leave_full_screen();
    EXPECT_FALSE(window_globals().full_screen);
    EXPECT_FALSE(win->full_screen());
    EXPECT_EQ(win->outer_rect(), windowed);
    client(cw, ch);
    EXPECT_EQ(cw, 480);
    EXPECT_EQ(ch, 320);
    // The globals describe the desktop again, no longer the mode that was left.
    EXPECT_EQ(window_globals().screen_width, 1024);
    EXPECT_DOUBLE_EQ(layout_state().zoom, 1.0);
  }
}

TEST_F(FullScreenTest, RefusedModesAreRetriedInListOrderThenDownward) {
  // 640 x 480 at 16 and 24 bits refused: the next mode of the same size (32
  // bits) is taken.
  win->refuse_mode({640, 480, 16});
  win->refuse_mode({640, 480, 24});
  request_display_mode({640, 480, 16});
  ASSERT_TRUE(window_globals().full_screen);
  EXPECT_EQ(win->full_screen_tries(),
            (std::vector<Mode>{{640, 480, 16}, {640, 480, 24}, {640, 480, 32}}));
  // Every depth of 640 x 480 refused: after the same size, down the list
  // from the mode below the last one tried.
  win->refuse_mode({640, 480, 0});
  // Full screen is on at 32 bits here, so this request also covers changing from one mode to
  // another.
  request_display_mode({640, 480, 24});
  ASSERT_TRUE(window_globals().full_screen);
  // The first request made three tries, so the second one's record starts at index 3.
  const std::vector<Mode> second(win->full_screen_tries().begin() + 3, win->full_screen_tries().end());
  // The request goes up through the remaining depths of its size, 24 then 32. The last one tried
  // was 32, so the walk down starts just below it at 24, passes 16 and 8, and reaches 640 x 400,
  // whose 32 bit mode is accepted.
  EXPECT_EQ(second, (std::vector<Mode>{{640, 480, 24},
                                       {640, 480, 32},
                                       {640, 480, 24},  // the chosen one once more
                                       {640, 480, 16},
                                       {640, 480, 8},
                                       {640, 400, 32}}));
  EXPECT_EQ(window_globals().screen_height, 400);
}

TEST_F(FullScreenTest, NoModeThatWorksLeavesTheWindowAndKeepsTheRequest) {
  // With this size refused at every depth, the walk down finds no smaller mode to settle for.
  win->refuse_mode({320, 200, 0});
  // Already on: entering again leaves first, and failing stays left.
  request_display_mode({640, 480, 0});
  ASSERT_TRUE(window_globals().full_screen);
  request_display_mode({320, 200, 8});
  EXPECT_FALSE(window_globals().full_screen);
  EXPECT_FALSE(win->full_screen());
  EXPECT_EQ(win->outer_rect(), windowed);
  // The failed request stays stored, which is what the plain switch below works from.
  EXPECT_EQ(full_screen_state().requested, (DisplayMode{320, 200, 8}));
  const size_t tries = win->full_screen_tries().size();
  // No mode is passed here, so the new tries come from the stored 320 x 200 request.
  set_full_screen(true);
  EXPECT_FALSE(window_globals().full_screen);
  EXPECT_GT(win->full_screen_tries().size(), tries);  // tried again, in vain
}

TEST_F(FullScreenTest, TheSameRequestWhileOnDoesNothingAndTheFlagSetsOnlyOnAChange) {
  request_display_mode({640, 480, 0});
  // The record grows with each attempt to set a mode, so an unchanged length proves that nothing
  // was switched.
  const size_t tries = win->full_screen_tries().size();
  request_display_mode({640, 480, 0});
  set_full_screen(true);
  EXPECT_EQ(win->full_screen_tries().size(), tries);
  request_display_mode({800, 600, 0});
  // One more entry: the first mode chosen for 800 x 600 was accepted, and no detour was tried.
  EXPECT_EQ(win->full_screen_tries().size(), tries + 1);
  EXPECT_EQ(window_globals().screen_width, 800);
}

TEST_F(FullScreenTest, TheWindowReturnsMaximisedAndWithItsStatusBar) {
  request_status(Text(std::string_view("ready")));
  // A request only stores the text; the bar appears when the pending status is applied.
  apply_pending_status();
  ASSERT_TRUE(win->status_shown());
  // Maximised before the switch, so that leaving has a state other than the normal one to restore.
  win->set_state(platform::SizeKind::Maximised);
  request_display_mode({640, 480, 0});
  EXPECT_FALSE(win->status_shown());
  // The painting pass keeps the bar hidden while full screen.
  apply_pending_status();
  EXPECT_FALSE(win->status_shown());
  leave_full_screen();
  EXPECT_EQ(win->state(), platform::SizeKind::Maximised);
  // The bar returns with leaving itself, without a new request or another painting pass.
  EXPECT_TRUE(win->status_shown());
}

TEST_F(FullScreenTest, LeavingTheApplicationMinimisesAndReturningShowsTheModeAgain) {
  request_display_mode({800, 600, 16});
  win->user_activate(false);
  EXPECT_EQ(win->state(), platform::SizeKind::Minimised);
  // The flag stays set while the window is minimised; full screen is suspended, not left, and
  // coming back puts the mode on again.
  EXPECT_TRUE(window_globals().full_screen);
  EXPECT_FALSE(window_globals().app_active);
  win->user_activate(true);
  EXPECT_EQ(win->state(), platform::SizeKind::Restored);
  EXPECT_TRUE(win->full_screen());
  // The last try is the original mode with its depth of 16 bits, so the return did not choose
  // afresh by size alone.
  EXPECT_EQ(win->full_screen_tries().back(), (Mode{800, 600, 16}));
  int cw, ch;
  client(cw, ch);
  EXPECT_EQ(cw, 800);
  EXPECT_EQ(ch, 600);
  EXPECT_DOUBLE_EQ(layout_state().zoom, 1.5);
  // A windowed window stays where it is.
  leave_full_screen();
  win->user_activate(false);
  EXPECT_EQ(win->state(), platform::SizeKind::Restored);
}

TEST_F(FullScreenTest, AltEnterTogglesAtTheNextPumpAndTheKeypadEnterDoesNot) {
  platform::InputEvent e;
  e.kind = platform::InputEvent::KeyDown;
  e.key = 13;
  // The system flag marks a key pressed together with Alt; without it this would be a plain Enter.
  e.system = true;
  EXPECT_TRUE(ui::filter(e));  // never reaches the program
  // The filter swallows the key and notes the wish to toggle. The switch itself waits for the
  // pump.
  EXPECT_FALSE(window_globals().full_screen);
  display::pump();
  EXPECT_TRUE(window_globals().full_screen);
  EXPECT_EQ(window_globals().screen_width, 512);  // the scene's size, any depth
  display::pump();
  EXPECT_TRUE(window_globals().full_screen);  // once per key
  EXPECT_TRUE(ui::filter(e));
  display::pump();
  EXPECT_FALSE(window_globals().full_screen);
  // The extended flag tells the keypad's Enter from the main one. The display is windowed at this
  // point, so a toggle by mistake would show as full screen turned on.
  e.extended = true;
  ui::filter(e);
  display::pump();
  EXPECT_FALSE(window_globals().full_screen);
}

TEST_F(FullScreenTest, ANewSceneSizeChoosesTheModeAgain) {
  // A request of zeros leaves the size to the scene, so the mode has to follow when the scene
  // changes.
  request_display_mode({0, 0, 0});
  ASSERT_EQ(window_globals().screen_width, 512);
  // 20 x 15 tiles are 640 x 480 pixels, which the 512 x 384 mode cannot hold at zoom 1; the mode
  // of exactly that size is taken.
  scene_size_changed(20 * 32, 15 * 32);
  EXPECT_TRUE(window_globals().full_screen);
  EXPECT_EQ(window_globals().screen_width, 640);
  EXPECT_EQ(window_globals().screen_height, 480);
}

TEST_F(FullScreenTest, TheCursorIsHiddenWhileTheWindowSwitchesAndShownAfter) {
  struct Case {
    const char* what;
    // The first function prepares the situation and is not judged; the second makes the switch
    // under test.
    std::function<void(WatchedWindow*)> before, step;
    bool full_after;
  };
  const Case cases[] = {
      {"entering", [](WatchedWindow*) {}, [](WatchedWindow*) { request_display_mode({640, 480, 0}); },
       true},
      {"entering after refused modes",
       [](WatchedWindow* w) {
         w->refuse_mode({640, 480, 16});
         w->refuse_mode({640, 480, 24});
       },
       [](WatchedWindow*) { request_display_mode({640, 480, 16}); }, true},
      {"no mode that works", [](WatchedWindow* w) { w->refuse_mode({320, 200, 0}); },
       [](WatchedWindow*) { request_display_mode({320, 200, 0}); }, false},
      {"leaving", [](WatchedWindow*) { request_display_mode({800, 600, 0}); },
       [](WatchedWindow*) { leave_full_screen(); }, false},
      {"leaving to a maximised window",
       [](WatchedWindow* w) {
         w->set_state(platform::SizeKind::Maximised);
         request_display_mode({800, 600, 0});
       },
       [](WatchedWindow*) { leave_full_screen(); }, false},
      {"another mode while on", [](WatchedWindow*) { request_display_mode({800, 600, 0}); },
       [](WatchedWindow*) { request_display_mode({640, 480, 0}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One window serves all the cases, so full screen is left between them. Refused modes stay
    // refused, which does not disturb the last case: any depth at 640 x 480 picks 32 bits, and
    // that one is not refused.
    leave_full_screen();
    c.before(win);
    ASSERT_EQ(g_backend.cursor_count(), 0);
    // Drops what the preparation recorded, so the counts below belong to the step alone.
    win->counts.clear();
    c.step(win);
    EXPECT_EQ(window_globals().full_screen, c.full_after);
    // Without this an empty record would pass the loop below without checking anything.
    ASSERT_FALSE(win->counts.empty());
    // A count below zero means the cursor is hidden. It has to be negative at each change,
    // including those for refused modes.
    for (const int n : win->counts) EXPECT_LT(n, 0);
    // Hiding and showing must balance on the failing path too; a leftover count would keep the
    // cursor hidden afterwards.
    EXPECT_EQ(g_backend.cursor_count(), 0);  // shown again
  }
}

TEST_F(FullScreenTest, TheScreenSaverIsHeldOffInFullScreenAndInABareTopmostWindow) {
  // Entry 0 of the window table stands for the main window.
  ui::WindowEntry& main = *ui::entry(0);
  struct Case {
    const char* what;
    std::function<void()> step;
    bool held;
  };
  const auto flags = [&main](bool topmost, bool frame, bool caption) {
    main.topmost = topmost;
    main.frame = frame;
    main.caption = caption;
  };
  // Filled in by the case that opens the dialog window and used by the two after it.
  int dialog = -1;
  // The steps build on one another and cannot be reordered: each starts from the flags, windows
  // and focus the previous one left.
  const Case cases[] = {
      {"windowed", [] {}, false},
      {"full screen", [] { request_display_mode({640, 480, 0}); }, true},
      {"another application in front", [this] { win->user_activate(false); }, false},
      {"back in front", [this] { win->user_activate(true); }, true},
      {"left", [] { leave_full_screen(); }, false},
      {"topmost without frame and caption", [&] { flags(true, false, false); }, true},
      {"topmost with a frame", [&] { flags(true, true, false); }, false},
      {"topmost with a caption", [&] { flags(true, false, true); }, false},
      {"not topmost", [&] { flags(false, false, false); }, false},
      {"bare topmost main window behind a framed dialog window",
       [&] {
         // The main window alone would hold the saver off; the new dialog window in front of it is
         // framed, and the front one decides.
         flags(true, false, false);
         dialog = ui::create_entry(ui::kDialog);
       },
       false},
      {"the dialog window bare and topmost",
       [&] {
         ui::WindowEntry& d = *ui::entry(dialog);
         d.topmost = true;
         d.frame = d.caption = false;
       },
       true},
      {"the dialog window closed", [&] { ui::destroy_entry(dialog); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.step();
    ui::update_screen_saver();
    EXPECT_EQ(g_backend.screen_saver_inhibited(), c.held);
    // Asked once per change only.
    const int calls = g_backend.screen_saver_calls;
    // A second update with nothing changed must not reach the backend, which the call counter
    // shows.
    ui::update_screen_saver();
    EXPECT_EQ(g_backend.screen_saver_calls, calls);
  }
  // The end of the run lets the screen saver start again.
  request_display_mode({640, 480, 0});
  ui::update_screen_saver();
  ASSERT_TRUE(g_backend.screen_saver_inhibited());
  ui::release_screen_saver();
  EXPECT_FALSE(g_backend.screen_saver_inhibited());
}

TEST_F(FullScreenTest, TheMainWindowsFlagsChooseItsFrameAndStylesAndWaitOutFullScreen) {
  using namespace style;
  ui::WindowEntry& main = *ui::entry(0);
  struct Case {
    bool frame, caption, sizeable, topmost;
    // The outer size is 480 + 2 * edge by 320 + top + edge. The starting frame of 4 and 23 gives
    // 488 x 347, the bare window 480 x 320.
    int edge, top;  // the simulated frame's edges and top
    // Bits that must be set and bits that must be clear, for both style words; a bit in neither
    // list is not checked.
    uint32_t style_bits, no_style_bits, ex_bits, no_ex_bits;
  };
  const Case cases[] = {
      // As the window starts: caption, thick frame, both boxes.
      {true, true, true, false, 4, 23, kCaption | kThickFrame | kMinimiseBox | kMaximiseBox, 0,
       kWindowEdge, kTopmost | kDialogModalFrame | kStaticEdge},
      // A fixed frame: a thin border, the minimise box only.
      {true, true, false, false, 3, 22, kCaption | kMinimiseBox, kThickFrame | kMaximiseBox,
       kDialogModalFrame, kWindowEdge},
      {true, false, true, false, 4, 4, kBorder | kThickFrame, kDialogFrame, kWindowEdge, 0},
      // A caption without a frame: a static edge.
      {false, true, false, false, 1, 20, kCaption, kThickFrame | kMinimiseBox, kStaticEdge,
       kWindowEdge | kDialogModalFrame},
      // Bare and topmost.
      {false, false, false, true, 0, 0, 0, kBorder | kDialogFrame | kThickFrame | kMinimiseBox,
       kTopmost, kStaticEdge | kWindowEdge | kDialogModalFrame},
      {true, true, true, false, 4, 23, kCaption | kThickFrame, 0, kWindowEdge, kTopmost},
  };
  const platform::Rect start = win->outer_rect();
  // Taken once before the loop, so a small drift at every change of frame would add up and show.
  const int cx = (start.left + start.right) / 2, cy = (start.top + start.bottom) / 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame << c.caption << c.sizeable << c.topmost);
    main.frame = c.frame;
    main.caption = c.caption;
    main.sizeable = c.sizeable;
    main.topmost = c.topmost;
    // Writing the fields alone does not touch the window; this call applies them.
    ui::flags_changed(0);
    int cw, ch;
    client(cw, ch);
    EXPECT_EQ(cw, 480);
    EXPECT_EQ(ch, 320);
    const platform::Rect r = win->outer_rect();
    EXPECT_EQ(r.width(), 480 + 2 * c.edge);
    EXPECT_EQ(r.height(), 320 + c.top + c.edge);
    // One pixel of slack, since frames with odd sizes cannot be halved exactly.
    EXPECT_NEAR((r.left + r.right) / 2, cx, 1);  // around the same centre
    EXPECT_NEAR((r.top + r.bottom) / 2, cy, 1);
    EXPECT_EQ(win->topmost(), c.topmost);
    const WindowGlobals& g = window_globals();
    EXPECT_EQ(g.style & c.style_bits, c.style_bits);
    EXPECT_EQ(g.style & c.no_style_bits, 0u);
    EXPECT_EQ(g.ex_style & c.ex_bits, c.ex_bits);
    EXPECT_EQ(g.ex_style & c.no_ex_bits, 0u);
  }
  // Changed while full screen: the window stays over the screen and takes
  // the bare frame when it leaves.
  request_display_mode({640, 480, 0});
  main.frame = main.caption = false;
  ui::flags_changed(0);
  EXPECT_TRUE(win->full_screen());
  EXPECT_EQ(win->outer_rect(), (platform::Rect{0, 0, 1024, 768}));
  leave_full_screen();
  const platform::Rect r = win->outer_rect();
  EXPECT_EQ(r.width(), 480);
  EXPECT_EQ(r.height(), 320);
  // Sizeable is still set from the last case, so the thick frame returns: 480 + 2 * 4 = 488.
  main.frame = main.caption = true;
  ui::flags_changed(0);
  EXPECT_EQ(win->outer_rect().width(), 488);
}

}  // namespace
}  // namespace zk::display
