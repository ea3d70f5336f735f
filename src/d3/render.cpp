// One frame of the 3D scene through the running back-end, and the choice,
// start and stop of back-ends.
#include "d3/render.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "d3/shadows.h"
#include "display/main_window.h"
#include "frame/run_loop.h"
#include "display/painting.h"
#include "pictures/picture_codec.h"
#include "pictures/true_colour.h"
#include "platform/backend.h"
#include "platform/window.h"

namespace zk::d3 {

namespace {

// The request (want_x, want_y, want_w, want_h and the requested type and kind) is kept apart from
// what runs (backend, type, kind, viewport). stop() clears the backend and leaves the request, so
// start() can build the view again from it after a resize or a change of display mode.
RenderState g_state;
FrameStats g_stats;

// Back-end types by number: 1 and 2 are OpenGL; 4 ... 8 are the Direct3D
// generations, which this platform does not offer.
bool offered(int type) { return type == 1 || type == 2; }

// Tried from left to right by start() when no number was requested; the first pair that opens is
// taken. Kinds form the outer loop when the type is free too, so with types 2 and 1 offered the
// order is kind 1 type 2, kind 1 type 1, kind 2 type 2 and so on.
constexpr int kKindOrder[6] = {1, 2, 5, 4, 6, 3};
constexpr int kTypeOrder[7] = {8, 7, 6, 2, 1, 5, 4};

std::unique_ptr<platform::Render3d> try_start(int type, int kind, int w, int h) {
  if (!offered(type)) return nullptr;
  return platform::backend().open_render_3d(type, kind, w, h);
}

// The clock of frame times: real time, or under the virtual clock the
// ticks done, so that deterministic runs see the same frame times.
int64_t now_ns() {
  if (virtual_clock()) return int64_t(double(tick_count()) / platform::kTicksPerSecond * 1e9);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The mouse cursor is hidden while the view switches (starts, stops or
// changes size) and shown again afterwards, also when nothing starts.
struct CursorHidden {
  CursorHidden() { platform::backend().show_cursor(false); }
  ~CursorHidden() { platform::backend().show_cursor(true); }
  CursorHidden(const CursorHidden&) = delete;
  CursorHidden& operator=(const CursorHidden&) = delete;
};

// Only forgets the device handles and makes no call to the back-end, which stop() destroys right
// after. The pictures stay in the scene, so use_texture() uploads them again on the next device.
void release_device_data() {
  Scene& s = scene();
  for (size_t k = 0; k < s.texture_table_size(); ++k)
    if (Texture* t = s.texture(int32_t(k))) {
      t->loaded = false;
      t->device = 0;
    }
  for (Light& l : s.lights()) l.changed = true;
}

// start() installs this as the scene's release_device_texture hook. The handle has to be given
// back before it is set to 0; without a back-end only the marks are cleared.
void release_texture_on_device(Texture& t) {
  if (g_state.backend && t.device) g_state.backend->release_texture(t.device);
  t.device = 0;
  t.loaded = false;
}

// A client area without width or height counts as no window, so callers may rely on both sizes
// being at least 1 when this returns true.
bool window_client(int& cw, int& ch) {
  platform::MainWindow* w = platform::main_window();
  if (!w) return false;
  w->client_size(cw, ch);
  return cw > 0 && ch > 0;
}

// The request limited to the client area.
Viewport limited_view() {
  Viewport v;
  int cw = 0, ch = 0;
  if (!window_client(cw, ch)) return v;
  const RenderState& st = g_state;
  v.x = std::clamp(st.want_x, 0, cw);
  v.y = std::clamp(st.want_y, 0, ch);
  // The corner is limited first because the room left depends on it: in a client area 800 wide, a
  // request at x 600 with width 300 gets 200. At x 900 the corner becomes 800 and the width 0,
  // which callers see as an empty view.
  v.width = int(std::clamp<int64_t>(st.want_w, 0, cw - v.x));
  v.height = int(std::clamp<int64_t>(st.want_h, 0, ch - v.y));
  return v;
}

// The limit itself counts: 1000 gives 512 and 1024 gives 1024. Values below 2 give 1.
int largest_power_of_two_below(int v) {
  int p = 1;
  while (p * 2 <= v) p *= 2;
  return p;
}

// The order matters: clamp, then power of two, then square. A device reporting 3000 x 1500 with
// both restrictions ends at 2048 x 1024 and then 1024 x 1024, still a power of two.
void limit_caps(platform::RenderCaps& c) {
  c.max_texture_width = std::clamp(c.max_texture_width, 1, 32768);
  c.max_texture_height = std::clamp(c.max_texture_height, 1, 32768);
  if (c.power_of_two) {
    c.max_texture_width = largest_power_of_two_below(c.max_texture_width);
    c.max_texture_height = largest_power_of_two_below(c.max_texture_height);
  }
  if (c.square) c.max_texture_width = c.max_texture_height = std::min(c.max_texture_width, c.max_texture_height);
  c.vertex_limit = std::clamp(c.vertex_limit, 128, 61440);
  // The upper bound of 8 must not exceed the size of g_slots, which set_lights() indexes up to
  // this count.
  c.max_lights = std::clamp(c.max_lights, 1, 8);
}

// The matrix is kept in the state as well as loaded, since overlays and the background picture
// load an identity matrix for their own drawing and put this one back afterwards.
void apply_projection() {
  RenderState& st = g_state;
  build_projection(scene().settings, st.type, st.viewport.width, st.viewport.height, st.projection);
  st.backend->load_projection(st.projection);
  scene().settings.projection_dirty = false;
}

// Must run after apply_projection() and the transform update, as it reads both matrices. Points
// are row vectors, so a clip coordinate is the product with one column of view times projection,
// and each bound such as x >= -w becomes a plane made of two columns, positive on the inner side.
void update_frustum() {
  RenderState& st = g_state;
  Mat4 p;
  std::memcpy(p.m, st.projection, sizeof p.m);
  const Mat4 m = scene().view() * p;
  auto col = [&](int j, int r) { return m.m[r * 4 + j]; };
  const bool gl = st.type == 1 || st.type == 2;
  for (int r = 0; r < 4; ++r) {
    st.frustum[0][r] = col(3, r) + col(0, r);
    st.frustum[1][r] = col(3, r) - col(0, r);
    st.frustum[2][r] = col(3, r) + col(1, r);
    st.frustum[3][r] = col(3, r) - col(1, r);
    // OpenGL clips depth at z >= -w, the other types at z >= 0, so the near plane is built
    // differently.
    st.frustum[4][r] = gl ? col(3, r) + col(2, r) : col(2, r);
    st.frustum[5][r] = col(3, r) - col(2, r);
  }
  for (auto& pl : st.frustum) {
    // With normals of length 1 the plane equation gives a distance in world units, which
    // sphere_test() compares directly with a radius.
    const float l = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
    if (l > 0)
      for (float& x : pl) x /= l;
  }
}

// -1 outside one plane, 1 inside all, 0 crossing.
int sphere_test(const float c[3], float r) {
  bool inside = true;
  for (const auto& pl : g_state.frustum) {
    const float d = pl[0] * c[0] + pl[1] * c[1] + pl[2] * c[2] + pl[3];
    // For radius 2, a distance of -3 is wholly outside, 1 is crossing and 5 is inside. A sphere
    // beyond a corner of the frustum can still come out as crossing; it is then merely drawn
    // without being seen.
    if (d < -r) return -1;
    if (d < r) inside = false;
  }
  return inside ? 1 : 0;
}

// The RGBA form of a picture, rows top first.
std::vector<uint8_t> texture_pixels(BackgroundData* b) {
  // The pixels are read below, so the picture has to be decoded first.
  decode(b);
  const int w = b->width, h = b->height;
  std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y) {
    // The picture stores its bottom row first: with height 4, output row 0 is read from stored row
    // 3.
    const uint8_t* row = b->pixels + size_t(h - 1 - y) * size_t(w);
    uint8_t* o = out.data() + size_t(y) * size_t(w) * 4;
    for (int x = 0; x < w; ++x) {
      const TrueColour c = to_true_colour(row[x]);
      o[x * 4] = c.r;
      o[x * 4 + 1] = c.g;
      o[x * 4 + 2] = c.b;
      // The stronger of transparency and half the shadow lowers the opacity. Transparency 255
      // gives alpha 0, while a shadow of 200 alone counts as 100 and gives alpha 155.
      o[x * 4 + 3] = uint8_t(255 - std::max(c.transparency, uint8_t(c.shadow / 2)));
    }
  }
  return out;
}

// Binds the texture of a table entry on a stage (uploading it first);
// false, leaving the stage off, for -1 or a texture that cannot be loaded.
bool use_texture(int stage, int32_t entry) {
  RenderState& st = g_state;
  Texture* t = scene().texture(entry);
  if (!t) return false;
  BackgroundData* b = t->picture.get();
  // Size is checked before the stage is enabled, so a picture too large for the device leaves the
  // stage as it was. The caller must switch it off itself, as draw_item() does.
  if (!t->loaded && (b->width > st.caps.max_texture_width || b->height > st.caps.max_texture_height)) return false;
  st.backend->enable_stage(stage);
  if (!t->loaded) {
    const std::vector<uint8_t> rgba = texture_pixels(b);
    // A failed upload leaves loaded false, so the upload is tried again at the next use.
    t->loaded = st.backend->upload_texture(t->device, rgba.data(), b->width, b->height, true);
    if (!t->loaded) {
      st.backend->disable_stage(stage);
      return false;
    }
  }
  st.backend->bind_texture(t->device);
  return true;
}

// One object to draw, with what it inherited from its parents already resolved by walk(). Sorting
// can therefore reorder items freely, and draw_item() never has to look up the tree.
struct DrawItem {
  int32_t object;
  int32_t material;  // -1: the default material
  int32_t mode;      // material mode in effect
  int32_t texture;
  // Squared distance from the camera to the object's origin; the sort key of frame() is made from
  // it.
  float d2;
  float radius;      // of the object's own vertices, in world units
  double shadow;     // shadow casting length in effect (0: none)
};

// The lights of this frame by device slot. Fixed-function lights reach
// without end; a point or spot light is switched off for every object
// whose bounding sphere lies wholly beyond its range.
struct SlotLight {
  // Type 3 is directional; only types 1 and 2 are tested against a range.
  int type = 3;
  float position[3] = {};
  float direction[3] = {0, 0, 1};
  float range = 0;
  bool on = false;
};
// Filled afresh by set_lights() in each frame. Entries from g_slot_count on may hold data of
// earlier frames and must not be read.
std::array<SlotLight, 8> g_slots;
int g_slot_count = 0;

bool reaches(const SlotLight& l, const Object& o, float radius) {
  if (l.type != 1 && l.type != 2) return true;
  const float* c = &o.world.m[12];
  const float dx = c[0] - l.position[0], dy = c[1] - l.position[1], dz = c[2] - l.position[2];
  // Measured to the near side of the sphere: a light of range 10 still reaches an object 12 away
  // with radius 3, because 12 - 3 = 9. The radius must be in world units.
  return std::sqrt(dx * dx + dy * dy + dz * dz) - radius <= l.range;
}

void lights_for(const Object& o, float radius) {
  platform::Render3d& b = *g_state.backend;
  for (int k = 0; k < g_slot_count; ++k) {
    SlotLight& l = g_slots[size_t(k)];
    const bool on = reaches(l, o, radius);
    // The on flag mirrors the device's switch, so a call is made only when the state changes
    // between two objects. Switching a light elsewhere without updating the flag would leave
    // objects wrongly lit.
    if (on == l.on) continue;
    b.update_light(k, on);
    l.on = on;
  }
}

// Shadows fall while a light shines (the first light that reaches a
// caster casts its shadow).
bool shadows_on() { return g_slot_count > 0; }

// Passed down the tree by value: a change made for one object reaches its children but not its
// siblings.
struct Inherited {
  int32_t mode = kInherit;
  int32_t material = -1;
  int32_t texture = -1;
  float scale = 1;
  bool test = true;
  double shadow = 0;
};

std::array<std::vector<DrawItem>, 16> g_groups;

// Collects what is to be drawn into g_groups, parents before children. A return before the child
// loop drops the whole subtree, so a hidden, too distant or culled parent hides its children as
// well.
void walk(int32_t i, Inherited in, const float cam[3]) {
  Scene& s = scene();
  const Object* o = s.get(i);
  if (!o || !o->visible) return;
  const bool overlay = o->kind == kOverlay || o->kind == kOverlay2;
  const float p[3] = {o->world.m[12], o->world.m[13], o->world.m[14]};
  const float dx = p[0] - cam[0], dy = p[1] - cam[1], dz = p[2] - cam[2];
  const float d2 = dx * dx + dy * dy + dz * dz;
  // The range includes its near end and excludes its far end, so two detail levels that meet at
  // one distance are never both drawn. The limits are squares, compared with the squared distance
  // to save a root.
  if (!overlay && i != kRoot && (d2 < o->near_sq || d2 >= o->lod_dist_sq)) {
    ++g_stats.far_skipped;
    return;
  }
  // Scales multiply down the tree, because radii are kept in the object's own units: 2 in the
  // parent and 3 here make a radius of 1 count as 6.
  in.scale *= float(o->max_scale);
  const bool tested_kind = o->kind == kGroup || o->kind == kMesh || o->kind == kFacing || o->kind == kOverlay2 ||
                           o->kind == kSplitPart;
  if (in.test && tested_kind && i != kRoot) {
    const bool caster = shadows_on() && (o->shadow > 0 || in.shadow > 0);
    // A caster is tested with twice its radius, since its shadow can be in view when the object
    // itself is just outside.
    const int t = sphere_test(p, o->radius * in.scale * (caster ? 2 : 1));
    if (t < 0) {
      ++g_stats.culled;
      return;
    }
    // A sphere inside every plane ends the tests for the subtree. This, like the culling above,
    // needs the object's radius to cover its children.
    if (t > 0) in.test = false;
  }
  if (o->material_mode == kOwnMaterial) {
    in.mode = kOwnMaterial;
    in.material = o->material;
  } else if (o->material_mode == kVertexColours) {
    in.mode = kVertexColours;
  }
  // An object's own texture wins. One that sets a material mode but no texture drops the inherited
  // texture instead of wearing its parent's.
  if (o->stages[0].texture >= 0) in.texture = o->stages[0].texture;
  else if (o->material_mode != kInherit) in.texture = -1;
  if (o->shadow > 0) in.shadow = o->shadow;
  // A split mesh is not drawn itself, but its children are still walked.
  const bool drawn = o->geometry && !(o->kind == kMesh && o->split) && o->kind != kLight;
  if (drawn)
    g_groups[size_t(std::clamp(o->render_group, 0, 15))].push_back(
        {i, in.material, in.mode, in.texture, d2, o->geometry->radius * in.scale, in.shadow});
  for (int32_t c = o->first_child; c >= 0; c = s.get(c)->next_sibling) walk(c, in, cam);
}

const float kDefaultMaterial[17] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

// Sets the render states anew for each item, so items don't depend on what was drawn before them.
// Whatever is changed beyond that, such as the matrices for overlays, must be restored before
// returning.
void draw_item(const DrawItem& it) {
  RenderState& st = g_state;
  platform::Render3d& b = *st.backend;
  Scene& s = scene();
  const Object& o = *s.get(it.object);
  const Settings& set = s.settings;
  const bool overlay = o.kind == kOverlay || o.kind == kOverlay2;
  b.polygon_mode(overlay || (o.solid && set.solid));
  const bool lit = !overlay && o.lighting && set.lighting;
  b.lighting(lit);
  if (lit) lights_for(o, it.radius);
  b.shading(o.smooth && set.smooth);
  b.culling(o.culling);
  b.blending(o.blending && st.caps.blending, o.blend_src, o.blend_dst);
  b.alpha_test(o.alpha_test, float(o.alpha_ref));
  b.depth_test(o.depth_test ? o.depth_func : 0);
  b.depth_write(o.zwrite);
  float mat[17];
  if (it.mode == kOwnMaterial && it.material >= 0 && size_t(it.material) < s.materials().size()) {
    std::memcpy(mat, s.materials()[size_t(it.material)].v, sizeof mat);
  } else {
    std::memcpy(mat, kDefaultMaterial, sizeof mat);
    // Without a valid material of its own, the object's colour replaces the first eight default
    // values; the rest of the defaults stay.
    for (int k = 0; k < 4; ++k) mat[k] = mat[4 + k] = o.rgba[k];
  }
  b.set_material(mat);
  // The stage chain up to the first disabled stage; a stage that reads
  // no texture, or whose texture is missing, is left off.
  for (int k = 0; k < kStages; ++k) {
    const Stage& sg = o.stages[size_t(k)];
    // Colour operation 1 ends the chain: if stage 2 has it, stage 2 and the ones after it are
    // switched off, whatever they are set to.
    if (sg.color_op == 1) {
      for (int j = k; j < kStages; ++j) b.disable_stage(j);
      break;
    }
    // Stage 0 takes the texture resolved by walk(), which may come from a parent; later stages use
    // only their own.
    const int32_t tex = k == 0 ? it.texture : sg.texture;
    b.address_modes(sg.address_u, sg.address_v);
    b.magnification(sg.mag_linear && set.mag_linear && st.caps.linear_magnification);
    b.minification(sg.min_linear && set.min_linear, sg.mipmaps && set.mipmaps);
    if (!sg.reads_texture || !use_texture(k, tex)) {
      b.disable_stage(k);
      continue;
    }
    b.stage_colour_op(k, sg.color_op, sg.color_arg1, sg.color_arg2);
    b.stage_alpha_op(k, sg.alpha_op, sg.alpha_arg1, sg.alpha_arg2);
  }
  const Geometry& g = *o.geometry;
  platform::Mesh3d m;
  m.vertex_count = g.vertex_count;
  m.positions = g.positions.data();
  // Normals are passed only when there is one per vertex, as the device would otherwise read past
  // the end of the array.
  m.normals = g.normals.size() == g.positions.size() ? g.normals.data() : nullptr;
  m.uv = g.uv[0].empty() ? nullptr : g.uv[0].data();
  for (int k = 1; k < kStages; ++k)
    if (!g.uv[size_t(k)].empty()) m.stage_uv[k] = g.uv[size_t(k)].data();
  m.colours = (!g.colours.empty() && it.mode != kOwnMaterial) ? g.colours.data() : nullptr;
  m.face_count = g.face_count();
  m.faces = g.faces.data();
  if (!overlay) {
    b.draw_mesh(m, o.world.m);
    return;
  }
  // Screen overlays: 2D triangles in clip coordinates.
  const Viewport& v = st.viewport;
  const double aspect = double(v.width) / std::max(1, v.height);
  // Positions are fractions of the viewport measured from its centre: 0.5 becomes clip coordinate
  // 1, the right or top edge.
  double px = o.pos[0], py = o.pos[1];
  if (o.kind == kOverlay2) {
    const Mat4 vp = [&] {
      Mat4 pm;
      std::memcpy(pm.m, st.projection, sizeof pm.m);
      return s.view() * pm;
    }();
    const float* w = o.world.m;
    double c[4];
    for (int k = 0; k < 4; ++k) c[k] = w[12] * vp.m[k] + w[13] * vp.m[4 + k] + w[14] * vp.m[8 + k] + vp.m[12 + k];
    if (c[3] <= 0) return;  // behind the camera
    // Dividing by w gives -1 .. 1 across the view; the half brings that to the same -0.5 .. 0.5
    // scale as a plain overlay's position.
    px = c[0] / c[3] / 2;
    py = c[1] / c[3] / 2;
  }
  const double cz = std::cos(o.angle[2]), sz = std::sin(o.angle[2]);
  std::vector<float> flat(size_t(g.vertex_count) * 3);
  for (int k = 0; k < g.vertex_count; ++k) {
    // x is brought to units of the height before turning and back afterwards, so that a turn keeps
    // the shape. In an 800 x 400 view, x = 0.1 (80 pixels) becomes 0.2; a quarter turn makes it y
    // = 0.2, again 80 pixels.
    const double x = g.positions[size_t(k) * 3] * o.scale[0] * aspect;
    const double y = g.positions[size_t(k) * 3 + 1] * o.scale[1];
    const double rx = (x * cz - y * sz) / aspect, ry = x * sz + y * cz;
    // Clip space spans 2 over the width, so 0.5 / width is a quarter of a pixel to the right; the
    // next line moves the same amount down.
    flat[size_t(k) * 3] = float(2 * (rx + px) + 0.5 / v.width);
    flat[size_t(k) * 3 + 1] = float(2 * (ry + py) - 0.5 / v.height);
    flat[size_t(k) * 3 + 2] = 0;
  }
  m.positions = flat.data();
  m.normals = nullptr;
  const Mat4 id = Mat4::identity();
  b.load_projection(id.m);
  b.load_view(id.m);
  b.culling(0);
  b.draw_mesh(m, id.m);
  // The following items are meshes in world space or further overlays, and both expect the scene's
  // matrices to be loaded.
  b.load_projection(st.projection);
  b.load_view(s.view().m);
}

void set_lights() {
  RenderState& st = g_state;
  Scene& s = scene();
  int slot = 0;
  for (Light& l : s.lights()) {
    if (!l.in_use) continue;
    const Object* o = s.get(l.object);
    // Skipped lights take no slot, so the slots in use are always 0 .. slot - 1. Once the device's
    // slots are full, later lights in the list are ignored.
    if (!o || !o->visible || !l.enabled || slot >= st.caps.max_lights) continue;
    platform::Light3d d;
    d.type = l.type;
    std::memcpy(d.diffuse, l.diffuse, sizeof d.diffuse);
    std::memcpy(d.specular, l.specular, sizeof d.specular);
    std::memcpy(d.ambient, l.ambient, sizeof d.ambient);
    for (int k = 0; k < 3; ++k) d.position[k] = o->world.m[12 + k];
    // The light shines along its object's z axis. The axis is brought to length 1 because the
    // object may be scaled; a zero axis is divided by 1 and stays zero.
    float n = std::sqrt(o->world.m[8] * o->world.m[8] + o->world.m[9] * o->world.m[9] + o->world.m[10] * o->world.m[10]);
    if (n == 0) n = 1;
    for (int k = 0; k < 3; ++k) d.direction[k] = o->world.m[8 + k] / n;
    d.range = l.range;
    d.falloff = l.falloff;
    std::memcpy(d.attenuation, l.attenuation, sizeof d.attenuation);
    d.inner = l.inner;
    d.outer = l.outer;
    st.backend->set_light(slot, d);
    st.backend->update_light(slot, true);
    SlotLight& sl = g_slots[size_t(slot)];
    sl.type = d.type;
    std::memcpy(sl.position, d.position, sizeof sl.position);
    std::memcpy(sl.direction, d.direction, sizeof sl.direction);
    sl.range = d.range;
    sl.on = true;
    l.changed = false;
    ++slot;
  }
  g_slot_count = slot;
  // Slots lit in the last frame but free now still burn on the device: after 3 lights and now 1,
  // slots 1 and 2 are switched off.
  for (int k = slot; k < st.lights_in_use; ++k) st.backend->update_light(k, false);
  st.lights_in_use = std::max(1, slot);
}

// Shadow volumes lie in world coordinates: one stays while its object, its
// vertex data and the light stay as they were (the camera may move).
struct CachedVolume {
  const Geometry* geometry = nullptr;
  uint64_t data = 0;  // hash of the positions and faces
  float world[16] = {};
  ShadowLight light;
  float length = 0;
  ShadowVolume volume;
  // Compares the inputs of the volume bit by bit. The hash is needed beside the pointer because
  // vertex data can change in place or new geometry can land at an old address.
  bool same_as(const CachedVolume& o) const {
    return geometry == o.geometry && data == o.data && std::memcmp(world, o.world, sizeof world) == 0 &&
           light.directional == o.light.directional &&
           std::memcmp(light.direction, o.light.direction, sizeof light.direction) == 0 &&
           std::memcmp(light.position, o.light.position, sizeof light.position) == 0 && length == o.length;
  }
};
std::unordered_map<int32_t, CachedVolume> g_volume_cache;

// Runs over every byte of the positions and faces once per lit caster and frame, so its cost grows
// with the size of the mesh.
uint64_t data_hash(const Geometry& g) {
  uint64_t h = 1469598103934665603ull;
  auto add = [&h](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 1099511628211ull;
  };
  add(g.positions.data(), g.positions.size() * sizeof(float));
  add(g.faces.data(), g.faces.size() * sizeof(uint32_t));
  return h;
}

// The shadows of the drawn objects that cast one. With a stencil buffer
// the volumes count, for every pixel, how often the line of sight enters
// and leaves them behind the visible surface (back faces up, front faces
// down, so that a view from inside a volume counts right too); pixels with
// a count are darkened. Without one the volumes are drawn half grey.
void draw_shadows(const std::vector<DrawItem>& casters) {
  RenderState& st = g_state;
  platform::Render3d& b = *st.backend;
  Scene& s = scene();
  // Takes over the volumes used in this frame and then replaces the cache, which drops those of
  // objects no longer casting.
  std::unordered_map<int32_t, CachedVolume> kept;
  std::vector<const ShadowVolume*> volumes;
  for (const DrawItem& it : casters) {
    const Object& o = *s.get(it.object);
    const SlotLight* light = nullptr;
    for (int k = 0; k < g_slot_count && !light; ++k)
      if (reaches(g_slots[size_t(k)], o, it.radius)) light = &g_slots[size_t(k)];
    if (!light) continue;
    CachedVolume want;
    want.geometry = o.geometry.get();
    want.data = data_hash(*o.geometry);
    std::memcpy(want.world, o.world.m, sizeof want.world);
    want.light.directional = light->type == 3;
    std::memcpy(want.light.direction, light->direction, sizeof want.light.direction);
    std::memcpy(want.light.position, light->position, sizeof want.light.position);
    want.length = float(it.shadow);
    CachedVolume& c = kept[it.object];
    const auto old = g_volume_cache.find(it.object);
    if (old != g_volume_cache.end() && old->second.same_as(want)) {
      c = std::move(old->second);
    } else {
      c = std::move(want);
      build_shadow_volume(*o.geometry, o.world, c.light, c.length, c.volume);
    }
    // The pointer stays good while more entries are added and when the map is moved into the cache
    // below, because an unordered_map keeps its elements in place.
    if (!c.volume.faces.empty()) volumes.push_back(&c.volume);
  }
  g_volume_cache = std::move(kept);
  if (volumes.empty()) return;
  b.lighting(false);
  b.blending(false, 1, 0);
  b.alpha_test(false, 0);
  for (int k = 0; k < kStages; ++k) b.disable_stage(k);
  b.polygon_mode(true);
  b.depth_write(false);
  b.depth_test(2);
  const Mat4 id = Mat4::identity();
  auto draw_all = [&] {
    for (const ShadowVolume* vp : volumes) {
      const ShadowVolume& v = *vp;
      platform::Mesh3d m;
      m.vertex_count = int(v.positions.size() / 3);
      m.positions = v.positions.data();
      m.face_count = int(v.faces.size() / 3);
      m.faces = v.faces.data();
      b.draw_shadow_volume(m, id.m);
    }
  };
  // Example for one volume: a surface inside it has only the back face behind it, so the count is
  // 1 and the pixel darkens. A surface in front has both faces behind it, 1 - 1 = 0, and one
  // beyond the volume has none, also 0.
  if (st.caps.stencil) {
    b.stencil(true);
    b.stencil_mask(0xFF);
    b.stencil_function(8, 0, 0xFF);
    b.culling(2);
    b.stencil_operations(1, 7, 1);
    draw_all();
    b.culling(1);
    b.stencil_operations(1, 8, 1);
    draw_all();
    b.stencil_function(6, 0, 0xFF);
    b.stencil_operations(1, 1, 1);
    b.darken_shadows();
    b.stencil(false);
  } else {
    b.blending(true, 4, 5);
    b.culling(0);
    draw_all();
  }
  // The other states changed here are not put back, since draw_item() sets them again for the
  // groups that follow.
  b.depth_write(true);
  g_stats.shadow_volumes = int(volumes.size());
}

// A picture goes before a colour. Of the negative colours, -2 clears nothing at all; the others
// clear without painting a colour, so the last image's colours stay under the new one.
void draw_background() {
  RenderState& st = g_state;
  Scene& s = scene();
  platform::Render3d& b = *st.backend;
  const Settings& set = s.settings;
  if (set.back_texture >= 0) {
    const int32_t e = set.back_texture;
    const Mat4 id = Mat4::identity();
    b.load_projection(id.m);
    b.load_view(id.m);
    b.lighting(false);
    b.culling(0);
    b.blending(false, 1, 0);
    b.alpha_test(false, 0);
    b.depth_test(0);
    b.polygon_mode(true);
    b.set_material(kDefaultMaterial);
    b.address_modes(3, 3);
    b.magnification(true);
    b.minification(true, false);
    const float rgba[4] = {0, 0, 0, 1};
    b.clear(rgba, false, true);
    for (int k = 1; k < kStages; ++k) b.disable_stage(k);
    if (use_texture(0, e)) {
      b.stage_colour_op(0, 2, 2, 1);
      b.stage_alpha_op(0, 2, 2, 1);
      const float pos[12] = {-1, -1, 0, -1, 1, 0, 1, 1, 0, 1, -1, 0};
      // The top left corner gets (0, 0), because texture_pixels() delivers the top row first.
      const float uv[8] = {0, 1, 0, 0, 1, 0, 1, 1};
      const uint32_t faces[6] = {0, 1, 2, 0, 2, 3};
      platform::Mesh3d m;
      m.vertex_count = 4;
      m.positions = pos;
      m.uv = uv;
      m.face_count = 2;
      m.faces = faces;
      b.draw_mesh(m, id.m);
    }
    b.load_projection(st.projection);
    b.load_view(s.view().m);
    return;
  }
  float rgba[4] = {0, 0, 0, 1};
  if (set.back_colour >= 0) {
    colour_to_rgba(uint32_t(set.back_colour), rgba);
    rgba[3] = 1;
  }
  if (set.back_colour == -2) {
    b.clear(rgba, false, false);
    return;
  }
  b.clear(rgba, set.back_colour >= 0, true);
}

}  // namespace

RenderState& render_state() { return g_state; }
bool running() { return g_state.backend != nullptr; }
const FrameStats& last_frame_stats() { return g_stats; }

// Row-vector matrix with the camera at the origin. The near and far planes may come in either
// order or with either sign; only their sizes count.
void build_projection(const Settings& s, int type, int width, int height, float out[16]) {
  double n = std::min(std::fabs(s.near_plane), std::fabs(s.far_plane));
  double f = std::max(std::fabs(s.near_plane), std::fabs(s.far_plane));
  // Written as a negated comparison so that NaN is replaced as well. The next line keeps the
  // planes at least 1/128 apart, so no divisor below becomes 0.
  if (!(n >= 1.0 / 128)) n = 1.0 / 128;
  if (!(f - n >= 1.0 / 128)) f = n + 1.0 / 128;
  const bool gl = type == 1 || type == 2;
  // Both choices clip at about a quarter of the near distance. For near 2 and far 101, OpenGL gets
  // d = 1 and reaches depth -1 at z = 101 / 201, about 0.5; the other types have depth 0 exactly
  // at d = 0.5. Depth 1 lies at the far plane.
  const double d = gl ? n / 2 : n / 4;
  double m[16] = {};
  const int p = (s.projection >= 0 && s.projection <= 3) ? s.projection : 0;
  double lens;
  if (p == 0 || p == 2) {
    m[10] = f / (f - d);
    m[11] = 1;
    m[14] = -d * m[10];
    m[15] = 0;
    lens = n;
  } else {
    if (gl) {
      // Parallel projection: z = d / 2 maps to -1 and z = f to 1, the depth range of OpenGL. The
      // other branch maps d .. f to 0 .. 1.
      m[10] = 2 / (f - d / 2);
      m[14] = -1 - (d / 2) * m[10];
    } else {
      m[10] = 1 / (f - d);
      m[14] = -d * m[10];
    }
    m[11] = 0;
    m[15] = 1;
    lens = 1;
  }
  const double r = double(std::max(1, height)) / std::max(1, width);
  // At the near distance the visible width and height add up to 2, in the proportion of the view.
  // For 800 x 400, r is 0.5 and the factors 1.5 and 3 show a width of 1.33 and a height of 0.67.
  m[0] = lens * (r + 1);
  m[5] = lens * (1 / r + 1);
  if (p == 2 || p == 3) {
    // Mirrored forms look along negative z, which is why mesh_from_memory() negates the depth of
    // new meshes under them.
    m[10] = -m[10];
    m[11] = -m[11];
  }
  for (int k = 0; k < 16; ++k) out[k] = float(m[k]);
}

// May be called at any time; without a back-end only the shadow volumes are dropped. The viewport
// stays as it was for callers that still need it.
void stop() {
  RenderState& st = g_state;
  g_volume_cache.clear();
  if (!st.backend) return;
  const CursorHidden hidden;
  release_device_data();
  st.backend.reset();
  st.type = st.kind = 0;
  st.caps = platform::RenderCaps();
  scene().vertex_limit = 1 << 30;
}

bool start() {
  RenderState& st = g_state;
  const CursorHidden hidden;
  // The old back-end goes first, so two never run side by side. If nothing new starts, the view is
  // left without one.
  stop();
  release_device_texture = release_texture_on_device;
  st.viewport = limited_view();
  if (st.viewport.empty()) return false;
  const int w = st.viewport.width, h = st.viewport.height;
  std::unique_ptr<platform::Render3d> b;
  auto kinds = [&](auto&& each) {
    if (st.requested_kind > 0) {
      each(st.requested_kind);
      return;
    }
    for (int k : kKindOrder) each(k);
  };
  if (st.requested_type == 0) {
    for (int k : kKindOrder) {
      for (int t : kTypeOrder)
        if ((b = try_start(t, k, w, h))) break;
      if (b) break;
    }
  } else {
    kinds([&](int k) {
      if (!b) b = try_start(st.requested_type, k, w, h);
    });
  }
  if (!b) return false;
  st.backend = std::move(b);
  // Read back from the back-end rather than taken from the request, because the request may have
  // been 0 for a free choice.
  st.type = st.backend->type();
  st.kind = st.backend->device_kind();
  st.caps = st.backend->caps();
  limit_caps(st.caps);
  // The scene gets at most 1024 vertices even where the device allows more; limit_caps()
  // guarantees at least 128.
  st.vertex_limit = std::min(1024, st.caps.vertex_limit);
  scene().vertex_limit = st.vertex_limit;
  st.texture_memory = st.backend->free_texture_memory();
  st.low_texture_memory = st.texture_memory < 5000000;
  restart_frame_timing();
  st.backend->attach_window();
  st.backend->reset_states();
  // A new device knows nothing of the scene, so projection and fog are marked for the next frame()
  // to send.
  scene().settings.projection_dirty = true;
  scene().settings.fog_dirty = true;
  scene().update_transforms();
  st.backend->load_view(scene().view().m);
  return true;
}

// Takes the cheapest way that fits: an empty view stops the back-end, an unchanged size only moves
// the picture, a new size is tried as a resize, and a full start follows if that is refused.
void set_view(int x, int y, int width, int height) {
  RenderState& st = g_state;
  st.want_x = x;
  st.want_y = y;
  st.want_w = width;
  st.want_h = height;
  const Viewport v = limited_view();
  if (v.empty()) {
    stop();
    st.image_shown = false;
    st.viewport = Viewport();
    display::repaint_window();
    return;
  }
  if (running() && v.width == st.viewport.width && v.height == st.viewport.height) {
    st.viewport = v;
    return;
  }
  const CursorHidden hidden;
  if (running() && st.backend->resize(v.width, v.height)) {
    st.viewport = v;
    scene().settings.projection_dirty = true;
    return;
  }
  start();
}

void request_renderer(int type) {
  RenderState& st = g_state;
  if (type < 0 || type > 8) type = 0;
  if (type == st.requested_type) return;
  st.requested_type = type;
  // No restart happens when the running type already is the one asked for. Type 0 does restart, so
  // that the search can choose again.
  if ((type == 0 || type != st.type) && st.want_w > 0 && st.want_h > 0) start();
}

void request_device(int kind) {
  RenderState& st = g_state;
  if (kind < 0 || kind > 6) kind = 0;
  if (kind == st.requested_kind) return;
  st.requested_kind = kind;
  if ((kind == 0 || kind != st.kind) && st.want_w > 0 && st.want_h > 0) start();
}

void window_resized() {
  RenderState& st = g_state;
  if (st.want_w <= 0 || st.want_h <= 0) return;
  const Viewport v = limited_view();
  if (v.x == st.viewport.x && v.y == st.viewport.y && v.width == st.viewport.width &&
      v.height == st.viewport.height && running())
    return;
  // Starts from the full request rather than the limited view, so a part cut off by a small window
  // comes back when the window grows.
  set_view(st.want_x, st.want_y, st.want_w, st.want_h);
}

void window_moved() { restart_frame_timing(); }

void restart_frame_timing() {
  // -1 means there is no earlier frame: the next frame only sets the mark, and the time spent
  // starting or moving is not counted as frame time.
  g_state.last_frame_ns = -1;
  g_state.frame_time = 0;
  g_state.adapt = 0;
}

void time_frame(int64_t now) {
  RenderState& st = g_state;
  if (st.last_frame_ns >= 0) {
    const double t = double(now - st.last_frame_ns) / 1e9;
    // A clock that went backwards gives the fixed substitute time instead of a negative one.
    // Normally 20,000,000 ns become 0.02 seconds.
    st.frame_time = (std::isfinite(t) && t >= 0) ? t : kFailedFrameTime;
    // Counts the timed frames since the last restart and stops at the largest value instead of
    // overflowing.
    if (st.adapt < INT32_MAX) ++st.adapt;
  }
  st.last_frame_ns = now;
}

double adapted_frame_time() { return std::min(g_state.frame_time, kMostAdaptedFrameTime); }

void display_changed() {
  RenderState& st = g_state;
  const bool full = display::window_globals().full_screen;
  if (full != st.seen_full_screen) {
    // Full screen was entered or left: the view starts again in the new
    // mode, over the client area the window has now.
    st.seen_full_screen = full;
    if (st.want_w > 0 && st.want_h > 0) start();
    return;
  }
  // The desktop's settings changed; while full screen the mode is ours.
  if (running() && !full) start();
}

bool restart_view() {
  RenderState& st = g_state;
  // Noting the mode here keeps the next display_changed() from seeing a switch and starting the
  // view a second time.
  st.seen_full_screen = display::window_globals().full_screen;
  if (st.want_w > 0 && st.want_h > 0) start();
  return running();
}

void window_activated(bool active) {
  // Back in full screen after another program had the display: the
  // device's copies of the textures are made again.
  if (!active || !running() || !display::window_globals().full_screen) return;
  Scene& s = scene();
  for (size_t k = 0; k < s.texture_table_size(); ++k)
    if (Texture* t = s.texture(int32_t(k))) release_texture_on_device(*t);
}

// The order is fixed by what each step reads: transforms, then view and projection, then the
// frustum, then lights, and only then the walk that culls and picks casters. Does nothing without
// a back-end.
void frame(bool show) {
  RenderState& st = g_state;
  if (!st.backend) return;
  Scene& s = scene();
  platform::Render3d& b = *st.backend;
  g_stats = FrameStats();
  b.begin_scene();
  s.update_transforms();
  if (s.view_changed()) {
    b.load_view(s.view().m);
    s.clear_view_changed();
  }
  if (s.settings.projection_dirty) apply_projection();
  update_frustum();
  // The last item of the previous frame may have switched depth writing off, and OpenGL doesn't
  // clear the depth buffer while it is off.
  b.depth_write(true);
  b.depth_test(0);
  draw_background();
  if (s.settings.fog_dirty) {
    platform::Fog3d f;
    f.mode = s.settings.fog_mode;
    f.fast = s.settings.fog_fast;
    f.start = float(s.settings.fog_start);
    f.end = float(s.settings.fog_end);
    f.density = float(s.settings.fog_density);
    if (s.settings.fog_colour >= 0) colour_to_rgba(uint32_t(s.settings.fog_colour), f.colour);
    f.colour[3] = 1;
    b.fog_parameters(f);
    b.fog(s.settings.fog_colour >= 0);
    s.settings.fog_dirty = false;
  }
  float amb[4];
  colour_to_rgba(s.settings.ambient_light, amb);
  amb[3] = 1;
  b.ambient(amb);
  // Fixed-function OpenGL transforms a light's position by the view loaded at the moment it is
  // set, so the view must be in place before set_lights().
  b.load_view(s.view().m);
  set_lights();
  for (auto& g : g_groups) g.clear();
  const Object* cam = s.get(kCamera);
  const float cpos[3] = {cam->world.m[12], cam->world.m[13], cam->world.m[14]};
  walk(kRoot, Inherited(), cpos);
  // The floor keeps the sort key from dividing by zero when both planes are equal.
  const double range = std::max(1e-9, s.settings.far_plane - s.settings.near_plane);
  std::vector<DrawItem> casters;
  if (shadows_on())
    for (const auto& g : g_groups)
      for (const DrawItem& d : g) {
        const int32_t kind = s.get(d.object)->kind;
        if (d.shadow > 0 && (kind == kMesh || kind == kSplitPart || kind == kFacing)) casters.push_back(d);
      }
  for (size_t gi = 0; gi < g_groups.size(); ++gi) {
    std::vector<DrawItem>& list = g_groups[gi];
    if (s.settings.sort_group[gi] && list.size() >= 2) {
      auto key = [&](const DrawItem& d) {
        const Object& o = *s.get(d.object);
        if (o.kind == kOverlay || o.kind == kOverlay2) return int64_t(0);
        // An object at half the range has a quarter of its square and gets 67108864 / 4 =
        // 16777216. Overlays get 0 and so come after the farther objects of their group.
        return int64_t(std::llround(double(d.d2) / (range * range) * 67108864.0));
      };
      // Farthest first, so that blended surfaces lie over what is behind them. The stable sort
      // keeps tree order among equal keys, overlays included.
      std::stable_sort(list.begin(), list.end(), [&](const DrawItem& a, const DrawItem& c) { return key(a) > key(c); });
    }
    for (const DrawItem& d : list) {
      draw_item(d);
      g_stats.order.push_back(d.object);
      ++g_stats.drawn;
    }
    // Shadows fall on groups 0 to 9; groups 10 to 15 are drawn afterwards and are not darkened.
    if (gi == 9 && !casters.empty()) draw_shadows(casters);
  }
  b.end_scene();
  b.present();
  time_frame(now_ns());
  if (!b.read_image(st.image, st.image_w, st.image_h)) {
    // An emptied image makes show_image() do nothing, so a stale picture is not shown again.
    st.image.clear();
    return;
  }
  if (show) show_image();
}

void show_image() {
  RenderState& st = g_state;
  platform::MainWindow* w = platform::main_window();
  if (!w || st.image.empty()) return;
  w->present_rgb32(st.image.data(), st.image_w, st.image_h, st.image_w * 4, st.viewport.x, st.viewport.y);
  // From here on the painting hooks set in open() treat the viewport as covered by the 3D image,
  // until set_view() finds an empty view or reset() clears the state.
  st.image_shown = true;
}

void render_entry() {
  if (!running()) return;
  frame(true);
}

void teardown() {
  // The last image stays in the window (and in a screenshot taken as it
  // closes); the back-end goes.
  stop();
}

void reset() {
  // Must come before the state is overwritten, as it takes the device data back through g_state.
  // The request is lost as well, unlike with stop() alone.
  stop();
  g_state = RenderState();
  scene().reset();
}

void open() {
  display::PaintEnvironment& env = display::paint_environment();
  // Painting asks for the rectangle the 3D image occupies. It goes by image_shown, not by a
  // running back-end, so the last image stays protected after teardown().
  env.avoid_3d = [](std::vector<display::WindowRect>& out) {
    const RenderState& st = g_state;
    if (st.image_shown && !st.viewport.empty())
      out.push_back({st.viewport.x, st.viewport.y, st.viewport.width, st.viewport.height});
  };
  env.covered_by_3d = [] {
    const RenderState& st = g_state;
    int cw = 0, ch = 0;
    if (!st.image_shown || !window_client(cw, ch)) return false;
    // Full cover needs the view to start at the corner and reach both far edges; a view one pixel
    // short still leaves window surface to paint.
    return st.viewport.x == 0 && st.viewport.y == 0 && st.viewport.width >= cw && st.viewport.height >= ch;
  };
}

}  // namespace zk::d3
