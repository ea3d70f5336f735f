/*
 * Loads ICU at run time and folds text for comparison without regard to case. Both folding
 * functions get the function table from icu() and fall back to ASCII folding when it is null.
 */
#include "platform/icu.h"

#include "platform/lazy_library.h"

// The sonames carry the major version the runtime was built against.
#define ZK_ICU_SONAME(lib) "lib" lib ".so." ZK_LAZY_STR(U_ICU_VERSION_MAJOR_NUM)

namespace zk::platform {

const Icu* icu() {
  // Bound once, on the first call; a failure is kept as null and not tried again. One missing
  // function is enough to fail, so a table in use is complete.
  static const Icu* table = bind_library<Icu>({ZK_ICU_SONAME("icuuc")}, [](LazyLibrary& lib, Icu& t) {
    return ZK_BIND(lib, t, ucnv_open) && ZK_BIND(lib, t, ucnv_setToUCallBack) &&
           ZK_BIND(lib, t, UCNV_TO_U_CALLBACK_STOP) && ZK_BIND(lib, t, ucnv_reset) &&
           ZK_BIND(lib, t, ucnv_toUChars) && ZK_BIND(lib, t, ucnv_close) && ZK_BIND(lib, t, u_toupper) &&
           ZK_BIND(lib, t, u_tolower) && ZK_BIND(lib, t, u_strFromUTF8WithSub) &&
           ZK_BIND(lib, t, u_strToUTF8WithSub) && ZK_BIND(lib, t, u_strFoldCase);
  });
  return table;
}

const IcuCollation* icu_collation() {
  // Collation lives in the i18n library, which needs the common one.
  static const IcuCollation* table =
      icu() ? bind_library<IcuCollation>({ZK_ICU_SONAME("icui18n")}, [](LazyLibrary& lib, IcuCollation& t) {
        return ZK_BIND(lib, t, ucol_open) && ZK_BIND(lib, t, ucol_close) && ZK_BIND(lib, t, ucol_strcoll);
      })
            : nullptr;
  return table;
}

std::u16string fold_case(std::string_view utf8) {
  const Icu* u = icu();
  if (!u) {
    std::u16string out;
    // Each byte becomes one unit, undecoded: 'K' (75) turns into 'k' (107), and bytes above 127
    // pass unchanged.
    for (unsigned char c : utf8) out.push_back(char16_t(c >= 'A' && c <= 'Z' ? c + 32 : c));
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // With no buffer this call only measures. It reports an overflow error in `status`, which must
  // be reset, as ICU functions do nothing when entered with a failure. Malformed input becomes
  // U+FFFD.
  u->u_strFromUTF8WithSub(nullptr, 0, &length, utf8.data(), int32_t(utf8.size()), 0xFFFD, nullptr, &status);
  std::u16string wide(size_t(length), u'\0');
  status = U_ZERO_ERROR;
  u->u_strFromUTF8WithSub(wide.data(), length, nullptr, utf8.data(), int32_t(utf8.size()), 0xFFFD, nullptr,
                          &status);
  if (U_FAILURE(status)) return {};
  // Folding can make a text longer (ß -> ss): ask for the length first.
  status = U_ZERO_ERROR;
  const int32_t folded_length = u->u_strFoldCase(nullptr, 0, wide.data(), length, U_FOLD_CASE_DEFAULT, &status);
  std::u16string folded(size_t(folded_length), u'\0');
  status = U_ZERO_ERROR;
  u->u_strFoldCase(folded.data(), folded_length, wide.data(), length, U_FOLD_CASE_DEFAULT, &status);
  // A buffer filled exactly, with no room for a terminator, is only a warning and passes.
  if (U_FAILURE(status)) return {};
  return folded;
}

std::string fold_case_utf8(std::string_view utf8) {
  const std::u16string wide = fold_case(utf8);
  const Icu* u = icu();
  // Undoes the byte-wise widening of fold_case(), so UTF-8 sequences come back intact.
  if (!u) return std::string(wide.begin(), wide.end());
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u->u_strToUTF8WithSub(nullptr, 0, &length, wide.data(), int32_t(wide.size()), 0xFFFD, nullptr, &status);
  std::string out(size_t(length), '\0');
  status = U_ZERO_ERROR;
  u->u_strToUTF8WithSub(out.data(), length, nullptr, wide.data(), int32_t(wide.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return {};
  return out;
}

}  // namespace zk::platform
