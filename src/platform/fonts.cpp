/*
 * Turns a font request into a sized, possibly slanted or rotated FreeType face and draws lines of
 * text with it as one-bit pixels into a mask. A request goes through a fontconfig match to a font
 * file, and the metrics, glyph matrix and line positions are worked out once when the font is
 * made. Measuring and drawing then walk the text glyph by glyph with the same rounding of
 * advances. Both libraries are reached through tables of function pointers filled on first use,
 * and one FreeType library object serves all faces. Each face's transform is state that measuring
 * and drawing both overwrite, so each sets it before loading glyphs.
 */
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "platform/lazy_library.h"

namespace zk::platform {

// Owns its FreeType face from make_font until delete_font. The plain fields are fixed when the
// font is made, but the face's transform and glyph slot change with each glyph measured or drawn,
// which is why those functions take a non-const pointer.
class Font {
 public:
  FT_Face face = nullptr;
  double em = 16;          // pixels
  double angle = 0;        // radians, counter-clockwise
  bool embolden = false;   // the face found is not bold itself
  int bold_extra = 0;      // pixels each glyph of an emboldened face grows
  bool slant = false;      // nor italic
  bool underline = false, strikeout = false;
  FT_Matrix matrix{};      // rotation (and slant) of the glyphs
  // False when the matrix is the identity; glyphs are then loaded without it, and advances are
  // read straight from their x part.
  bool transformed = false;
  FontMetrics metrics;
  int underline_top = 0, underline_size = 1;  // below the baseline
  int strikeout_top = 0, strikeout_size = 1;  // above the baseline
};

namespace {

// Fontconfig and FreeType are loaded at the first font made or listed.
struct Fontconfig {
  // decltype takes each type from the library's header without referring to the symbol itself, so
  // calls through the table are type-checked while nothing here needs the library at link time.
  decltype(&::FcInit) FcInit;
  decltype(&::FcPatternCreate) FcPatternCreate;
  decltype(&::FcPatternAddString) FcPatternAddString;
  decltype(&::FcPatternAddInteger) FcPatternAddInteger;
  decltype(&::FcPatternAddBool) FcPatternAddBool;
  decltype(&::FcConfigSubstitute) FcConfigSubstitute;
  decltype(&::FcDefaultSubstitute) FcDefaultSubstitute;
  decltype(&::FcFontMatch) FcFontMatch;
  decltype(&::FcPatternDestroy) FcPatternDestroy;
  decltype(&::FcPatternGetString) FcPatternGetString;
  decltype(&::FcPatternGetInteger) FcPatternGetInteger;
  decltype(&::FcObjectSetBuild) FcObjectSetBuild;
  decltype(&::FcFontList) FcFontList;
  decltype(&::FcFontSetDestroy) FcFontSetDestroy;
  decltype(&::FcObjectSetDestroy) FcObjectSetDestroy;
};

const Fontconfig* fontconfig() {
  // The static is initialised once, so a null result is kept too and a failed load is not tried
  // again. Callers must check for null.
  static const Fontconfig* table = bind_library<Fontconfig>({"libfontconfig.so.1"}, [](LazyLibrary& lib, Fontconfig& t) {
    return ZK_BIND(lib, t, FcInit) &&
           ZK_BIND(lib, t, FcPatternCreate) &&
           ZK_BIND(lib, t, FcPatternAddString) &&
           ZK_BIND(lib, t, FcPatternAddInteger) &&
           ZK_BIND(lib, t, FcPatternAddBool) &&
           ZK_BIND(lib, t, FcConfigSubstitute) &&
           ZK_BIND(lib, t, FcDefaultSubstitute) &&
           ZK_BIND(lib, t, FcFontMatch) &&
           ZK_BIND(lib, t, FcPatternDestroy) &&
           ZK_BIND(lib, t, FcPatternGetString) &&
           ZK_BIND(lib, t, FcPatternGetInteger) &&
           ZK_BIND(lib, t, FcObjectSetBuild) &&
           ZK_BIND(lib, t, FcFontList) &&
           ZK_BIND(lib, t, FcFontSetDestroy) &&
           ZK_BIND(lib, t, FcObjectSetDestroy);
  });
  return table;
}

struct FreeType {
  decltype(&::FT_Init_FreeType) FT_Init_FreeType;
  decltype(&::FT_Set_Transform) FT_Set_Transform;
  decltype(&::FT_Load_Glyph) FT_Load_Glyph;
  decltype(&::FT_Outline_EmboldenXY) FT_Outline_EmboldenXY;
  decltype(&::FT_Render_Glyph) FT_Render_Glyph;
  decltype(&::FT_New_Face) FT_New_Face;
  decltype(&::FT_Done_Face) FT_Done_Face;
  decltype(&::FT_Get_Sfnt_Table) FT_Get_Sfnt_Table;
  decltype(&::FT_Set_Char_Size) FT_Set_Char_Size;
  decltype(&::FT_Get_Char_Index) FT_Get_Char_Index;
};

const FreeType* freetype() {
  static const FreeType* table = bind_library<FreeType>({"libfreetype.so.6"}, [](LazyLibrary& lib, FreeType& t) {
    return ZK_BIND(lib, t, FT_Init_FreeType) &&
           ZK_BIND(lib, t, FT_Set_Transform) &&
           ZK_BIND(lib, t, FT_Load_Glyph) &&
           ZK_BIND(lib, t, FT_Outline_EmboldenXY) &&
           ZK_BIND(lib, t, FT_Render_Glyph) &&
           ZK_BIND(lib, t, FT_New_Face) &&
           ZK_BIND(lib, t, FT_Done_Face) &&
           ZK_BIND(lib, t, FT_Get_Sfnt_Table) &&
           ZK_BIND(lib, t, FT_Set_Char_Size) &&
           ZK_BIND(lib, t, FT_Get_Char_Index);
  });
  return table;
}

// The one FreeType library object, created on first use and kept. Null stands both for a library
// that could not be loaded and for an initialisation that failed, so make_font needs a single
// check.
FT_Library library() {
  static FT_Library lib = [] {
    const FreeType* ft = freetype();
    FT_Library l = nullptr;
    if (!ft || ft->FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast matters: tolower is undefined for negative values, which bytes above 127 would be
  // where char is signed.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The face fontconfig uses for a Windows face name.
std::string family_for(std::string_view face) {
  const std::string l = lower(face);
  if (l == "arial" || l == "helvetica") return "Liberation Sans";
  if (l == "times new roman" || l == "times") return "Liberation Serif";
  if (l == "courier new" || l == "courier") return "Liberation Mono";
  // Only the comparison ignores case; a name not listed goes on to fontconfig exactly as given.
  return std::string(face);
}

// The defaults stand where fontconfig's answer lacks a property, so a face of unreported weight or
// slant counts as regular and upright.
struct Match {
  std::string file, family;
  int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
};

// Fontconfig answers with the nearest face it has, which may be another family, lighter or
// upright. The weight and slant found are therefore handed back, so that make_font can imitate
// what is missing.
bool match_face(const std::string& family, bool bold, bool italic, Match& out) {
  const Fontconfig* fc = fontconfig();
  if (!fc || !fc->FcInit()) return false;
  FcPattern* pat = fc->FcPatternCreate();
  fc->FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  fc->FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  fc->FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  fc->FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
  // Both substitutions must come before the match: the first applies the configuration's rules,
  // such as aliases, and the second fills in properties still unset.
  fc->FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  fc->FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* m = fc->FcFontMatch(nullptr, pat, &result);
  fc->FcPatternDestroy(pat);
  if (!m) return false;
  FcChar8* file = nullptr;
  FcChar8* fam = nullptr;
  bool ok = fc->FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch;
  if (ok) {
    // The strings belong to the matched pattern, so they are copied before it is destroyed below.
    out.file = reinterpret_cast<const char*>(file);
    if (fc->FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch) out.family = reinterpret_cast<const char*>(fam);
    fc->FcPatternGetInteger(m, FC_INDEX, 0, &out.index);
    fc->FcPatternGetInteger(m, FC_WEIGHT, 0, &out.weight);
    fc->FcPatternGetInteger(m, FC_SLANT, 0, &out.slant);
  }
  fc->FcPatternDestroy(m);
  return ok;
}

int round_px(double v) { return int(std::lround(v)); }

// Loads glyph g at the font's size and transform and renders it as one bit
// a pixel; false when that fails.
bool render_glyph(Font* f, FT_UInt g, FT_Vector delta) {
  const FreeType* ft = freetype();  // loaded: a font or its library exists
  // FreeType applies the transform while loading a glyph, so it has to be set first, and again for
  // each glyph because delta changes with the pen.
  ft->FT_Set_Transform(f->face, f->transformed ? &f->matrix : nullptr, &delta);
  // Embedded bitmaps are refused because they could be neither emboldened nor transformed; the
  // mono target hints the outline for one-bit rendering.
  if (ft->FT_Load_Glyph(f->face, g, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return false;
  FT_GlyphSlot slot = f->face->glyph;
  // The strength is a 24th of the em in 26.6 units, horizontal only: an em of 48 gives 128, or 2
  // pixels.
  if (f->embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE)
    ft->FT_Outline_EmboldenXY(&slot->outline, FT_Pos(std::lround(f->em * 64 / 24)), 0);
  return ft->FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0;
}

// Fills the rectangle of the text's own axes from `along0` to `along1` on
// the baseline direction and from `down0` to `down1` across it (pixels,
// down positive), with the baseline origin at (ox, oy).
void fill_band(Mask& mask, double ox, double oy, double c, double s, double along0, double along1, double down0,
               double down1) {
  // Corners on the screen (y down): along = (c, -s), down = (s, c).
  double xs[4], ys[4];
  const double a[2] = {along0, along1}, d[2] = {down0, down1};
  // Bit 0 of i picks the end along the baseline and bit 1 the side across it, which gives the four
  // corners.
  for (int i = 0; i < 4; ++i) {
    xs[i] = ox + a[i & 1] * c + d[i >> 1] * s;
    ys[i] = oy - a[i & 1] * s + d[i >> 1] * c;
  }
  const int x0 = int(std::floor(*std::min_element(xs, xs + 4))), x1 = int(std::ceil(*std::max_element(xs, xs + 4)));
  const int y0 = int(std::floor(*std::min_element(ys, ys + 4))), y1 = int(std::ceil(*std::max_element(ys, ys + 4)));
  for (int y = std::max(y0, 0); y <= std::min(y1, mask.height - 1); ++y)
    for (int x = std::max(x0, 0); x <= std::min(x1, mask.width - 1); ++x) {
      // Tests the pixel's centre, turned back into the text's axes. The ranges are half open, so a
      // band of size 1 on an unrotated line covers exactly one row.
      const double px = x + 0.5 - ox, py = y + 0.5 - oy;
      const double al = px * c - py * s, dn = px * s + py * c;
      if (al >= along0 && al < along1 && dn >= down0 && dn < down1) mask.set(x, y);
    }
}

}  // namespace

Font* make_font(const FontRequest& r) {
  FT_Library lib = library();
  if (!lib) return nullptr;
  const FreeType* ft = freetype();  // loaded: a font or its library exists
  const bool bold = r.weight >= 600;
  Match m;
  if (!match_face(family_for(r.face), bold, r.italic, m)) return nullptr;
  FT_Face face = nullptr;
  if (ft->FT_New_Face(lib, m.file.c_str(), m.index, &face) != 0) return nullptr;
  // Faces with bitmaps only are refused, since any size may be asked for and glyphs are loaded as
  // outlines. No Font owns the face yet, so it is released here.
  if (!FT_IS_SCALABLE(face)) {
    ft->FT_Done_Face(face);
    return nullptr;
  }
  auto* f = new Font;
  f->face = face;
  const double upem = face->units_per_EM;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(ft->FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // The descender is negative below the baseline, hence the sign. These values serve when the OS/2
  // table is absent or its Windows ascent and descent are both zero.
  double win_a = face->ascender, win_d = -face->descender;
  if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    win_a = os2->usWinAscent;
    win_d = os2->usWinDescent;
  }
  const int height = r.height == 0 ? 16 : r.height;
  FontMetrics& fm = f->metrics;
  // With 2048 units per em, ascent 1854 and descent 434, a height of 16 gives an em of 14.3,
  // ascent 13 and descent 3. A height of -16 gives an em of 16, ascent 14, descent 3 and so a line
  // height of 17. Taking the descent as the remainder in the first case keeps the sum exact.
  if (height > 0) {
    // The cell height is the one asked for.
    f->em = height * upem / (win_a + win_d);
    fm.height = height;
    fm.ascent = round_px(height * win_a / (win_a + win_d));
    fm.descent = height - fm.ascent;
  } else {
    f->em = -double(height);
    fm.ascent = round_px(f->em * win_a / upem);
    fm.descent = round_px(f->em * win_d / upem);
    fm.height = fm.ascent + fm.descent;
  }
  fm.internal_leading = fm.height - round_px(f->em);
  // The face's average width in pixels, or half an em when the table has none. If it is 8 and a
  // width of 12 is asked for, the horizontal scale is 1.5.
  const double avg = (os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2) * f->em / upem;
  const double xscale = r.width > 0 && avg > 0 ? r.width / avg : 1.0;
  fm.average_width = r.width > 0 ? r.width : round_px(avg);
  fm.family = m.family;
  fm.em = f->em;
  fm.x_scale = xscale;
  // Sizes are in 64ths of a point, and at 72 dpi a point is a pixel. The width scale enters here
  // and not through the matrix.
  ft->FT_Set_Char_Size(face, FT_F26Dot6(std::lround(f->em * xscale * 64)), FT_F26Dot6(std::lround(f->em * 64)), 72, 72);
  // Boldness is imitated only when the face found is lighter than demibold; otherwise it would be
  // thickened twice.
  f->embolden = bold && m.weight < FC_WEIGHT_DEMIBOLD;
  f->bold_extra = f->embolden ? std::max(1, round_px(f->em / 24)) : 0;
  f->slant = r.italic && m.slant == FC_SLANT_ROMAN;
  f->underline = r.underline;
  f->strikeout = r.strikeout;
  // Tenths of a degree to radians: 900 gives a quarter turn.
  f->angle = (r.escapement % 3600) / 1800.0 * std::numbers::pi;
  const double c = std::cos(f->angle), s = std::sin(f->angle);
  const double shear = f->slant ? 0.2 : 0;
  // Rotation times shear, in 16.16.
  f->matrix.xx = FT_Fixed(std::lround(c * 65536));
  f->matrix.xy = FT_Fixed(std::lround((c * shear - s) * 65536));
  f->matrix.yx = FT_Fixed(std::lround(s * 65536));
  f->matrix.yy = FT_Fixed(std::lround((s * shear + c) * 65536));
  f->transformed = r.escapement % 3600 != 0 || f->slant;
  const double scale = f->em / upem;
  f->underline_size = std::max(1, round_px(face->underline_thickness * scale));
  // FreeType gives the underline position as negative below the baseline; the sign is turned, and
  // at least one pixel keeps the line clear of the baseline.
  f->underline_top = std::max(1, round_px(-face->underline_position * scale));
  if (os2 && os2->yStrikeoutSize > 0) {
    f->strikeout_size = std::max(1, round_px(os2->yStrikeoutSize * scale));
    f->strikeout_top = round_px(os2->yStrikeoutPosition * scale);
  } else {
    f->strikeout_size = f->underline_size;
    f->strikeout_top = round_px(fm.ascent / 3.0);
  }
  return f;
}

void delete_font(Font* f) {
  if (!f) return;
  const FreeType* ft = freetype();  // loaded: a font or its library exists
  ft->FT_Done_Face(f->face);
  delete f;
}

FontMetrics font_metrics(const Font* f) { return f ? f->metrics : FontMetrics{}; }

int text_advance(Font* f, std::u32string_view text) {
  if (!f) return 0;
  const FreeType* ft = freetype();  // loaded: a font or its library exists
  // Clears the transform a previous draw may have left, since a rotated advance would have a
  // shortened x part.
  ft->FT_Set_Transform(f->face, nullptr, nullptr);
  long total = 0;
  for (char32_t ch : text) {
    const FT_UInt g = ft->FT_Get_Char_Index(f->face, ch);
    if (ft->FT_Load_Glyph(f->face, g, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) continue;
    // Rounds 26.6 units to whole pixels glyph by glyph, as draw_text does: 470 becomes 7.
    total += ((f->face->glyph->advance.x + 32) >> 6) + f->bold_extra;
  }
  return int(std::min<long>(total, 1 << 30));
}

void draw_text(Font* f, std::u32string_view text, double x, double y, Mask& mask) {
  if (!f || text.empty()) return;
  const FreeType* ft = freetype();  // loaded: a font or its library exists
  const double c = std::cos(f->angle), s = std::sin(f->angle);
  // The baseline origin: the ascent down from the cell's top left.
  const double ox = x + f->metrics.ascent * s, oy = y + f->metrics.ascent * c;
  double pen_x = ox, pen_y = oy;
  // A line whose glyphs all lie beyond the mask is not rendered at all.
  const double reach = double(text.size()) * f->em * 4 + f->metrics.height;
  // The bound allows four ems a character plus the line height in every direction, so it does not
  // depend on the angle. Ten characters at an em of 16 and a height of 18 reach 658 pixels.
  const bool hopeless = ox + reach < 0 || oy + reach < 0 || ox - reach > mask.width || oy - reach > mask.height;
  double advance_total = 0;
  for (char32_t ch : text) {
    const FT_UInt g = ft->FT_Get_Char_Index(f->face, ch);
    // The pen is split into a whole pixel, added when copying, and a fraction that FreeType
    // applies to the outline. A pen_x of 10.25 gives 10 and a delta of 16; y is negated because
    // FreeType's axis points up.
    const double fx = std::floor(pen_x), fy = std::floor(pen_y);
    const FT_Vector delta{FT_Pos(std::lround((pen_x - fx) * 64)), FT_Pos(-std::lround((pen_y - fy) * 64))};
    if (hopeless || !render_glyph(f, g, delta)) {
      if (hopeless) break;
      continue;
    }
    FT_GlyphSlot slot = f->face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    const int left = int(fx) + slot->bitmap_left, top = int(fy) - slot->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row) {
      // Rows are packed eight pixels to a byte, highest bit first: column 10 is bit 0x20 of byte
      // 1. The signed product lets the pitch be negative.
      const unsigned char* bits = bm.buffer + std::ptrdiff_t(row) * bm.pitch;
      for (unsigned col = 0; col < bm.width; ++col)
        if (bits[col >> 3] & (0x80 >> (col & 7))) mask.set(left + int(col), top + int(row));
    }
    // The advance, rounded to whole pixels along the baseline.
    double adv;
    // The loaded advance has been rotated too, so its length is taken to recover the distance
    // along the baseline.
    if (f->transformed) {
      adv = std::round(std::hypot(double(slot->advance.x), double(slot->advance.y)) / 64);
    } else {
      adv = double((slot->advance.x + 32) >> 6);
    }
    // Emboldening changes the outline but not the advance, so the growth is added here, as in
    // text_advance.
    adv += f->bold_extra;
    pen_x += adv * c;
    // Minus, because the mask's y runs down while the angle is counter-clockwise.
    pen_y -= adv * s;
    advance_total += adv;
  }
  if (hopeless) return;
  if (f->underline)
    fill_band(mask, ox, oy, c, s, 0, advance_total, f->underline_top, f->underline_top + f->underline_size);
  // Drawn after the loop, when the full advance is known. Positions across the baseline count
  // downwards, so the strike-out's height above it is negated.
  if (f->strikeout)
    fill_band(mask, ox, oy, c, s, 0, advance_total, -f->strikeout_top, -f->strikeout_top + f->strikeout_size);
}

std::vector<std::string> font_families() {
  std::vector<std::string> out;
  const Fontconfig* fc = fontconfig();
  if (!fc || !fc->FcInit()) return out;
  FcPattern* pat = fc->FcPatternCreate();
  // An empty pattern matches every font; the object set asks for the family only, and its argument
  // list must end in null.
  FcObjectSet* os = fc->FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = fc->FcFontList(nullptr, pat, os);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* fam = nullptr;
      if (fc->FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch)
        out.emplace_back(reinterpret_cast<const char*>(fam));
    }
    fc->FcFontSetDestroy(set);
  }
  fc->FcObjectSetDestroy(os);
  fc->FcPatternDestroy(pat);
  // Sorting comes first because unique drops only neighbouring duplicates, and a family is listed
  // again for its different styles.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace zk::platform
