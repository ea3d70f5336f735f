/*
 * Keeps the program's picture in an RGB image, backing_, and shows it in a child widget, with an
 * optional status bar below and a full-screen mode that scales the picture to the screen. Drawing
 * calls write into the image and request an update; paint_client lets the runtime repaint a stale
 * image, then copies it to the widget. Input, size, focus and display changes go out through the
 * callbacks in events_, which may be unset. Sizing methods raise own_resize_ around their work and
 * then store last_outer_, which is how resizeEvent tells a user's drag from the program's own
 * change.
 */
#include "platform/qt/qt_main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstring>

#include "platform/qt/qt_input.h"

namespace zk::platform::qt {

namespace {

// Right and bottom are exclusive here, while QRect::right() is left + width - 1, hence the sums: a
// QRect at 10,20 of 100 x 50 gives 10, 20, 110, 70.
Rect rect_of(const QRect& r) { return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

Rgb rgb_of(const QColor& c) { return Rgb{uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())}; }

// Which edge a resize from `a` to `b` dragged, numbered as the sizing
// handler expects; 0 when nothing changed.
int dragged_edge(const Rect& a, const Rect& b) {
  // Corners are tested before single sides, or a corner drag would pass for a side. From
  // 0,0,100,100 to 0,0,120,130 both right and bottom differ, which gives the bottom right corner.
  const bool l = a.left != b.left, r = a.right != b.right;
  const bool t = a.top != b.top, bo = a.bottom != b.bottom;
  if (t && l) return kEdgeTopLeft;
  if (t && r) return kEdgeTopRight;
  if (bo && l) return kEdgeBottomLeft;
  if (bo && r) return kEdgeBottomRight;
  if (l) return kEdgeLeft;
  if (r) return kEdgeRight;
  if (t) return kEdgeTop;
  if (bo) return kEdgeBottom;
  return 0;
}

}  // namespace

ClientArea::ClientArea(QtMainWindow* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
  // The runtime paints every pixel itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // Without tracking, Qt sends moves just while a button is held.
  setMouseTracking(true);
}

void ClientArea::paintEvent(QPaintEvent* event) { owner_->paint_client(event); }

QtMainWindow::QtMainWindow() : QWidget(nullptr) {
  client_ = new ClientArea(this, this);
  // A change of the desktop's size or depth is the display-change message.
  if (QScreen* primary = QGuiApplication::primaryScreen()) {
    // The callback is looked up when the signal fires, so events_ may be set after construction.
    // One change of the screen can raise both signals and so report twice.
    auto changed = [this] {
      if (events_.display_changed) events_.display_changed();
    };
    QObject::connect(primary, &QScreen::geometryChanged, this, changed);
    QObject::connect(primary, &QScreen::availableGeometryChanged, this, changed);
  }
  // The application's activation (not a window's: a dialog of the program
  // taking the focus does not deactivate it).
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this,
                   [this](Qt::ApplicationState state) {
                     if (events_.activated) events_.activated(state == Qt::ApplicationActive);
                   });
  // Both objects are filtered because mouse events arrive at the client area while keys go to
  // whichever has the focus, normally the window. An event passed from client_ up to the window is
  // dropped by propagated.
  client_->installEventFilter(this);
  installEventFilter(this);
  setFocusPolicy(Qt::StrongFocus);
}

QtMainWindow::~QtMainWindow() = default;

bool QtMainWindow::create(const Rect& outer, const std::string& title) {
  if (!QApplication::instance()) return false;
  created_ = true;
  setWindowTitle(QString::fromStdString(title));
  // A counter rather than a flag, so that one bracketed change can run inside another without
  // ending the outer one early.
  ++own_resize_;
  const FrameMargins m = frame_margins();
  // `outer` includes the frame and setGeometry does not, so the margins are taken off. While the
  // window is hidden frame_margins gives zeros and `outer` is used as it stands.
  setGeometry(outer.left + m.left, outer.top + m.top,
              std::max(1, outer.width() - m.left - m.right),
              std::max(1, outer.height() - m.top - m.bottom));
  place_children();
  --own_resize_;
  last_outer_ = outer_rect();
  return true;
}

