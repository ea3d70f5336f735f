// Optional libraries loaded by name at their first use, so that a run that
// never needs one never maps it (start-up pays only for what it uses). Each
// user keeps a small table of the entry points it calls, typed from the
// library's own header:
//
//   struct Sndfile {
//     decltype(&::sf_close) sf_close;
//   };
//   const Sndfile* sndfile() {
//     static const Sndfile* table = platform::bind_library<Sndfile>(
//         {"libsndfile.so.1"}, [](platform::LazyLibrary& lib, Sndfile& t) {
//           return ZK_BIND(lib, t, sf_close);
//         });
//     return table;
//   }
//
// The table is null when the library or one of its entry points is not
// there; the caller then does what it does without the library (a file it
// cannot decode, no fonts, ...), and one line on stderr says why.
#pragma once

#include <initializer_list>
#include <string>

namespace zk::platform {

class LazyLibrary {
 public:
  // Opens the first of `names` (sonames) that loads.
  explicit LazyLibrary(std::initializer_list<const char*> names);
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // The address of `name`, or null (the first name missing is kept for the
  // message).
  void* symbol(const char* name);
  template <class F>
  bool bind(F& slot, const char* name) {
    void* p = symbol(name);
    slot = reinterpret_cast<F>(p);
    return p != nullptr;
  }
  // Why the library cannot be used ("" while it can).
  const std::string& problem() const { return problem_; }
  // The library stays loaded until the process ends.
  void keep() { kept_ = true; }
  ~LazyLibrary();

 private:
  void* handle_ = nullptr;
  bool kept_ = false;
  std::string problem_;
};

// Says once on stderr that `what` is not available and why.
void report_missing_library(const char* what, const std::string& problem);

// Loads the library and fills a table of type T with `bind_all(lib, table)`;
// the table (alive until exit) or null, with one line on stderr.
template <class T, class F>
const T* bind_library(std::initializer_list<const char*> names, F bind_all) {
  LazyLibrary lib(names);
  if (!lib.loaded()) {
    report_missing_library(*names.begin(), lib.problem());
    return nullptr;
  }
  static T table{};
  if (!bind_all(lib, table)) {
    report_missing_library(*names.begin(), lib.problem());
    return nullptr;
  }
  lib.keep();
  return &table;
}

}  // namespace zk::platform

// Binds the table member `entry` to the library's symbol of the same name.
// The name is expanded first, so that a header's renaming macro (a library
// that puts its version into its symbol names) gives the real symbol.
#define ZK_LAZY_STR2(x) #x
#define ZK_LAZY_STR(x) ZK_LAZY_STR2(x)
#define ZK_BIND(lib, table, entry) (lib).bind((table).entry, ZK_LAZY_STR(entry))
