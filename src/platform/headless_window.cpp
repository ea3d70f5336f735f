/*
 * Simulates a desktop window's geometry, state and pixels. Ordinary moves and size changes go
 * through apply_outer(), which sets the outer rectangle, lets resize_buffer() fit the pixels and
 * then reports to the handlers in events_. Entering full screen does this work itself, because
 * apply_outer() does nothing while full_ is set. On the pixel side present() only queues, and
 * settle() has to run before anything else reads or writes fb_ or changes its size. Handlers are
 * called directly, and an unset one is skipped.
 */
#include "platform/headless_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zk::platform {

HeadlessWindow::HeadlessWindow(const ScreenInfo& screen) : screen_(screen) {}

int HeadlessWindow::client_w() const {
  // In full screen the client area is the mode that was asked for, with no frame or status bar
  // taken off.
  if (full_) return full_w_;
  return std::max(0, outer_.width() - frame_.left - frame_.right);
}

int HeadlessWindow::client_h() const {
  if (full_) return full_h_;
  return std::max(0, outer_.height() - frame_.top - frame_.bottom -
                         (status_shown_ ? kStatusHeight : 0));
}

FrameMargins HeadlessWindow::frame_of(bool caption, bool frame, bool sizeable) {
  // With all three flags set the edge is 4 and the top 4 + 19 = 23, which equals kFrame.
  const int edge = frame ? (sizeable ? 4 : 3) : caption ? 1 : 0;
  return FrameMargins{edge, edge + (caption ? 19 : 0), edge, edge};
}

void HeadlessWindow::set_frame_style(bool caption, bool frame, bool sizeable, bool topmost) {
  topmost_ = topmost;
  const FrameMargins m = frame_of(caption, frame, sizeable);
  if (m.left == frame_.left && m.top == frame_.top && m.right == frame_.right &&
      m.bottom == frame_.bottom)
    return;
  // The client area keeps its size and place; the frame grows or shrinks
  // around it.
  Rect r = outer_;
  // Going from margins 4, 23, 4, 4 to none moves left by +4, top by +23, and right and bottom by
  // -4: exactly the old client rectangle.
  r.left += frame_.left - m.left;
  r.top += frame_.top - m.top;
  r.right += m.right - frame_.right;
  r.bottom += m.bottom - frame_.bottom;
  frame_ = m;
  // In full screen the outer rectangle is the screen, so only the new margins are kept for later.
  if (full_) return;
  outer_ = r;
  // A maximised or minimised window must not overwrite the place it will be restored to.
  if (state_ == SizeKind::Restored) normal_ = r;
}

namespace {

// "WxH" or "WxH/D" at the start of `s`; false when it is not there.
bool read_size(const char*& s, int& w, int& h, int& d) {
  char* end = nullptr;
  const long lw = std::strtol(s, &end, 10);
  if (end == s || (*end != 'x' && *end != 'X')) return false;
  const char* hs = end + 1;
  const long lh = std::strtol(hs, &end, 10);
  if (end == hs) return false;
  long ld = 0;
  if (*end == '/') {
    const char* ds = end + 1;
    ld = std::strtol(ds, &end, 10);
    if (end == ds) return false;
  }
  // The outputs and `s` are written only after this check, so a failed read leaves them as they
  // were. A number too large for long comes back from strtol as its limit and is refused here too.
  if (lw < 1 || lw > 10000 || lh < 1 || lh > 10000 || ld < 0 || ld > 32) return false;
  w = int(lw);
  h = int(lh);
  d = int(ld);
  s = end;
  return true;
}

}  // namespace

std::unique_ptr<HeadlessWindow> HeadlessWindow::from_environment() {
  const char* env = std::getenv("ZIRKO_SCREEN");
  if (!env || !*env) return std::make_unique<HeadlessWindow>();
  const char* s = env;
  int w = 0, h = 0, d = 0;
  if (!read_size(s, w, h, d)) return std::make_unique<HeadlessWindow>();
  ScreenInfo screen;
  screen.screen_width = screen.work_width = w;
  screen.screen_height = screen.work_height = h;
  // Depth 0 means none was given, and the default of ScreenInfo stays.
  if (d) screen.bits_per_pixel = d;
  // A maximised window loses its frame to the work area.
  screen.full_client_width = std::max(0, w - kFrame.left - kFrame.right);
  // For "1024x768" the full client area is 1024 - 8 = 1016 by 768 - 27 = 741.
  screen.full_client_height = std::max(0, h - kFrame.top - kFrame.bottom);
  auto win = std::make_unique<HeadlessWindow>(screen);
  static constexpr char kRefuse[] = ",refuse=";
  // read_size() has moved `s` just past the size, so the list must follow at once; other text
  // there is ignored.
  if (std::strncmp(s, kRefuse, sizeof kRefuse - 1) == 0) {
    s += sizeof kRefuse - 1;
    int rw, rh, rd;
    // The list ends at the first entry that cannot be read; the modes before it stay refused.
    while (read_size(s, rw, rh, rd)) {
      win->refuse_mode(Mode{rw, rh, rd});
      if (*s != '+') break;
      ++s;
    }
  }
  return win;
}

