/*
 * Reads the working folder and creates temporary files through POSIX calls; both functions turn
 * failure into an empty string, which is the only error sign a caller gets.
 */
#include "platform/system_paths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace zk::platform {

std::string current_directory() {
  std::vector<char> buf(PATH_MAX + 1);
  if (getcwd(buf.data(), buf.size()) == nullptr) return "";
  return buf.data();
}

std::string temp_file_name(const char* prefix) {
  std::string folder;
  if (const char* t = std::getenv("TMPDIR"); t != nullptr && *t != 0) folder = t;
  // The folder part is kept to 255 characters, as programs expect.
  if (folder.empty() || folder.size() > 255 || access(folder.c_str(), W_OK) != 0) folder = "/tmp";
  if (folder.back() != '/') folder.push_back('/');
  std::string path = folder + prefix + "XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return "";
  // mkstemp() has already created the file; closing the descriptor leaves it on disk.
  close(fd);
  return path;
}

}  // namespace zk::platform
