/*
 * Checks tables that turn POSIX locale names into Windows language ids and ANSI code pages, and
 * the splitting of a kernel release into numbers. Fixed strings are used almost throughout, so the
 * results do not hang on the host's locale.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

namespace zk::platform {
namespace {

TEST(SystemInfo, LocaleLanguagesMapToWindowsLanguageIds) {
  struct Case { const char* locale; uint32_t id; };
  // The language before the underscore decides here, in either case: de_AT@euro gives 7 whatever
  // its country and modifier. Unknown or missing languages give 0.
  const Case cases[] = {
      {"cs_CZ.UTF-8", 5},  {"sk_SK", 27},       {"pl_PL.UTF-8", 21}, {"de_AT@euro", 7},
      {"en_GB.utf8", 9},   {"bg_BG", 2},        {"da_DK", 6},        {"el_GR", 8},
      {"es_ES", 10},       {"fi_FI", 11},       {"fr_CA", 12},       {"hu_HU", 14},
      {"is_IS", 15},       {"it_IT", 16},       {"nl_BE", 19},       {"no_NO", 20},
      {"nb_NO.UTF-8", 20}, {"nn_NO", 20},       {"pt_BR", 22},       {"ro_RO", 24},
      {"ru_RU.KOI8-R", 25}, {"hr_HR", 26},      {"sq_AL", 28},       {"sv_SE", 29},
      {"tr_TR", 31},       {"CS_cz", 5},        {"C", 0},            {"POSIX", 0},
      {"C.UTF-8", 0},      {"", 0},             {"xx_YY", 0},        {"he_IL", 13},
  };
  for (const Case& c : cases) EXPECT_EQ(language_id_of_locale(c.locale), c.id) << c.locale;
}

TEST(SystemInfo, AnsiCodePageOfTheLocale) {
  struct Case { const char* locale; int cp; };
  // Chinese needs the country as well: zh_CN gives 936, zh_TW 950. UTF-8 and KOI8-R name no such
  // page, so the language decides; unknown locales fall back to 1252.
  const Case cases[] = {
      {"cs_CZ.UTF-8", 1250}, {"pl_PL", 1250},   {"hu_HU", 1250},  {"hr_HR", 1250},
      {"sk_SK", 1250},       {"ro_RO", 1250},   // the system page, not the language row's
      {"ru_RU.UTF-8", 1251}, {"bg_BG", 1251},   {"uk_UA", 1251},  {"el_GR", 1253},
      {"tr_TR", 1254},       {"he_IL", 1255},   {"ar_EG", 1256},  {"lt_LT", 1257},
      {"fi_FI", 1252},       {"sv_SE", 1252},   {"de_DE", 1252},  {"en_US", 1252},
      {"C", 1252},           {"POSIX", 1252},   {"", 1252},       {"xx_YY", 1252},
      {"zh_CN", 936},        {"zh_TW.UTF-8", 950}, {"ja_JP", 932},
      // A codeset that is itself a Windows or ISO page decides.
      {"en_US.CP1251", 1251}, {"de_DE.ISO-8859-2", 1250}, {"ru_RU.KOI8-R", 1251},
      {"fr_FR.ISO-8859-15", 1252}, {"x.windows-1257", 1257},
  };
  for (const Case& c : cases) EXPECT_EQ(ansi_code_page_of_locale(c.locale), c.cp) << c.locale;
}

TEST(SystemInfo, KernelReleaseNumbers) {
  struct Case { const char* release; uint32_t major, minor, build; };
  const Case cases[] = {
      {"6.1.0-18-amd64", 6, 1, 0}, {"5.15.153.1-microsoft", 5, 15, 153},
      {"4.19", 4, 19, 0},          {"", 0, 0, 0},  {"abc", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const OsVersion v = parse_release(c.release);
    EXPECT_EQ(v.major, c.major) << c.release;
    EXPECT_EQ(v.minor, c.minor) << c.release;
    EXPECT_EQ(v.build, c.build) << c.release;
  }
  EXPECT_EQ(os_version().platform_id, 2u);
  // The text depends on the running kernel, so only its presence can be checked.
  EXPECT_FALSE(os_version().release.empty());
}

}  // namespace
}  // namespace zk::platform
