// The 3D scene: one table of scene objects forming a tree under the root
// (index 0) with the camera at index 1, their transforms (updated lazily
// through a dirty list), geometry shared between clones, and the shared
// tables of textures, materials and lights. Drawing is in render.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "pictures/picture.h"

namespace zk::d3 {

// Row-vector 4x4 matrix: a point is transformed as p × M, the translation
// is in the last row (m[12], m[13], m[14]).
struct Mat4 {
  float m[16];
  static Mat4 identity();
  friend Mat4 operator*(const Mat4& a, const Mat4& b);
};

enum ObjectKind : int32_t {
  kGroup = 0,
  kMesh = 2,
  kFacing = 3,    // picture plane that turns towards the camera
  kOverlay = 4,   // screen overlay
  kLight = 5,
  kSplitPart = 6, // automatic part of a mesh split by octants
  kOverlay2 = 7,  // overlay placed where its own position projects
};

enum MaterialMode : int32_t { kInherit = 0, kVertexColours = 1, kOwnMaterial = 2 };

inline constexpr int kStages = 8;
inline constexpr int32_t kRoot = 0;
inline constexpr int32_t kCamera = 1;

struct Stage {
  int32_t color_op = 1, color_arg1 = 2, color_arg2 = 1;
  int32_t alpha_op = 1, alpha_arg1 = 2, alpha_arg2 = 1;
  int32_t address_u = 1, address_v = 1;
  float param = 0;
  int32_t texture = -1;  // texture table entry
  bool reads_texture = false;
  uint8_t mag_linear = 1, min_linear = 1, mipmaps = 1;
};

// Vertex data, shared by an object and its clones.
struct Geometry {
  int32_t vertex_count = 0;
  std::vector<float> positions;  // 3 per vertex
  std::vector<float> normals;    // 3 per vertex
  std::array<std::vector<float>, kStages> uv;  // 2 per vertex, empty when the stage has none
  std::vector<float> colours;    // RGBA per vertex, empty when none
  std::vector<uint32_t> faces;   // 3 vertex indices per face
  int32_t face_count() const { return int32_t(faces.size() / 3); }
  // Morph frames: copies of positions, normals and texture coordinates.
  struct Frame {
    std::vector<float> positions, normals;
    std::array<std::vector<float>, kStages> uv;
  };
  std::vector<Frame> morph;
  float radius = 0;  // largest distance of a vertex from the origin
};

struct Object {
  int32_t kind = kGroup;
  int32_t index = 0;
  int32_t parent = -1, first_child = -1, prev_sibling = -1, next_sibling = -1;

  int32_t render_group = 4;
  int32_t depth_test = 1;
  int32_t depth_func = 4;
  bool visible = true;
  bool solid = true, lighting = true, smooth = true;
  int16_t culling = 1;
  bool zwrite = true;
  std::array<Stage, kStages> stages{};

  uint32_t colour = 0xFFFFFF;  // object colour (a colour number)
  float rgba[4] = {1, 1, 1, 1};

  int32_t light = -1;

  int32_t rotate_order = 0;
  double scale[3] = {1, 1, 1};
  double max_scale = 1;
  double angle[3] = {0, 0, 0};
  double sine[3] = {0, 0, 0}, cosine[3] = {1, 1, 1};
  bool turned[3] = {false, false, false};
  double extra_y = 0;
  double pos[3] = {0, 0, 0};
  Mat4 local = Mat4::identity();
  Mat4 world = Mat4::identity();
  bool local_dirty = true, world_dirty = true, children_changed = false, in_dirty_list = false;
  double facing_x = 0, facing_y = 0;  // last stored offsets of a camera-facing plane

  int32_t lod = -1, lod_of = -1;
  double lod_dist = 1e15;
  float lod_dist_sq = 1e30f;
  float near_sq = 0;

  std::shared_ptr<Geometry> geometry;
  float radius = 0;
  bool split = false;

  int32_t material_mode = kInherit;
  uint32_t mat_colour = 0xFFFFFF;
  int64_t ambient = -1;  // -1: as the colour
  uint32_t specular = 0, emissive = 0;
  double power = 0;
  int32_t material = -1;

  int32_t blend = 1, blend_dst = 0, blend_src = 1;
  bool blending = false, transparent = false;
  double alpha_ref = 0;
  uint8_t alpha_ref_byte = 0;
  bool alpha_test = false;

