// The state dump of deterministic runs: every global variable and list of
// the program by its name with its value, one per line, in a stable form.
#pragma once

#include <string>

namespace zk {

// With `exact`, every number is followed by its bits as a hexadecimal
// double, so that two runs can be compared bit for bit.
std::string dump_globals(bool exact = false);

}  // namespace zk
