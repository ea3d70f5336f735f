/*
 * Opens an optional library, resolves addresses in it and reports a failure to stderr once per
 * library name.
 */
#include "platform/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <set>

namespace zk::platform {

LazyLibrary::LazyLibrary(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    // RTLD_LOCAL: nothing else binds to the library's symbols by accident.
    handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle_) return;
    const char* e = ::dlerror();
    if (problem_.empty()) problem_ = e ? e : std::string(name) + ": cannot be loaded";
  }
}

LazyLibrary::~LazyLibrary() {
  // Without keep() the library is unmapped here, so addresses got from symbol() must not be used
  // after this object ends.
  if (handle_ && !kept_) ::dlclose(handle_);
}

void* LazyLibrary::symbol(const char* name) {
  if (!handle_) return nullptr;
  void* p = ::dlsym(handle_, name);
  if (!p && problem_.empty()) problem_ = std::string("no entry point ") + name;
  return p;
}

void report_missing_library(const char* what, const std::string& problem) {
  static std::mutex m;
  static std::set<std::string> said;
  std::lock_guard<std::mutex> lock(m);
  // A second report for the same `what` prints nothing, even when its problem differs.
  if (!said.insert(what).second) return;
  std::fprintf(stderr, "zirko: %s cannot be used (%s)\n", what, problem.c_str());
}

}  // namespace zk::platform
