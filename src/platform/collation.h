// The string collation of the user's default locale, case-sensitive, as
// texts compare for ordering. The locale comes from LC_ALL, LC_COLLATE or
// LANG (the first that is set); the C and POSIX locales collate as English.
#pragma once

#include <string>
#include <string_view>

namespace zk::platform {

// <0, 0, >0 as `a` sorts before, equal to or after `b`, over full lengths.
int collate(std::u16string_view a, std::u16string_view b);

// The locale name the collation uses (after the C/POSIX default).
std::string collation_locale();

// Chooses the collation locale again: from `name` when given, else from
// the environment. Tests use it to pin a locale.
void reset_collation(const char* name = nullptr);

}  // namespace zk::platform
