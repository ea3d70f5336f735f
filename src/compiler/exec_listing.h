// The compiled exec array as text, one item a line: its index, the name of
// its routine, its operands and where its skip leads. For `zirko
// --list-exec` and for reading what the compiler made of a program.
#pragma once

#include <string>
#include <vector>

#include "interp/exec.h"

namespace zk {

// The name of an exec routine: an element's routine as "NAME (KIND)", the
// interpreter's own by what they do; "?" for a routine no table names.
std::string routine_name(void* routine);

// The listing of `items`, whose main function starts at `main_start`.
std::string list_exec(const std::vector<ExecItem>& items, int32_t main_start);

}  // namespace zk
