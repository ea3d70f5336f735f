/*
 * Turns what Linux reports about itself into the numbers a Windows program expects. os_version
 * takes the kernel's release string and has parse_release pick the numbers out of it. The two
 * locale functions share split_locale, which cuts a locale name into normalised parts that are
 * then looked up in fixed tables. Nothing is cached, and an unknown name gives a fallback value
 * instead of an error.
 */
#include "platform/system_info.h"

#include <sys/utsname.h>

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace zk::platform {

namespace {

struct LocaleParts {
  std::string language;   // lower case, "cs"
  std::string territory;  // upper case, "CZ"
  std::string codeset;    // upper case without '-' and '_', "UTF8", "ISO88592"
};

// "cs_CZ.UTF-8" gives "cs", "CZ" and "UTF8". Missing parts stay empty, so "C" gives just the
// language "c".
LocaleParts split_locale(std::string_view name) {
  LocaleParts p;
  // The modifier comes last in a locale name and is cut first; otherwise "ca_ES.ISO-8859-15@euro"
  // would carry "@euro" into the codeset.
  if (const size_t at = name.find('@'); at != std::string_view::npos) name = name.substr(0, at);
  std::string_view codeset;
  if (const size_t dot = name.find('.'); dot != std::string_view::npos) {
    codeset = name.substr(dot + 1);
    name = name.substr(0, dot);
  }
  std::string_view territory;
  if (const size_t us = name.find('_'); us != std::string_view::npos) {
    territory = name.substr(us + 1);
    name = name.substr(0, us);
  }
  // The cast matters: tolower and toupper are undefined for negative char values.
  for (char c : name) p.language += char(std::tolower(static_cast<unsigned char>(c)));
  for (char c : territory) p.territory += char(std::toupper(static_cast<unsigned char>(c)));
  for (char c : codeset)
    if (c != '-' && c != '_') p.codeset += char(std::toupper(static_cast<unsigned char>(c)));
  return p;
}

struct LanguageEntry {
  const char* language;
  uint32_t id;   // Windows primary language id
  int code_page;  // ANSI code page Windows uses for it
};

// Languages of the runtime's table first, then others whose ids and code
// pages programs may still see.
constexpr LanguageEntry kLanguages[] = {
    {"bg", 2, 1251},  {"cs", 5, 1250},  {"da", 6, 1252},  {"de", 7, 1252},
    {"el", 8, 1253},  {"en", 9, 1252},  {"es", 10, 1252}, {"fi", 11, 1252},
    {"fr", 12, 1252}, {"hu", 14, 1250}, {"is", 15, 1252}, {"it", 16, 1252},
    {"nl", 19, 1252}, {"no", 20, 1252}, {"nb", 20, 1252}, {"nn", 20, 1252},
    {"pl", 21, 1250}, {"pt", 22, 1252}, {"ro", 24, 1250}, {"ru", 25, 1251},
    {"hr", 26, 1250}, {"sk", 27, 1250}, {"sq", 28, 1250}, {"sv", 29, 1252},
    {"tr", 31, 1254},
    {"ar", 1, 1256},  {"ca", 3, 1252},  {"zh", 4, 936},   {"he", 13, 1255},
    {"ja", 17, 932},  {"ko", 18, 949},  {"th", 30, 874},  {"ur", 32, 1256},
    {"id", 33, 1252}, {"uk", 34, 1251}, {"be", 35, 1251}, {"sl", 36, 1250},
    {"et", 37, 1257}, {"lv", 38, 1257}, {"lt", 39, 1257}, {"fa", 41, 1256},
    {"vi", 42, 1258}, {"eu", 45, 1252}, {"mk", 47, 1251}, {"af", 54, 1252},
    {"kk", 63, 1251}, {"ga", 60, 1252}, {"ms", 62, 1252}, {"gl", 86, 1252},
};

// Matches the lower-case language exactly and returns a pointer into the static table, or null for
// names such as "c", "posix" or an empty one.
const LanguageEntry* find_entry(const std::string& language) {
  for (const LanguageEntry& e : kLanguages)
    if (language == e.language) return &e;
  return nullptr;
}

// Codesets that are themselves one of the Windows ANSI pages or the ISO
// page with the same letters.
int code_page_of_codeset(const std::string& cs) {
  if (cs.size() == 6 && cs.compare(0, 2, "CP") == 0 && cs.compare(2, 3, "125") == 0)
    return 1250 + (cs[5] - '0');
  if (cs.size() == 11 && cs.compare(0, 7, "WINDOWS") == 0 && cs.compare(7, 3, "125") == 0)
    return 1250 + (cs[10] - '0');
  struct Named { const char* name; int cp; };
  static constexpr Named kNamed[] = {
      {"ISO88591", 1252}, {"ISO885915", 1252}, {"ISO88592", 1250}, {"ISO88595", 1251},
      {"KOI8R", 1251},    {"KOI8U", 1251},     {"ISO88597", 1253}, {"ISO88599", 1254},
      {"ISO88598", 1255}, {"ISO88596", 1256},  {"ISO885913", 1257}, {"ISO88594", 1257},
  };
  for (const Named& n : kNamed)
    if (cs == n.name) return n.cp;
  return 0;
}

}  // namespace

OsVersion parse_release(std::string_view release) {
  OsVersion v;
  v.release = std::string(release);
  uint32_t* parts[] = {&v.major, &v.minor, &v.build};
  const char* p = release.data();
  const char* end = p + release.size();
  // In "6.1.0-18-amd64" the loop reads 6, 1 and 0 and leaves the rest. It stops at the first part
  // that is no number or has no '.' after it, so "6.8-rc1" gives 6, 8 and a build of 0.
  for (uint32_t* part : parts) {
    const auto r = std::from_chars(p, end, *part);
    if (r.ec != std::errc()) break;
    p = r.ptr;
    if (p == end || *p != '.') break;
    ++p;
  }
  return v;
}

OsVersion os_version() {
  struct utsname u{};
  // If uname fails, the numbers are 0 and the names empty, while platform_id keeps its default.
  if (::uname(&u) != 0) return OsVersion{};
  OsVersion v = parse_release(u.release);
  v.system = u.sysname;
  return v;
}

std::string user_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return {};
}

uint32_t language_id_of_locale(std::string_view locale) {
  const LocaleParts p = split_locale(locale);
  const LanguageEntry* e = find_entry(p.language);
  return e ? e->id : 0;
}

int ansi_code_page_of_locale(std::string_view locale) {
  const LocaleParts p = split_locale(locale);
  // The codeset goes before the language: "en_US.ISO-8859-2" gives 1250, although English alone
  // would give 1252.
  if (const int cp = code_page_of_codeset(p.codeset)) return cp;
  const LanguageEntry* e = find_entry(p.language);
  if (!e) return 1252;
  // The table holds one page per language, but Chinese needs two: "zh_CN.UTF-8" gives the 936 of
  // the table, while "zh_TW.UTF-8" gives 950 for the traditional script.
  if (e->id == 4 && (p.territory == "TW" || p.territory == "HK" || p.territory == "MO")) return 950;
  return e->code_page;
}

}  // namespace zk::platform
