#include "platform/large_stack.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <exception>

#if defined(__SANITIZE_ADDRESS__)
#define ZK_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZK_ASAN_FIBERS 1
#endif
#endif
#ifdef ZK_ASAN_FIBERS
#include <dlfcn.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace zk::platform {

namespace {

struct LargeStack {
  void* base = nullptr;  // lowest address; its first page is the guard
  std::size_t size = 0;
  bool tried = false;
};
LargeStack g_stack;

// The switch to the large stack and back.
struct Switch {
  ucontext_t caller{};
  ucontext_t callee{};
  void (*fn)(void*) = nullptr;
  void* arg = nullptr;
  std::exception_ptr error;
#ifdef ZK_ASAN_FIBERS
  void* fake_stack = nullptr;
  const void* caller_bottom = nullptr;
  std::size_t caller_size = 0;
#endif
};
Switch* g_active = nullptr;  // set while the large stack is in use

// The sanitizer's own swapcontext warns that it cannot follow the switch;
// the switches here tell it themselves, so they call the C library's.
int switch_context(ucontext_t* from, const ucontext_t* to) {
#ifdef ZK_ASAN_FIBERS
  using Swap = int (*)(ucontext_t*, const ucontext_t*);
  static const Swap swap = [] {
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    void* f = libc ? dlsym(libc, "swapcontext") : nullptr;
    return f ? reinterpret_cast<Swap>(f) : &swapcontext;
  }();
  return swap(from, to);
#else
  return swapcontext(from, to);
#endif
}

bool reserve() {
  if (g_stack.tried) return g_stack.base != nullptr;
  g_stack.tried = true;
  const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
  for (std::size_t size = kLargeStackBytes; size >= (std::size_t{64} << 20); size /= 2) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                   -1, 0);
    if (p == MAP_FAILED) continue;
    // Running off the end faults at once instead of writing into whatever
    // lies below.
    mprotect(p, page, PROT_NONE);
    g_stack.base = p;
    g_stack.size = size;
    return true;
  }
  return false;
}

void entry() {
  Switch* s = g_active;
#ifdef ZK_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(nullptr, &s->caller_bottom, &s->caller_size);
#endif
  try {
    s->fn(s->arg);
  } catch (...) {
    s->error = std::current_exception();
  }
#ifdef ZK_ASAN_FIBERS
  // Leaving for good: this stack's fake frames can go.
  __sanitizer_start_switch_fiber(nullptr, s->caller_bottom, s->caller_size);
#endif
  // Returning resumes the caller through uc_link.
}

}  // namespace

void run_on_large_stack(void (*fn)(void*), void* arg) {
  if (g_active != nullptr || !reserve()) {
    fn(arg);
    return;
  }
  Switch s;
  s.fn = fn;
  s.arg = arg;
  if (getcontext(&s.callee) != 0) {
    fn(arg);
    return;
  }
  s.callee.uc_stack.ss_sp = g_stack.base;
  s.callee.uc_stack.ss_size = g_stack.size;
  s.callee.uc_link = &s.caller;
  makecontext(&s.callee, entry, 0);
  g_active = &s;
#ifdef ZK_ASAN_FIBERS
  __sanitizer_start_switch_fiber(&s.fake_stack, g_stack.base, g_stack.size);
#endif
  switch_context(&s.caller, &s.callee);
#ifdef ZK_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(s.fake_stack, nullptr, nullptr);
#endif
  g_active = nullptr;
  if (s.error) std::rethrow_exception(s.error);
}

std::size_t large_stack_size() { return g_stack.size; }

}  // namespace zk::platform
