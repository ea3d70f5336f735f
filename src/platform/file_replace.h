// Replacing a whole file so that a crash at any moment leaves either the
// old contents or the new ones: the new contents go to a fresh file in the
// same folder, reach the disk, and are then renamed over the old file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zk {

// Writes `data` as the new contents of `path` (the target of a symbolic
// link when `path` is one). A new file gets mode 0666 less the umask, an
// existing one keeps its mode. False when the file cannot be written; the
// old file is then untouched.
//
// `probe`, when set, is called before every byte written (with the count
// written so far), then with data.size() before the data is flushed and
// data.size() + 1 before the rename; crash tests end the process there.
bool replace_file(const std::string& path, std::string_view data,
                  void (*probe)(size_t step) = nullptr);

// Whether two paths name one existing file (also through links or other
// spellings): writing the one would replace the other.
bool same_file(const std::string& a, const std::string& b);

enum class FileRead { Ok, Missing, Failed };
// The whole contents of a regular file; `out` is empty unless Ok.
FileRead read_whole_file(const std::string& path, std::string& out);

}  // namespace zk
