#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage_tables.h"
#include "platform/icu.h"

namespace zk::platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Everything the runtime needs of one single-byte code page: the
// byte-to-Unicode table, its inverse, and the case tables that keep
// the byte within the code page. Built in for the pages of program texts;
// others are derived once from the system's converter. The inverse of a
// page is made at its first use (byte_of): most runs convert only to
// Unicode.
struct CodePage {
  std::array<char16_t, 256> to_wide{};
  std::array<bool, 256> defined{};
  // Each defined character with its first byte, ordered by character;
  // complete once from_wide_made.
  mutable std::vector<std::pair<char16_t, uint8_t>> from_wide;
  mutable bool from_wide_made = false;
  // The same for the ASCII characters, by character (-1: none), so that
  // the texts of most programs need no inverse at all.
  mutable std::array<int16_t, 128> from_ascii{};
  mutable bool from_ascii_made = false;
  std::array<uint8_t, 256> upper{};
  std::array<uint8_t, 256> lower{};
};

// The first byte that stands for wc, or -1.
int byte_of(const CodePage& p, char16_t wc) {
  auto& inv = p.from_wide;
  if (!p.from_wide_made) {
    inv.clear();
    for (int b = 0; b < 256; ++b)
      if (p.defined[size_t(b)]) inv.emplace_back(p.to_wide[size_t(b)], uint8_t(b));
    // Stable, so that of two bytes for one character the first stays first.
    std::stable_sort(inv.begin(), inv.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    inv.erase(std::unique(inv.begin(), inv.end(), [](const auto& x, const auto& y) { return x.first == y.first; }),
              inv.end());
    p.from_wide_made = true;
  }
  auto it = std::lower_bound(inv.begin(), inv.end(), wc, [](const auto& x, char16_t c) { return x.first < c; });
  return it != inv.end() && it->first == wc ? it->second : -1;
}

// byte_of for a character below 0x80.
int ascii_byte_of(const CodePage& p, char16_t wc) {
  if (!p.from_ascii_made) {
    p.from_ascii.fill(-1);
    for (int b = 0; b < 256; ++b) {
      const char16_t c = p.to_wide[size_t(b)];
      if (p.defined[size_t(b)] && c < 0x80 && p.from_ascii[c] < 0) p.from_ascii[c] = int16_t(b);
    }
    p.from_ascii_made = true;
  }
  return p.from_ascii[wc];
}

char byte_for(const CodePage& p, char16_t wc) {
  const int b = wc < 0x80 ? ascii_byte_of(p, wc) : byte_of(p, wc);
  return b < 0 ? '?' : char(b);
}

std::unique_ptr<CodePage> built_in(int cp) {
  for (int i = 0; i < kBuiltInCodePageCount; ++i) {
    const BuiltInCodePage& t = kBuiltInCodePages[i];
    if (t.code_page != cp) continue;
    auto page = std::make_unique<CodePage>();
    page->to_wide = t.to_wide;
    page->defined = t.defined;
    page->upper = t.upper;
    page->lower = t.lower;
    return page;
  }
  return nullptr;
}

std::unique_ptr<CodePage> build(int cp) {
  if (auto page = built_in(cp)) return page;
  const std::string name = "windows-" + std::to_string(cp);
  const Icu* u = icu();
  if (!u) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = u->ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status)) return nullptr;
  status = U_ZERO_ERROR;
  u->ucnv_setToUCallBack(conv, u->UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  auto page = std::make_unique<CodePage>();
  for (int b = 0; b < 256; ++b) {
    const char in = char(b);
    UChar out[4];
    status = U_ZERO_ERROR;
    u->ucnv_reset(conv);
    const int32_t n = u->ucnv_toUChars(conv, out, 4, &in, 1, &status);
    if (U_SUCCESS(status) && n == 1) {
      page->to_wide[size_t(b)] = out[0];
      page->defined[size_t(b)] = true;
    } else {
      page->to_wide[size_t(b)] = kReplacement;
    }
  }
  u->ucnv_close(conv);
  for (int b = 0; b < 256; ++b) {
    page->upper[size_t(b)] = page->lower[size_t(b)] = uint8_t(b);
    if (!page->defined[size_t(b)]) continue;
    const UChar32 c = page->to_wide[size_t(b)];
    const UChar32 up = u->u_toupper(c), low = u->u_tolower(c);
    // Only a round-trip mapping counts: a best-fit byte would change the letter.
    if (up <= 0xFFFF) {
      if (const int ub = byte_of(*page, char16_t(up)); ub >= 0) page->upper[size_t(b)] = uint8_t(ub);
    }
    if (low <= 0xFFFF) {
      if (const int lb = byte_of(*page, char16_t(low)); lb >= 0) page->lower[size_t(b)] = uint8_t(lb);
    }
  }
  return page;
}

