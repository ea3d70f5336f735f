/*
 * Feeds made-up key, mouse and script events to the input layer and checks what they leave in the
 * state behind input(): the key table, the ring of pressed keys, the button flags, the cursor
 * areas and the mouse position. down() and up() build an event and pass it to filter(), and
 * ring_contents() empties the ring to compare it. That state is global, so tests that read it
 * begin with reset_input(), and tests that install a script take it out again with set_script({}).
 * The cursor tests add a counting backend and a headless window, while the last test records
 * control events to a file and replays them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <cstdlib>
#include <unistd.h>
#include <fstream>

#include "display/main_window.h"
#include "display/painting.h"
#include "display/scene.h"
#include "interp/stores.h"
#include "pictures/icon_file.h"
#include "pictures/map.h"
#include "platform/backend.h"
#include "platform/headless_window.h"
#include "ui/input.h"
#include "ui/input_script.h"
#include "ui/window_table.h"

namespace zk::ui {
namespace {

// Builds a key event for filter(). `alt` ends up in the event's `system` flag, which is what tells
// Alt+Enter from a plain Enter in SwallowedKeys.
platform::InputEvent key(platform::InputEvent::Kind kind, int vk, bool extended = false,
                         int scan = 0, bool alt = false) {
  platform::InputEvent e;
  e.kind = kind;
  e.key = vk;
  e.extended = extended;
  e.scan_code = scan;
  e.system = alt;
  return e;
}

// Returns filter()'s answer: true when the key is swallowed, as Alt and F10 are, false when it
// goes on, as a letter does.
bool down(int vk, bool extended = false, int scan = 0, bool alt = false) {
  return filter(key(platform::InputEvent::KeyDown, vk, extended, scan, alt));
}
bool up(int vk, bool extended = false, int scan = 0) {
  return filter(key(platform::InputEvent::KeyUp, vk, extended, scan));
}

// Takes the keys out, oldest first, so a second call without new presses gives an empty list.
// Check anything else about the ring before calling this.
std::vector<int> ring_contents() {
  std::vector<int> v;
  while (!input().key_ring.empty()) v.push_back(input().key_ring.take());
  return v;
}

// Windows sends the same code for keys in two places, and the extended flag tells them apart.
// Without it, 37 is the 4 of the number pad with Num Lock off and becomes 100; with it, 37 is the
// arrow key and stays 37. Right Shift has no such flag and is known by its scan code 0x36, which
// gives 161.
TEST(KeyCodes, ChangedOnArrival) {
  struct Case {
    int vk, scan;
    bool extended;
    int expected;
  } cases[] = {
      {13, 0, true, 173},  {13, 0, false, 13},   {17, 0, true, 163},  {17, 0, false, 17},
      {18, 0, true, 165},  {12, 0, false, 101},  {33, 0, false, 105}, {34, 0, false, 99},
      {35, 0, false, 97},  {36, 0, false, 103},  {37, 0, false, 100}, {38, 0, false, 104},
      {39, 0, false, 102}, {40, 0, false, 98},   {45, 0, false, 96},  {46, 0, false, 110},
      {37, 0, true, 37},   {46, 0, true, 46},    {16, 0x36, false, 161},
      {16, 0x2A, false, 16}, {65, 0, false, 65},
  };
  for (const Case& c : cases)
    EXPECT_EQ(translate_key(c.vk, c.scan, c.extended), c.expected) << c.vk << " " << c.extended;
}

// A full ring gives up its oldest key, not the new one. Of 25 presses the first 6 are gone, so
// what is left runs from 'A' + 6 to 'A' + 24, which is 19 keys.
TEST(KeyRing, KeepsTheLastNineteenOfTwentyFive) {
  reset_input();
  for (int i = 0; i < 25; ++i) {
    down('A' + i);
    // Each key is released before the next, so the count of held keys must return to 0 even for
    // presses that have dropped out of the ring.
    up('A' + i);
  }
  const std::vector<int> keys = ring_contents();
  ASSERT_EQ(keys.size(), 19u);
  EXPECT_EQ(keys.front(), 'A' + 6);
  EXPECT_EQ(keys.back(), 'A' + 24);
  EXPECT_EQ(input().keys_down, 0);
}

// Key 19 is Pause. The next press only ends the pause: it reaches neither the key table nor the
// ring, and Pause itself is not in the ring either.
TEST(KeyRing, PauseSwallowsTheNextKeyOnly) {
  reset_input();
  down(19);
  up(19);
  EXPECT_TRUE(input().paused);
  down('X');
  EXPECT_FALSE(input().paused);
  EXPECT_EQ(input().keys['X'], 0);
  // The release of the swallowed key still arrives, although its press was not recorded. It must
  // not disturb the keys that follow.
  up('X');
  down('Y');
  EXPECT_EQ(ring_contents(), std::vector<int>{'Y'});
}

// Windows reports AltGr as a left Ctrl press followed by an extended Alt press. When the Alt
// arrives, the Ctrl is taken back from the key table, the count and the ring, so only 165 is left.
TEST(KeyRing, AltGrLeavesOnlyRightAlt) {
  reset_input();
  down(17);
  down(18, true);
  EXPECT_EQ(input().keys[17], 0);
  EXPECT_EQ(input().keys[165], 1);
  EXPECT_EQ(input().keys_down, 1);
  EXPECT_EQ(ring_contents(), std::vector<int>{165});

  // A Ctrl the user already held stays down.
  reset_input();
  down(17);
  // The repeat is what shows that the Ctrl is really held and not part of AltGr. It adds no second
  // 17 to the ring.
  down(17);  // auto-repeat
  down(18, true);
  EXPECT_EQ(input().keys[17], 1);
  EXPECT_EQ(ring_contents(), (std::vector<int>{17, 165}));
}

// Swallowing a key and recording it are separate: Alt and F10 are kept from going further but
// still enter the ring, while Alt+Enter does neither.
TEST(KeyRing, SwallowedKeys) {
  reset_input();
  EXPECT_TRUE(down(18));            // Alt
  EXPECT_TRUE(up(18));
  EXPECT_TRUE(down(121));           // F10
  EXPECT_FALSE(down('A'));
  EXPECT_TRUE(down(13, false, 0, true));  // Alt+Enter: not even recorded
  EXPECT_EQ(ring_contents(), (std::vector<int>{18, 121, 'A'}));
}

// Right Shift is held as 161 and left Shift as 16. Releasing one of them clears both entries, so
// the count falls from 2 to 0 at once.
TEST(KeyRing, ShiftReleasesBothCodes) {
  reset_input();
  down(16, false, 0x36);
  down(16, false, 0x2A);
  EXPECT_EQ(input().keys_down, 2);
  up(16, false, 0x2A);
  EXPECT_EQ(input().keys[161], 0);
  EXPECT_EQ(input().keys[16], 0);
  EXPECT_EQ(input().keys_down, 0);
}

TEST(Mouse, ButtonsAndClicks) {
  reset_input();
  platform::InputEvent e;
  e.kind = platform::InputEvent::ButtonDown;
  e.right = true;
  filter(e);
  EXPECT_TRUE(input().right);
  EXPECT_TRUE(input().rclick);
  EXPECT_FALSE(input().rdclick);
  // A double click counts as a click too, so both flags are set. The event names only the button
  // it is about, and the right button stays held through it and through the left button's release.
  e.kind = platform::InputEvent::DoubleClick;
  e.right = false;
  e.left = true;
  filter(e);
  EXPECT_TRUE(input().click);
  EXPECT_TRUE(input().dclick);
  e.kind = platform::InputEvent::ButtonUp;
  filter(e);
  EXPECT_FALSE(input().left);
  EXPECT_TRUE(input().right);
  // Lets go of held buttons without an event from the platform.
  release_buttons();
  EXPECT_FALSE(input().right);
}

// Cursors as numbers: 1 the arrow, then 100, 101, ... in making order.
struct CountingCursors : platform::HeadlessBackend {
  uintptr_t next = 100;
  // The image is ignored, so a cursor's number tells only which call made it. `next` belongs to
  // the fixture's own object and starts at 100 again in each test.
  uintptr_t make_cursor(const platform::CursorImage&) override { return next++; }
  uintptr_t arrow_cursor() override { return 1; }
  bool has(Group g) const override { return g == Group::SystemImages; }
};

// A scene of 8 x 6 tiles in a headless window of 400 x 300 (zoom 1.5,
// centred), the mouse moved by cells as a script moves it.
class CursorAreaTest : public ::testing::Test {
 protected:
  CountingCursors maker;
  // Not the owner: SetUp hands the window to set_main_window(), and this pointer is good only
  // until TearDown.
  platform::HeadlessWindow* win = nullptr;

  // The backend comes first, so that cursors made from here on are the counted ones. The scene is
  // set up and laid out last, when the map and the window's size are known.
  void SetUp() override {
    reset_input();
    platform::install_backend(&maker);
    Map m = new_map(8, 6);
    // The store outlives a test, so slot 0 is filled once and replaced afterwards.
    if (stores().maps.length() == 0) stores().maps.push(m);
    else stores().maps.set(0, m);
    auto w = std::make_unique<platform::HeadlessWindow>();
    win = w.get();
    win->create(platform::Rect{0, 0, 100, 100}, "t");
    win->set_client_size(400, 300);
    win->show(platform::SizeKind::Restored);
    platform::set_main_window(std::move(w));
    display::set_up_scene();
    display::layout();
  }
  void TearDown() override {
    // The window goes while the backend is still installed. The backend is a member of the
    // fixture, so its pointer must be withdrawn before the fixture is destroyed.
    platform::set_main_window(nullptr);
    platform::install_backend(nullptr);
    reset_input();
  }
  // Moves the mouse to a point given in cells, with y growing upwards, and returns the cursor the
  // window then has. 0 stands for the window's own cursor.
  uintptr_t at(double x, double y) {
    platform::InputEvent e;
    e.kind = platform::InputEvent::MouseMove;
    client_of_cells(x, y, e.x, e.y);
    filter(e);
    return win->cursor();
  }
};

TEST_F(CursorAreaTest, InnerAreaTakesPrecedenceAndCoveringReplaces) {
  add_cursor_area(new_picture(), 0, 0, 4, 4);  // cursor 100
  add_cursor_area(new_picture(), 1, 1, 1, 1);  // cursor 101, inside the first
  ASSERT_EQ(input().areas.size(), 2u);
  EXPECT_EQ(at(1.5, 1.5), 101u);
  EXPECT_EQ(at(3.5, 0.5), 100u);
  EXPECT_EQ(at(6, 5), 0u);    // no area: the window's own cursor
  EXPECT_EQ(at(-1, 1), 0u);   // outside the scene
  // An empty picture stands for the arrow. Its 5 x 5 area contains both earlier ones, which are
  // removed, so one area is left.
  add_cursor_area(Picture(), 0, 0, 5, 5);  // the arrow, covering both
  ASSERT_EQ(input().areas.size(), 1u);
  EXPECT_EQ(at(1.5, 1.5), 1u);
  add_cursor_area(new_picture(), 2, 2, 0, 3);  // empty: nothing
  EXPECT_EQ(input().areas.size(), 1u);
}

// Outside the scene a full-screen window looks up the nearest cell inside it. At (9, 3) that is in
// the last column, within the area from 6 to 8, so the cursor is 101; in a window the same point
// gives 0.
TEST_F(CursorAreaTest, InFullScreenTheBandsTakeTheCursorOfTheNearestSceneEdge) {
  add_cursor_area(new_picture(), 0, 0, 2, 6);  // cursor 100, the left two columns
  add_cursor_area(new_picture(), 6, 0, 2, 6);  // cursor 101, the right two
  struct Case {
    double x, y;
    uintptr_t windowed, full;
  } cases[] = {
      {-1, 3, 0, 100},     // left of the scene
      {9, 3, 0, 101},      // right of it
      {0.5, -1, 0, 100},   // below its left column
      {4, -1, 0, 0},       // below the middle, where no area is
      {1, 3, 100, 100},    // inside: the same either way
  };
  for (const bool full : {false, true}) {
    display::window_globals().full_screen = full;
    for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), full ? c.full : c.windowed) << c.x << "," << c.y << " full " << full;
  }
  // The flag is global and would carry over into later tests.
  display::window_globals().full_screen = false;
}

TEST_F(CursorAreaTest, MousePositionInCells) {
  struct Case {
    double x, y;
  } cases[] = {{0, 0}, {3.5, 2.25}, {7.75, 5.5}};
  // The point goes to client pixels and back, which can cost a fraction of a cell, so a difference
  // of up to 1/32 is accepted. The cell position is read only after update_mouse_position().
  for (const Case& c : cases) {
    at(c.x, c.y);
    update_mouse_position();
    EXPECT_NEAR(input().cell_x, c.x, 1.0 / 32) << c.x;
    EXPECT_NEAR(input().cell_y, c.y, 1.0 / 32) << c.y;
  }
}

TEST(Script, ReadsEveryEvent) {
  const auto ev = parse_script(
      "# comment\n"
      "\n"
      "0 key_down 12\n"
      "1 key_up vk_enter scan=0x1C extended alt\n"
      "1 key num5\n"
      "2 type \"a \\\"b\\\"\\r\\n\"   # trailing comment\n"
      "3 mouse 1.5 -2\n"
      "3 down right\n"
      "3 up\n"
      "4 click\n"
      "4 dclick left\n"
      "5 click_window 7\n"
      "6 answer button 6\n"
      "6 answer text \"Ann\"\n"
      "6 answer file \"C:\\\\x.txt\"\n"
      "6 answer cancel\n"
      "9 close\n",
      "s");
  ASSERT_EQ(ev.size(), 15u);
  EXPECT_EQ(ev[0].kind, ScriptEvent::KeyDown);
  EXPECT_EQ(ev[0].key, 12);
  EXPECT_EQ(ev[1].key, 13);
  EXPECT_EQ(ev[1].scan, 0x1C);
  EXPECT_TRUE(ev[1].extended);
  EXPECT_TRUE(ev[1].alt);
  // The name num5 means 101, the code translate_key() gives for that key, while the plain number
  // 12 above is kept as written.
  EXPECT_EQ(ev[2].key, 101);
  EXPECT_EQ(ev[3].text, "a \"b\"\r\n");
  EXPECT_DOUBLE_EQ(ev[4].y, -2);
  EXPECT_TRUE(ev[5].right);
  EXPECT_FALSE(ev[6].right);
  EXPECT_EQ(ev[9].window, 7);
  EXPECT_EQ(ev[10].button, 6);
  EXPECT_EQ(ev[11].text, "Ann");
  EXPECT_EQ(ev[12].text, "C:\\x.txt");
  EXPECT_EQ(ev[13].answer_kind, "cancel");
  EXPECT_EQ(ev[14].kind, ScriptEvent::Close);
  EXPECT_EQ(ev[14].line, 17);
}

TEST(Script, MalformedLinesNameTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"x key a\n", "s:1: a line starts with its tick"},
      {"1 key a\n\n0 key b\n", "s:3: tick 0 comes before"},
      {"1\n", "s:1: the tick is not followed by an event"},
      {"1 jump\n", "s:1: unknown event 'jump'"},
      {"1 key\n", "s:1: usage: TICK key KEY"},
      {"1 key 256\n", "s:1: a virtual-key code is 0 to 255"},
      {"1 key nokey\n", "s:1: unknown key name 'nokey'"},
      {"1 key a shifted\n", "s:1: unknown key option 'shifted'"},
      {"1 type \"abc\n", "s:1: a text is not closed"},
      {"1 type \"a\\q\"\n", "s:1: unknown escape \\q"},
      {"1 mouse 1\n", "s:1: usage: TICK mouse X Y"},
      {"1 mouse a b\n", "s:1: mouse X Y takes two numbers"},
      {"1 click middle\n", "s:1: the button is left or right"},
      {"1 click_window -1\n", "s:1: click_window takes a window number"},
      {"1 answer maybe\n", "s:1: unknown answer 'maybe'"},
      {"1 answer button 8\n", "s:1: a dialog button is 0 to 7"},
      {"1 answer text\n", "s:1: usage: TICK answer text TEXT"},
      {"1 close now\n", "s:1: usage: TICK close"},
      {"1 slide 3\n", "s:1: usage: TICK slide N VALUE"},
      {"1 slide 3 1.5\n", "s:1: slide takes a window number and a position from 0 to 1"},
      {"1 scroll 3 sideways\n", "s:1: unknown scroll action 'sideways'"},
      {"1 scroll 3 thumb\n", "s:1: usage: TICK scroll N thumb THUMB"},
      {"1 scroll 3 top 5\n", "s:1: usage: TICK scroll N top"},
      {"1 scroll 3 track 10001\n", "s:1: the thumb's position is 0 to 10000"},
      {"1 focus\n", "s:1: usage: TICK focus N"},
      {"1 focus edit\n", "s:1: focus takes a window number"},
      {"1 caret 1 2\n", "s:1: usage: TICK caret N ANCHOR CARET"},
      {"1 caret 1 -1 2\n", "s:1: caret takes a window number and two character positions"},
      {"1 caret 1 2 3000000000\n", "s:1: caret takes a window number and two character positions"},
      {"1 text 1\n", "s:1: usage: TICK text N TEXT"},
      {"1 text x \"a\"\n", "s:1: text takes a window number"},
  };
  for (const Case& c : cases) {
    try {
      parse_script(c.text, "s");
      // Reached only when the parser did not throw, so an accepted line fails the test.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ScriptError& e) {
      // rfind() from position 0 can match only at the start, so a row needs to give just the
      // beginning of its message.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

TEST(Script, KeysCanComeOnlyWhileTheScriptHasSome) {
  reset_input();
  set_script(parse_script("1 mouse 0 0\n2 key a\n3 mouse 1 1\n", "s"));
  EXPECT_TRUE(key_can_come());
  // Delivers what is due up to tick 2, the first mouse move and the key. Only a mouse move is left
  // then, so waiting for a key would be in vain.
  deliver_script_events(2);
  EXPECT_EQ(input().key_ring.take(), 'A');
  EXPECT_FALSE(key_can_come());
  set_script({});
}

// Answers are taken in order whatever their ticks: no tick is delivered here, yet both come. A
// false result means none is left.
TEST(Script, DialogAnswersInFileOrder) {
  set_script(parse_script("5 answer button 2\n9 answer text \"x\"\n", "s"));
  DialogAnswer a;
  ASSERT_TRUE(take_dialog_answer(a));
  EXPECT_EQ(a.button, 2);
  ASSERT_TRUE(take_dialog_answer(a));
  EXPECT_EQ(a.text, "x");
  EXPECT_FALSE(take_dialog_answer(a));
  set_script({});
}

// Trackbars and scroll bars moved by the user are recorded and replay to
// the same positions and clicked flags.
TEST(Script, SlidersAndScrollBarsRecordAndReplay) {
  display::window_globals().client_width = 640;
  display::window_globals().client_height = 480;
  // Clears the table first, so the second call gives the controls the same numbers. The recorded
  // lines name controls by number and would miss them otherwise.
  auto make = [] {
    reset_table();
    const int v = create_entry(kTrackbarVert);
    const int b = create_entry(kScrollBar);
    write_pos2(b, 0.1);  // page 0.1 of 9000 steps
    return std::pair{v, b};
  };
  // mkstemp() writes the final name over the X's, so this must be an array that can be changed.
  char path[] = "/tmp/zk-record-sliders-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const auto [v, b] = make();
  ASSERT_TRUE(start_recording(path));
  const platform::ControlEvents ev = control_events();
  ev.value_changed(v, 30);  // 30 from the top: 0.7 from the bottom
  ev.scrolled(b, 3, 0);     // a page down
  ev.scrolled(b, 4, 4500);  // the thumb dropped half way
  // A line is 100 steps, so the thumb goes from 4500 to 4400, and the position is 4400 / 9000.
  ev.scrolled(b, 0, 0);     // a line up
  stop_recording();
  const double live_v = read_pos(v), live_b = read_pos(b);
  EXPECT_DOUBLE_EQ(live_v, 0.7);
  EXPECT_DOUBLE_EQ(live_b, 4400.0 / 9000);
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The recording holds the converted position 0.7, not the 30 that the control reported.
  EXPECT_NE(text.find("slide " + std::to_string(v) + " 0.7\n"), std::string::npos) << text;
  EXPECT_NE(text.find("scroll " + std::to_string(b) + " page_down\n"), std::string::npos) << text;
  EXPECT_NE(text.find("scroll " + std::to_string(b) + " thumb 4500\n"), std::string::npos) << text;

  make();
  set_script(load_script(path));
  // The script is already in memory, so the file can go before the events are delivered.
  unlink(path);
  deliver_script_events(0);
  set_script({});
  EXPECT_DOUBLE_EQ(read_pos(v), live_v);
  EXPECT_DOUBLE_EQ(read_pos(b), live_b);
  EXPECT_TRUE(entry(v)->clicked);
  EXPECT_TRUE(entry(b)->clicked);
  // A moved control marks entry 0 as clicked along with itself, and the replay must do the same.
  EXPECT_TRUE(entry(0)->clicked);
  reset_table();
  display::window_globals() = display::WindowGlobals{};
}

}  // namespace
}  // namespace zk::ui
