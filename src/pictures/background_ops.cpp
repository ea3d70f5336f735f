/*
 * Transforms 8-bit background pictures either by moving palette indices around or by going through
 * true colour and back. Exact work such as mirroring, masks and swaps edits the pixels in place
 * after writable_pixels has made them private, while operations that change the size build a plain
 * byte vector and turn it into a new picture with from_pixels. Smooth operations expand indices
 * with to_true_colours, filter or scale them, and return through to_indices. Pixels must be
 * decoded before they are read, which pixels_of takes care of. Most operations hand the operand
 * back untouched when there is nothing to do.
 */
#include "pictures/background_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "frame/colour_tables.h"
#include "pictures/picture_codec.h"
#include "pictures/true_colour.h"

namespace zk {

namespace {

constexpr double kPi = std::numbers::pi;

// Nearest integer, halves to even (the runtime's rounding mode).
double nearest(double v) { return std::nearbyint(v); }

// Decodes first, because b->pixels may only be read afterwards. The pointer belongs to the
// picture, so b must stay alive and unchanged while it is used.
const uint8_t* pixels_of(Background& b) {
  decode(b.get());
  return b->pixels;
}

// px must hold at least w * h bytes, rows packed without padding.
Background from_pixels(const std::vector<uint8_t>& px, int32_t w, int32_t h) {
  Background b = new_background(w, h);
  std::memcpy(writable_pixels(b), px.data(), size_t(w) * size_t(h));
  return b;
}

void mirror_rows(uint8_t* px, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) std::reverse(px + size_t(y) * size_t(w), px + size_t(y + 1) * size_t(w));
}

// Swaps rows from the outside in through one spare row. With h = 5 it swaps 0 with 4 and 1 with 3;
// the middle row stays.
void flip_rows(uint8_t* px, int32_t w, int32_t h) {
  std::vector<uint8_t> row(static_cast<size_t>(w));
  for (int32_t y = 0, z = h - 1; y < z; ++y, --z) {
    uint8_t* a = px + size_t(y) * size_t(w);
    uint8_t* c = px + size_t(z) * size_t(w);
    std::memcpy(row.data(), a, size_t(w));
    std::memcpy(a, c, size_t(w));
    std::memcpy(c, row.data(), size_t(w));
  }
}

// The Mitchell-Netravali cubic with B = C = 1/3.
double mitchell(double x) {
  // The curve is 8/9 at 0, 1/18 at 1 and 0 from 2 on, so taps at -1, 0 and 1 add up to 1. Between
  // 1 and 2 it dips below zero, which is why filtered channels can leave 0 .. 255.
  constexpr double B = 1.0 / 3, C = 1.0 / 3;
  x = std::fabs(x);
  if (x < 1) return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
  if (x < 2)
    return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6;
  return 0;
}

// weights[k] belongs to source position first + k; the taps are contiguous.
struct Taps {
  int32_t first;
  std::vector<double> weights;
};

// The source taps and normalised weights of every output position of one
// axis scaled from n to nn.
std::vector<Taps> taps_for(int32_t n, int32_t nn) {
  const double f = double(nn) / double(n);
  // When shrinking, the filter is stretched by 1 / f so that every source pixel still counts; when
  // enlarging it keeps its own width. From 8 to 4, f is 0.5 and t is 2, so output 1 is centred on
  // source 2 and reaches from -2 to 6, which the clamp cuts to 0 .. 6.
  const double t = std::max(1.0, 1.0 / f);
  std::vector<Taps> out(static_cast<size_t>(nn));
  for (int32_t i = 0; i < nn; ++i) {
    const double c = i / f;
    const int32_t lo = int32_t(std::clamp(nearest(c - 2 * t), 0.0, double(n - 1)));
    const int32_t hi = int32_t(std::clamp(nearest(c + 2 * t), 0.0, double(n - 1)));
    Taps& tp = out[size_t(i)];
    tp.first = lo;
    double sum = 0;
    for (int32_t j = lo; j <= hi; ++j) {
      const double wgt = mitchell((j - c) / t) / t;
      tp.weights.push_back(wgt);
      sum += wgt;
    }
    if (sum == 0) {
      // Only taps on the filter's zeros: the nearest source pixel alone.
      tp.first = int32_t(std::clamp(nearest(c), 0.0, double(n - 1)));
      tp.weights.assign(1, 1.0);
    } else {
      // Taps beyond the picture's edge were cut off, so the rest are scaled to add up to 1.
      // Without this the borders would change brightness.
      for (double& wgt : tp.weights) wgt /= sum;
    }
  }
  return out;
}

// Clamps before the cast: the filter's negative parts can push a value below 0 or above 255, and
// converting such a double to uint8_t is undefined.
uint8_t channel_byte(double v) { return uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

// One pass along rows (horizontal) or columns of a w x h true-colour image,
// giving the other axis its new length.
std::vector<TrueColour> resample_pass(const std::vector<TrueColour>& src, int32_t w, int32_t h, int32_t nn,
                                      bool horizontal) {
  // n is the length of the axis being scaled, and lines counts the rows or columns across it. The
  // taps depend on the position along the axis alone, so one table serves every line.
  const int32_t n = horizontal ? w : h;
  const int32_t lines = horizontal ? h : w;
  const std::vector<Taps> taps = taps_for(n, nn);
  const int32_t ow = horizontal ? nn : w;
  std::vector<TrueColour> out(size_t(ow) * size_t(horizontal ? h : nn));
  for (int32_t line = 0; line < lines; ++line) {
    for (int32_t i = 0; i < nn; ++i) {
      const Taps& tp = taps[size_t(i)];
      double acc[5] = {0, 0, 0, 0, 0};
      for (size_t k = 0; k < tp.weights.size(); ++k) {
        const int32_t j = tp.first + int32_t(k);
        const TrueColour& p = horizontal ? src[size_t(line) * size_t(w) + size_t(j)]
                                         : src[size_t(j) * size_t(w) + size_t(line)];
        const double wgt = tp.weights[k];
        acc[0] += wgt * p.b;
        acc[1] += wgt * p.g;
        acc[2] += wgt * p.r;
        acc[3] += wgt * p.transparency;
        acc[4] += wgt * p.shadow;
      }
      // Transparent and shadow pixels count as black: the colour of a mixed
      // pixel is raised again.
      const double cover = acc[3] + acc[4];
      if (cover > 0.0001 && cover < 254) {
        const double gain = 1 / (1 - cover / 1024);
        acc[0] *= gain;
        acc[1] *= gain;
        acc[2] *= gain;
      }
      TrueColour& o = horizontal ? out[size_t(line) * size_t(ow) + size_t(i)]
                                 : out[size_t(i) * size_t(ow) + size_t(line)];
      o = {channel_byte(acc[0]), channel_byte(acc[1]), channel_byte(acc[2]), channel_byte(acc[3]),
           channel_byte(acc[4])};
    }
  }
  return out;
}

std::vector<uint8_t> to_indices(const std::vector<TrueColour>& tc, int32_t w, int32_t h, bool dither) {
  std::vector<uint8_t> out(size_t(w) * size_t(h));
  // The converter works through the picture in order, x rising within a row, and next_row() must
  // come between rows but not before the first.
  TrueColourConverter conv(w, dither);
  for (int32_t y = 0; y < h; ++y) {
    if (y > 0) conv.next_row();
    for (int32_t x = 0; x < w; ++x) {
      const size_t at = size_t(y) * size_t(w) + size_t(x);
      out[at] = conv.convert(x, tc[at]);
    }
  }
  return out;
}

std::vector<TrueColour> to_true_colours(const uint8_t* px, size_t n) {
  std::vector<TrueColour> tc(n);
  for (size_t i = 0; i < n; ++i) tc[i] = to_true_colour(px[i]);
  return tc;
}

// Within 0.0001 of v.
bool near(double m, double v) { return std::fabs(m - v) < 0.0001; }

}  // namespace

// Output position j takes source position j * w / nw, rounded down: from 5 columns to 3 it picks
// 0, 1 and 3. The columns are worked out once and reused for each row. The products are 64-bit so
// that two large sides cannot overflow.
std::vector<uint8_t> resize_nearest(const uint8_t* px, int32_t w, int32_t h, int32_t nw, int32_t nh) {
  std::vector<uint8_t> out(size_t(nw) * size_t(nh));
  std::vector<int32_t> cols(static_cast<size_t>(nw));
  for (int32_t j = 0; j < nw; ++j) cols[size_t(j)] = int32_t(int64_t(j) * w / nw);
  for (int32_t i = 0; i < nh; ++i) {
    const uint8_t* src = px + size_t(int64_t(i) * h / nh) * size_t(w);
    uint8_t* dst = out.data() + size_t(i) * size_t(nw);
    for (int32_t j = 0; j < nw; ++j) dst[j] = src[cols[size_t(j)]];
  }
  return out;
}

// Scales one axis at a time and returns to palette indices once, after both passes. If the height
// shrinks, the vertical pass goes first so that the horizontal one has fewer rows to do. The
// second pass must be given the size the first one left, nh or nw, and not the original.
std::vector<uint8_t> resample(const uint8_t* px, int32_t w, int32_t h, int32_t nw, int32_t nh, bool dither) {
  std::vector<TrueColour> tc = to_true_colours(px, size_t(w) * size_t(h));
  if (nh < h) {
    tc = resample_pass(tc, w, h, nh, false);
    tc = resample_pass(tc, w, nh, nw, true);
  } else {
    tc = resample_pass(tc, w, h, nw, true);
    tc = resample_pass(tc, nw, h, nh, false);
  }
  return to_indices(tc, nw, nh, dither);
}

// Reverses the rows in place. The empty picture is returned before any pixels are asked for.
Background background_mirrored(Background b) {
  if (b.is_empty_value()) return b;
  const int32_t w = b->width, h = b->height;
  mirror_rows(writable_pixels(b), w, h);
  return b;
}

Background background_flipped(Background b) {
  if (b.is_empty_value()) return b;
  const int32_t w = b->width, h = b->height;
  flip_rows(writable_pixels(b), w, h);
  return b;
}

Background background_resized(Background b, double a, double c, bool smooth, bool dither) {
  const double limit = kMaxBackgroundSide;
  // The comparison is negated so that NaN, for which every comparison is false, also counts as
  // automatic.
  const bool auto_a = !(std::fabs(a) <= limit), auto_c = !(std::fabs(c) <= limit);
  if (auto_a && auto_c) return b;
  const int32_t w = b->width, h = b->height;
  // A size of 0 must win over an automatic one, so nothing is derived when either is 0. For a 64 x
  // 32 picture with an automatic width and height 16, the width becomes 16 / 32 * 64 = 32.
  if (a != 0 && c != 0) {
    if (auto_a) a = std::clamp(nearest(c / h * w), -limit, limit);
    if (auto_c) c = std::clamp(nearest(double(h) * a / w), -limit, limit);
  }
  // Tested after the automatic size is known, since that can round to 0 as well: a 10 x 100
  // picture given height 4 gets width 0.4, so 0, and the result is empty.
  if (a == 0 || c == 0 || b.is_empty_value()) return Background();
  const int32_t nw = int32_t(std::fabs(a)), nh = int32_t(std::fabs(c));
  const bool mirror = a < 0, flip = c < 0;
  // Mirroring before or after the resize gives different pixels, because the nearest positions are
  // rounded down. Row AB widened to 3 is AAB; mirrored first it gives BBA, mirrored afterwards
  // BAA. An axis that grows is turned first, any other afterwards.
  const bool mirror_first = mirror && nw > w, flip_first = flip && nh > h;
  // Works on a copy, so turning the source first does not touch the operand.
  std::vector<uint8_t> px(pixels_of(b), pixels_of(b) + size_t(w) * size_t(h));
  if (mirror_first) mirror_rows(px.data(), w, h);
  if (flip_first) flip_rows(px.data(), w, h);
  std::vector<uint8_t> out =
      smooth ? resample(px.data(), w, h, nw, nh, dither) : resize_nearest(px.data(), w, h, nw, nh);
  if (mirror && !mirror_first) mirror_rows(out.data(), nw, nh);
  if (flip && !flip_first) flip_rows(out.data(), nw, nh);
  return from_pixels(out, nw, nh);
}

Background background_brightened(Background b, double factor, bool smooth) {
  factor = std::fabs(factor);
  // Factor 1 returns early, which also spares the pixels a needless trip through the colour
  // conversion.
  if (std::isnan(factor) || factor == 1 || b.is_empty_value()) return b;
  factor = std::min(factor, 1000.0);
  const int32_t w = b->width, h = b->height;
  const size_t n = size_t(w) * size_t(h);
  if (smooth) {
    std::vector<TrueColour> tc = to_true_colours(pixels_of(b), n);
    // Only the colour: a transparent or shadow pixel stays what it is.
    for (TrueColour& p : tc) {
      p.b = uint8_t(std::min(nearest(factor * p.b), 255.0));
      p.g = uint8_t(std::min(nearest(factor * p.g), 255.0));
      p.r = uint8_t(std::min(nearest(factor * p.r), 255.0));
    }
    return from_pixels(to_indices(tc, w, h, true), w, h);
  }
  const auto& pal = colour_tables().palette;
  uint8_t table[256];
  // The transparent and shadow indices map to themselves, so brightness never turns them into
  // ordinary colours.
  table[0] = kTransparentIndex;
  table[1] = kShadowIndex;
  // With factor 1.5, 100 becomes 150 and 200 becomes 300, which is held at 255.
  auto scaled = [&](uint8_t v) {
    const double s = nearest(factor * v);
    return uint8_t(s >= 256 ? 255 : s);
  };
  // The nearest colour is looked up once per palette entry and not once per pixel. Indices from
  // kPaletteUsed up have no colour to scale and become black.
  for (int i = 2; i < 256; ++i) {
    const Rgb& p = pal[size_t(i)];
    table[i] = i < kPaletteUsed ? nearest_colour(scaled(p.r), scaled(p.g), scaled(p.b)) : kBlackIndex;
  }
  uint8_t* px = writable_pixels(b);
  for (size_t i = 0; i < n; ++i) px[i] = table[px[i]];
  return b;
}

void rotated_size(int32_t w, int32_t h, double m, int32_t& nw, int32_t& nh) {
  // The picture is treated as its diagonal v at angle phi, so v * cos(m - phi) equals w * cos(m) +
  // h * sin(m), the width of the bounding box. Each quadrant picks the signs that keep both terms
  // positive. The added 0.4 makes nearly every fraction round up: 100 x 50 at 30 degrees gives
  // 112.0 and 93.7, so 112 x 94.
  const double v = std::sqrt(double(w) * w + double(h) * h);
  const double phi = std::atan2(double(h), double(w));
  const int q = std::clamp(int(m / (kPi / 2)), 0, 3);
  double a, c;
  switch (q) {
    case 0: a = v * std::cos(m - phi) + 0.4; c = v * std::sin(m + phi) + 0.4; break;
    case 1: a = 0.4 - v * std::cos(m + phi); c = v * std::sin(m - phi) + 0.4; break;
    case 2: a = 0.4 - v * std::cos(m - phi); c = 0.4 - v * std::sin(m + phi); break;
    default: a = v * std::cos(m + phi) + 0.4; c = 0.4 - v * std::sin(m - phi); break;
  }
  nw = int32_t(std::clamp(nearest(a), 1.0, double(kMaxBackgroundSide)));
  nh = int32_t(std::clamp(nearest(c), 1.0, double(kMaxBackgroundSide)));
}

Background background_rotated(Background b, double angle, bool smooth, bool dither) {
  if (!std::isfinite(angle)) return b;
  // Adds enough blocks of 128 full turns to make the angle non-negative, because fmod keeps the
  // sign of its operand. The direction is unchanged.
  if (angle < 0) angle += std::ceil(-angle / (256 * kPi)) * (256 * kPi);
  const double m = std::fmod(angle, 2 * kPi);
  if (!(m >= 0) || std::fabs(m) < 0.0001) return b;
  int32_t w = b->width, h = b->height;
  const uint8_t* src = pixels_of(b);
  if (near(m, kPi / 2) || near(m, 3 * kPi / 2)) {
    // Rows are stored bottom-up, so a quarter turn sends source column x, row y to column h - 1 -
    // y, row x. In a 3 x 2 picture, the pixel at column 2, row 0 lands at column 1, row 2. Three
    // quarters send it to column y, row w - 1 - x.
    const bool quarter = near(m, kPi / 2);
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    // The result is h wide and w high.
    for (int32_t i = 0; i < w; ++i)
      for (int32_t j = 0; j < h; ++j) {
        const int32_t col = quarter ? i : w - 1 - i, row = quarter ? h - 1 - j : j;
        out[size_t(i) * size_t(h) + size_t(j)] = src[size_t(row) * size_t(w) + size_t(col)];
      }
    return from_pixels(out, h, w);
  }
  if (near(m, kPi)) {
    std::vector<uint8_t> out(src, src + size_t(w) * size_t(h));
    // A half turn sends pixel k to n - 1 - k, so reversing the whole array is enough.
    std::reverse(out.begin(), out.end());
    return from_pixels(out, w, h);
  }
  // Declared outside the block because src points into it until the rotation loop ends. Smooth
  // rotation turns a picture of twice the size and shrinks it again, which blends the stair steps
  // along edges.
  std::vector<uint8_t> doubled;
  if (smooth) {
    doubled = resize_nearest(src, w, h, 2 * w, 2 * h);
    src = doubled.data();
    w *= 2;
    h *= 2;
  }
  int32_t nw, nh;
  rotated_size(w, h, m, nw, nh);
  std::vector<uint8_t> out(size_t(nw) * size_t(nh), kTransparentIndex);
  // Goes over the output and turns each position back by m to find its source pixel, so the result
  // has no holes. Both pictures are turned about their middle.
  for (int32_t i = 0; i < nh; ++i) {
    const double dy = i - nh / 2;
    for (int32_t j = 0; j < nw; ++j) {
      const double dx = j - nw / 2;
      const double rho = std::sqrt(dx * dx + dy * dy);
      const double beta = std::atan2(dy, dx) - m;
      const double sx = nearest(rho * std::cos(beta)) + w / 2;
      const double sy = nearest(rho * std::sin(beta)) + h / 2;
      // Tested while still double, before the casts to size_t. Positions outside the source keep
      // the transparent index the output was filled with.
      if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
      out[size_t(i) * size_t(nw) + size_t(j)] = src[size_t(sy) * size_t(w) + size_t(sx)];
    }
  }
  if (smooth) {
    // Halves round up, so an odd side of 113 becomes 57.
    const int32_t hw = (nw + 1) / 2, hh = (nh + 1) / 2;
    return from_pixels(resample(out.data(), nw, nh, hw, hh, dither), hw, hh);
  }
  return from_pixels(out, nw, nh);
}

Background background_masked(Background b, const Background& mask) {
  // pixels_of needs a picture it may decode, so the const mask is held through a local one.
  Background m = mask;
  const uint8_t* mp = pixels_of(m);
  const int32_t w = b->width, h = b->height, mw = m->width, mh = m->height;
  if (b.is_empty_value()) return b;
  uint8_t* px = writable_pixels(b);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (x >= mw || y >= mh || mp[size_t(y) * size_t(mw) + size_t(x)] == kTransparentIndex)
        px[size_t(y) * size_t(w) + size_t(x)] = kTransparentIndex;
  return b;
}

Background background_colours_swapped(Background b, uint8_t a, uint8_t c, bool both) {
  // Nothing to do for equal colours.
  if (a == c) return b;
  const size_t n = size_t(b->width) * size_t(b->height);
  const uint8_t* px = pixels_of(b);
  // Searches before writing, so a picture without the colours is returned without asking for
  // writable pixels. With both, finding either colour is enough.
  if (std::find(px, px + n, a) == px + n && (!both || std::find(px, px + n, c) == px + n)) return b;
  uint8_t* out = writable_pixels(b);
  for (size_t i = 0; i < n; ++i) {
    // The second test must be an else: a pixel just changed from a to c would otherwise be changed
    // straight back.
    if (out[i] == a)
      out[i] = c;
    else if (both && out[i] == c)
      out[i] = a;
  }
  return b;
}

}  // namespace zk
