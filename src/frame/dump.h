// The state dump of deterministic runs: every global variable and list of
// the program by its name with its value, one per line, in a stable form.
#pragma once

#include <string>

namespace zk {

std::string dump_globals();

}  // namespace zk
