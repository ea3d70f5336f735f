// Windows and controls of the window table as the platform shows them.
// The runtime keeps every control's state (its window table); a view only
// shows that state and reports what the user does to a control. The
// desktop backend makes widgets; without a desktop there is no view and
// the window table alone holds the state.
//
// Controls are named by their window-table entry; entry 0 is the main
// window's client area. Rectangles of controls are in their parent's
// client area (pixels from the top left); those of windows are client
// rectangles on the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace zk::platform {

struct ControlFont {
  bool bold = false, italic = false, underline = false, strikeout = false;
  bool serif = false, courier = false;
  int height = 16;  // pixels
  double width_factor = 0, angle = 0;
  std::string user_face;  // the face for serif and courier together
  // The face the runtime's own text drawing uses for these settings (its
  // font cache): the family, the em in pixels and the horizontal scale.
  // An empty family: the face by the flags' names.
  std::string family;
  double em = 0, x_scale = 1;
};

// What the user did, as the view reports it. The runtime answers by
// changing its state and showing it again; a view ignores its own
// signals while the runtime changes a control.
struct ControlEvents {
  void (*clicked)(int id) = nullptr;                  // buttons, check boxes, labels
  void (*check_changed)(int id, int state) = nullptr; // 0, 1, 2 (indeterminate)
  void (*text_edited)(int id, const std::string& utf8) = nullptr;
  // Edit fields: the caret or the selection moved (anchor where the
  // selection started, caret where it ends; characters, a line break two).
  void (*caret_moved)(int id, int anchor, int caret) = nullptr;
  void (*selection_changed)(int id, int index) = nullptr;  // lists, combo boxes, tabs, table rows
  void (*value_changed)(int id, int value) = nullptr;      // trackbars (0 ... 100)
  // Scroll bars: the action (0 line up, 1 line down, 2 page up, 3 page
  // down, 4 thumb position, 5 thumb tracking, 6 top, 7 bottom, 8 end) and
  // the thumb's position in 0 ... range.
  void (*scrolled)(int id, int action, int position) = nullptr;
  void (*focus_in)(int id) = nullptr;
  void (*focus_out)(int id) = nullptr;
  void (*close_requested)(int id) = nullptr;          // windows
  // Keyboard and mouse messages of controls and windows, before they are
  // dispatched; true swallows one. Mouse positions are in the control.
  bool (*input)(int id, const InputEvent& event) = nullptr;
};

// A piece of a rich edit field's text in one format.
struct RichSpan {
  std::string utf8;  // paragraphs end with CR LF
  bool bold = false, italic = false, underline = false, strikeout = false;
  int script = 0;       // 1 superscript, -1 subscript
  int half_points = 0;  // font size in half points; 0: the field's font
  std::string face;     // the font's name (UTF-8); empty: the field's font
  bool has_colour = false;  // false: the field's text colour
  Rgb colour{0, 0, 0};
};

struct TableContents {
  std::vector<std::string> titles;
  bool header = true;
  std::vector<int> widths;   // pixels a column
  std::vector<int> aligns;   // 0 left, 1 right, 2 centre (3 drawn as left)
  std::vector<std::vector<std::string>> rows;
  int selected = -1;
  Rgb text{0, 0, 0}, background{255, 255, 255};
};

// The standard dialogs, as the runtime asks for them (texts in UTF-8).
struct MessageBoxRequest {
  std::string caption, text;
  int icon = 0;     // 0 none, 1 stop, 2 question, 3 exclamation, 4 information
  int buttons = 0;  // 0 OK; 1 OK, Cancel; 2 Abort, Retry, Ignore; 3 Yes, No, Cancel; 4 Yes, No; 5 Retry, Cancel
  int default_button = 0;  // position of the focused button, from 0
};

struct TextDialogRequest {
  std::string caption, lines[3], answer;
  std::string ok_caption = "OK", cancel_caption = "Cancel";
};

struct FileFilter {
  std::string description, pattern;  // pattern: "*.bmp;*.jpg"
};

struct FileDialogRequest {
  bool save = false;
  std::string caption;  // empty: the platform's
  std::vector<FileFilter> filters;
  int selected_filter = -1;  // -1 none
  std::string default_extension;
  std::string folder;     // Linux folder it opens in
  std::string file_name;  // the name field
};

struct FindRequest {
  std::string text;  // at most 128 characters
  bool match_case = false, whole_word = false;
};

struct FindEvents {
  void (*found)(const FindRequest& request) = nullptr;
  void (*closed)() = nullptr;
};

class ControlView {
 public:
  virtual ~ControlView() = default;
  virtual void set_events(const ControlEvents& events) = 0;

  // Kinds are the window table's (0 and 1 windows, 2 ... 28 controls).
  // A window's parent is its owner. Labels get their alignment in
  // `variant` (0 left, 1 centre, 2 right). False when it cannot be made.
  virtual bool create(int id, int kind, int parent, const Rect& rect, const std::string& text,
                      int variant) = 0;
  virtual void destroy(int id) = 0;
  virtual void set_geometry(int id, const Rect& rect) = 0;
  virtual void set_visible(int id, bool visible) = 0;
  virtual void set_enabled(int id, bool enabled) = 0;
  virtual void set_read_only(int id, bool read_only) = 0;
  virtual void set_text(int id, const std::string& utf8) = 0;
  // The formatted text of a rich edit field.
  virtual void set_rich_text(int id, const std::vector<RichSpan>& spans) = 0;
  // Lines of list boxes and combo boxes, tabs of tab controls.
  virtual void set_lines(int id, const std::vector<std::string>& lines) = 0;
  virtual void set_selection(int id, int index) = 0;
  // Caret and selection of edit fields (characters, a line break two):
  // the selection from `anchor` to `caret`, the caret at `caret`.
  virtual void set_caret(int id, int anchor, int caret) = 0;
  virtual void set_check(int id, int state) = 0;
  // Progress bars, trackbars and scroll bars.
  virtual void set_value(int id, int value, int minimum, int maximum, int page) = 0;
  virtual void set_table(int id, const TableContents& table) = 0;
  virtual void set_font(int id, const ControlFont& font) = 0;
  virtual void set_colours(int id, Rgb text, Rgb background) = 0;
  // The handle other programs and libraries know the entry by (an X11
  // window id: a window's own, a control's window's), 0 when none.
  virtual uint64_t native_handle(int id) const {
    (void)id;
    return 0;
  }
  virtual void set_icon(int id, uintptr_t icon) = 0;
  // An image box's image, as 24-bit RGB rows top first.
  virtual void set_image(int id, const std::vector<uint8_t>& rgb, int width, int height) = 0;
  virtual void set_focus(int id) = 0;
  virtual void set_window_flags(int id, bool caption, bool frame, bool sizeable, bool topmost) = 0;
  // The edges drawn around a control: bits 1 thin border, 2 static edge
  // (one sunken line), 4 client edge (two sunken lines), 8 dialog frame
  // (a raised three-pixel frame in place of the thin border).
  virtual void set_edges(int id, int edges) = 0;
  // What a window shows now with its controls, as 24-bit RGB rows top
  // first (screenshots); false when it cannot.
  virtual bool grab(int id, std::string& rgb, int& width, int& height) = 0;
};

}  // namespace zk::platform
