// Text into the graphics layer (`textout`), the user font face and the list
// of font families. Text is drawn without antialiasing into the scene's
// text scratch buffer, one byte a pixel; every pixel it sets takes the pen
// colour in the graphics layer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "compiler/routines.h"
#include "display/scene.h"
#include "frame/language.h"
#include "interp/exec.h"
#include "pictures/colour_number.h"
#include "pictures/drawing_state.h"
#include "pictures/font_cache.h"
#include "pictures/text_output.h"
#include "platform/codepage.h"
#include "values/text_operands.h"

namespace zk {

namespace {

using interp::run_flag;
using interp::run_num;

std::u32string to_unicode(std::string_view bytes) {
  const int cp = int(language_state().code_page);
  std::u32string out;
  out.reserve(bytes.size());
  for (char c : bytes) out.push_back(char32_t(platform::byte_to_wide(uint8_t(c), cp)));
  return out;
}

// Lines end with CR LF (a lone LF ends one too).
std::vector<std::string_view> lines_of(std::string_view t) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= t.size(); ++i) {
    if (i == t.size() || t[i] == '\n') {
      size_t end = i;
      if (end > start && t[end - 1] == '\r') --end;
      out.push_back(t.substr(start, end - start));
      start = i + 1;
    }
  }
  return out;
}

void textout_routine() {
  Text text = values::run_text();
  TextOut t;
  t.text = text.view();
  t.colour = colour_index(run_num());
  t.x = double(run_num());
  t.y = double(run_num());
  t.angle = double(run_num());
  t.height = double(run_num());
  t.width = double(run_num());
  t.key.bold = run_flag();
  t.key.italic = run_flag();
  t.key.underline = run_flag();
  t.key.strikeout = run_flag();
  t.key.serif = run_flag();
  t.key.courier = run_flag();
  text_out(t);
}

void set_font_face_routine() {
  Text t = values::run_text();
  std::string_view v = t.view();
  while (!v.empty() && uint8_t(v.front()) >= 1 && uint8_t(v.front()) <= 32) v.remove_prefix(1);
  while (!v.empty() && uint8_t(v.back()) >= 1 && uint8_t(v.back()) <= 32) v.remove_suffix(1);
  if (!v.empty()) drawing_state().font_face = std::string(v);
}

void font_face_routine(void* holder) {
  const std::string& f = drawing_state().font_face;
  values::text_result(holder) = Text(f.data(), int(f.size()));
}

void font_list_routine(void* holder) {
  // Collected once, on the first request.
  static const std::string list = [] {
    std::string out;
    const int cp = int(language_state().code_page);
    for (const std::string& f : platform::font_families()) {
      out += platform::from_utf8(f, cp);
      out += "\r\n";
    }
    return out;
  }();
  values::text_result(holder) = Text(list.data(), int(list.size()));
}

using namespace routines;

const RoutineEntry kText[] = {
    command(code::textout, textout_routine),
    set_get(code::font_face, Kind::Text, set_font_face_routine, font_face_routine),
    text(code::font_list, font_list_routine),
};

}  // namespace

void text_out(const TextOut& t) {
  display::Scene& s = display::scene();
  if (s.width == 0) display::set_up_scene();
  if (s.width == 0 || s.height == 0) return;
  const int W = s.width, H = s.height;
  const double angle = std::isfinite(t.angle) ? t.angle : 0;
  const double px = std::nearbyint(32 * t.x), py = std::nearbyint(32 * t.y);
  if (!std::isfinite(px) || !std::isfinite(py)) return;
  // A glyph never needs to be taller or wider than the scene.
  const int limit = std::max(W, H);
  const double hm = std::trunc(std::fabs(32 * t.height));
  const int m = std::isnan(hm) ? 0 : int(std::min(hm, double(limit)));
  const int h = m == 0 ? 16 : m;
  FontKey key = t.key;
  key.height = m;
  const double wf = std::fabs(t.width);
  key.width_factor = std::isnan(wf) ? 0 : std::min(wf, double(limit) / h);
  key.angle = angle;
  key.charset = text_charset();
  platform::Font* font = get_font(key);
  if (!font) return;

  // The line step and how far the first line comes down: the fixed fonts
  // at the default height have steps of their own.
  double step = h, lowered = 0;
  if (m == 0 && angle == 0 && (key.width_factor == 0 || key.width_factor == 1) && !key.italic &&
      !key.underline && !key.strikeout && !key.serif) {
    if (key.courier) {
      step = key.bold ? 15 : 10;
      lowered = key.bold ? 1 : 6;
    } else if (!key.bold) {
      step = 13;
      lowered = 3;
    }
  }
  const double c = std::cos(angle), sn = std::sin(angle);
  // The first line's top left, from the top of the scene.
  double left = px - h * sn, top = (H - py - h * c) + lowered;
  // Further lines go down across the text's direction; centring goes along it.
  const double down_x = sn, down_y = c;

  // The scratch (all zero between texts) is made at the first text.
  std::vector<uint8_t>& scratch = s.text_scratch;
  if (scratch.size() < size_t(s.stride) * size_t(H)) scratch.assign(size_t(s.stride) * size_t(H), 0);
  platform::Mask mask{scratch.data() + size_t(H - 1) * size_t(s.stride), W, H, -std::ptrdiff_t(s.stride)};
  const int field = drawing_state().text_width;
  int index = 0;
  for (std::string_view line : lines_of(t.text)) {
    const std::u32string u = to_unicode(line);
    double offset = 0;
    if (field >= 1) offset = std::max(0.0, (field - platform::text_advance(font, u)) / 2.0);
    const double lx = left + index * step * down_x + offset * c;
    const double ly = top + index * step * down_y - offset * sn;
    platform::draw_text(font, u, lx, ly, mask);
    ++index;
  }
  release_font(font);
  if (mask.x0 > mask.x1) return;
  // Every pixel the text set takes the pen colour; the scratch is cleared
  // behind it. Rows of the mask count from the top.
  for (int r = mask.y0; r <= mask.y1; ++r) {
    uint8_t* m_row = mask.top_row + std::ptrdiff_t(r) * mask.stride;
    uint8_t* g_row = display::graphics_pixels() + size_t(H - 1 - r) * size_t(s.stride);
    for (int x = mask.x0; x <= mask.x1; ++x)
      if (m_row[x]) {
        g_row[x] = t.colour;
        m_row[x] = 0;
      }
  }
  display::mark_pixels_dirty(mask.x0, H - 1 - mask.y1, mask.x1, H - 1 - mask.y0);
}

std::span<const RoutineEntry> text_output_routines() { return kText; }

}  // namespace zk
