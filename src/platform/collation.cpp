/*
 * Orders UTF-16 texts with one process-wide ICU collator, opened when a comparison or a locale
 * query first needs it and kept until a locale is chosen again. Without a collator, texts still
 * compare, by their code units.
 */
#include "platform/collation.h"

#include <cstdlib>
#include <memory>

#include "platform/icu.h"

namespace zk::platform {

namespace {

struct CollatorCloser {
  void operator()(UCollator* c) const {
    if (c) icu_collation()->ucol_close(c);
  }
};

struct State {
  std::string locale;
  std::unique_ptr<UCollator, CollatorCloser> collator;
};

std::string locale_from_environment() {
  for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    // A variable set to an empty string counts as unset, so an empty LC_ALL lets LANG decide.
    const char* v = std::getenv(var);
    if (v != nullptr && *v != 0) return v;
  }
  return "";
}

// "cs_CZ.UTF-8@euro" -> "cs_CZ"; C, POSIX and nothing -> "en".
std::string normalise(std::string name) {
  const size_t cut = name.find_first_of(".@");
  if (cut != std::string::npos) name.resize(cut);
  if (name.empty() || name == "C" || name == "POSIX") return "en";
  return name;
}

State& state() {
  static State s;
  return s;
}

void choose(const char* name) {
  State& s = state();
  s.locale = normalise(name ? std::string(name) : locale_from_environment());
  // Dropped first, so that without ICU no collator of the previous locale stays behind the new
  // name.
  s.collator.reset();
  const IcuCollation* u = icu_collation();
  if (!u) return;
  UErrorCode status = U_ZERO_ERROR;
  s.collator.reset(u->ucol_open(s.locale.c_str(), &status));
  // ICU's warnings are not failures: a locale opened with fallback data keeps its own name.
  if (U_FAILURE(status) || !s.collator) {
    status = U_ZERO_ERROR;
    s.locale = "en";
    s.collator.reset(u->ucol_open("en", &status));
  }
}

UCollator* collator() {
  if (!state().collator) choose(nullptr);
  return state().collator.get();
}

}  // namespace

int collate(std::u16string_view a, std::u16string_view b) {
  UCollator* c = collator();
  // Code unit order: "Z" (0x5A) sorts before "a" (0x61).
  if (c == nullptr) return a.compare(b);
  const UCollationResult r = icu_collation()->ucol_strcoll(c, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()));
  return r == UCOL_LESS ? -1 : (r == UCOL_EQUAL ? 0 : 1);
}

std::string collation_locale() {
  // Called for its effect: the locale is empty until the first choice.
  collator();
  return state().locale;
}

void reset_collation(const char* name) { choose(name); }

}  // namespace zk::platform
