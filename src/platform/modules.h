// The runtime's own modules (zirko_qt.so: the desktop backend;
// zirko_qt_print.so: its printing; zirko_sdl.so:
// SDL's audio output and devices), each loaded by name at its first use so
// that a run that never needs one never maps it or the libraries it links.
// A module is looked for next to the executable (the build tree, or a
// relocated install's bin/ beside its lib/), then under the install prefix.
#pragma once

#include <string>

namespace zk::platform {

// The path of the module file `file` ("zirko_sdl.so"), or "" when none of
// the places holds one.
std::string find_module(const char* file);

// Loads the module and looks up `entry`; the entry's address (the module
// stays loaded until exit), or null with the reason in `why`.
void* open_module(const char* file, const char* entry, std::string& why);

}  // namespace zk::platform
