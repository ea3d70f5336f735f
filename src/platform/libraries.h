// Shared libraries and calls into them: loading by name, looking up entry
// points, and calling an entry point with a list of 32-bit argument slots
// as the machine's C calling convention passes integers and pointers.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zk::platform {

// The library's handle, or null. `name` is tried as it stands, then with
// ".so" appended, then as "lib" + name + ".so" (the last two only for names
// without a folder). A name that the settings store's [libraries] section
// maps (key: the name in lower case) is replaced by its value first, so
// that a program written for another system finds its Linux counterpart;
// a name mapped to nothing finds nothing.
void* open_library(const std::string& name);
void close_library(void* library);
// The entry point's address, or null.
void* find_entry(void* library, const std::string& name);

// Calls `entry` with one argument per slot, each slot sign-extended to the
// width of an integer register, and gives the low 32 bits of the integer
// result. Floating-point results are not taken.
int32_t call_entry(void* entry, std::span<const uint32_t> slots);

// The section of the settings store that maps library names.
inline constexpr const char* kLibrarySection = "libraries";

}  // namespace zk::platform