bool HeadlessWindow::set_full_screen(bool on, int width, int height, int depth) {
  if (!on) {
    if (!full_) return true;
    // Both fields change before the call: apply_outer() returns early while full_ is set, and
    // normal_ still holds the rectangle from before full screen.
    full_ = false;
    state_ = SizeKind::Restored;
    apply_outer(normal_, true);
    return true;
  }
  // Recorded ahead of the checks, so invalid and refused requests are listed as well.
  tries_.push_back(Mode{width, height, depth});
  if (width < 1 || height < 1) return false;
  for (const Mode& m : refused_)
    if (m.width == width && m.height == height && (m.depth == 0 || m.depth == depth)) return false;
  visible_ = true;
  // Asking again for the current mode succeeds without events, but a minimised window goes on and
  // is brought back.
  if (full_ && full_w_ == width && full_h_ == height && state_ != SizeKind::Minimised) return true;
  full_ = true;
  full_w_ = width;
  full_h_ = height;
  state_ = SizeKind::Restored;
  const Rect screen{0, 0, screen_.screen_width, screen_.screen_height};
  // The outer rectangle covers the screen even when the mode is smaller: 640x480 on a 1024x768
  // screen has a client area of 640x480. normal_ is left alone for the way back.
  outer_ = screen;
  resize_buffer();
  if (events_.resized) events_.resized(client_w(), client_h(), state_);
  if (events_.paint) events_.paint();
  return true;
}

void HeadlessWindow::user_activate(bool active) {
  if (events_.activated) events_.activated(active);
  if (events_.focus) events_.focus(active);
}

bool HeadlessWindow::create(const Rect& outer, const std::string& title) {
  created_ = true;
  title_ = title;
  // No events are sent here; the first show() reports place and size.
  outer_ = normal_ = outer;
  resize_buffer();
  return true;
}

void HeadlessWindow::resize_buffer() {
  const int w = client_w(), h = client_h();
  if (w == fb_w_ && h == fb_h_) return;
  // Must come before the size changes: the queued rectangles and the rows of indexed_ are laid out
  // for the old width. Clearing indexed_ then lets the next present() allocate it for the new one.
  settle();
  indexed_.clear();
  // Nothing has been drawn yet, so the new size is enough; rgb() allocates black pixels when they
  // are needed.
  if (fb_.empty()) {
    fb_w_ = w;
    fb_h_ = h;
    return;
  }
  // Like a real window, what was there stays where it still fits; new parts
  // are black until painted.
  std::vector<uint8_t> next(size_t(w) * size_t(h) * 3, 0);
  for (int y = 0; y < std::min(h, fb_h_); ++y)
    std::memcpy(&next[size_t(y) * size_t(w) * 3], &fb_[size_t(y) * size_t(fb_w_) * 3],
                size_t(std::min(w, fb_w_)) * 3);
  fb_ = std::move(next);
  fb_w_ = w;
  fb_h_ = h;
}

std::vector<uint8_t>& HeadlessWindow::rgb() const {
  if (fb_.empty()) fb_.assign(size_t(fb_w_) * size_t(fb_h_) * 3, 0);
  return fb_;
}

void HeadlessWindow::settle() const {
  if (pending_.empty()) return;
  std::vector<uint8_t>& fb = rgb();
  // Where rectangles overlap, indexed_ already holds the newest pixel, and one palette serves them
  // all, so converting a pixel twice gives the same colour.
  for (const Rect& r : pending_) {
    for (int y = r.top; y < r.bottom; ++y) {
      const uint8_t* s = &indexed_[size_t(y) * size_t(fb_w_)];
      uint8_t* d = &fb[size_t(y) * size_t(fb_w_) * 3];
      for (int x = r.left; x < r.right; ++x) {
        const Rgb c = pending_palette_[s[x]];
        d[3 * x] = c.r;
        d[3 * x + 1] = c.g;
        d[3 * x + 2] = c.b;
      }
    }
  }
  pending_.clear();
}

