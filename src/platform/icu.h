// ICU (code pages, case mapping, collation), loaded at its first use. Its
// symbol names carry the library's version; the header's renaming macros
// give the names to look up.
#pragma once

#include <unicode/ucnv.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <string>
#include <string_view>

namespace zk::platform {

struct Icu {
  decltype(&::ucnv_open) ucnv_open;
  decltype(&::ucnv_setToUCallBack) ucnv_setToUCallBack;
  decltype(&::UCNV_TO_U_CALLBACK_STOP) UCNV_TO_U_CALLBACK_STOP;
  decltype(&::ucnv_reset) ucnv_reset;
  decltype(&::ucnv_toUChars) ucnv_toUChars;
  decltype(&::ucnv_close) ucnv_close;
  decltype(&::u_toupper) u_toupper;
  decltype(&::u_tolower) u_tolower;
  decltype(&::u_strFromUTF8WithSub) u_strFromUTF8WithSub;
  decltype(&::u_strToUTF8WithSub) u_strToUTF8WithSub;
  decltype(&::u_strFoldCase) u_strFoldCase;
};

struct IcuCollation {
  decltype(&::ucol_open) ucol_open;
  decltype(&::ucol_close) ucol_close;
  decltype(&::ucol_strcoll) ucol_strcoll;
};

// The tables, or null when ICU cannot be loaded.
const Icu* icu();
const IcuCollation* icu_collation();

// `utf8` with its case folded (the default full folding), as UTF-16.
// Ill-formed bytes become U+FFFD. Without ICU only A-Z fold.
std::u16string fold_case(std::string_view utf8);
// The same as UTF-8 (an unpaired surrogate cannot come out of it).
std::string fold_case_utf8(std::string_view utf8);

}  // namespace zk::platform
