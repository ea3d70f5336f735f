// A 3D render back-end: the table of drawing operations that the scene code
// (src/d3) calls, in plain types. A back-end draws into an offscreen image
// of the viewport's size; the scene code reads that image and gives it to
// the main window, so that the same pixels come out headless, in
// screenshots and on a desktop.
//
// Matrices are 4 x 4 floats for row vectors (p × M), the translation in
// m[12..14]. Colours are RGBA floats 0..1.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zk::platform {

struct RenderCaps {
  int max_texture_width = 32768, max_texture_height = 32768;
  int max_aspect = 32768;
  bool power_of_two = false, square = false;
  bool blending = true;
  bool stencil = false;
  bool linear_magnification = true;
  int vertex_limit = 61440;
  int max_lights = 8;
};

struct Light3d {
  int type = 3;  // 1 point, 2 spot, 3 directional
  float diffuse[4] = {1, 1, 1, 1}, specular[4] = {1, 1, 1, 1}, ambient[4] = {0, 0, 0, 1};
  float position[3] = {0, 0, 0}, direction[3] = {0, 0, 1};
  float range = 100, falloff = 1;
  float attenuation[3] = {1, 0, 0};
  float inner = 0.785398f, outer = 0.785398f;  // cone angles (radians)
};

// One object's vertex data as the back-end draws it: a list of triangles.
struct Mesh3d {
  int vertex_count = 0;
  const float* positions = nullptr;  // 3 per vertex
  const float* normals = nullptr;    // 3 per vertex, or null
  const float* uv = nullptr;         // stage 0: 2 per vertex, or null
  // Texture coordinates of the other stages (null: those of stage 0).
  const float* stage_uv[8] = {};
  const float* colours = nullptr;    // RGBA per vertex, or null (the material colour is used)
  int face_count = 0;
  const uint32_t* faces = nullptr;   // 3 vertex indices per face
};

struct Fog3d {
  int mode = 1;  // 0 linear, 1 exponential, 2 exponential squared
  bool fast = false;
  float start = 0, end = 20, density = 0.1f;
  float colour[4] = {0, 0, 0, 1};
};

class Render3d {
 public:
  virtual ~Render3d() = default;  // shuts the back-end down
  // The type (1 OpenGL immediate mode, 2 OpenGL with vertex arrays and
  // texture objects) and device kind that run.
  virtual int type() const = 0;
  virtual int device_kind() const = 0;
  virtual RenderCaps caps() const = 0;
  // The renderer's own name (for messages and benchmarks).
  virtual const char* renderer_name() const = 0;

  virtual bool resize(int width, int height) = 0;
  virtual void begin_scene() = 0;
  virtual void present() = 0;
  // Clears colour (unless clear_colour is false), depth and stencil (when
  // clear_depth is false only the stencil).
  virtual void clear(const float rgba[4], bool clear_colour, bool clear_depth) = 0;
  virtual void load_projection(const float m[16]) = 0;
  virtual void special(int what) = 0;
  virtual void load_view(const float m[16]) = 0;
  virtual void end_scene() = 0;
  virtual void draw_mesh(const Mesh3d& mesh, const float world[16]) = 0;
  virtual void release_object(uint32_t device) = 0;
  virtual void release_geometry(uint32_t device) = 0;
  virtual void polygon_mode(bool filled) = 0;
  virtual void lighting(bool on) = 0;
  virtual void shading(bool smooth) = 0;
  virtual void culling(int mode) = 0;  // 0 off, 1 clockwise front faces, 2 counter-clockwise
  virtual void magnification(bool linear) = 0;
  virtual void minification(bool linear, bool mipmaps) = 0;
  virtual void set_light(int slot, const Light3d& light) = 0;
  virtual void set_material(const float v[17]) = 0;  // diffuse, ambient, specular, emissive RGBA, power
  virtual void release_texture(uint32_t device) = 0;
  // Uploads (when `device` is 0) and binds a texture of RGBA pixels, rows
  // top first; `device` receives the back-end's name of it.
  virtual bool upload_texture(uint32_t& device, const uint8_t* rgba, int width, int height, bool mipmaps) = 0;
  // Uploading and binding work on the stage enabled last.
  virtual void bind_texture(uint32_t device) = 0;
  virtual void enable_stage(int stage) = 0;
  virtual void disable_stage(int stage) = 0;
  virtual void release_material(uint32_t device) = 0;
  virtual void update_light(int slot, bool enabled) = 0;
  virtual void ambient(const float rgba[4]) = 0;
  virtual int64_t free_texture_memory() = 0;
  virtual void fog_parameters(const Fog3d& fog) = 0;
  virtual void fog(bool on) = 0;
  virtual void reset_states() = 0;
  virtual void blending(bool on, int source_factor, int destination_factor) = 0;
  virtual void alpha_test(bool on, float threshold) = 0;
  virtual void attach_window() = 0;
  // Stage operations and arguments by their numbers: operations 2 and 3
  // select argument 1 or 2, 4 / 5 / 6 multiply (by 1, 2, 4), 7 adds, 8 and
  // 9 add signed (by 1, 2), 10 subtracts, 12 / 13 / 14 / 16 blend by the
  // alpha of the diffuse colour, the texture, the factor or the current
  // colour; arguments 0 diffuse, 1 current, 2 texture, 3 factor, with
  // 0x10 for the complement and 0x20 for the alpha.
  virtual void stage_colour_op(int stage, int op, int arg1, int arg2) = 0;
  virtual void stage_alpha_op(int stage, int op, int arg1, int arg2) = 0;
  virtual void address_modes(int u, int v) = 0;
  virtual void depth_test(int comparison) = 0;  // 1..8, 0 off
  virtual void depth_write(bool on) = 0;
  virtual void stencil(bool on) = 0;
  virtual void stencil_operations(int fail, int depth_fail, int pass) = 0;
  virtual void stencil_function(int comparison, int reference, uint32_t mask) = 0;
  virtual void stencil_mask(uint32_t mask) = 0;
  virtual void draw_shadow_volume(const Mesh3d& volume, const float world[16]) = 0;
  virtual void darken_shadows() = 0;

  // The last presented image: 32-bit pixels (blue, green, red, unused),
  // rows top first, width × 4 bytes a row.
  virtual bool read_image(std::vector<uint8_t>& bgrx, int& width, int& height) = 0;
};

// The OpenGL back-end on an offscreen context (EGL: Mesa's surfaceless
// platform, else the device platform); null when no context can be made
// or the type is not one of the two OpenGL types.
std::unique_ptr<Render3d> open_gl_render(int type, int device_kind, int width, int height);

}  // namespace zk::platform