QStatusBar* QtMainWindow::status_bar() const {
  // Made at its first use: the bar measures its font, and setting up the
  // fonts is most of what a window without one would cost to start.
  if (!status_) {
    // The cast is needed just to make the window the parent, which then owns and deletes the bar;
    // the label belongs to the bar.
    auto* self = const_cast<QtMainWindow*>(this);
    status_ = new QStatusBar(self);
    status_label_ = new QLabel(status_);
    status_->addWidget(status_label_, 1);
    status_->setSizeGripEnabled(true);
    // The status bar's own small font: 14 pixels high, like the runtime's
    // fixed fonts.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    status_label_->setFont(font);
    status_->hide();
  }
  return status_;
}

// Creates the bar if there is none, which is why callers test status_shown_ before asking.
int QtMainWindow::status_height() const { return status_bar()->sizeHint().height(); }

// In full screen the answer is the mode's height, whatever the widget measures. Otherwise the
// shown bar is taken off: 480 with a bar of 22 leaves 458.
int QtMainWindow::client_height_of(int widget_height) const {
  if (full_) return full_h_;
  return std::max(0, widget_height - (status_shown_ ? status_height() : 0));
}

void QtMainWindow::place_children() {
  if (full_) {
    // The widget covers the screen while the image keeps the mode's size; paint_client bridges the
    // two by scaling.
    client_->setGeometry(0, 0, width(), height());
    resize_backing();
    return;
  }
  const int ch = client_height_of(height());
  client_->setGeometry(0, 0, width(), ch);
  if (status_shown_) status_bar()->setGeometry(0, ch, width(), status_height());
  resize_backing();
}

void QtMainWindow::resize_backing() {
  // The image has the size the program draws in, not necessarily the widget's. An empty size gives
  // a null image, which the drawing methods test for.
  const QSize size(full_ ? full_w_ : std::max(0, width()), client_height_of(height()));
  if (backing_.size() == size) return;
  QImage next(size, QImage::Format_RGB888);
  // The old picture is kept at the top left and any new area starts black, until the next paint
  // lets the runtime redraw it all.
  next.fill(Qt::black);
  if (!backing_.isNull()) {
    QPainter p(&next);
    p.drawImage(0, 0, backing_);
  }
  backing_ = std::move(next);
  needs_paint_ = true;
}

void QtMainWindow::show(SizeKind how) {
  switch (how) {
    case SizeKind::Restored:
      QWidget::show();
      raise();
      activateWindow();
      setFocus();
      break;
    case SizeKind::Maximised:
      showMaximized();
      break;
    case SizeKind::Minimised:
      // Set just around this call, so that the minimised window does not take the activation but
      // later shows still can.
      setAttribute(Qt::WA_ShowWithoutActivating);
      showMinimized();
      setAttribute(Qt::WA_ShowWithoutActivating, false);
      break;
  }
}

void QtMainWindow::hide() { QWidget::hide(); }
bool QtMainWindow::visible() const { return isVisible(); }

SizeKind QtMainWindow::state() const {
  // Tested first because a window minimised from the maximised state can carry both flags.
  if (windowState() & Qt::WindowMinimized) return SizeKind::Minimised;
  if (windowState() & Qt::WindowMaximized) return SizeKind::Maximised;
  return SizeKind::Restored;
}

void QtMainWindow::set_state(SizeKind kind) {
  switch (kind) {
    case SizeKind::Restored: showNormal(); break;
    case SizeKind::Maximised: showMaximized(); break;
    case SizeKind::Minimised: showMinimized(); break;
  }
}

void QtMainWindow::raise_and_activate() {
  raise();
  activateWindow();
}

