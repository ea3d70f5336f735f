#include "platform/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>
#include <map>
#include <memory>
#include <string>

namespace zk::platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Everything the runtime needs of one single-byte code page, derived once
// from the system's converter: the byte-to-Unicode table, the inverse as a
// map, and the case tables that keep the byte within the code page.
struct CodePage {
  std::array<char16_t, 256> to_wide{};
  std::array<bool, 256> defined{};
  std::map<char16_t, uint8_t> from_wide;
  std::array<uint8_t, 256> upper{};
  std::array<uint8_t, 256> lower{};
};

std::unique_ptr<CodePage> build(int cp) {
  const std::string name = "windows-" + std::to_string(cp);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status)) return nullptr;
  status = U_ZERO_ERROR;
  ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  auto page = std::make_unique<CodePage>();
  for (int b = 0; b < 256; ++b) {
    const char in = char(b);
    UChar out[4];
    status = U_ZERO_ERROR;
    ucnv_reset(conv);
    const int32_t n = ucnv_toUChars(conv, out, 4, &in, 1, &status);
    if (U_SUCCESS(status) && n == 1) {
      page->to_wide[size_t(b)] = out[0];
      page->defined[size_t(b)] = true;
      page->from_wide.emplace(out[0], uint8_t(b));
    } else {
      page->to_wide[size_t(b)] = kReplacement;
    }
  }
  ucnv_close(conv);
  for (int b = 0; b < 256; ++b) {
    page->upper[size_t(b)] = page->lower[size_t(b)] = uint8_t(b);
    if (!page->defined[size_t(b)]) continue;
    const UChar32 c = page->to_wide[size_t(b)];
    const UChar32 up = u_toupper(c), low = u_tolower(c);
    // Only a round-trip mapping counts: a best-fit byte would change the letter.
    if (up <= 0xFFFF) {
      auto it = page->from_wide.find(char16_t(up));
      if (it != page->from_wide.end()) page->upper[size_t(b)] = it->second;
    }
    if (low <= 0xFFFF) {
      auto it = page->from_wide.find(char16_t(low));
      if (it != page->from_wide.end()) page->lower[size_t(b)] = it->second;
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
        built->from_wide.emplace(char16_t(b), uint8_t(b));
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
  const CodePage& p = page(cp);
  auto it = p.from_wide.find(wc);
  return it == p.from_wide.end() ? '?' : char(it->second);
}

uint8_t to_upper_byte(uint8_t b, int cp) { return page(cp).upper[b]; }
uint8_t to_lower_byte(uint8_t b, int cp) { return page(cp).lower[b]; }

std::string to_utf8(std::string_view bytes, int cp) {
  const CodePage& p = page(cp);
  std::u16string wide(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) wide[i] = p.to_wide[uint8_t(bytes[i])];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = 0;
  u_strToUTF8(nullptr, 0, &n, wide.data(), int32_t(wide.size()), &status);
  std::string out(size_t(n), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), n, nullptr, wide.data(), int32_t(wide.size()), &status);
  return U_SUCCESS(status) ? out : std::string();
}

std::string from_utf8(std::string_view utf8, int cp) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = 0;
  // Ill-formed UTF-8 becomes U+FFFD, which no code page shows: '?'.
  u_strFromUTF8WithSub(nullptr, 0, &n, utf8.data(), int32_t(utf8.size()), kReplacement, nullptr,
                       &status);
  std::u16string wide(size_t(n), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(wide.data(), n, nullptr, utf8.data(), int32_t(utf8.size()), kReplacement,
                       nullptr, &status);
  if (U_FAILURE(status)) return std::string();
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    // A character outside the basic plane is one '?', not two.
    if (U16_IS_LEAD(wide[i]) && i + 1 < wide.size() && U16_IS_TRAIL(wide[i + 1])) {
      out.push_back('?');
      ++i;
      continue;
    }
    out.push_back(wide_to_byte(wide[i], cp));
  }
  return out;
}

}  // namespace zk::platform