  double morph_position = 0;
  double shadow = 0;
};

struct Texture {
  int32_t refs = 0;
  Background picture;
  bool loaded = false;
  uint32_t device = 0;  // the renderer's texture name
};

struct Material {
  float v[17];  // diffuse RGBA, ambient RGBA, specular RGBA, emissive RGBA, power
  uint32_t device = 0;
};

struct Light {
  bool in_use = false, changed = true, enabled = true;
  // What the device gets.
  int32_t type = 3;  // 1 point, 2 spot, 3 directional
  float diffuse[4] = {1, 1, 1, 1}, specular[4] = {1, 1, 1, 1}, ambient[4] = {0, 0, 0, 0};
  float position[3] = {0, 0, 0}, direction[3] = {0, 0, 1};
  float range = 100, falloff = 1;
  float attenuation[3] = {1, 0, 0};
  float inner = 0.785398163f, outer = 0.785398163f;
  // What the program set.
  int32_t object = -1;
  uint32_t colour = 0xFFFFFF;
  double set_range = 100, intensity = 1, linear = 0, quadratic = 0;
  double set_inner = 0.78539816339744831, set_outer = 0;
};

// Scene-wide settings read by the renderer.
struct Settings {
  int64_t back_colour = 0;  // -1 no colour clear, -2 no clear
  Background back_picture;
  int32_t back_texture = -1;  // its texture entry, held while it is set
  uint32_t ambient_light = 0x404040;
  int64_t fog_colour = -1;
  int32_t fog_mode = 1;
  bool fog_fast = false;
  double fog_start = 0, fog_end = 20, fog_density = 0.1;
  double near_plane = 1, far_plane = 100;
  int32_t projection = 0;
  double pixel_scale = 1;
  bool solid = true, lighting = true, smooth = true;
  bool mag_linear = true, min_linear = true, mipmaps = true;
  int32_t segments = 4;
  bool top = true, bottom = true;
  std::array<bool, 16> sort_group{};
  bool projection_dirty = true, fog_dirty = true;
};

class Scene {
 public:
  Scene();
  ~Scene();
  // Empties the scene: root and camera only, default settings, empty tables.
  void reset();

  // ---- the object table
  int32_t new_object(int32_t kind = kGroup);
  // Kind 2 mesh with the given data; fewer than 3 vertices or no face gives
  // an empty object (kind 0). Face indices outside the vertices are dropped.
  int32_t new_mesh(std::vector<float> positions, std::vector<uint32_t> faces);
  // Gives object `i` the vertex data (it becomes a mesh); false, leaving it
  // as it was, for fewer than 3 vertices or no face.
  bool set_mesh(int32_t i, std::vector<float> positions, std::vector<uint32_t> faces);
  bool valid(int32_t i) const { return i >= 0 && size_t(i) < objects_.size() && in_use_[size_t(i)]; }
  Object* get(int32_t i) { return valid(i) ? objects_[size_t(i)].get() : nullptr; }
  const Object* get(int32_t i) const { return valid(i) ? objects_[size_t(i)].get() : nullptr; }
  size_t table_size() const { return objects_.size(); }
  int32_t object_count() const;

  bool attach(int32_t child, int32_t parent);
  void remove(int32_t i);
  int32_t clone(int32_t i);
  void mark_dirty(int32_t i);
  bool is_in_dirty_list(int32_t i) const;
  bool dirty_list_empty() const { return dirty_head_ < 0; }
  void update_transforms();
  // Whether `d` is `a` or lies in a's subtree.
  bool in_subtree(int32_t d, int32_t a) const;
  std::vector<int32_t> children(int32_t i) const;

  // ---- transforms: setting a value equal to the current one marks nothing
  void set_scale(int32_t i, int axis, double v);
  void set_angle(int32_t i, int axis, double v);
  void set_position(int32_t i, int axis, double v);
  void set_rotate_order(int32_t i, int32_t order);
  // The camera's view matrix: the exact inverse of its world transform.
  const Mat4& view() const { return view_; }
  bool view_changed() const { return view_changed_; }
  void clear_view_changed() { view_changed_ = false; }

