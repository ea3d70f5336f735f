// Display names of files (ALIASES.INI): every folder may hold one file of
// that name with a section per language, "LANGID " and the decimal primary
// language id, whose keys are file names and whose values the names to
// show for them.
#pragma once

#include "values/text.h"

namespace zk::files {

// The display name of the file `name` (a program path): the value found for
// it in its folder's ALIASES.INI under the current language, the language
// chosen at start-up, English, then every other language in table order;
// without one, the file name without folder and extension.
Text alias_of(const Text& name);

// Stores `alias` as the display name of `name` in the current language's
// section of its folder's ALIASES.INI; an empty alias removes the entry.
// False when the file cannot be written.
bool store_alias(const Text& name, const Text& alias);

}  // namespace zk::files
