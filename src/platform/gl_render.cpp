// The OpenGL render back-end: a compatibility-profile context made through
// EGL without a window (Mesa's surfaceless platform, else the device
// platform), drawing into a framebuffer object of the viewport's size with
// the fixed-function pipeline. GL and EGL are loaded by name at the first
// context (platform/gl_loader.h); without them no context is made and 3D
// stays off.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/gl_loader.h"
#include "platform/render3d.h"

namespace zk::platform {

namespace {

// Probes for the libraries without keeping them: each handle is closed again, and gl::entries()
// opens its own for good. The answer is kept for the life of the process.
bool egl_library_present() {
  static const bool present = [] {
    void* h = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!h) return false;
    dlclose(h);
    void* gl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!gl) gl = dlopen("libOpenGL.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!gl) return false;
    dlclose(gl);
    return true;
  }();
  return present;
}

// One EGL display for the process, initialised on first use.
EGLDisplay egl_display() {
  // The lambda runs once, so a failure is kept too and not tried again. All GlRender objects share
  // this display, which is why their destructor destroys the context but does not terminate the
  // display.
  static EGLDisplay display = [] {
    EGLDisplay d = EGL_NO_DISPLAY;
    // Asked without a display, the query covers the client extensions, which must be known before
    // a display is made. Without loaded entry points it answers false, so no forwarder here runs
    // on a null table.
    if (gl::has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
      d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) return d;
    if (gl::has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_device")) {
      EGLDeviceEXT devices[4];
      EGLint n = 0;
      if (eglQueryDevicesEXT(4, devices, &n) && n > 0) {
        d = eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[0], nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) return d;
      }
    }
    return EGL_NO_DISPLAY;
  }();
  return display;
}