void QtMainWindow::set_title(const std::string& utf8) { setWindowTitle(QString::fromStdString(utf8)); }

void QtMainWindow::set_status(const std::string& utf8, bool shown) {
  // No bar yet holds no text and is hidden: nothing to change.
  if (!status_ && utf8.empty() && !shown) return;
  // Makes the bar if needed; the lines below use status_ and status_label_ directly.
  status_bar();
  status_label_->setText(QString::fromStdString(utf8));
  if (shown == status_shown_) return;
  // The client area keeps its size: the window grows or shrinks by the bar.
  const int cw = width(), ch = client_height_of(height());
  // The client height was measured under the old setting and set_client_size adds the bar under
  // the new one, so the order matters: 480 without a bar becomes 502 with one of 22.
  status_shown_ = shown;
  status_->setVisible(shown);
  set_client_size(cw, ch);
}

// The position differences give the frame's thickness; right() and bottom() are inclusive in both
// rectangles, so that offset cancels out. A hidden or full-screen window counts as having no
// frame.
FrameMargins QtMainWindow::frame_margins() const {
  if (!isVisible() || full_) return FrameMargins{};
  const QRect f = frameGeometry(), g = geometry();
  return FrameMargins{g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                      f.bottom() - g.bottom()};
}

void QtMainWindow::set_client_size(int w, int h) {
  ++own_resize_;
  resize(std::max(1, w), std::max(1, h + (status_shown_ ? status_height() : 0)));
  place_children();
  --own_resize_;
  last_outer_ = outer_rect();
}

// A minimised window reports 0 x 0. In full screen the program gets the mode's size, not the
// screen's, since that is what it draws in.
void QtMainWindow::client_size(int& w, int& h) const {
  if (state() == SizeKind::Minimised) {
    w = h = 0;
    return;
  }
  w = full_ ? full_w_ : width();
  h = client_height_of(height());
}

Rect QtMainWindow::outer_rect() const {
  // Without a frame the window is its own rectangle, whatever the desktop
  // still counts around it.
  return rect_of(full_ ? geometry() : frameGeometry());
}

Rect QtMainWindow::normal_rect() const {
  if (state() == SizeKind::Restored) return outer_rect();
  // normalGeometry leaves out the frame, so the current margins are added: 800 x 600 at 104,130
  // with margins 4, 30, 4, 4 gives 100, 100, 908, 734.
  const FrameMargins m = frame_margins();
  const QRect n = normalGeometry();
  return Rect{n.left() - m.left, n.top() - m.top, n.left() + n.width() + m.right,
              n.top() + n.height() + m.bottom};
}

void QtMainWindow::set_client_geometry(int x, int y, int cw, int ch) {
  ++own_resize_;
  // `ch` is the height of the whole inside of the window, a shown status bar included;
  // set_client_size instead adds the bar itself.
  setGeometry(x, y, std::max(1, cw), std::max(1, ch));
  place_children();
  --own_resize_;
  last_outer_ = outer_rect();
}

void QtMainWindow::set_outer_rect(const Rect& outer) {
  const FrameMargins m = frame_margins();
  set_client_geometry(outer.left + m.left, outer.top + m.top, outer.width() - m.left - m.right,
                      outer.height() - m.top - m.bottom);
}

// Places the frame's corner, unlike setGeometry, which places the inside. It stays outside the
// own_resize_ bracket, so moveEvent records the new rectangle.
void QtMainWindow::move(int x, int y) { QWidget::move(x, y); }

