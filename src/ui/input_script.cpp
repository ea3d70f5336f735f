/*
 * Reads a text script of timed input events and plays it into the input state and the window
 * table, and writes live input in the same line format. parse_script turns the text into an event
 * list, set_script installs it, and deliver_script_events then plays what is due, in list order.
 * Keys, characters and mouse events go through filter(), as window messages do, while window
 * actions call the window functions directly. Dialog answers are taken from the same list through
 * an index of their own. The recording functions stamp their lines with the current tick and write
 * nothing while no file is open.
 */
#include "ui/input_script.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>

#include "display/main_window.h"
#include "frame/run_loop.h"
#include "ui/input.h"
#include "ui/key_names.h"
#include "ui/window_table.h"
#include "platform/codepage.h"
#include "values/text_state.h"

namespace zk::ui {

namespace {

// A script larger than this is no input script.
constexpr off_t kMaxScriptBytes = 16 << 20;

// Must be in rising tick order, which parse_script enforces: delivery stops at the first event
// that is not due. The list stays filled after the last event, and that keeps script_active()
// true.
std::vector<ScriptEvent> g_events;
// Index of the first event not yet delivered.
size_t g_next = 0;
std::deque<DialogAnswer> g_answers;  // answers of delivered ticks
size_t g_next_answer = 0;            // first answer line not yet queued or taken
// Owned here and closed by stop_recording; null means that nothing is being recorded.
FILE* g_record = nullptr;

// The two vectors run in parallel. The flag tells a quoted "5" from a bare 5, so a text is not
// accepted as a tick.
struct Tokens {
  std::vector<std::string> words;
  std::vector<bool> quoted;
};

// Builds messages such as "a.txt:3: unknown event 'x'" and does not return, so callers need no
// branch after it.
[[noreturn]] void fail(const std::string& name, int line, const std::string& what) {
  throw ScriptError(name + ":" + std::to_string(line) + ": " + what);
}

// Words separated by blanks; "..." is one word with \" \\ \n \r \t inside.
Tokens split(const std::string& s, const std::string& name, int line) {
  Tokens t;
  size_t i = 0;
  while (i < s.size()) {
    // Carriage return counts as a blank, so scripts with CR LF lines read the same.
    if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r') {
      ++i;
      continue;
    }
    // A # starts a remark only where a word could start: a#b is one word, and inside quotes # is
    // text.
    if (s[i] == '#') break;
    std::string w;
    // The closing quote ends the word even without a blank after it, so "a"b gives two words. A
    // quote inside a bare word is an ordinary character. An empty pair of quotes gives an empty
    // word, not a missing one.
    if (s[i] == '"') {
      ++i;
      bool closed = false;
      while (i < s.size()) {
        const char c = s[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          w.push_back(c);
          continue;
        }
        // A backslash at the end of the line leaves the text unclosed, and that error is reported
        // below.
        if (i >= s.size()) break;
        const char e = s[i++];
        switch (e) {
          case 'n': w.push_back('\n'); break;
          case 'r': w.push_back('\r'); break;
          case 't': w.push_back('\t'); break;
          case '"': w.push_back('"'); break;
          case '\\': w.push_back('\\'); break;
          default: fail(name, line, std::string("unknown escape \\") + e + " in a text");
        }
      }
      if (!closed) fail(name, line, "a text is not closed with \"");
      t.words.push_back(w);
      t.quoted.push_back(true);
      continue;
    }
    while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r') w.push_back(s[i++]);
    t.words.push_back(w);
    t.quoted.push_back(false);
  }
  return t;
}

// Takes decimal, or hexadecimal after 0x: "0x1B" gives 27. The whole word must be a number; "12a"
// returns false although out already holds 12, so use out only after true.
bool parse_int(const std::string& s, long long& out) {
  int base = 10;
  std::string_view v(s);
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    base = 16;
    v.remove_prefix(2);
  }
  const auto r = std::from_chars(v.data(), v.data() + v.size(), out, base);
  return r.ec == std::errc() && r.ptr == v.data() + v.size();
}