// Indexed by the caller's blend factor, which blending() clamps to 0..9; 4 and 5, for example, are
// source alpha and one minus source alpha.
const GLenum kBlendFactors[10] = {GL_ZERO,      GL_ONE,           GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                  GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                  GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
// Indexed by the caller's comparison, which depth_test() and stencil_function() clamp to 1..8; 4,
// for example, is GL_LEQUAL.
const GLenum kComparisons[9] = {GL_ALWAYS, GL_NEVER,  GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};

// The lighting of lit objects, per vertex. Every light adds its ambient,
// diffuse and specular parts; a point or spot light only within its range,
// weakened by 1 / (constant + linear d + quadratic d²) at distance d. A
// spot light lights fully inside the inner cone, not at all outside the
// outer cone, and in between by ((cos a - cos outer/2) / (cos inner/2 -
// cos outer/2)) ^ falloff, a being the angle between its axis and the line
// to the vertex. The fixed-function stages do the rest (textures, fog,
// alpha test); the specular part is added after the textures.
constexpr const char* kLightingShader = R"(#version 120
uniform int zk_on[8];
uniform int zk_type[8];
uniform float zk_range[8];
uniform float zk_cos_inner[8];
uniform float zk_cos_outer[8];
uniform float zk_falloff[8];
uniform int zk_vertex_colours;
uniform int zk_slots;  // the slots from 0 that may be on
void main() {
  vec4 eye = gl_ModelViewMatrix * gl_Vertex;
  vec3 p = eye.xyz / eye.w;
  vec3 n = gl_NormalMatrix * gl_Normal;
  float nl = length(n);
  n = nl > 0.0 ? n / nl : vec3(0.0);
  float pl = length(p);
  vec3 v = pl > 0.0 ? -p / pl : vec3(0.0, 0.0, 1.0);
  vec4 diffuse = zk_vertex_colours != 0 ? gl_Color : gl_FrontMaterial.diffuse;
  vec4 ambient = zk_vertex_colours != 0 ? gl_Color : gl_FrontMaterial.ambient;
  vec3 colour = gl_FrontMaterial.emission.rgb + ambient.rgb * gl_LightModel.ambient.rgb;
  vec3 specular = vec3(0.0);
  for (int i = 0; i < 8; ++i) {
    if (i >= zk_slots) break;
    if (zk_on[i] == 0) continue;
    vec3 l;
    float f = 1.0;
    if (zk_type[i] == 3) {
      l = normalize(gl_LightSource[i].position.xyz);
    } else {
      vec3 to = gl_LightSource[i].position.xyz - p;
      float d = length(to);
      if (d > zk_range[i]) continue;
      l = d > 0.0 ? to / d : n;
      float a = gl_LightSource[i].constantAttenuation + gl_LightSource[i].linearAttenuation * d +
                gl_LightSource[i].quadraticAttenuation * d * d;
      f = a > 0.0 ? 1.0 / a : 1.0;
      if (zk_type[i] == 2) {
        float rho = dot(-l, normalize(gl_LightSource[i].spotDirection));
        if (rho <= zk_cos_outer[i]) continue;
        if (rho < zk_cos_inner[i])
          f *= pow((rho - zk_cos_outer[i]) / (zk_cos_inner[i] - zk_cos_outer[i]), zk_falloff[i]);
      }
    }
    float nd = max(dot(n, l), 0.0);
    colour += f * (ambient.rgb * gl_LightSource[i].ambient.rgb + nd * diffuse.rgb * gl_LightSource[i].diffuse.rgb);
    if (nd > 0.0) {
      float nh = max(dot(n, normalize(l + v)), 0.0);
      float shine = gl_FrontMaterial.shininess > 0.0 ? pow(nh, gl_FrontMaterial.shininess) : 1.0;
      specular += f * shine * gl_FrontMaterial.specular.rgb * gl_LightSource[i].specular.rgb;
    }
  }
  gl_FrontColor = gl_BackColor = clamp(vec4(colour, diffuse.a), 0.0, 1.0);
  gl_FrontSecondaryColor = gl_BackSecondaryColor = vec4(clamp(specular, 0.0, 1.0), 0.0);
  gl_FogFragCoord = abs(eye.z);
  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
)";

// One offscreen context with its framebuffer object, plus the state that has to be remembered
// outside GL: the view matrix, the filters and wrap modes for the next bind, and the shader's
// light data. start() must succeed before anything is drawn. Most methods act on whichever context
// is current; begin_scene(), resize() and read_image() switch to this one, so with several
// renderers a scene must open with begin_scene().
class GlRender final : public Render3d {
 public:
  GlRender(int type, int kind) : type_(type), kind_(kind) {}
  ~GlRender() override {
    // Without a context no GL object was made either, so there is nothing to release.
    if (context_ == EGL_NO_CONTEXT) return;
    // The names below belong to this context. Another renderer's context may be current, where the
    // same numbers could name its objects.
    current();
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colour_) glDeleteRenderbuffers(1, &colour_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    if (program_) {
      // GL puts off deleting a program that is in use, so it is taken out of use first.
      glUseProgram(0);
      glDeleteProgram(program_);
    }
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }

  // Builds the parts in the order they depend on each other: display, context, framebuffer,
  // limits, lighting program, default states. It may stop at any step; the destructor then frees
  // what was made, since the names of objects not yet made are still 0.
  bool start(int width, int height) {
    display_ = egl_display();
    // The bound API decides what kind of context eglCreateContext makes; EGL's default is OpenGL
    // ES.
    if (display_ == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) return false;
    const EGLint attrs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                            EGL_NONE};
    // The context is never given a surface, so it needs no config where the display allows that;
    // elsewhere the first config that can render OpenGL is taken.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!gl::has_egl_extension(display_, "EGL_KHR_no_config_context") &&
        !gl::has_egl_extension(display_, "EGL_MESA_configless_context")) {
      const EGLint want[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
      EGLint n = 0;
      if (!eglChooseConfig(display_, want, &config, 1, &n) || n < 1) return false;
    }
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, attrs);
    if (context_ == EGL_NO_CONTEXT) return false;
    // The GL calls below need the context current, and gl::version() would answer 0 without it.
    if (!current()) return false;
    // Framebuffer objects (GL 3.0) carry the offscreen image.
    if (gl::version() < 30) return false;
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &colour_);
    glGenRenderbuffers(1, &depth_);
    if (!resize(width, height)) return false;
    GLint max_texture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    caps_.max_texture_width = caps_.max_texture_height = std::max(1, int(max_texture));
    GLint lights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    // The shader's arrays and the light fields have eight slots, so a driver with more lights is
    // still reported as having eight.
    caps_.max_lights = std::clamp(int(lights), 1, 8);
    caps_.stencil = true;
    // Depth clamping is core from GL 3.2 and an extension before that; draw_shadow_volume() uses
    // it where it exists.
    depth_clamp_ = gl::version() >= 32 || gl::has_gl_extension("GL_ARB_depth_clamp");
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // These are the fixed-function units. enabled_ has eight places, so the count is cut to 8 to
    // keep the loops over units_ inside it.
    units_ = std::clamp(int(units), 1, 8);
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    name_ = r ? r : "OpenGL";
    // Needs units_, as the shader gets one line for each unit. It comes before reset_states(),
    // whose lighting(true) puts the new program in use; that works because lighting_ is still
    // false and so counts as a change.
    make_lighting_program();
    reset_states();
    // GL keeps an error until it is read, so this one look covers the setup calls above.
    return glGetError() == GL_NO_ERROR;
  }

  int type() const override { return type_; }
  int device_kind() const override { return kind_; }
  RenderCaps caps() const override { return caps_; }
  const char* renderer_name() const override { return name_.c_str(); }

  // Gives both renderbuffers new storage, at least 1 x 1, and attaches them again; the old image
  // does not survive. width_ and height_ change only once the framebuffer is complete. The
  // framebuffer stays bound, so later drawing goes to it.
  bool resize(int width, int height) override {
    if (!current()) return false;
    width = std::max(1, width);
    height = std::max(1, height);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    // One packed buffer serves depth and stencil, hence the combined attachment below. It is what
    // lets start() report a stencil.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    width_ = width;
    height_ = height;
    glViewport(0, 0, width, height);
    return true;
  }

  void begin_scene() override { current(); }
  // There is no window to swap to: this waits until the drawing is done, and read_image() fetches
  // the result.
  void present() override { glFinish(); }
  void clear(const float rgba[4], bool clear_colour, bool clear_depth) override {
    // The stencil is cleared on every call, whatever the two flags say.
    GLbitfield bits = GL_STENCIL_BUFFER_BIT;
    if (clear_colour) {
      glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
      bits |= GL_COLOR_BUFFER_BIT;
    }
    if (clear_depth) bits |= GL_DEPTH_BUFFER_BIT;
    glClear(bits);
  }
  void load_projection(const float m[16]) override {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m);
    glMatrixMode(GL_MODELVIEW);
  }
  void special(int) override {}
  void load_view(const float m[16]) override {
    // Kept because each mesh overwrites GL's modelview matrix with view times world; draw_mesh()
    // and set_light() start again from this copy.
    std::memcpy(view_, m, sizeof view_);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view_);
  }
  void end_scene() override {}

  // Draws the triangles under view times world: a position goes through world first and then
  // through the view. Null normals, texture coordinates or colours are left out, but positions and
  // faces must be there.
  void draw_mesh(const Mesh3d& mesh, const float world[16]) override {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view_);
    glMultMatrixf(world);
    const bool colours = mesh.colours != nullptr;
    // Uniforms go to the program in use, which is this one only while lighting is on. Until then
    // changes wait in lights_dirty_ and vertex_colours_ and are sent with the next lit mesh.
    if (program_ && lighting_) {
      if (lights_dirty_) upload_lights();
      if (int(colours) != vertex_colours_) {
        vertex_colours_ = int(colours);
        glUniform1i(u_vertex_colours_, vertex_colours_);
      }
    }
    // With colour material on, the vertex colours stand in for the material's ambient and diffuse
    // colours, as chosen in reset_states(). Without them the current colour becomes the material's
    // diffuse colour, which is what unlit drawing shows.
    if (colours) {
      glEnable(GL_COLOR_MATERIAL);
    } else {
      glDisable(GL_COLOR_MATERIAL);
      glColor4fv(material_diffuse_);
    }
    // Type 1 sends corner by corner, type 2 hands GL whole arrays. Here glVertex3fv must come
    // last, because it emits the corner with the attributes set before it.
    if (type_ == 1) {
      glBegin(GL_TRIANGLES);
      for (int f = 0; f < mesh.face_count * 3; ++f) {
        const uint32_t v = mesh.faces[f];
        for (int u = 0; u < units_; ++u)
          if (enabled_[u]) {
            // A later stage without coordinates of its own shares the mesh's first set. For v = 5
            // the pair starts at uv[10].
            const float* uv = u > 0 && mesh.stage_uv[u] ? mesh.stage_uv[u] : mesh.uv;
            if (uv) glMultiTexCoord2fv(GLenum(GL_TEXTURE0 + u), uv + v * 2);
          }
        if (colours) glColor4fv(mesh.colours + v * 4);
        if (mesh.normals) glNormal3fv(mesh.normals + v * 3);
        glVertex3fv(mesh.positions + v * 3);
      }
      glEnd();
      return;
    }
    // The array switches last from mesh to mesh, so the branches below also turn off what this
    // mesh lacks; otherwise GL would read through a pointer left by an earlier mesh.
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mesh.positions);
    if (mesh.normals) {
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, 0, mesh.normals);
    } else {
      glDisableClientState(GL_NORMAL_ARRAY);
    }
    for (int u = 0; u < units_; ++u) {
      glClientActiveTexture(GLenum(GL_TEXTURE0 + u));
      const float* uv = u > 0 && mesh.stage_uv[u] ? mesh.stage_uv[u] : mesh.uv;
      if (uv && (u == 0 || enabled_[u])) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, uv);
      } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      }
    }
    glClientActiveTexture(GL_TEXTURE0);
    if (colours) {
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(4, GL_FLOAT, 0, mesh.colours);
    } else {
      glDisableClientState(GL_COLOR_ARRAY);
    }
    glDrawElements(GL_TRIANGLES, mesh.face_count * 3, GL_UNSIGNED_INT, mesh.faces);
  }
  void release_object(uint32_t) override {}
  void release_geometry(uint32_t) override {}
  void polygon_mode(bool filled) override { glPolygonMode(GL_FRONT_AND_BACK, filled ? GL_FILL : GL_LINE); }
  // GL_LIGHTING is switched in any case, for the fixed-function path when there is no program. The
  // program changes only with the state, and lighting_ must match it, since draw_mesh() relies on
  // it before sending uniforms.
  void lighting(bool on) override {
    on ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
    if (program_ && on != lighting_) glUseProgram(on ? program_ : 0);
    lighting_ = on;
  }
  void shading(bool smooth) override { glShadeModel(smooth ? GL_SMOOTH : GL_FLAT); }
  // Mode 0 draws both sides. Otherwise back faces are dropped, and the mode says which winding is
  // the front: clockwise for 1, counter-clockwise for any other value.
  void culling(int mode) override {
    if (mode == 0) {
      glDisable(GL_CULL_FACE);
      return;
    }
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(mode == 1 ? GL_CW : GL_CCW);
  }
  // In GL the filters belong to each texture object, so they are noted here and take effect at the
  // next bind_texture().
  void magnification(bool linear) override { mag_linear_ = linear; }
  void minification(bool linear, bool mipmaps) override {
    min_linear_ = linear;
    mipmaps_ = mipmaps;
  }
  // Stores the light twice: in the arrays for the shader, and in GL's own light, from which the
  // shader reads colours, position, direction and attenuation, and which does the lighting alone
  // when there is no program. update_light() switches the slot on, not this.
  void set_light(int slot, const Light3d& l) override {
    if (slot < 0 || slot >= 8) return;
    const GLenum id = GLenum(GL_LIGHT0 + slot);
    light_type_[slot] = l.type;
    light_range_[slot] = std::max(0.0f, l.range);
    const float inner = std::clamp(l.inner, 0.0f, float(M_PI));
    // The outer cone is never narrower than the inner one. When both are equal the shader does not
    // reach its division by the difference of the cosines: the vertex is then either outside the
    // outer cone or inside the inner one.
    const float outer = std::clamp(std::max(l.inner, l.outer), 0.0f, float(M_PI));
    // The cones are whole angles, while the shader compares half angles: an inner cone of pi/3
    // gives cos(pi/6), about 0.866.
    light_cos_inner_[slot] = std::cos(inner / 2);
    light_cos_outer_[slot] = std::cos(outer / 2);
    light_falloff_[slot] = std::max(0.0f, l.falloff);
    lights_dirty_ = true;
    // GL transforms a light's position and spot direction by the modelview matrix at the moment
    // they are set. After a mesh that matrix still holds its world part, so the plain view is
    // loaded again. load_view() must therefore come before this, and a later one does not move
    // lights already set.
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view_);
    glLightfv(id, GL_DIFFUSE, l.diffuse);
    glLightfv(id, GL_SPECULAR, l.specular);
    glLightfv(id, GL_AMBIENT, l.ambient);
    if (l.type == 3) {
      // A fourth component of 0 makes the light directional. GL wants the direction towards the
      // light, so a light shining down, (0, -1, 0), is given as (0, 1, 0).
      const float to_light[4] = {-l.direction[0], -l.direction[1], -l.direction[2], 0};
      glLightfv(id, GL_POSITION, to_light);
      glLightf(id, GL_SPOT_CUTOFF, 180);
    } else {
      const float at[4] = {l.position[0], l.position[1], l.position[2], 1};
      glLightfv(id, GL_POSITION, at);
      if (l.type == 2) {
        glLightfv(id, GL_SPOT_DIRECTION, l.direction);
        // From a whole angle in radians to a half angle in degrees: pi/2 * 90 / pi = 45. GL takes
        // 0 to 90 here, or 180 for no cone.
        glLightf(id, GL_SPOT_CUTOFF, std::clamp(float(l.outer * 90 / M_PI), 0.0f, 90.0f));
        glLightf(id, GL_SPOT_EXPONENT, std::clamp(l.falloff, 0.0f, 128.0f));
      } else {
        glLightf(id, GL_SPOT_CUTOFF, 180);
      }
      glLightf(id, GL_CONSTANT_ATTENUATION, l.attenuation[0]);
      glLightf(id, GL_LINEAR_ATTENUATION, l.attenuation[1]);
      glLightf(id, GL_QUADRATIC_ATTENUATION, l.attenuation[2]);
    }
  }
  // The 17 floats are four colours of four (diffuse, ambient, specular, emission) and the
  // shininess, which GL accepts from 0 to 128. The diffuse colour is also kept for draw_mesh() and
  // its unlit drawing.
  void set_material(const float v[17]) override {
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, v);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, v + 4);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, v + 8);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, v + 12);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(v[16], 0.0f, 128.0f));
    std::memcpy(material_diffuse_, v, sizeof material_diffuse_);
  }
  void release_texture(uint32_t device) override {
    if (device == 0) return;
    GLuint t = device;
    glDeleteTextures(1, &t);
    // GL may hand the same number out again, and upload_texture() would then list it twice.
    textures_.erase(std::remove(textures_.begin(), textures_.end(), t), textures_.end());
  }
  // Every texture gets its smaller levels, so that switching mipmaps on
  // later never meets an incomplete texture.
  bool upload_texture(uint32_t& device, const uint8_t* rgba, int width, int height, bool) override {
    // device is input and output: 0 asks for a new texture, which the list then holds until
    // release_texture() or the destructor; another value has its image replaced under the same
    // name. The texture stays bound on the active unit.
    GLuint t = device;
    if (t == 0) {
      glGenTextures(1, &t);
      textures_.push_back(t);
    }
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glGenerateMipmap(GL_TEXTURE_2D);
    device = t;
    return glGetError() == GL_NO_ERROR;
  }
  // Gives the texture the noted filters and wrap modes, so the methods that set them must be
  // called before this one. It binds on the active unit, which enable_stage() selects.
  void bind_texture(uint32_t device) override {
    glBindTexture(GL_TEXTURE_2D, device);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_linear_ ? GL_LINEAR : GL_NEAREST);
    GLint min = min_linear_ ? (mipmaps_ ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR)
                            : (mipmaps_ ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap_u_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap_v_);
  }
  // Leaves the unit active, so that a following bind_texture() lands on it. draw_mesh() reads
  // enabled_ to decide which units get texture coordinates.
  void enable_stage(int stage) override {
    glActiveTexture(GLenum(GL_TEXTURE0 + std::clamp(stage, 0, units_ - 1)));
    glEnable(GL_TEXTURE_2D);
    enabled_[std::clamp(stage, 0, 7)] = true;
  }
  void disable_stage(int stage) override {
    if (stage >= units_) return;
    glActiveTexture(GLenum(GL_TEXTURE0 + stage));
    glDisable(GL_TEXTURE_2D);
    enabled_[stage] = false;
  }
  void release_material(uint32_t) override {}
  // Switches the slot for both lighting paths. The shader's copy is marked for sending only on a
  // real change, so repeated calls cost no upload.
  void update_light(int slot, bool enabled) override {
    if (slot < 0 || slot >= 8) return;
    if (light_on_[slot] != int(enabled)) {
      light_on_[slot] = int(enabled);
      lights_dirty_ = true;
    }
    const GLenum id = GLenum(GL_LIGHT0 + slot);
    enabled ? glEnable(id) : glDisable(id);
  }
  void ambient(const float rgba[4]) override { glLightModelfv(GL_LIGHT_MODEL_AMBIENT, rgba); }
  // A fixed figure, 256 * 2^20 = 268435456 bytes, not a measurement.
  int64_t free_texture_memory() override { return int64_t(256) << 20; }
  void fog_parameters(const Fog3d& f) override {
    // 0 is linear fog, which uses start and end; 2 is squared exponential and any other value
    // plain exponential, which use the density instead.
    glFogi(GL_FOG_MODE, f.mode == 0 ? GL_LINEAR : f.mode == 2 ? GL_EXP2 : GL_EXP);
    glFogf(GL_FOG_START, f.start);
    glFogf(GL_FOG_END, f.end);
    glFogf(GL_FOG_DENSITY, f.density);
    glFogfv(GL_FOG_COLOR, f.colour);
    glHint(GL_FOG_HINT, f.fast ? GL_FASTEST : GL_NICEST);
  }
  void fog(bool on) override { on ? glEnable(GL_FOG) : glDisable(GL_FOG); }
  void reset_states() override {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_NORMALIZE);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    // Under the lighting program the specular colour is added only with
    // the colour sum on (unlit drawing has no secondary colour).
    glEnable(GL_COLOR_SUM);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    glDisable(GL_STENCIL_TEST);
    // Counts down so that unit 0 is the active one at the end: with units_ = 3 the order is 2, 1,
    // 0.
    for (int u = units_; u-- > 0;) {
      glActiveTexture(GLenum(GL_TEXTURE0 + u));
      glDisable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      enabled_[u] = false;
    }
    // These go through the class's own methods so that lighting_ and the program in use stay in
    // step with GL.
    culling(1);
    shading(true);
    lighting(true);
    polygon_mode(true);
  }
  void blending(bool on, int source, int destination) override {
    if (!on) {
      glDisable(GL_BLEND);
      return;
    }
    glEnable(GL_BLEND);
    glBlendFunc(kBlendFactors[std::clamp(source, 0, 9)], kBlendFactors[std::clamp(destination, 0, 9)]);
  }
  void alpha_test(bool on, float threshold) override {
    if (!on) {
      glDisable(GL_ALPHA_TEST);
      return;
    }
    glEnable(GL_ALPHA_TEST);
    // Strictly greater: a pixel whose alpha equals the threshold is dropped.
    glAlphaFunc(GL_GREATER, threshold);
  }
  void attach_window() override {}
  void stage_colour_op(int stage, int op, int arg1, int arg2) override { combine(stage, false, op, arg1, arg2); }
  void stage_alpha_op(int stage, int op, int arg1, int arg2) override { combine(stage, true, op, arg1, arg2); }
  void address_modes(int u, int v) override {
    // 1 and 2 repeat the texture, anything else holds its edge. Like the filters, the modes wait
    // for the next bind_texture().
    wrap_u_ = (u == 1 || u == 2) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    wrap_v_ = (v == 1 || v == 2) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  }
  void depth_test(int comparison) override {
    // With the test off GL does not write depth either, whatever depth_write() has set.
    if (comparison <= 0) {
      glDisable(GL_DEPTH_TEST);
      return;
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(kComparisons[std::clamp(comparison, 1, 8)]);
  }
  void depth_write(bool on) override { glDepthMask(on ? GL_TRUE : GL_FALSE); }
  void stencil(bool on) override { on ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST); }
  void stencil_operations(int fail, int depth_fail, int pass) override {
    // Maps 2..8 to GL's operations; any other number keeps the stored value.
    auto op = [](int o) -> GLenum {
      switch (o) {
        case 2: return GL_ZERO;
        case 3: return GL_REPLACE;
        case 4: return GL_INCR;
        case 5: return GL_DECR;
        case 6: return GL_INVERT;
        case 7: return GL_INCR_WRAP;
        case 8: return GL_DECR_WRAP;
        default: return GL_KEEP;
      }
    };
    glStencilOp(op(fail), op(depth_fail), op(pass));
  }
  void stencil_function(int comparison, int reference, uint32_t mask) override {
    // This mask limits the bits that are compared; stencil_mask() limits those that are written.
    glStencilFunc(kComparisons[std::clamp(comparison, 1, 8)], reference, mask);
  }
  void stencil_mask(uint32_t mask) override { glStencilMask(mask); }
  // While the stencil counts, the volume writes no colour; otherwise it is
  // drawn half grey (blended as the caller set). The volume lies a little
  // behind the surfaces it starts on, so that it never passes the depth
  // test where it meets them, and is not cut by the far plane.
  void draw_shadow_volume(const Mesh3d& volume, const float world[16]) override {
    // An enabled stencil test is what marks a counting pass, so the caller must set stencil()
    // before this.
    const bool counting = glIsEnabled(GL_STENCIL_TEST);
    float diffuse[4];
    std::memcpy(diffuse, material_diffuse_, sizeof diffuse);
    if (counting) {
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    } else {
      // draw_mesh() takes the colour of a mesh without vertex colours from material_diffuse_, so
      // the grey is lent to it for this one draw and the real colour put back at the end.
      const float grey[4] = {0.5f, 0.5f, 0.5f, 2.0f / 3};
      std::memcpy(material_diffuse_, grey, sizeof grey);
    }
    if (depth_clamp_) glEnable(GL_DEPTH_CLAMP);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // No part for the slope, and four of the smallest depth steps away from the viewer.
    glPolygonOffset(0, 4);
    Mesh3d plain;
    plain.vertex_count = volume.vertex_count;
    plain.positions = volume.positions;
    plain.face_count = volume.face_count;
    plain.faces = volume.faces;
    draw_mesh(plain, world);
    glDisable(GL_POLYGON_OFFSET_FILL);
    if (depth_clamp_) glDisable(GL_DEPTH_CLAMP);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    std::memcpy(material_diffuse_, diffuse, sizeof diffuse);
  }
  // Halves the colour of the pixels that pass the stencil test, with one
  // quad over the whole image.
  void darken_shadows() override {
    // Fog would tint the quad, so it is off meanwhile and comes back at the end if it was on.
    // Lighting, depth test, culling, alpha test and blending stay off afterwards and must be set
    // again before meshes that need them.
    const bool fogged = glIsEnabled(GL_FOG);
    glDisable(GL_FOG);
    // Done through the method so that the lighting program goes out of use too; with it the quad
    // would not simply take the grey set below.
    lighting(false);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    // The result is destination times source: with a grey of 0.5 a channel of 200 becomes 100.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    // With both matrices at identity, the corners at -1 and 1 are the edges of the viewport.
    // Pushing first lets the caller's projection and view come back after the quad.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor4f(0.5f, 0.5f, 0.5f, 1);
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_BLEND);
    if (fogged) glEnable(GL_FOG);
  }

  // Copies the framebuffer into bgrx, four bytes a pixel with the top row first. The outputs are
  // left alone if the context cannot be made current.
  bool read_image(std::vector<uint8_t>& bgrx, int& width, int& height) override {
    if (!current()) return false;
    width = width_;
    height = height_;
    // A row is a multiple of 4 bytes, so the pack alignment of 4 adds no padding, as the row swap
    // below assumes.
    const size_t row = size_t(width_) * 4;
    bgrx.resize(row * size_t(height_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, bgrx.data());
    // GL's rows go upwards.
    std::vector<uint8_t> tmp(row);
    // Swaps from both ends towards the middle: with 5 rows, 0 with 4 and 1 with 3, while row 2
    // stays.
    for (int y = 0; y < height_ / 2; ++y) {
      uint8_t* a = bgrx.data() + size_t(y) * row;
      uint8_t* b = bgrx.data() + size_t(height_ - 1 - y) * row;
      std::memcpy(tmp.data(), a, row);
      std::memcpy(a, b, row);
      std::memcpy(b, tmp.data(), row);
    }
    return glGetError() == GL_NO_ERROR;
  }

 private:
  int type_, kind_;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  GLuint fbo_ = 0, colour_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
  RenderCaps caps_;
  std::string name_;
  float view_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float material_diffuse_[4] = {1, 1, 1, 1};
  bool mag_linear_ = true, min_linear_ = true, mipmaps_ = true;
  GLint wrap_u_ = GL_REPEAT, wrap_v_ = GL_REPEAT;
  std::vector<GLuint> textures_;

  int units_ = 1;
  bool enabled_[8] = {};
  bool depth_clamp_ = false;

  // The lighting program (0: the fixed-function lighting, whose lights
  // reach without end and whose spot lights have one cone) and what it
  // knows of each light slot.
  GLuint program_ = 0;
  // -1 is GL's answer for a uniform it does not know, and values sent there are ignored.
  GLint u_on_ = -1, u_type_ = -1, u_range_ = -1, u_cos_inner_ = -1, u_cos_outer_ = -1, u_falloff_ = -1;
  GLint u_vertex_colours_ = -1, u_slots_ = -1;
  bool lighting_ = false;
  bool lights_dirty_ = true;
  int vertex_colours_ = -1;  // as the program has it (-1: not set yet)
  // A slot counts as directional (3) until set_light() says otherwise, which needs no range or
  // cone.
  int light_on_[8] = {}, light_type_[8] = {3, 3, 3, 3, 3, 3, 3, 3};
  float light_range_[8] = {}, light_cos_inner_[8] = {}, light_cos_outer_[8] = {}, light_falloff_[8] = {};

  // Completes and compiles the vertex shader. On a failure program_ stays 0, and the other methods
  // then leave the program alone.
  void make_lighting_program() {
    std::string source = kLightingShader;
    // kLightingShader stops before the closing brace of main(), so these lines can follow. A
    // vertex shader has to pass texture coordinates on itself; for unit 1 the line is
    // gl_TexCoord[1] = gl_MultiTexCoord1.
    for (int u = 0; u < units_; ++u) {
      const std::string k = std::to_string(u);
      source += "  gl_TexCoord[" + k + "] = gl_MultiTexCoord" + k + ";\n";
    }
    source += "}\n";
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    if (!shader) return;
    const GLchar* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
      glDeleteShader(shader);
      return;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    // The program still holds the shader, so GL frees it along with the program.
    glDeleteShader(shader);
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      glDeleteProgram(program);
      return;
    }
    program_ = program;
    u_on_ = glGetUniformLocation(program, "zk_on");
    u_type_ = glGetUniformLocation(program, "zk_type");
    u_range_ = glGetUniformLocation(program, "zk_range");
    u_cos_inner_ = glGetUniformLocation(program, "zk_cos_inner");
    u_cos_outer_ = glGetUniformLocation(program, "zk_cos_outer");
    u_falloff_ = glGetUniformLocation(program, "zk_falloff");
    u_vertex_colours_ = glGetUniformLocation(program, "zk_vertex_colours");
    u_slots_ = glGetUniformLocation(program, "zk_slots");
    // A newly linked program has its uniforms at 0, so the first lit mesh must send the lights.
    lights_dirty_ = true;
  }
  // While the program is in use.
  void upload_lights() {
    glUniform1iv(u_on_, 8, light_on_);
    glUniform1iv(u_type_, 8, light_type_);
    glUniform1fv(u_range_, 8, light_range_);
    glUniform1fv(u_cos_inner_, 8, light_cos_inner_);
    glUniform1fv(u_cos_outer_, 8, light_cos_outer_);
    glUniform1fv(u_falloff_, 8, light_falloff_);
    // The highest lit slot plus one, where the shader's loop stops. With slots 0 and 3 on it is 4,
    // and zk_on skips 1 and 2; with no light on it is 0.
    int slots = 0;
    for (int k = 0; k < 8; ++k)
      if (light_on_[k]) slots = k + 1;
    glUniform1i(u_slots_, slots);
    lights_dirty_ = false;
  }

  // One stage's operation as texture-environment combiners.
  void combine(int stage, bool alpha, int op, int arg1, int arg2) {
    if (stage >= units_) return;
    glActiveTexture(GLenum(GL_TEXTURE0 + stage));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // An argument packs three things: the low four bits name the source, 0x10 asks for one minus
    // the value, and 0x20 uses the alpha for the colour channels. So 0x12 is one minus the
    // texture's colour and 0x32 one minus its alpha.
    auto source = [&](int a) -> GLint {
      switch (a & 15) {
        case 1: return stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS;
        case 2: return GL_TEXTURE;
        case 3: return GL_CONSTANT;
        default: return GL_PRIMARY_COLOR;
      }
    };
    auto operand = [&](int a) -> GLint {
      const bool complement = (a & 0x10) != 0;
      if (alpha || (a & 0x20)) return complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
      return complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    };
    const GLenum mode = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum src[3] = {GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB};
    const GLenum src_a[3] = {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA};
    const GLenum opd[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
    const GLenum opd_a[3] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};
    auto set = [&](int k, GLint from, GLint how) {
      glTexEnvi(GL_TEXTURE_ENV, alpha ? src_a[k] : src[k], from);
      glTexEnvi(GL_TEXTURE_ENV, alpha ? opd_a[k] : opd[k], alpha ? (how == GL_ONE_MINUS_SRC_COLOR || how == GL_ONE_MINUS_SRC_ALPHA ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA) : how);
    };
    // The unscaled product of both arguments stands for an operation without a case below.
    GLint fn = GL_MODULATE;
    float scale = 1;
    set(0, source(arg1), operand(arg1));
    set(1, source(arg2), operand(arg2));
    switch (op) {
      case 2: fn = GL_REPLACE; break;
      // GL_REPLACE reads source 0 alone, so the second argument is moved there.
      case 3: fn = GL_REPLACE; set(0, source(arg2), operand(arg2)); break;
      // The scale multiplies the result: 0.5 * 0.5 * 2 = 0.5.
      case 5: scale = 2; break;
      case 6: scale = 4; break;
      case 7: fn = GL_ADD; break;
      case 8: fn = GL_ADD_SIGNED; break;
      case 9: fn = GL_ADD_SIGNED; scale = 2; break;
      case 10: fn = GL_SUBTRACT; break;
      case 12: case 13: case 14: case 16: {
        // Gives arg1 * f + arg2 * (1 - f), f being the alpha of the source the operation picks: f
        // = 0.25 takes a quarter of arg1 and three quarters of arg2.
        fn = GL_INTERPOLATE;
        const GLint by = op == 12 ? GL_PRIMARY_COLOR : op == 13 ? GL_TEXTURE : op == 14 ? GL_CONSTANT
                                                                                       : (stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, alpha ? src_a[2] : src[2], by);
        glTexEnvi(GL_TEXTURE_ENV, alpha ? opd_a[2] : opd[2], GL_SRC_ALPHA);
        break;
      }
      default: break;
    }
    glTexEnvi(GL_TEXTURE_ENV, mode, fn);
    // Set each time, also to 1, or the doubling of an earlier operation would stay on the unit.
    glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
  }

  // Skips the switch when this context is current already. It binds without surfaces, since the
  // image lives in the framebuffer object.
  bool current() {
    if (eglGetCurrentContext() == context_) return true;
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }
};

}  // namespace

// Returns null when this back-end cannot serve the request. gl::entries() must be tested before a
// GlRender starts, because the forwarders use the table unchecked. If start() fails, r is
// destroyed on return and its destructor releases what was made.
std::unique_ptr<Render3d> open_gl_render(int type, int device_kind, int width, int height) {
  if (type != 1 && type != 2) return nullptr;
  if (device_kind != 1) return nullptr;  // one device: the GL driver
  if (!egl_library_present() || !gl::entries()) return nullptr;
  auto r = std::make_unique<GlRender>(type, device_kind);
  if (!r->start(width, height)) return nullptr;
  return r;
}

}  // namespace zk::platform
