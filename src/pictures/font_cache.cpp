/*
 * Hands out platform fonts by key and counts their users. get_font searches the shared table and
 * otherwise has make_font_for build a font through request_for, then stores it in an entry nobody
 * uses. release_font lowers the count but leaves the font in place for the next match. A font that
 * finds no free entry lives outside the table until it is given back. The face in the drawing
 * state takes part in matching only for keys with both serif and courier.
 */
#include "pictures/font_cache.h"

#include <cmath>
#include <numbers>

#include "frame/language.h"
#include "pictures/drawing_state.h"
#include "platform/codepage.h"

namespace zk {

namespace {

struct Entry {
  FontKey key;
  std::string face;  // compared only when serif and courier are both set
  platform::Font* font = nullptr;
  // Users holding the font: 0 means cached but replaceable, and kFixedUse marks a fixed entry
  // whose count no longer moves.
  int32_t uses = 0;
};

Entry g_entries[kFontEntries];
// Where the next search for a replaceable entry begins; it stays within 4 ... 63.
int g_next = kFixedFonts;

platform::Font* fallback() { return g_entries[2].font; }

platform::FontRequest request_for(const FontKey& k, int charset) {
  platform::FontRequest r;
  const int h = k.height == 0 ? 16 : k.height;
  double f;
  if (k.serif && k.courier) {
    r.face = platform::to_utf8(drawing_state().font_face, int(language_state().code_page));
    f = k.italic ? 0.6 * 0.9 : 0.6;
  } else if (k.courier) {
    r.face = "Courier New";
    f = k.italic ? 0.58 * 0.9 : 0.58;
  } else if (k.serif) {
    r.face = "Times New Roman";
    f = 0.37;
  } else {
    r.face = "Arial";
    f = 0.4;
  }
  if (k.bold) f *= k.courier && !k.serif ? 0.9 : 1.06;
  r.height = h;
  // The width follows the height: plain Arial at height 16 and factor 1 gives 0.4 * 16 - 0.1 =
  // 6.3, so 6. NaN fails the test w > 0 and becomes 0, and the cap keeps the cast to int in range.
  const double w = std::nearbyint(f * k.width_factor * h - 0.1);
  r.width = w > 0 ? int(std::min(w, 1e6)) : 0;
  // Radians become tenths of a degree in 0 ... 3599: -pi/2 gives -900, then 2700. An infinite or
  // NaN angle counts as 0.
  const double tenths = std::isfinite(k.angle) ? std::nearbyint(k.angle / std::numbers::pi * 1800) : 0;
  r.escapement = int(std::fmod(tenths, 3600.0));
  if (r.escapement < 0) r.escapement += 3600;
  r.weight = k.bold ? 700 : 400;
  r.italic = k.italic;
  r.underline = k.underline;
  r.strikeout = k.strikeout;
  r.charset = charset;
  return r;
}

}  // namespace

int text_charset() {
  const LanguageState& l = language_state();
  return int(l.charset) == l.system_charset ? 1 : int(l.charset);
}

platform::Font* make_font_for(const FontKey& key, bool& owned) {
  owned = true;
  if (platform::Font* f = platform::make_font(request_for(key, key.charset))) return f;
  if (platform::Font* f = platform::make_font(request_for(key, 1))) return f;
  owned = false;
  return fallback();
}

void prepare_fonts() {
  struct Fixed {
    const char* face;
    int height, width;
    bool bold, courier;
  };
  // Entry 2 first: it stands in for any other that cannot be made.
  const Fixed fixed[kFixedFonts] = {{"Arial", 14, 5, false, false},
                                    {"Courier New", 13, 10, false, true},
                                    {"Arial", 16, 6, true, false},
                                    {"Courier New", 16, 8, true, true}};
  for (int i : {2, 0, 1, 3}) {
    Entry& e = g_entries[i];
    if (e.font) continue;
    platform::FontRequest r;
    r.face = fixed[i].face;
    r.height = fixed[i].height;
    r.width = fixed[i].width;
    r.weight = fixed[i].bold ? 700 : 400;
    // Height and width factor stay 0 in the key, so a plain default key finds entry 0 at 14 pixels
    // and does not reach the 16 of request_for.
    e.key = FontKey{};
    e.key.bold = fixed[i].bold;
    e.key.courier = fixed[i].courier;
    e.font = platform::make_font(r);
    if (!e.font && i == 2) {
      r.face = "";
      e.font = platform::make_font(r);
    }
    if (!e.font) e.font = g_entries[2].font;
    e.uses = kFixedUse;
  }
}

void release_fonts() {
  for (int i = kFontEntries - 1; i >= 0; --i) {
    Entry& e = g_entries[i];
    const bool shared = i != 2 && i < kFixedFonts && e.font == g_entries[2].font;
    if (!shared) platform::delete_font(e.font);
    e = Entry{};
  }
  g_next = kFixedFonts;
}

void reset_drawing() {
  release_fonts();
  drawing_state() = DrawingState{};
}

platform::Font* get_font(const FontKey& key) {
  if (!g_entries[2].font) prepare_fonts();
  const bool face_counts = key.serif && key.courier;
  const std::string& face = drawing_state().font_face;
  for (Entry& e : g_entries) {
    // Entries fill in index order, so the first one without a font ends the search.
    if (!e.font) break;
    if (e.key == key && (!face_counts || e.face == face)) {
      if (e.uses < kFixedUse) ++e.uses;
      return e.font;
    }
  }
  bool owned;
  platform::Font* f = make_font_for(key, owned);
  if (!owned) {
    // The fallback font stands in; it is fixed and never deleted.
    return f;
  }
  // At most one round over the replaceable entries. g_next also moves past entries in use, so the
  // next search starts behind the entry taken here.
  for (int step = 0; step < kFontEntries - kFixedFonts; ++step) {
    Entry& e = g_entries[g_next];
    g_next = g_next + 1 < kFontEntries ? g_next + 1 : kFixedFonts;
    if (e.uses > 0) continue;
    platform::delete_font(e.font);
    e.key = key;
    e.face = face_counts ? face : std::string();
    e.font = f;
    e.uses = 1;
    return f;
  }
  // Every entry is in use: the font stays outside the cache and is deleted
  // when it is given back.
  return f;
}

void release_font(platform::Font* font) {
  if (!font) return;
  for (Entry& e : g_entries) {
    if (e.font == font && e.uses > 0) {
      if (e.uses < kFixedUse) --e.uses;
      return;
    }
  }
  // A cached font with a count of 0 stays for later matches; only a font found in no entry is
  // deleted.
  for (const Entry& e : g_entries)
    if (e.font == font) return;
  platform::delete_font(font);
}

FontEntryView font_entry(int i) {
  const Entry& e = g_entries[i];
  return {e.key, e.face, e.font, e.uses};
}

}  // namespace zk