void HeadlessWindow::apply_outer(const Rect& outer, bool notify) {
  // A full-screen window keeps the screen; the runtime places it again
  // once it has its frame back.
  if (full_) return;
  const bool moved = outer.left != outer_.left || outer.top != outer_.top;
  // The client size depends on outer_, so the old one has to be read before the assignment.
  const int old_w = client_w(), old_h = client_h();
  outer_ = outer;
  if (state_ == SizeKind::Restored) normal_ = outer;
  resize_buffer();
  if (!notify) return;
  if (moved && events_.moved) events_.moved(outer_.left, outer_.top);
  if (client_w() != old_w || client_h() != old_h) {
    if (events_.resized) events_.resized(client_w(), client_h(), state_);
    // A window that changes size is drawn again, as on a desktop.
    if (visible_ && events_.paint) events_.paint();
  }
}

void HeadlessWindow::show(SizeKind how) {
  visible_ = true;
  // set_state() sends the events for these; only the Restored path counts an activation.
  if (how != SizeKind::Restored) {
    set_state(how);
    return;
  }
  ++activations_;
  // As on a desktop, a window shown for the first time hears where it is
  // and how large, then gets the focus and is painted.
  if (!shown_before_) {
    shown_before_ = true;
    if (events_.moved) events_.moved(outer_.left, outer_.top);
    if (events_.resized) events_.resized(client_w(), client_h(), state_);
  }
  if (events_.focus) events_.focus(true);
  if (events_.paint) events_.paint();
}

void HeadlessWindow::set_state(SizeKind kind) {
  // As on a desktop, restoring or maximising a full-screen window takes it
  // out of full screen.
  if (full_ && kind != SizeKind::Minimised) {
    full_ = false;
    state_ = SizeKind::Minimised;  // so that the change below is made
  }
  if (kind == state_) return;
  visible_ = true;
  state_ = kind;
  // A change of state is always a size message, even when the client size
  // stays (restoring from minimised).
  switch (kind) {
    case SizeKind::Restored:
      // No notification from apply_outer(), since the end of this function reports the size
      // whether or not it changed.
      apply_outer(normal_, false);
      break;
    case SizeKind::Maximised: {
      const int sh = status_shown_ ? kStatusHeight : 0;
      // Built outwards from the client size, so the client area gets the full size under any frame
      // style. state_ is already Maximised, which keeps normal_ untouched.
      apply_outer(Rect{screen_.work_x, screen_.work_y,
                       screen_.work_x + screen_.full_client_width + frame_.left + frame_.right,
                       screen_.work_y + screen_.full_client_height + frame_.top + frame_.bottom + sh},
                  false);
      break;
    }
    case SizeKind::Minimised:
      // Only the reported size becomes 0 by 0; outer_ and the framebuffer stay, ready for
      // restoring.
      if (events_.resized) events_.resized(0, 0, SizeKind::Minimised);
      return;
  }
  if (events_.resized) events_.resized(client_w(), client_h(), state_);
  if (events_.paint) events_.paint();
}

void HeadlessWindow::set_status(const std::string& utf8, bool shown) {
  status_ = utf8;
  if (shown == status_shown_) return;
  status_shown_ = shown;
  Rect r = outer_;
  // The bar is added below the client area: the outer height grows by 20 and client_h() takes 20
  // off again.
  r.bottom += shown ? kStatusHeight : -kStatusHeight;
  apply_outer(r, true);
}

void HeadlessWindow::set_client_size(int width, int height) {
  Rect r = outer_;
  // The reverse of client_w() and client_h(): 640x480 with the starting frame and no status bar
  // gives an outer size of 648x507.
  r.right = r.left + std::max(0, width) + frame_.left + frame_.right;
  r.bottom = r.top + std::max(0, height) + frame_.top + frame_.bottom +
             (status_shown_ ? kStatusHeight : 0);
  apply_outer(r, true);
}

void HeadlessWindow::client_size(int& width, int& height) const {
  if (state_ == SizeKind::Minimised) {
    width = height = 0;
    return;
  }
  width = client_w();
  height = client_h();
}

void HeadlessWindow::set_outer_rect(const Rect& outer) {
  Rect r = outer;
  // An inverted rectangle collapses to zero size at its left or top edge.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  apply_outer(r, true);
}

void HeadlessWindow::move(int x, int y) {
  set_outer_rect(Rect{x, y, x + outer_.width(), y + outer_.height()});
}

