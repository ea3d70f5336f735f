// A large stack for the program thread. Compiling a program and running
// it recurse once per level of nesting of its elements (times the active
// calls when it runs), which goes far deeper than the stack a process
// starts with. The work runs on a stack of its own on the same thread, so
// window systems that expect their first thread see no difference.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace zk::platform {

// The most the large stack reserves; pages are committed only as they are
// used. Where the system refuses that much, smaller sizes are tried.
inline constexpr std::size_t kLargeStackBytes = std::size_t{1} << 30;

// Runs fn(arg) on the large stack and returns when it returns. Already on
// it, or where no such stack can be had, fn runs on the current stack. An
// exception that leaves fn is thrown again here.
void run_on_large_stack(void (*fn)(void*), void* arg);

template <typename F>
void run_on_large_stack(F&& f) {
  using Fn = std::remove_reference_t<F>;
  run_on_large_stack([](void* p) { (*static_cast<Fn*>(p))(); }, const_cast<void*>(static_cast<const void*>(&f)));
}

// The size of the large stack once it is reserved, 0 before or without one.
std::size_t large_stack_size();

}  // namespace zk::platform
