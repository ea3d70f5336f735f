// Build step: writes the tables of the single-byte code pages that program
// texts use (874, 1250-1258) as C++ arrays, from the system's ICU
// converters, so that the runtime has them without loading ICU. The
// derivation is the one platform/codepage.cpp applies to other code pages
// at run time. Usage: codepages_gen OUTPUT.cpp
#include <unicode/ucnv.h>
#include <unicode/uchar.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

constexpr int kPages[] = {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};

struct Page {
  std::array<char16_t, 256> to_wide{};
  std::array<bool, 256> defined{};
  std::array<uint8_t, 256> upper{};
  std::array<uint8_t, 256> lower{};
};

bool build(int cp, Page& page) {
  const std::string name = "windows-" + std::to_string(cp);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status)) return false;
  status = U_ZERO_ERROR;
  ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  std::map<char16_t, uint8_t> from_wide;
  for (int b = 0; b < 256; ++b) {
    const char in = char(b);
    UChar out[4];
    status = U_ZERO_ERROR;
    ucnv_reset(conv);
    const int32_t n = ucnv_toUChars(conv, out, 4, &in, 1, &status);
    if (U_SUCCESS(status) && n == 1) {
      page.to_wide[size_t(b)] = out[0];
      page.defined[size_t(b)] = true;
      from_wide.emplace(out[0], uint8_t(b));
    } else {
      page.to_wide[size_t(b)] = 0xFFFD;
    }
  }
  ucnv_close(conv);
  for (int b = 0; b < 256; ++b) {
    page.upper[size_t(b)] = page.lower[size_t(b)] = uint8_t(b);
    if (!page.defined[size_t(b)]) continue;
    const UChar32 c = page.to_wide[size_t(b)];
    const UChar32 up = u_toupper(c), low = u_tolower(c);
    if (up <= 0xFFFF) {
      auto it = from_wide.find(char16_t(up));
      if (it != from_wide.end()) page.upper[size_t(b)] = it->second;
    }
    if (low <= 0xFFFF) {
      auto it = from_wide.find(char16_t(low));
      if (it != from_wide.end()) page.lower[size_t(b)] = it->second;
    }
  }
  return true;
}

template <class T>
void row(std::ofstream& out, const char* name, const std::array<T, 256>& a) {
  out << "     ." << name << " = {";
  for (size_t i = 0; i < 256; ++i) out << (i ? "," : "") << (i % 16 == 0 ? "\n        " : " ") << unsigned(a[i]);
  out << "},\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: codepages_gen OUTPUT.cpp\n");
    return 2;
  }
  std::ofstream out(argv[1]);
  out << "// Written by codepages_gen from the ICU converters at build time.\n"
         "#include \"platform/codepage_tables.h\"\n\n"
         "namespace zk::platform {\n\n"
         "const BuiltInCodePage kBuiltInCodePages[] = {\n";
  int count = 0;
  for (int cp : kPages) {
    Page p;
    if (!build(cp, p)) continue;  // a code page this ICU does not have comes from ICU at run time, or falls back
    out << "    {.code_page = " << cp << ",\n";
    row(out, "to_wide", p.to_wide);
    row(out, "defined", p.defined);
    row(out, "upper", p.upper);
    row(out, "lower", p.lower);
    out << "    },\n";
    ++count;
  }
  out << "};\n\nconst int kBuiltInCodePageCount = " << count << ";\n\n}  // namespace zk::platform\n";
  out.close();
  return out ? 0 : 1;
}
