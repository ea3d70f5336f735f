// Paths the system provides: the current folder and fresh temporary files.
// Both are UTF-8; the text layer converts them to the current code page.
#pragma once

#include <string>

namespace zk::platform {

// The process's current folder; empty when it cannot be read.
std::string current_directory();

// Creates a new empty file with a unique name beginning with `prefix` in
// the system's temporary folder (TMPDIR, else /tmp) and returns its path.
// The name is chosen and the file created in one step, so no other process
// can take the same name in between. Empty when no file can be created.
std::string temp_file_name(const char* prefix);

}  // namespace zk::platform