// Copies 8-bit pixels through the palette, which needs all 256 entries because a pixel may hold
// any byte value. The part outside the image is clipped off.
void QtMainWindow::present(const uint8_t* pixels, int width, int height, int stride,
                           const Rgb* palette256, int x, int y) {
  if (!pixels || !palette256 || backing_.isNull()) return;
  const QRect area = QRect(x, y, width, height).intersected(backing_.rect());
  if (area.isEmpty()) return;
  for (int ty = area.top(); ty <= area.bottom(); ++ty) {
    // Clipping shifts the start of the source too: with x = -10 the area begins at 0 and each row
    // is read from its tenth byte on. The row offset is computed in ptrdiff_t, so a negative
    // stride works as well.
    const uint8_t* src = pixels + ptrdiff_t(ty - y) * stride + (area.left() - x);
    uint8_t* dst = backing_.scanLine(ty) + ptrdiff_t(area.left()) * 3;
    for (int n = 0; n < area.width(); ++n) {
      const Rgb c = palette256[src[n]];
      dst[0] = c.r;
      dst[1] = c.g;
      dst[2] = c.b;
      dst += 3;
    }
  }
  // A scaled picture does not share the widget's coordinates, so full screen updates everything.
  // Inside the paint callback no update is asked for: paint_client draws the image right
  // afterwards, and a request would cause another paint.
  if (!in_paint_) full_ ? client_->update() : client_->update(area);
}

void QtMainWindow::present_rgb32(const uint8_t* pixels, int width, int height, int stride, int x,
                                 int y) {
  if (!pixels || backing_.isNull()) return;
  const QRect area = QRect(x, y, width, height).intersected(backing_.rect());
  if (area.isEmpty()) return;
  for (int ty = area.top(); ty <= area.bottom(); ++ty) {
    const uint8_t* src = pixels + ptrdiff_t(ty - y) * stride + ptrdiff_t(area.left() - x) * 4;
    uint8_t* dst = backing_.scanLine(ty) + ptrdiff_t(area.left()) * 3;
    for (int n = 0; n < area.width(); ++n) {
      // The source holds blue, green, red and an unused byte, so the order is turned round for the
      // RGB image.
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      src += 4;
      dst += 3;
    }
  }
  if (!in_paint_) full_ ? client_->update() : client_->update(area);
}

void QtMainWindow::fill(int x, int y, int width, int height, Rgb colour) {
  if (backing_.isNull()) return;
  const QRect area = QRect(x, y, width, height).intersected(backing_.rect());
  if (area.isEmpty()) return;
  QPainter p(&backing_);
  p.fillRect(area, QColor(colour.r, colour.g, colour.b));
  p.end();
  if (!in_paint_) full_ ? client_->update() : client_->update(area);
}

