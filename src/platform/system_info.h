// What the start-up asks of the system: the OS version, the system's ANSI
// code page and the user's language, the latter two taken from the locale
// (LC_ALL, then LC_MESSAGES, then LANG) and expressed as the Windows numbers
// that the runtime's tables use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zk::platform {

struct OsVersion {
  // The platform ids of the version record: 2 is the NT family, which the
  // runtime's choices (tick interval, 64-bit disk sizes) follow on Linux.
  uint32_t platform_id = 2;
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  std::string system;   // "Linux"
  std::string release;  // the kernel release, e.g. "6.1.0-18-amd64"
};
OsVersion os_version();

// The numbers of a kernel release such as "6.1.0-18-amd64" (6, 1, 0);
// missing parts are 0.
OsVersion parse_release(std::string_view release);

// The locale that names the user's language: the first non-empty of
// LC_ALL, LC_MESSAGES and LANG; empty when none is set.
std::string user_locale();

// The Windows primary language id of a locale name such as "cs_CZ.UTF-8"
// or "nb_NO"; 0 for "C", "POSIX", an empty name and unknown languages.
uint32_t language_id_of_locale(std::string_view locale);

// The ANSI code page Windows uses for the locale: taken from its codeset
// when that names a Windows or ISO code page of the same letters (CP1250,
// ISO-8859-2, KOI8-R ...), else from its language; 1252 where nothing maps.
int ansi_code_page_of_locale(std::string_view locale);

}  // namespace zk::platform