  // ---- geometry
  void set_normals(int32_t i, std::vector<float> normals);
  void set_uv(int32_t i, int stage, std::vector<float> uv);
  void set_colours(int32_t i, std::vector<float> rgba);
  // Flat normals, then smoothing over vertices at the same position whose
  // normals differ by at most `angle`; also for every child.
  void recompute_normals(int32_t i, double angle);
  // Bounding radius from the vertex data.
  void finish_mesh(int32_t i);
  void invert(int32_t i);
  // Unshares the geometry of `i` (before changing it).
  Geometry* own_geometry(int32_t i);
  void geometry_changed(int32_t i);

  // ---- material, colour, blending
  void set_material(int32_t i, uint32_t colour, int64_t ambient, uint32_t specular, uint32_t emissive, double power);
  void set_colour_value(int32_t i, double v);  // d3_color: -1 inherit, -2 vertex colours, else colour
  void set_object_colour(int32_t i, uint32_t colour);
  void set_blend(int32_t i, int32_t mode);
  void set_alpha_ref(int32_t i, double v);
  int32_t find_material(const float v[17]);
  const std::vector<Material>& materials() const { return materials_; }

  // ---- textures
  // The texture entry of a picture: the same picture shares its entry.
  int32_t texture_of(const Background& picture);
  void release_texture(int32_t entry);
  // Sets the texture of stage `stage` (the empty picture removes it).
  void set_texture(int32_t i, int stage, const Background& picture);
  Texture* texture(int32_t entry);
  size_t texture_table_size() const { return textures_.size(); }
  void normalise_stages(int32_t i);
  // The scene's background picture (the empty picture: none).
  void set_back_picture(const Background& picture);

  // ---- lights
  int32_t new_light();
  Light* light_of(int32_t object);
  void derive_light(Light& l);
  std::vector<Light>& lights() { return lights_; }

  // ---- level of detail and morphing
  void set_lod(int32_t i, int32_t replacement);
  void set_lod_distance(int32_t i, double d);
  void morph_add(int32_t i, int32_t from);
  void set_morph(int32_t i, double position);

  // ---- built-in shapes (each made the current object)
  int32_t make_square();
  int32_t make_triangle();
  int32_t make_cube();
  int32_t make_sphere();
  int32_t make_hemisphere();
  int32_t make_cylinder();
  int32_t make_cone();
  int32_t make_cone_trunc(double top_ratio);
  int32_t make_torus(double thickness);
  int32_t make_circle();
  int32_t make_revolution(std::string_view lines);
  int32_t make_picture_plane(const Background& picture);
  int32_t make_facing(const Background& picture);
  int32_t make_overlay(const Background& picture, int32_t kind, int window_width, int window_height);

  int32_t current = -1;
  int32_t stage = 0;
  Settings settings;
  // The last height field's table, (W + 1) x (H + 1) with its first row and
  // column repeated.
  std::vector<float> height_table;
  int32_t height_w = 0, height_h = 0;
  // The vertex limit of the running renderer: meshes above it are split.
  int32_t vertex_limit = 1 << 30;

 private:
  std::vector<std::unique_ptr<Object>> objects_;
  std::vector<uint8_t> in_use_;
  int32_t free_head_ = -1;
  int32_t dirty_head_ = -1, dirty_tail_ = -1;
  std::vector<int32_t> dirty_next_;
  Mat4 view_ = Mat4::identity();
  bool view_changed_ = true;
  std::vector<Texture> textures_;
  std::vector<Material> materials_;
  std::vector<Light> lights_;

  void grow();
  void compute_bounds(int32_t i);
  void normals_of(int32_t i, double angle);
  void normalise_stages_of(Object& o);
  int32_t new_light_entry();
  void unlink(int32_t i);
  void link_first_child(int32_t child, int32_t parent);
  void compute_local(Object& o);
  void rebuild_view();
  void split_mesh(int32_t i);
  void release_object_data(Object& o);
  int32_t shape_from(std::vector<float> pos, std::vector<float> nrm, std::vector<float> uv, std::vector<uint32_t> faces);
  int32_t lathe(const std::vector<std::array<double, 2>>& profile, bool close_bottom, bool close_top);
};

// The one scene of the runtime.
Scene& scene();

// Called when a texture entry is released, so that the renderer frees its
// copy on the device (does nothing while no renderer runs).
extern void (*release_device_texture)(Texture& t);

// Colour numbers (red in the low byte, 255 - opacity in the top byte) as
// RGBA floats.
void colour_to_rgba(uint32_t colour, float out[4]);

}  // namespace zk::d3