bool QtMainWindow::grab(std::string& rgb, int& width, int& height) const {
  if (!created_ || backing_.isNull()) return false;
  // The scene with the controls drawn over it.
  QImage shot = backing_.copy();
  {
    QPainter p(&shot);
    // Direct children are enough, since render draws their own children with them. Their positions
    // are relative to the client area, as the unscaled picture is.
    for (QWidget* child : client_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!child->isVisible()) continue;
      child->render(&p, child->pos(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    }
  }
  shot = shot.convertToFormat(QImage::Format_RGB888);
  width = shot.width();
  height = shot.height();
  rgb.resize(size_t(width) * size_t(height) * 3);
  // Copied row by row because QImage pads its rows to four bytes while the result is packed: five
  // pixels take 15 bytes there and 16 in the image.
  for (int y = 0; y < height; ++y)
    std::memcpy(&rgb[size_t(y) * size_t(width) * 3], shot.constScanLine(y), size_t(width) * 3);
  return true;
}

ScreenInfo QtMainWindow::screen() const {
  ScreenInfo s;
  const QScreen* sc = QWidget::screen() ? QWidget::screen() : QGuiApplication::primaryScreen();
  if (!sc) return s;
  const QRect g = sc->geometry(), a = sc->availableGeometry();
  const FrameMargins m = frame_margins();
  s.screen_width = g.width();
  s.screen_height = g.height();
  s.bits_per_pixel = sc->depth();
  s.work_x = a.left();
  s.work_y = a.top();
  s.work_width = a.width();
  s.work_height = a.height();
  // The largest client area of a framed window: a work area of 1920 x 1040 with margins 4, 30, 4,
  // 4 leaves 1912 x 1006.
  s.full_client_width = std::max(0, a.width() - m.left - m.right);
  s.full_client_height = std::max(0, a.height() - m.top - m.bottom);
  return s;
}

SystemColours QtMainWindow::system_colours() const {
  const QPalette p = QApplication::palette();
  SystemColours c;
  c.button_text = rgb_of(p.color(QPalette::ButtonText));
  c.button_face = rgb_of(p.color(QPalette::Button));
  // Text and Base are Qt's roles for the contents of entry fields and lists, not for the general
  // window background.
  c.window_text = rgb_of(p.color(QPalette::Text));
  c.window = rgb_of(p.color(QPalette::Base));
  c.highlight_text = rgb_of(p.color(QPalette::HighlightedText));
  c.highlight = rgb_of(p.color(QPalette::Highlight));
  return c;
}

void QtMainWindow::set_cursor(uintptr_t cursor) {
  if (cursor) {
    // The handle is the address of a QCursor. Qt keeps its own copy, so the object has to live
    // just for this call.
    client_->setCursor(*reinterpret_cast<const QCursor*>(cursor));
  } else {
    client_->unsetCursor();
  }
}

bool QtMainWindow::cursor_position(int& x, int& y) const {
  const QPoint p = to_mode(client_->mapFromGlobal(QCursor::pos()));
  x = p.x();
  y = p.y();
  return true;
}

void QtMainWindow::set_cursor_position(int x, int y) {
  QPoint p(x, y);
  if (full_ && full_w_ > 0 && full_h_ > 0) {
    const QRect t = full_target();
    // The reverse of to_mode. On a 1920 x 1080 screen a 640 x 480 mode is shown 1440 wide from 240
    // on, so x = 320 lands at 240 + 320 * 1440 / 640 = 960.
    p = QPoint(t.left() + x * t.width() / full_w_, t.top() + y * t.height() / full_h_);
  }
  QCursor::setPos(client_->mapToGlobal(p));
}

QRect QtMainWindow::full_target() const {
  // The mode's picture as large as the screen takes it, shape kept, centred.
  const int sw = client_->width(), sh = client_->height();
  if (full_w_ <= 0 || full_h_ <= 0 || sw <= 0 || sh <= 0) return QRect(0, 0, full_w_, full_h_);
  // Fits the width first, then the height if that came out too tall: 640 x 480 on 1920 x 1080
  // would be 1440 high, so it becomes 1440 x 1080. The products are 64-bit to keep them from
  // overflowing.
  int tw = sw, th = int(int64_t(sw) * full_h_ / full_w_);
  if (th > sh) {
    th = sh;
    tw = int(int64_t(sh) * full_w_ / full_h_);
  }
  // At least one pixel each way, because to_mode divides by these sizes.
  return QRect((sw - tw) / 2, (sh - th) / 2, std::max(1, tw), std::max(1, th));
}

QPoint QtMainWindow::to_mode(QPoint p) const {
  if (!full_ || full_w_ <= 0 || full_h_ <= 0) return p;
  const QRect t = full_target();
  // Not clamped: a point in the black border lies outside the mode. With the picture starting at
  // 240 and 1440 wide, screen x = 0 gives -106 in a mode 640 wide.
  return QPoint(int(int64_t(p.x() - t.left()) * full_w_ / t.width()),
                int(int64_t(p.y() - t.top()) * full_h_ / t.height()));
}

void QtMainWindow::apply_flags(Qt::WindowFlags flags) {
  if (windowFlags() == flags) return;
  // Told to the existing window rather than through setWindowFlags, which
  // would make a new native window: the window keeps its X11 id (what
  // window_handle gave the program stays valid).
  overrideWindowFlags(flags);
  if (QWindow* w = windowHandle()) w->setFlags(flags);
}

bool QtMainWindow::set_full_screen(bool on, int width, int height, int depth) {
  (void)depth;  // the screen keeps its own depth
  if (!on) {
    if (!full_) return true;
    ++own_resize_;
    // Cleared before the window changes, since the size events that follow read it and have to use
    // the windowed rules.
    full_ = false;
    apply_flags(windowed_flags_);
    showNormal();
    setGeometry(windowed_geometry_);
    place_children();
    --own_resize_;
    last_outer_ = outer_rect();
    needs_paint_ = true;
    client_->update();
    return true;
  }
  if (width < 1 || height < 1 || !QGuiApplication::primaryScreen()) return false;
  ++own_resize_;
  // Saved just on entry. A change of mode while already in full screen would otherwise store the
  // full-screen geometry as the one to return to.
  if (!full_) {
    windowed_flags_ = windowFlags();
    windowed_geometry_ = state() == SizeKind::Restored ? geometry() : normalGeometry();
  }
  full_ = true;
  full_w_ = width;
  full_h_ = height;
  // Built from the saved flags, so repeated calls do not pile anything up and leaving restores the
  // window's own style.
  apply_flags(windowed_flags_ | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  showFullScreen();
  // The desktop may place it later; the runtime reads the geometry now.
  if (const QScreen* sc = QWidget::screen() ? QWidget::screen() : QGuiApplication::primaryScreen())
    setGeometry(sc->geometry());
  raise();
  activateWindow();
  place_children();
  --own_resize_;
  last_outer_ = outer_rect();
  // The size of the image may be unchanged, in which case resize_backing marks nothing, so the
  // repaint is asked for here.
  needs_paint_ = true;
  client_->update();
  return true;
}

void QtMainWindow::set_frame_style(bool caption, bool frame, bool, bool topmost) {
  // The window manager draws the frame: a title bar with a caption, a
  // border alone without one, nothing without either. Whether the border
  // can be dragged is not the window manager's to say here; the runtime's
  // sizing rules hold either way.
  Qt::WindowFlags f = Qt::Window;
  if (!caption && !frame) {
    f |= Qt::FramelessWindowHint;
  } else if (!caption) {
    f |= Qt::CustomizeWindowHint;
  } else {
    f |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
         Qt::WindowCloseButtonHint;
  }
  if (topmost) f |= Qt::WindowStaysOnTopHint;
  if (full_) {
    // Taken when the window leaves full screen.
    windowed_flags_ = f;
    return;
  }
  ++own_resize_;
  // Taken before the flags change; geometry() leaves out the frame, so it can be put back as it
  // is.
  const QRect client = geometry();
  apply_flags(f);
  // The client area keeps its place and size; the frame changes around it.
  setGeometry(client);
  place_children();
  --own_resize_;
  last_outer_ = outer_rect();
}

uint64_t QtMainWindow::native_handle() const {
  // Only X11 window ids mean something to other programs.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
  // winId makes the native window if there is none yet, so this can be asked before the window is
  // shown.
  return uint64_t(winId());
}

// Without a paint callback needs_paint_ stays set, so the request is kept until there is one.
void QtMainWindow::paint_client(QPaintEvent* event) {
  if (needs_paint_ && events_.paint) {
    // What the window procedure paints goes straight into the image.
    needs_paint_ = false;
    // needs_paint_ is already cleared at this point, so a resize of the image during the callback
    // marks it again and is served by the next paint.
    in_paint_ = true;
    events_.paint();
    in_paint_ = false;
    // The program may have drawn outside the exposed part. The extra pass copies the whole image
    // without calling the program again, unless it was marked anew.
    if (event->rect() != client_->rect()) client_->update();
  }
  QPainter p(client_);
  if (full_) {
    // The mode's picture stretched over the screen, black around it.
    const QRect t = full_target();
    p.fillRect(client_->rect(), Qt::black);
    p.drawImage(t, backing_);
    return;
  }
  // Image and widget share coordinates here, so copying the exposed part is enough.
  p.drawImage(event->rect(), backing_, event->rect());
}

void QtMainWindow::user_resized(const Rect& old_outer, const Rect& new_outer) {
  Rect r = new_outer;
  const int edge = dragged_edge(old_outer, new_outer);
  if (edge && events_.sizing) events_.sizing(edge, r);
  // Set back just when the sizing handler altered the rectangle. set_outer_rect runs under
  // own_resize_, so the correction is not itself taken for a drag, and a later report of the same
  // size finds no edge that moved.
  if (r != new_outer) set_outer_rect(r);
}

bool QtMainWindow::event(QEvent* e) {
  // Covers the window moving to another screen; the constructor's signals watch just the primary
  // one.
  if (e->type() == QEvent::ScreenChangeInternal) {
    if (events_.display_changed) events_.display_changed();
  }
  return QWidget::event(e);
}

void QtMainWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  place_children();
  const Rect now = outer_rect();
  // A drag is a size change that comes from the window system (spontaneous), outside the program's
  // own changes, with the window neither full-screen, maximised nor minimised.
  if (!own_resize_ && !full_ && e->spontaneous() && state() == SizeKind::Restored) {
    const Rect before = last_outer_;
    // Stored before the handler runs, because a correction brings nested resize events that
    // compare against it.
    last_outer_ = now;
    user_resized(before, now);
  }
  // Read again because user_resized may have changed the window; the size reported below is the
  // corrected one.
  last_outer_ = outer_rect();
  if (events_.resized) {
    int cw, ch;
    client_size(cw, ch);
    events_.resized(cw, ch, state());
  }
}

void QtMainWindow::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (!own_resize_) last_outer_ = outer_rect();
  // The program's own moves are reported as well, with the frame's corner as the position.
  if (events_.moved) events_.moved(frameGeometry().left(), frameGeometry().top());
}

