/*
 * Prints a background picture as one page and offers that to programs both as a command and as a
 * flag that tells whether it worked. The routines run the picture operand and hand it to
 * print_background, which decodes it, turns its palette indexes into RGB rows and fills a print
 * job. The job carries print_placement as a function, so the place on the page is worked out from
 * the page size during printing.
 */
#include "pictures/printing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "compiler/routines.h"
#include "display/main_window.h"
#include "frame/colour_tables.h"
#include "frame/language.h"
#include "interp/exec.h"
#include "pictures/picture_codec.h"
#include "platform/backend.h"
#include "platform/codepage.h"

namespace zk {

platform::PagePlacement print_placement(int page_w, int page_h, int w, int h) {
  const int64_t lim_w = std::llround(0.95 * page_w), lim_h = std::llround(0.95 * page_h);
  // The loop ends only for a picture with a positive size, which print_background makes sure of.
  // On a 1000 x 1400 page the limits are 950 and 1330, so a 300 x 200 picture gets g = 12: 900 x
  // 600 at x = 50, y = 0.
  int64_t g = 1;
  while ((int64_t(w) * (g + 1) + 2) / 4 <= lim_w && (int64_t(h) * (g + 1) + 2) / 4 <= lim_h) ++g;
  platform::PagePlacement p;
  p.width = int(std::min<int64_t>((int64_t(w) * g + 2) / 4, 1 << 30));
  p.height = int(std::min<int64_t>((int64_t(h) * g + 2) / 4, 1 << 30));
  p.x = std::max(0, (page_w - p.width) / 2);
  p.y = page_w > page_h ? std::max(0, (page_h - p.height) / 2) : 0;
  return p;
}

bool print_background(Background b) {
  if (b.is_empty_value() || b->width <= 0 || b->height <= 0) return false;
  decode(b.get());
  const int w = b->width, h = b->height;
  // The standard palette's colours, rows turned top first.
  const auto& pal = colour_tables().palette;
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y) {
    // Stored rows run bottom to top: with h = 3, output row 0 reads stored row 2.
    const uint8_t* src = b->pixels + size_t(h - 1 - y) * size_t(w);
    uint8_t* dst = rgb.data() + size_t(y) * size_t(w) * 3;
    for (int x = 0; x < w; ++x) {
      const Rgb& c = pal[src[x]];
      dst[3 * x] = c.r;
      dst[3 * x + 1] = c.g;
      dst[3 * x + 2] = c.b;
    }
  }
  platform::PrintJob job;
  // The window's text, or the one an element asked for and the next
  // painting pass gives it.
  const display::WindowGlobals& win = display::window_globals();
  const Text& title = win.requested_title.empty() ? win.title : win.requested_title;
  job.title = platform::to_utf8(title.view(), int(language_state().code_page));
  // The job only points at the pixels, so rgb has to live until print_page returns.
  job.rgb = rgb.data();
  job.width = w;
  job.height = h;
  job.place = print_placement;
  return platform::backend().print_page(job);
}

namespace {

bool print_flag_routine() {
  Background b;
  interp::run_hold(&b);
  return print_background(b);
}

void print_routine() { print_flag_routine(); }

using namespace routines;

const RoutineEntry kPrinting[] = {
    command(code::print_background, print_routine),
    flag(code::print_background, print_flag_routine),
};

}  // namespace

std::span<const RoutineEntry> printing_routines() { return kPrinting; }

}  // namespace zk
