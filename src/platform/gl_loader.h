// OpenGL and EGL for the render back-end (gl_render.cpp), loaded by name at
// the first 3D context: EGL from libEGL.so.1, GL from libOpenGL.so.0 or
// libGL.so.1 (what the library does not export comes from
// eglGetProcAddress). Nothing is linked, so a run without 3D maps neither.
//
// The back-end calls the GL and EGL functions by their usual names: in
// this namespace each name is a forwarder to the loaded entry point, so
// every function the back-end calls must be in the lists below (a missing
// one does not compile, since the headers only declare it).
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#define EGL_EGLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#define ZK_EGL_FUNCTIONS(X)                                                                          \
  X(eglBindAPI) X(eglChooseConfig) X(eglCreateContext) X(eglDestroyContext) X(eglGetCurrentContext) \
  X(eglInitialize) X(eglMakeCurrent) X(eglQueryString) X(eglGetPlatformDisplayEXT) X(eglQueryDevicesEXT)

#define ZK_GL_FUNCTIONS(X)                                                                           \
  X(glActiveTexture) X(glAlphaFunc) X(glBegin) X(glBindFramebuffer) X(glBindRenderbuffer)            \
  X(glBindTexture) X(glBlendFunc) X(glCheckFramebufferStatus) X(glClear) X(glClearColor)             \
  X(glClientActiveTexture) X(glColor4fv) X(glColorMask) X(glColorMaterial) X(glColorPointer)         \
  X(glCullFace) X(glDeleteFramebuffers) X(glDeleteRenderbuffers) X(glDeleteTextures) X(glDepthFunc)  \
  X(glDepthMask) X(glDisable) X(glDisableClientState) X(glDrawElements) X(glEnable)                  \
  X(glEnableClientState) X(glEnd) X(glFinish) X(glFogf) X(glFogfv) X(glFogi)                         \
  X(glFramebufferRenderbuffer) X(glFrontFace) X(glGenFramebuffers) X(glGenRenderbuffers)             \
  X(glGenTextures) X(glGenerateMipmap) X(glGetError) X(glGetIntegerv) X(glGetString) X(glHint)       \
  X(glLightModelfv) X(glLightModeli) X(glLightf) X(glLightfv) X(glLoadMatrixf) X(glMaterialf)        \
  X(glMaterialfv) X(glMatrixMode) X(glMultMatrixf) X(glMultiTexCoord2fv) X(glNormal3fv)              \
  X(glNormalPointer) X(glPixelStorei) X(glPolygonMode) X(glReadPixels) X(glRenderbufferStorage)      \
  X(glShadeModel) X(glStencilFunc) X(glStencilMask) X(glStencilOp) X(glTexCoordPointer) X(glTexEnvf) \
  X(glTexEnvi) X(glTexImage2D) X(glTexParameteri) X(glVertex3fv) X(glVertexPointer) X(glViewport)     \
  X(glColor4f) X(glIsEnabled) X(glLoadIdentity) X(glPolygonOffset) X(glPopMatrix) X(glPushMatrix)    \
  X(glVertex2f) X(glAttachShader) X(glCompileShader) X(glCreateProgram) X(glCreateShader)             \
  X(glDeleteProgram) X(glDeleteShader) X(glGetProgramiv) X(glGetShaderiv) X(glGetUniformLocation)    \
  X(glLinkProgram) X(glShaderSource) X(glUniform1fv) X(glUniform1i) X(glUniform1iv) X(glUseProgram)

namespace zk::platform::gl {

struct Entries {
#define ZK_GL_ENTRY(name) decltype(&::name) name = nullptr;
  ZK_EGL_FUNCTIONS(ZK_GL_ENTRY)
  ZK_GL_FUNCTIONS(ZK_GL_ENTRY)
#undef ZK_GL_ENTRY
};

// The loaded entry points, or null when EGL, GL or one of the functions is
// not there (3D then stays off). Loaded once.
const Entries* entries();

// The context's GL version as major * 10 + minor (from GL_VERSION); 0
// without a current context.
int version();
// Whether the display (EGL_NO_DISPLAY: the client) has the extension.
bool has_egl_extension(EGLDisplay display, const char* name);
// Whether the current GL context has the extension.
bool has_gl_extension(const char* name);

}  // namespace zk::platform::gl

namespace zk::platform {
namespace {

// Forwarders in the back-end's namespace: they hide the global
// declarations of the headers, which are never called (nor linked).
#define ZK_GL_FORWARD(name)                            \
  template <class... A>                                \
  inline auto name(A... a) {                           \
    return gl::entries()->name(a...);                  \
  }
ZK_EGL_FUNCTIONS(ZK_GL_FORWARD)
ZK_GL_FUNCTIONS(ZK_GL_FORWARD)
#undef ZK_GL_FORWARD

}  // namespace
}  // namespace zk::platform