void QtMainWindow::closeEvent(QCloseEvent* e) {
  // The runtime decides: the close button only asks.
  e->ignore();
  if (events_.close_requested) events_.close_requested();
}

void QtMainWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) {
    // A change of state is reported even if no resize event comes with it; minimising gives 0 x 0.
    if (events_.resized) {
      int cw, ch;
      client_size(cw, ch);
      events_.resized(cw, ch, state());
    }
  } else if (e->type() == QEvent::ActivationChange) {
    // This concerns the one window: a dialog taking the focus ends it here, while the application
    // stays active.
    if (events_.focus) events_.focus(isActiveWindow());
  }
}

bool QtMainWindow::eventFilter(QObject* watched, QEvent* e) {
  // Input that a control left has been taken where it arrived.
  if (events_.input && !propagated(watched, e)) {
    InputEvent in;
    // Mouse events are translated just when they arrive at the client area; keys are taken from
    // the window as well.
    if (translate_input(e, watched == client_ ? client_ : nullptr, in)) {
      // Relies on InputEvent numbering the mouse kinds from MouseMove on, after the key kinds. Key
      // events carry no position to convert.
      if (full_ && in.kind >= InputEvent::MouseMove) {
        const QPoint p = to_mode(QPoint(in.x, in.y));
        in.x = p.x();
        in.y = p.y();
      }
      // Returning true stops Qt's handling, and no characters follow for a swallowed key.
      if (events_.input(in)) return true;
      // A key that is not swallowed types its characters after it, as a
      // translated key message does.
      if (e->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(e)->text();
        // Whole code points, so a character outside the 16-bit range arrives as one Char event
        // instead of two halves.
        for (const char32_t c : text.toUcs4()) {
          // Of the control characters just backspace, tab, return and escape count as typed;
          // Ctrl+C, which yields 3, sends no Char.
          if (c < 32 && c != 8 && c != 9 && c != 13 && c != 27) continue;
          InputEvent ch;
          ch.kind = InputEvent::Char;
          ch.key = int(c);
          ch.system = in.system;
          events_.input(ch);
        }
      }
    }
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace zk::platform::qt
