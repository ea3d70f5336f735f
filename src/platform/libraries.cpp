/*
 * Finds shared libraries under a requested or mapped name and calls their entry points through
 * libffi, which is bound at the first call. A handle from open_library goes to find_entry, and the
 * address found there goes to call_entry; close_library ends the use of both.
 */
#include "platform/libraries.h"

#include <dlfcn.h>
#include <ffi.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/lazy_library.h"
#include "platform/settings.h"

namespace zk::platform {

namespace {

// libffi is loaded at the first call into a library.
struct Ffi {
  decltype(&::ffi_prep_cif) ffi_prep_cif;
  decltype(&::ffi_call) ffi_call;
  // A data object, not a function: the symbol's address is itself the type pointer passed to
  // libffi.
  ffi_type* ffi_type_sint64;
};

const Ffi* ffi_library() {
  static const Ffi* table = bind_library<Ffi>({"libffi.so.8"}, [](LazyLibrary& lib, Ffi& t) {
    return ZK_BIND(lib, t, ffi_prep_cif) && ZK_BIND(lib, t, ffi_call) && ZK_BIND(lib, t, ffi_type_sint64);
  });
  return table;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

void* try_open(const std::string& name) {
  if (name.empty()) return nullptr;
  return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

void* open_library(const std::string& given) {
  if (given.empty() || given.find('\0') != std::string::npos) return nullptr;
  std::string name = given;
  const Settings settings = Settings::load(settings_path());
  if (auto mapped = settings.get(kLibrarySection, lower(given))) name = *mapped;
  if (void* h = try_open(name)) return h;
  // A name with a folder stops here, since "lib" would be put before the folder and not before the
  // file name.
  if (name.find('/') != std::string::npos) return nullptr;
  if (void* h = try_open(name + ".so")) return h;
  return try_open("lib" + name + ".so");
}

void close_library(void* library) {
  if (library) dlclose(library);
}

void* find_entry(void* library, const std::string& name) {
  if (!library || name.empty() || name.find('\0') != std::string::npos) return nullptr;
  return dlsym(library, name.c_str());
}

int32_t call_entry(void* entry, std::span<const uint32_t> slots) {
  if (!entry) return 0;
  const Ffi* ffi = ffi_library();
  if (!ffi) return 0;
  const size_t n = slots.size();
  std::vector<ffi_type*> types(n, ffi->ffi_type_sint64);
  std::vector<int64_t> values(n);
  std::vector<void*> args(n);
  for (size_t i = 0; i < n; ++i) {
    // The step through int32_t carries the sign: slot 0xFFFFFFFF is passed as -1, not as
    // 4294967295. `values` has its full size already, so the pointers kept in `args` stay valid.
    values[i] = int64_t(int32_t(slots[i]));
    args[i] = &values[i];
  }
  ffi_cif cif;
  if (ffi->ffi_prep_cif(&cif, FFI_DEFAULT_ABI, unsigned(n), ffi->ffi_type_sint64, types.data()) != FFI_OK) return 0;
  // libffi writes integer results at least a register wide, so the result needs an ffi_arg and is
  // narrowed afterwards.
  ffi_arg result = 0;
  ffi->ffi_call(&cif, FFI_FN(entry), &result, args.data());
  return int32_t(uint32_t(result));
}

}  // namespace zk::platform
