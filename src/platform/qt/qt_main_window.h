// The main window on Qt Widgets: a top-level widget holding the client
// area (an image the runtime paints into) and the status bar, placed by
// hand so the client size is exactly what the runtime asked for.
#pragma once

#include <QImage>
#include <QLabel>
#include <QStatusBar>
#include <QWidget>

#include "platform/window.h"

namespace zk::platform::qt {

class QtMainWindow;

class ClientArea : public QWidget {
 public:
  explicit ClientArea(QtMainWindow* owner, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QtMainWindow* owner_;
};

class QtMainWindow : public QWidget, public MainWindow {
 public:
  QtMainWindow();
  ~QtMainWindow() override;

  bool create(const Rect& outer, const std::string& title) override;
  void show(SizeKind how) override;
  void hide() override;
  bool visible() const override;
  SizeKind state() const override;
  void set_state(SizeKind kind) override;
  void raise_and_activate() override;
  void set_title(const std::string& utf8) override;
  void set_status(const std::string& utf8, bool shown) override;
  bool status_shown() const override { return status_shown_; }
  int status_height() const override;
  FrameMargins frame_margins() const override;
  void set_client_size(int width, int height) override;
  void client_size(int& width, int& height) const override;
  Rect outer_rect() const override;
  Rect normal_rect() const override;
  void set_outer_rect(const Rect& outer) override;
  void move(int x, int y) override;
  void present(const uint8_t* pixels, int width, int height, int stride,
               const Rgb* palette256, int x, int y) override;
  void present_rgb32(const uint8_t* pixels, int width, int height, int stride, int x,
                     int y) override;
  void fill(int x, int y, int width, int height, Rgb colour) override;
  bool grab(std::string& rgb, int& width, int& height) const override;
  void set_events(const WindowEvents& events) override { events_ = events; }
  ScreenInfo screen() const override;
  SystemColours system_colours() const override;
  void set_cursor(uintptr_t cursor) override;
  bool cursor_position(int& x, int& y) const override;
  void set_cursor_position(int x, int y) override;
  bool interactive() const override { return true; }
  bool set_full_screen(bool on, int width, int height, int depth) override;
  bool full_screen() const override { return full_; }
  void set_frame_style(bool caption, bool frame, bool sizeable, bool topmost) override;
  uint64_t native_handle() const override;

  // A resize by the user from `old_outer` to `new_outer`: the sizing
  // handler may change it, and the window then takes the result.
  void user_resized(const Rect& old_outer, const Rect& new_outer);

  // The widget that holds the client area (and the controls in it).
  QWidget* client_widget() const { return client_; }

  // Paints the client area from the backing image (called by ClientArea).
  void paint_client(QPaintEvent* event);

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place_children();
  void resize_backing();
  int client_height_of(int widget_height) const;
  void set_client_geometry(int x, int y, int cw, int ch);
  // While full screen: where the mode's picture lies on the screen, and a
  // point of the widget in the mode's pixels.
  QRect full_target() const;
  QPoint to_mode(QPoint widget_point) const;
  void apply_flags(Qt::WindowFlags flags);

  ClientArea* client_ = nullptr;
  // The status bar and its text, made by status_bar() at the first use.
  QStatusBar* status_bar() const;
  mutable QStatusBar* status_ = nullptr;
  mutable QLabel* status_label_ = nullptr;
  QImage backing_;
  WindowEvents events_;
  bool created_ = false;
  bool status_shown_ = false;
  bool needs_paint_ = true;
  bool in_paint_ = false;
  int own_resize_ = 0;  // the runtime itself resizes: not the user's
  Rect last_outer_;
  bool full_ = false;
  int full_w_ = 0, full_h_ = 0;
  Qt::WindowFlags windowed_flags_;
  QRect windowed_geometry_;
};

}  // namespace zk::platform::qt
