/*
 * Locates module files by trying a fixed order of places, and loads the first one that has the
 * wanted entry point. Both public functions take their candidates from places(), so they search
 * alike.
 */
#include "platform/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace zk::platform {

namespace {

std::vector<std::string> places(const char* file) {
  std::vector<std::string> out;
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    // readlink adds no terminator, so the length comes from `n`. Erasing after the last slash
    // turns "/a/bin/prog" into "/a/bin/".
    std::string dir(self, static_cast<size_t>(n));
    dir.erase(dir.rfind('/') + 1);
    out.push_back(dir + file);
    out.push_back(dir + ZK_MODULE_RELDIR "/" + file);
  }
  out.push_back(std::string(ZK_MODULE_DIR "/") + file);
  return out;
}

}  // namespace

std::string find_module(const char* file) {
  for (const std::string& path : places(file))
    if (::access(path.c_str(), R_OK) == 0) return path;
  return "";
}

void* open_module(const char* file, const char* entry, std::string& why) {
  why = std::string(file) + " not found";
  for (const std::string& path : places(file)) {
    if (::access(path.c_str(), R_OK) != 0) continue;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* e = ::dlerror();
      // A failed candidate does not end the search; `why` keeps the reason of the last one that
      // was readable.
      why = e ? e : path + ": cannot be loaded";
      continue;
    }
    if (void* p = ::dlsym(module, entry)) return p;
    why = path + ": not a module of this runtime (no " + entry + ")";
    ::dlclose(module);
  }
  return nullptr;
}

}  // namespace zk::platform
