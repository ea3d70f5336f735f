// The window table's windows and controls as Qt widgets, and the standard
// dialogs as Qt's own (non-native) dialogs. The widgets only show the
// runtime's state; what the user does to them is reported back.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <map>

#include "platform/controls.h"

class QLineEdit;

namespace zk::platform::qt {

class QtMainWindow;

class QtControlView : public QObject, public ControlView {
 public:
  explicit QtControlView(QtMainWindow* main);
  ~QtControlView() override;

  void set_events(const ControlEvents& events) override { events_ = events; }
  bool create(int id, int kind, int parent, const Rect& rect, const std::string& text,
              int variant) override;
  void destroy(int id) override;
  void set_geometry(int id, const Rect& rect) override;
  void set_visible(int id, bool visible) override;
  void set_enabled(int id, bool enabled) override;
  void set_read_only(int id, bool read_only) override;
  void set_text(int id, const std::string& utf8) override;
  void set_rich_text(int id, const std::vector<RichSpan>& spans) override;
  void set_lines(int id, const std::vector<std::string>& lines) override;
  void set_selection(int id, int index) override;
  void set_caret(int id, int anchor, int caret) override;
  void set_check(int id, int state) override;
  void set_value(int id, int value, int minimum, int maximum, int page) override;
  void set_table(int id, const TableContents& table) override;
  void set_font(int id, const ControlFont& font) override;
  void set_colours(int id, Rgb text, Rgb background) override;
  uint64_t native_handle(int id) const override;
  void set_icon(int id, uintptr_t icon) override;
  void set_image(int id, const std::vector<uint8_t>& rgb, int width, int height) override;
  void set_focus(int id) override;
  void set_window_flags(int id, bool caption, bool frame, bool sizeable, bool topmost) override;
  void set_edges(int id, int edges) override;
  bool grab(int id, std::string& rgb, int& width, int& height) override;

  // The widget of an entry (0: the main window), for dialogs' owners.
  QWidget* widget(int id) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Control {
    QPointer<QWidget> widget;
    // The frame of the runtime's edges around the widget, once it has
    // any: it then takes the control's place, the widget sits inside it.
    QPointer<QWidget> frame;
    int kind = 0;
    int check = 0;  // the runtime's check state of push-like buttons
    QWidget* outer() const { return frame ? frame.data() : widget.data(); }
  };
  Control* find(int id);
  QWidget* container(int id) const;  // where an entry's controls go
  void watch(QWidget* w, int id);
  // Report the caret and selection of a one-line and of a multi-line text field.
  void watch_line_caret(QLineEdit* e, int id);
  template <typename Edit>
  void watch_caret(Edit* e, int id);

  QtMainWindow* main_;
  std::map<int, Control> controls_;
  ControlEvents events_;
};

int qt_message_box(const MessageBoxRequest& request, QWidget* owner);
int qt_text_dialog(TextDialogRequest& request, QWidget* owner);
std::string qt_file_dialog(const FileDialogRequest& request, QWidget* owner);
// The modeless find dialog (one at a time) and the one open now.
bool qt_open_find_dialog(const FindRequest& request, QWidget* owner, const FindEvents& events);
void qt_close_find_dialog();
QWidget* qt_find_dialog_widget();

}  // namespace zk::platform::qt
