/*
 * Opens the EGL and GL libraries at run time and fills one table of function pointers that the
 * whole process shares. The first call to entries() does the loading and keeps its result, success
 * or failure; the version and extension queries all go through that table. The version and GL
 * extension queries also need a current context and answer 0 or false without one.
 */
#include "platform/gl_loader.h"

#include <dlfcn.h>

#include <cstring>

namespace zk::platform::gl {

namespace {

using GetProc = void* (*)(const char*);

void* find(void* library, GetProc get_proc, const char* name) {
  void* p = library ? ::dlsym(library, name) : nullptr;
  if (!p && get_proc) p = get_proc(name);
  return p;
}

}  // namespace

const Entries* entries() {
  static const Entries* table = []() -> const Entries* {
    // The libraries stay loaded until exit (GL drivers do not unload well).
    void* egl = ::dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!egl) return nullptr;
    auto get_proc = reinterpret_cast<GetProc>(::dlsym(egl, "eglGetProcAddress"));
    if (!get_proc) return nullptr;
    void* lib = ::dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = ::dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    static Entries e;
    // One missing function gives up the whole table, so the forwarders can call an entry without
    // testing it.
    bool ok = true;
#define ZK_GL_LOAD_EGL(name)                                                   \
  e.name = reinterpret_cast<decltype(e.name)>(find(egl, get_proc, #name)); \
  ok = ok && e.name;
#define ZK_GL_LOAD_GL(name)                                                    \
  e.name = reinterpret_cast<decltype(e.name)>(find(lib, get_proc, #name)); \
  ok = ok && e.name;
    ZK_EGL_FUNCTIONS(ZK_GL_LOAD_EGL)
    ZK_GL_FUNCTIONS(ZK_GL_LOAD_GL)
#undef ZK_GL_LOAD_EGL
#undef ZK_GL_LOAD_GL
    return ok ? &e : nullptr;
  }();
  return table;
}

int version() {
  const Entries* e = entries();
  if (!e || !e->eglGetCurrentContext()) return 0;
  const char* v = reinterpret_cast<const char*>(e->glGetString(GL_VERSION));
  if (!v) return 0;
  // "4.5 (Compatibility Profile) Mesa ...", or "OpenGL ES 3.2 ..." for ES.
  while (*v && (*v < '0' || *v > '9')) ++v;
  // "4.5 ..." gives 4 * 10 + 5 = 45. The first digit of the minor number is the only one used.
  int major = 0, minor = 0;
  while (*v >= '0' && *v <= '9') major = major * 10 + (*v++ - '0');
  if (*v == '.') {
    ++v;
    if (*v >= '0' && *v <= '9') minor = *v - '0';
  }
  return major * 10 + minor;
}

namespace {

// Whether the space-separated list holds the name as a whole word.
bool listed(const char* list, const char* name) {
  if (!list) return false;
  const size_t n = std::strlen(name);
  // A hit inside a longer word does not count: GL_EXT_fog is found in GL_EXT_fog_coord, but '_'
  // follows it, so the search goes on behind the hit.
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[n] == '\0' || p[n] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace

bool has_egl_extension(EGLDisplay display, const char* name) {
  const Entries* e = entries();
  return e && listed(e->eglQueryString(display, EGL_EXTENSIONS), name);
}

bool has_gl_extension(const char* name) {
  const Entries* e = entries();
  if (!e || !e->eglGetCurrentContext()) return false;
  return listed(reinterpret_cast<const char*>(e->glGetString(GL_EXTENSIONS)), name);
}

}  // namespace zk::platform::gl