// Like parse_int, the whole word must match. from_chars ignores the locale, so the decimal sign is
// a point everywhere. It also accepts "nan" and "inf".
bool parse_double(const std::string& s, double& out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The events for which a wait for a key or character goes on. KeyUp is left out because releasing
// a key puts nothing into either ring.
bool is_key_event(const ScriptEvent& e) {
  return e.kind == ScriptEvent::KeyDown || e.kind == ScriptEvent::Key ||
         e.kind == ScriptEvent::Type || e.kind == ScriptEvent::Close;
}

// Passes the key code untranslated, since filter() does the translation itself. The filter must
// come first: Enter with the alt option, for example, is swallowed there as the full-screen key
// and must not reach the control.
void key_message(const ScriptEvent& e, bool down) {
  platform::InputEvent m;
  m.kind = down ? platform::InputEvent::KeyDown : platform::InputEvent::KeyUp;
  m.key = e.key;
  m.scan_code = e.scan;
  m.extended = e.extended;
  m.system = e.alt;
  // A key no one swallowed reaches the focused control.
  if (!filter(m) && down) scripted_key(e.key);
}

// Acts at the recorded client position, so a button event happens where the last mouse event left
// the pointer.
void mouse_message(platform::InputEvent::Kind kind, bool right) {
  const InputState& s = input();
  platform::InputEvent m;
  m.kind = kind;
  m.x = s.client_x;
  m.y = s.client_y;
  // A move has to carry the buttons now held, because the filter copies them into the state; with
  // both false it would release a drag. A button event names just the one button that changed.
  if (kind == platform::InputEvent::MouseMove) {
    m.left = s.left;
    m.right = s.right;
  } else {
    m.left = !right;
    m.right = right;
  }
  filter(m);
}

// The characters of a UTF-8 text as code points (bad bytes stand for themselves).
std::vector<char32_t> code_points(const std::string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    // n counts the bytes that follow the lead byte, -1 when this byte cannot start a character.
    int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    // A sequence running past the end is taken byte by byte, as a stray byte is, so the loop moves
    // on.
    if (n < 0 || i + size_t(n) >= s.size() + (n == 0 ? 1 : 0)) {
      out.push_back(b);
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte. For C3 A9, n is 1 and C3 & 1F gives 3; the
    // next line makes (3 << 6) | 29 hex, which is 233.
    char32_t c = n == 0 ? b : char32_t(b & (0x3F >> n));
    for (int k = 1; k <= n; ++k) c = (c << 6) | (uint8_t(s[i + size_t(k)]) & 0x3F);
    out.push_back(c);
    i += size_t(n) + 1;
  }
  return out;
}

void deliver(const ScriptEvent& e) {
  switch (e.kind) {
    case ScriptEvent::KeyDown: key_message(e, true); break;
    case ScriptEvent::KeyUp: key_message(e, false); break;
    // Press and release happen within one call, so a program polling the key table between ticks
    // does not see the key held, though the key ring keeps it. Holding a key takes key_down and
    // key_up lines.
    case ScriptEvent::Key:
      key_message(e, true);
      key_message(e, false);
      break;
    case ScriptEvent::Type:
      // The characters go one by one into the character ring; the whole text then goes to
      // user_type in the program's code page. No key codes are produced, so typed text does not
      // end a wait for a key.
      for (const char32_t c : code_points(e.text)) {
        platform::InputEvent ch;
        ch.kind = platform::InputEvent::Char;
        ch.key = int(c);
        filter(ch);
      }
      user_type(Text(std::string_view(platform::from_utf8(e.text, text_state().code_page))));
      break;
    case ScriptEvent::Mouse: {
      int cx, cy;
      client_of_cells(e.x, e.y, cx, cy);
      // The client position is set first because mouse_message reads it from the state. The filter
      // then marks it valid, so update_mouse_position computes the cells from it instead of asking
      // for the real cursor.
      input().client_x = cx;
      input().client_y = cy;
      mouse_message(platform::InputEvent::MouseMove, false);
      update_mouse_position();
      break;
    }
    case ScriptEvent::Down: mouse_message(platform::InputEvent::ButtonDown, e.right); break;
    case ScriptEvent::Up: mouse_message(platform::InputEvent::ButtonUp, e.right); break;
    // The release clears the held state at once, but the click flag stays set until the program
    // reads it.
    case ScriptEvent::Click:
      mouse_message(platform::InputEvent::ButtonDown, e.right);
      mouse_message(platform::InputEvent::ButtonUp, e.right);
      break;
    // The button stays down afterwards until an up event.
    case ScriptEvent::DoubleClick:
      // The second press of a double click, as the window reports it.
      mouse_message(platform::InputEvent::DoubleClick, e.right);
      break;
    case ScriptEvent::ClickWindow:
      user_click(e.window);
      break;
    case ScriptEvent::Select:
      user_select(e.window, e.index);
      break;
    case ScriptEvent::Slide:
      // A window number without an entry is ignored. A value of 0.25 gives 25, or 75 on a vertical
      // trackbar.
      if (const WindowEntry* c = entry(e.window)) {
        // The value as window_pos reads it: vertical trackbars from the bottom.
        const int v = int(std::lround(std::clamp(e.value, 0.0, 1.0) * 100));
        user_value(e.window, c->kind == kTrackbarVert ? 100 - v : v);
      }
      break;
    case ScriptEvent::Scroll:
      user_scroll(e.window, e.index, e.thumb);
      break;
    case ScriptEvent::Answer:
      break;  // taken by the next dialog
    // Closes whichever window is active at delivery; the script line names none.
    case ScriptEvent::Close:
      user_close(table().active);
      break;
    case ScriptEvent::Focus:
      scripted_focus(e.window);
      break;
    case ScriptEvent::Caret:
      scripted_caret(e.window, e.anchor, e.caret);
      break;
    case ScriptEvent::FieldText:
      scripted_field_text(e.window, Text(std::string_view(platform::from_utf8(e.text, text_state().code_page))));
      break;
  }
}

void record_line(const std::string& s) {
  if (!g_record) return;
  // The stamp is the count that tick() later compares with on replay. Flushing after each line
  // keeps what was recorded if the program ends abruptly.
  std::fprintf(g_record, "%llu %s\n", static_cast<unsigned long long>(tick_count()), s.c_str());
  std::fflush(g_record);
}

// The inverse of the quoted words in split(). Line breaks must be escaped because a script is read
// line by line; other bytes, UTF-8 included, pass unchanged.
std::string quoted(const std::string& s) {
  std::string q = "\"";
  for (const char c : s) {
    switch (c) {
      case '"': q += "\\\""; break;
      case '\\': q += "\\\\"; break;
      case '\n': q += "\\n"; break;
      case '\r': q += "\\r"; break;
      case '\t': q += "\\t"; break;
      default: q.push_back(c);
    }
  }
  return q + "\"";
}

// Scroll-bar actions by their number.
constexpr std::string_view kScrollActions[] = {"line_up", "line_down", "page_up", "page_down", "thumb",
                                               "track", "top", "bottom", "end"};

// to_chars writes the shortest text that reads back as the same double, without regard to the
// locale, so recording loses no precision. Such a text fits easily into 32 characters.
std::string number(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

// Case and a leading "vk_" do not matter. The names come from kKeyNames, which also supplies the
// key constants of the program, so both agree on the values. Unknown names give -1.
int key_of_name(const std::string& name) {
  std::string n = name;
  // The cast matters: tolower is undefined for a negative char.
  for (char& c : n) c = char(std::tolower(uint8_t(c)));
  if (n.rfind("vk_", 0) == 0) n = n.substr(3);
  for (const KeyName& k : kKeyNames)
    if (n == k.name) return k.value;
  if (n == "clear") return 12;
  return -1;
}

// Throws ScriptError at the first bad line, so a caller gets the whole script or nothing. Empty
// lines and remarks give no event but count in the line numbers.
std::vector<ScriptEvent> parse_script(const std::string& text, const std::string& name) {
  std::vector<ScriptEvent> out;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  uint64_t last_tick = 0;
  while (std::getline(in, raw)) {
    ++line;
    const Tokens t = split(raw, name, line);
    if (t.words.empty()) continue;
    const auto& w = t.words;
    ScriptEvent e;
    e.line = line;
    long long tick;
    if (t.quoted[0] || !parse_int(w[0], tick) || tick < 0)
      fail(name, line, "a line starts with its tick, a whole number of 0 or more: '" + w[0] + "'");
    // Equal ticks are allowed, and their events keep the order of the file.
    if (uint64_t(tick) < last_tick)
      fail(name, line, "tick " + w[0] + " comes before the tick of the line above");
    e.tick = last_tick = uint64_t(tick);
    if (w.size() < 2) fail(name, line, "the tick is not followed by an event");
    const std::string& ev = w[1];
    // Cannot wrap around, since fewer than two words were refused just above.
    const size_t nargs = w.size() - 2;
    // Does not check its index: test nargs or call need() before using it.
    auto arg = [&](size_t i) -> const std::string& { return w[i + 2]; };
    auto need = [&](size_t lo, size_t hi, const char* form) {
      if (nargs < lo || nargs > hi) fail(name, line, std::string("usage: TICK ") + form);
    };
    if (ev == "key_down" || ev == "key_up" || ev == "key") {
      e.kind = ev == "key_down" ? ScriptEvent::KeyDown : ev == "key_up" ? ScriptEvent::KeyUp : ScriptEvent::Key;
      if (nargs < 1) fail(name, line, "usage: TICK " + ev + " KEY [scan=N] [extended] [alt]");
      long long k;
      // A number is a key code, not a digit key: "key 1" means code 1, while the digit 1 is code
      // 49.
      if (parse_int(arg(0), k)) {
        if (k < 0 || k > 255) fail(name, line, "a virtual-key code is 0 to 255: " + arg(0));
        e.key = int(k);
      } else {
        e.key = key_of_name(arg(0));
        if (e.key < 0) fail(name, line, "unknown key name '" + arg(0) + "'");
      }
      // Options may come in any order; of several scan= options the last one counts.
      for (size_t i = 1; i < nargs; ++i) {
        const std::string& o = arg(i);
        long long v;
        if (o == "extended") {
          e.extended = true;
        } else if (o == "alt") {
          e.alt = true;
        } else if (o.rfind("scan=", 0) == 0 && parse_int(o.substr(5), v) && v >= 0 && v <= 0xFFFF) {
          e.scan = int(v);
        } else {
          fail(name, line, "unknown key option '" + o + "' (scan=N, extended, alt)");
        }
      }
    } else if (ev == "type") {
      e.kind = ScriptEvent::Type;
      need(1, 1, "type TEXT");
      e.text = arg(0);
    } else if (ev == "mouse") {
      e.kind = ScriptEvent::Mouse;
      need(2, 2, "mouse X Y (scene cells)");
      if (!parse_double(arg(0), e.x) || !parse_double(arg(1), e.y))
        fail(name, line, "mouse X Y takes two numbers");
    } else if (ev == "down" || ev == "up" || ev == "click" || ev == "dclick") {
      e.kind = ev == "down" ? ScriptEvent::Down : ev == "up" ? ScriptEvent::Up
               : ev == "click" ? ScriptEvent::Click : ScriptEvent::DoubleClick;
      need(0, 1, (ev + " [left|right]").c_str());
      if (nargs == 1) {
        if (arg(0) != "left" && arg(0) != "right")
          fail(name, line, "the button is left or right, not '" + arg(0) + "'");
        e.right = arg(0) == "right";
      }
    } else if (ev == "click_window") {
      e.kind = ScriptEvent::ClickWindow;
      need(1, 1, "click_window N");
      long long n;
      // The upper limit is the largest int, so the cast below keeps the value.
      if (!parse_int(arg(0), n) || n < 0 || n > 0x7FFFFFFF)
        fail(name, line, "click_window takes a window number: '" + arg(0) + "'");
      e.window = int(n);
    } else if (ev == "select") {
      e.kind = ScriptEvent::Select;
      need(2, 2, "select N INDEX");
      long long n, i;
      // The index may be -1, unlike the window number.
      if (!parse_int(arg(0), n) || n < 0 || n > 0x7FFFFFFF || !parse_int(arg(1), i) || i < -1 ||
          i > 0x7FFFFFFF)
        fail(name, line, "select takes a window number and a line index");
      e.window = int(n);
      e.index = int(i);
    } else if (ev == "slide") {
      e.kind = ScriptEvent::Slide;
      need(2, 2, "slide N VALUE");
      long long n;
      // The range test is written as a negation so that "nan", which fails every comparison, is
      // refused too.
      if (!parse_int(arg(0), n) || n < 0 || n > 0x7FFFFFFF || !parse_double(arg(1), e.value) ||
          !(e.value >= 0 && e.value <= 1))
        fail(name, line, "slide takes a window number and a position from 0 to 1");
      e.window = int(n);
    } else if (ev == "scroll") {
      e.kind = ScriptEvent::Scroll;
      if (nargs < 2) fail(name, line, "usage: TICK scroll N ACTION [THUMB]");
      long long n;
      if (!parse_int(arg(0), n) || n < 0 || n > 0x7FFFFFFF)
        fail(name, line, "scroll takes a window number: '" + arg(0) + "'");
      e.window = int(n);
      const auto* a = std::find(std::begin(kScrollActions), std::end(kScrollActions), arg(1));
      if (a == std::end(kScrollActions))
        fail(name, line, "unknown scroll action '" + arg(1) +
                             "' (line_up, line_down, page_up, page_down, thumb, track, top, bottom, end)");
      e.index = int(a - std::begin(kScrollActions));
      // 4 and 5 are the places of thumb and track in kScrollActions; record_scroll relies on the
      // same numbers, so the order of that table must not change alone.
      const bool with_thumb = e.index == 4 || e.index == 5;
      // The built strings live until the end of this statement, so need() may use their c_str().
      need(with_thumb ? 3 : 2, with_thumb ? 3 : 2,
           with_thumb ? ("scroll N " + arg(1) + " THUMB").c_str() : ("scroll N " + arg(1)).c_str());
      if (with_thumb) {
        long long t;
        if (!parse_int(arg(2), t) || t < 0 || t > 10000)
          fail(name, line, "the thumb's position is 0 to 10000: '" + arg(2) + "'");
        e.thumb = int(t);
      }
    } else if (ev == "answer") {
      e.kind = ScriptEvent::Answer;
      if (nargs < 1) fail(name, line, "usage: TICK answer button N | text TEXT | file PATH | cancel");
      // Kept as a word, not a number, since the dialog compares it as text and record_answer
      // writes it back.
      e.answer_kind = arg(0);
      if (e.answer_kind == "cancel") {
        need(1, 1, "answer cancel");
      } else if (e.answer_kind == "button") {
        need(2, 2, "answer button N");
        long long n;
        if (!parse_int(arg(1), n) || n < 0 || n > 7)
          fail(name, line, "a dialog button is 0 to 7: '" + arg(1) + "'");
        e.button = int(n);
      } else if (e.answer_kind == "text" || e.answer_kind == "file") {
        need(2, 2, ("answer " + e.answer_kind + " TEXT").c_str());
        e.text = arg(1);
      } else {
        fail(name, line, "unknown answer '" + e.answer_kind + "' (button, text, file, cancel)");
      }
    } else if (ev == "focus") {
      e.kind = ScriptEvent::Focus;
      need(1, 1, "focus N");
      long long n;
      if (!parse_int(arg(0), n) || n < 0 || n > 0x7FFFFFFF)
        fail(name, line, "focus takes a window number: '" + arg(0) + "'");
      e.window = int(n);
    } else if (ev == "caret") {
      e.kind = ScriptEvent::Caret;
      need(3, 3, "caret N ANCHOR CARET");
      // The anchor may lie after the caret, for a selection made backwards. Whether the positions
      // fit the text is not checked here.
      long long n, a, c;
      if (!parse_int(arg(0), n) || n < 0 || n > 0x7FFFFFFF || !parse_int(arg(1), a) || a < 0 ||
          a > 0x7FFFFFFF || !parse_int(arg(2), c) || c < 0 || c > 0x7FFFFFFF)
        fail(name, line, "caret takes a window number and two character positions of 0 or more");
      e.window = int(n);
      e.anchor = int(a);
      e.caret = int(c);
    } else if (ev == "text") {
      e.kind = ScriptEvent::FieldText;
      need(2, 2, "text N TEXT");
      long long n;
      if (!parse_int(arg(0), n) || n < 0 || n > 0x7FFFFFFF)
        fail(name, line, "text takes a window number: '" + arg(0) + "'");
      e.window = int(n);
      e.text = arg(1);
    } else if (ev == "close") {
      e.kind = ScriptEvent::Close;
      need(0, 0, "close");
    } else {
      fail(name, line, "unknown event '" + ev + "'");
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<ScriptEvent> load_script(const std::string& path) {
  struct stat st{};
  // Demands a regular file, because the size that stat reports is used for the limit and the
  // buffer; a pipe has no such size.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw ScriptError(path + ": cannot read the input script");
  if (st.st_size > kMaxScriptBytes) throw ScriptError(path + ": the input script is too large");
  std::ifstream f(path, std::ios::binary);
  if (!f) throw ScriptError(path + ": cannot read the input script");
  std::string text(size_t(st.st_size), '\0');
  f.read(text.data(), st.st_size);
  // Cuts the buffer to what was really read, in case the file became shorter after stat.
  text.resize(size_t(f.gcount()));
  return parse_script(text, path);
}

// Resets both reading positions, so the new script starts from its beginning. An empty list
// switches the scripted run off. The order of ticks is not checked here.
void set_script(std::vector<ScriptEvent> events) {
  g_events = std::move(events);
  g_next = 0;
  g_answers.clear();
  g_next_answer = 0;
}

// Stays true after the last event: key_can_come() then asks script_keys_left() and not the real
// keyboard.
bool script_active() { return !g_events.empty(); }

void deliver_script_events(uint64_t tick) {
  // Events of skipped ticks are caught up: with events at 3, 3 and 7, a call for tick 5 delivers
  // the first two.
  while (g_next < g_events.size() && g_events[g_next].tick <= tick) {
    // g_next moves on before the event runs, so a nested call would continue with the next event
    // and not repeat this one. The reference points into g_events, which must not be replaced
    // while the event runs.
    const ScriptEvent& e = g_events[g_next++];
    deliver(e);
  }
}

// Looks at the undelivered events whatever their ticks. When it turns false, a wait on an empty
// ring ends instead of hanging.
bool script_keys_left() {
  for (size_t i = g_next; i < g_events.size(); ++i)
    if (is_key_event(g_events[i])) return true;
  return false;
}

// Works apart from g_next: with answers at ticks 10 and 500, a dialog opened at tick 2 takes the
// first and the next dialog the second. Returns false and leaves out as it was when none is left.
bool take_dialog_answer(DialogAnswer& out) {
  // A modal dialog stops the clock: it takes the next answer of the file
  // whatever its tick.
  while (g_next_answer < g_events.size()) {
    const ScriptEvent& e = g_events[g_next_answer++];
    if (e.kind != ScriptEvent::Answer) continue;
    out.kind = e.answer_kind;
    out.button = e.button;
    out.text = e.text;
    return true;
  }
  return false;
}

bool start_recording(const std::string& path) {
  // An earlier recording is closed first, so it has ended even if the new file cannot be opened.
  // An existing file of that name is overwritten.
  stop_recording();
  g_record = std::fopen(path.c_str(), "w");
  if (!g_record) return false;
  std::fputs("# Input recorded from a session: replay it with zirko --input FILE\n", g_record);
  return true;
}

void stop_recording() {
  if (g_record) std::fclose(g_record);
  // Null tells the recording functions to stop, and makes a second call harmless.
  g_record = nullptr;
}

// table_input calls this before the filter, so the key codes are written as they arrived and
// replay translates them once.
void record_input(const platform::InputEvent& e) {
  if (!g_record) return;
  switch (e.kind) {
    case platform::InputEvent::KeyDown:
    case platform::InputEvent::KeyUp: {
      std::string s = e.kind == platform::InputEvent::KeyDown ? "key_down " : "key_up ";
      s += std::to_string(e.key);
      if (e.scan_code) s += " scan=" + std::to_string(e.scan_code);
      if (e.extended) s += " extended";
      if (e.system) s += " alt";
      record_line(s);
      break;
    }
    case platform::InputEvent::Char: {
      if (e.key == 13 || e.key == 9 || e.key == 27 || e.key == 8) break;  // typed by their keys
      std::string u;
      const char32_t c = char32_t(e.key);
      if (c < 0x80) {
        u.push_back(char(c));
      } else if (c < 0x800) {
        u.push_back(char(0xC0 | (c >> 6)));
        u.push_back(char(0x80 | (c & 0x3F)));
      } else {
        u.push_back(char(0xE0 | ((c >> 12) & 0x0F)));
        u.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        u.push_back(char(0x80 | (c & 0x3F)));
      }
      record_line("type " + quoted(u));
      break;
    }
    default: {
      // Mouse messages: the position first (in cells), then the button.
      InputState& s = input();
      // The message's own position, not the cursor's (which the first
      // message of a tick would otherwise read back).
      const int ox = s.client_x, oy = s.client_y;
      const double ocx = s.cell_x, ocy = s.cell_y;
      const bool ovalid = s.position_valid;
      s.client_x = e.x;
      s.client_y = e.y;
      s.position_valid = true;
      update_mouse_position();
      const std::string pos = "mouse " + number(s.cell_x) + " " + number(s.cell_y);
      // Everything borrowed for the conversion is put back, so recording does not change what the
      // program reads; the filter stores the new position itself afterwards.
      s.client_x = ox;
      s.client_y = oy;
      s.cell_x = ocx;
      s.cell_y = ocy;
      s.position_valid = ovalid;
      record_line(pos);
      // A plain move writes just its position. The buttons held during a drag come back on replay
      // from the down and up lines.
      const char* button = e.right ? "right" : "left";
      if (e.kind == platform::InputEvent::ButtonDown) record_line(std::string("down ") + button);
      if (e.kind == platform::InputEvent::ButtonUp) record_line(std::string("up ") + button);
      if (e.kind == platform::InputEvent::DoubleClick) record_line(std::string("dclick ") + button);
      break;
    }
  }
}

void record_click_window(int entry) {
  if (g_record) record_line("click_window " + std::to_string(entry));
}

void record_select(int entry, int index) {
  if (g_record) record_line("select " + std::to_string(entry) + " " + std::to_string(index));
}

void record_slide(int entry, int value) {
  // The ui:: is needed because the parameter hides the function of the same name.
  const WindowEntry* e = ui::entry(entry);
  if (!g_record || !e) return;
  // The inverse of the slide event: a vertical 30 becomes 70 and is written as 0.7; replay
  // computes 100 - 70 and gets 30 again.
  const int v = e->kind == kTrackbarVert ? 100 - value : value;
  record_line("slide " + std::to_string(entry) + " " + number(std::clamp(v, 0, 100) / 100.0));
}

void record_scroll(int entry, int action, int thumb) {
  // The limit of 8 is the last index of kScrollActions.
  if (!g_record || action < 0 || action > 8) return;
  std::string s = "scroll " + std::to_string(entry) + " " + std::string(kScrollActions[action]);
  // Clamped to the range the parser accepts; a position of 12000 is written as 10000, since the
  // script would be refused otherwise.
  if (action == 4 || action == 5) s += " " + std::to_string(std::clamp(thumb, 0, 10000));
  record_line(s);
}

void record_focus(int entry) {
  if (g_record) record_line("focus " + std::to_string(entry));
}

void record_caret(int entry, int anchor, int caret) {
  if (g_record)
    record_line("caret " + std::to_string(entry) + " " + std::to_string(anchor) + " " + std::to_string(caret));
}

// Takes UTF-8, the encoding of the script; replay converts it to the program's code page.
void record_field_text(int entry, const std::string& utf8) {
  if (g_record) record_line("text " + std::to_string(entry) + " " + quoted(utf8));
}

bool recording() { return g_record != nullptr; }

void record_answer(const DialogAnswer& a) {
  if (!g_record) return;
  // The button is the only answer written as a number. Text and file answers are quoted, so blanks
  // in a path survive.
  if (a.kind == "button") record_line("answer button " + std::to_string(a.button));
  else if (a.kind == "cancel") record_line("answer cancel");
  else record_line("answer " + a.kind + " " + quoted(a.text));
}

}  // namespace zk::ui