const CodePage& page(int cp) {
  static std::map<int, std::unique_ptr<CodePage>> pages;
  auto it = pages.find(cp);
  if (it != pages.end()) return *it->second;
  auto built = build(cp);
  if (!built) {
    if (cp == 1252) {
      // Without the system's windows-1252 there is nothing to fall back on;
      // Latin-1 is its closest relative.
      built = std::make_unique<CodePage>();
      for (int b = 0; b < 256; ++b) {
        built->to_wide[size_t(b)] = char16_t(b);
        built->defined[size_t(b)] = true;
        built->upper[size_t(b)] = built->lower[size_t(b)] = uint8_t(b);
      }
    } else {
      const CodePage& fallback = page(1252);
      return *pages.emplace(cp, std::make_unique<CodePage>(fallback)).first->second;
    }
  }
  return *pages.emplace(cp, std::move(built)).first->second;
}

}  // namespace

char16_t byte_to_wide(uint8_t b, int cp) { return page(cp).to_wide[b]; }

char wide_to_byte(char16_t wc, int cp) {
  return byte_for(page(cp), wc);
}

uint8_t to_upper_byte(uint8_t b, int cp) { return page(cp).upper[b]; }
uint8_t to_lower_byte(uint8_t b, int cp) { return page(cp).lower[b]; }

std::string to_utf8(std::string_view bytes, int cp) {
  const CodePage& p = page(cp);
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) {
    // Code pages map into the basic plane and never to a surrogate.
    const char16_t c = p.to_wide[uint8_t(b)];
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  const size_t n = utf8.size();
  auto at = [&](size_t k) { return uint8_t(utf8[k]); };
  while (i < n) {
    const uint8_t b = at(i);
    if (b < 0x80) {
      out.push_back(char16_t(b));
      ++i;
      continue;
    }
    // The well-formed sequences: the lead byte gives the length and the
    // range of the first continuation byte (no overlong forms, no
    // surrogates, nothing above U+10FFFF).
    int more = 0;
    uint8_t lo = 0x80, hi = 0xBF;
    char32_t c = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2;
      c = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3;
      c = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // An ill-formed sequence is replaced by one U+FFFD for its longest
    // start that could have begun a well-formed one.
    size_t k = i + 1;
    bool ok = true;
    for (int m = 0; m < more; ++m, ++k) {
      if (k >= n || at(k) < lo || at(k) > hi) {
        ok = false;
        break;
      }
      c = (c << 6) | (at(k) & 0x3F);
      lo = 0x80;
      hi = 0xBF;
    }
    if (!ok) {
      out.push_back(kReplacement);
      i = k;
      continue;
    }
    if (c >= 0x10000) {
      out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
    i = k;
  }
  return out;
}

std::string from_utf8(std::string_view utf8, int cp) {
  // Ill-formed UTF-8 becomes U+FFFD, which no code page shows: '?'.
  const std::u16string wide = utf8_to_utf16(utf8);
  const CodePage& p = page(cp);
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    // A character outside the basic plane is one '?', not two.
    if (U16_IS_LEAD(wide[i]) && i + 1 < wide.size() && U16_IS_TRAIL(wide[i + 1])) {
      out.push_back('?');
      ++i;
      continue;
    }
    out.push_back(byte_for(p, wide[i]));
  }
  return out;
}

}  // namespace zk::platform