void HeadlessWindow::present(const uint8_t* pixels, int width, int height, int stride,
                             const Rgb* palette256, int x, int y) {
  if (!pixels || !palette256) return;
  // Counted before clipping and the unread check, so a present that shows nothing still counts.
  ++presents_;
  if (unread_) return;
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(fb_w_, x + std::max(0, width));
  const int y1 = std::min(fb_h_, y + std::max(0, height));
  if (x0 >= x1 || y0 >= y1) return;
  // Presents through one palette pile up; another palette, or too many
  // rectangles to go through, settles what is there first.
  constexpr size_t kMostPending = 64;
  if (!pending_.empty() && (pending_.size() >= kMostPending ||
                            !std::equal(palette256, palette256 + 256, pending_palette_.begin())))
    settle();
  // Palette and pixels are both copied, so the caller may change its own once this returns.
  if (pending_.empty()) std::copy(palette256, palette256 + 256, pending_palette_.begin());
  // resize_buffer() empties indexed_ when the size changes, so this either allocates it or changes
  // nothing, and queued pixels never shift.
  indexed_.resize(size_t(fb_w_) * size_t(fb_h_));
  // The clipped part is skipped in the source too: with x = -3, x0 is 0 and each row starts 3
  // pixels in. The signed offset also allows a negative stride.
  for (int ty = y0; ty < y1; ++ty)
    std::memcpy(&indexed_[size_t(ty) * size_t(fb_w_) + size_t(x0)],
                pixels + ptrdiff_t(ty - y) * stride + (x0 - x), size_t(x1 - x0));
  pending_.push_back(Rect{x0, y0, x1, y1});
}

void HeadlessWindow::present_rgb32(const uint8_t* pixels, int width, int height, int stride,
                                   int x, int y) {
  if (!pixels) return;
  ++presents_;
  if (unread_) return;
  // Older queued presents go in first; settled later, they would cover these newer pixels.
  settle();
  std::vector<uint8_t>& fb = rgb();
  for (int row = 0; row < height; ++row) {
    const int ty = y + row;
    if (ty < 0 || ty >= fb_h_) continue;
    for (int col = 0; col < width; ++col) {
      const int tx = x + col;
      if (tx < 0 || tx >= fb_w_) continue;
      const uint8_t* s = pixels + ptrdiff_t(row) * stride + ptrdiff_t(col) * 4;
      uint8_t* d = &fb[(size_t(ty) * size_t(fb_w_) + size_t(tx)) * 3];
      // Source pixels are blue, green, red and an ignored fourth byte.
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
}

void HeadlessWindow::fill(int x, int y, int width, int height, Rgb colour) {
  if (unread_) return;
  settle();
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(fb_w_, x + std::max(0, width));
  const int y1 = std::min(fb_h_, y + std::max(0, height));
  if (x0 >= x1 || y0 >= y1) return;
  std::vector<uint8_t>& fb = rgb();
  for (int ty = y0; ty < y1; ++ty)
    for (int tx = x0; tx < x1; ++tx) {
      uint8_t* d = &fb[(size_t(ty) * size_t(fb_w_) + size_t(tx)) * 3];
      d[0] = colour.r;
      d[1] = colour.g;
      d[2] = colour.b;
    }
}

bool HeadlessWindow::grab(std::string& rgb, int& width, int& height) const {
  if (!created_ || unread_) return false;
  settle();
  const std::vector<uint8_t>& fb = this->rgb();
  // Rows are packed at 3 bytes a pixel without padding.
  rgb.assign(reinterpret_cast<const char*>(fb.data()), fb.size());
  width = fb_w_;
  height = fb_h_;
  return true;
}

Rgb HeadlessWindow::pixel(int x, int y) const {
  // Outside the client area reads as black, and the index below stays in range.
  if (x < 0 || y < 0 || x >= fb_w_ || y >= fb_h_) return Rgb{0, 0, 0};
  settle();
  const uint8_t* p = &rgb()[(size_t(y) * size_t(fb_w_) + size_t(x)) * 3];
  return Rgb{p[0], p[1], p[2]};
}

void HeadlessWindow::user_close() {
  if (events_.close_requested) events_.close_requested();
}

void HeadlessWindow::user_drag(int edge, Rect proposed) {
  if (events_.sizing) events_.sizing(edge, proposed);
  // Sends the moved and resized events as any other placement does.
  set_outer_rect(proposed);
}

void HeadlessWindow::user_paint() {
  if (events_.paint) events_.paint();
}

}  // namespace zk::platform
