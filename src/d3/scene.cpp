// The scene object table, the tree, transforms and the shared tables.
#include "d3/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk::d3 {

// Keeps a scene graph in index-addressed tables: objects form a tree through sibling links and
// refer by index to shared materials, counted textures and light entries. Transform setters raise
// dirty flags and append the object to a dirty list; update_transforms drains that list and turns
// positions, angles and scales into bounding radii, local and world matrices and the view matrix,
// so these are current only after it has run. Clones share their geometry until one of them is
// about to write to it. Device textures are let go through the replaceable function pointer
// declared here, which does nothing by default.
void (*release_device_texture)(Texture& t) = [](Texture&) {};

Mat4 Mat4::identity() {
  Mat4 r{};
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
  return r;
}

// Plain row-by-column product. Translations sit in elements 12 to 14, so points are row vectors
// and the left factor applies first: local * parent world takes a point through the object's own
// transform, then its parent's.
Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i * 4 + k] * b.m[k * 4 + j];
      r.m[i * 4 + j] = s;
    }
  return r;
}

// The lowest byte goes to out[0]. The top byte is stored inverted, so a plain 24-bit colour comes
// out opaque: 0x000000FF gives (1, 0, 0, 1), while a top byte of 255 gives alpha 0.
void colour_to_rgba(uint32_t c, float out[4]) {
  out[0] = float(c & 255) / 255.0f;
  out[1] = float((c >> 8) & 255) / 255.0f;
  out[2] = float((c >> 16) & 255) / 255.0f;
  out[3] = float(255 - (c >> 24)) / 255.0f;
}

// Built on the first call, which runs the constructor and so reset; from then on the root and the
// camera exist.
Scene& scene() {
  static Scene s;
  return s;
}

Scene::Scene() { reset(); }
Scene::~Scene() = default;

void Scene::reset() {
  // Must run before the table is cleared, because the entries hold what the release function
  // needs. The pictures keep their remembered entry numbers; texture_of checks those before it
  // trusts them.
  for (Texture& t : textures_)
    if (t.refs > 0) release_device_texture(t);
  objects_.clear();
  in_use_.clear();
  dirty_next_.clear();
  free_head_ = dirty_head_ = dirty_tail_ = -1;
  textures_.clear();
  materials_.clear();
  lights_.clear();
  settings = Settings();
  height_table.clear();
  height_w = height_h = 0;
  current = -1;
  stage = 0;
  view_ = Mat4::identity();
  view_changed_ = true;
  // The order matters: an empty table hands out entries 0 and 1 first, and these have to be the
  // root and the camera.
  const int32_t root = new_object();
  const int32_t camera = new_object();
  Object& r = *get(root);
  // The root is nobody's child.
  unlink(root);
  r.parent = -1;
  (void)camera;
  current = -1;
}

// ---------------------------------------------------------------- table

void Scene::grow() {
  // Doubles the table, starting at 64. Objects are held by pointer, so an Object reference
  // survives growth, while references into the side arrays do not.
  const size_t old = objects_.size();
  const size_t add = old == 0 ? 64 : old;
  objects_.resize(old + add);
  in_use_.resize(old + add, 0);
  dirty_next_.resize(old + add, -1);
  // New entries join the free list in ascending order, ahead of nothing:
  // the list was empty, or growth would not have been needed.
  for (size_t k = old + add; k-- > old;) {
    objects_[k] = std::make_unique<Object>();
    objects_[k]->kind = free_head_;  // free entries chain through their kind
    free_head_ = int32_t(k);
  }
}

int32_t Scene::object_count() const {
  return int32_t(std::count(in_use_.begin(), in_use_.end(), uint8_t(1)));
}

// Takes the head of the free list, gives the entry a fresh Object and links it as the root's first
// child, ahead of older children. The result is already in the dirty list, which clone and
// split_mesh rely on.
int32_t Scene::new_object(int32_t kind) {
  if (free_head_ < 0) grow();
  const int32_t i = free_head_;
  // A free entry's kind is the link to the next free one, so it has to be read before the Object
  // is replaced.
  free_head_ = objects_[size_t(i)]->kind;
  objects_[size_t(i)] = std::make_unique<Object>();
  Object& o = *objects_[size_t(i)];
  in_use_[size_t(i)] = 1;
  o.kind = kind;
  o.index = i;
  o.stages[0].color_op = 4;
  o.stages[0].alpha_op = 4;
  for (int s = 0; s < kStages; ++s) {
    o.stages[size_t(s)].mag_linear = 1;
    o.stages[size_t(s)].min_linear = 1;
    o.stages[size_t(s)].mipmaps = 1;
  }
  normalise_stages_of(o);
  // The very first object is the root itself, which has nothing to be linked under yet.
  if (i != kRoot && valid(kRoot)) link_first_child(i, kRoot);
  mark_dirty(i);
  return i;
}

// Returns an object even when set_mesh refuses the data; it then stays a group without geometry.
int32_t Scene::new_mesh(std::vector<float> positions, std::vector<uint32_t> faces) {
  const int32_t i = new_object(kGroup);
  set_mesh(i, std::move(positions), std::move(faces));
  return i;
}

// Returns false for an unknown object, fewer than three vertices or no usable face. The object is
// touched only after these checks, so a refused call leaves its old mesh in place.
bool Scene::set_mesh(int32_t i, std::vector<float> positions, std::vector<uint32_t> faces) {
  Object* o = get(i);
  if (!o) return false;
  const size_t n = positions.size() / 3;
  std::vector<uint32_t> kept;
  kept.reserve(faces.size());
  // Keeps whole triangles whose three indices exist. With 4 vertices, (1, 2, 3) stays and (1, 2,
  // 4) is dropped; one or two left-over indices at the end are ignored.
  for (size_t f = 0; f + 2 < faces.size(); f += 3)
    if (faces[f] < n && faces[f + 1] < n && faces[f + 2] < n) kept.insert(kept.end(), &faces[f], &faces[f] + 3);
  if (n < 3 || kept.empty()) return false;
  auto g = std::make_shared<Geometry>();
  g->vertex_count = int32_t(n);
  // Cuts off an incomplete last vertex: 10 floats make 3 vertices, and the tenth value goes.
  positions.resize(n * 3);
  g->positions = std::move(positions);
  g->faces = std::move(kept);
  o->kind = kMesh;
  // Lets update_transforms check the new mesh against the vertex limit again.
  o->split = false;
  o->geometry = std::move(g);
  compute_bounds(i);
  return true;
}

// Overwrites the child's links without repairing old neighbours, so the child must be unlinked
// first and both indices must be valid.
void Scene::link_first_child(int32_t child, int32_t parent) {
  Object& c = *get(child);
  Object& p = *get(parent);
  c.parent = parent;
  c.prev_sibling = -1;
  c.next_sibling = p.first_child;
  if (p.first_child >= 0) get(p.first_child)->prev_sibling = child;
  p.first_child = child;
}

// Takes the object out of its parent's child list but leaves its own children attached, so a whole
// subtree moves with it.
void Scene::unlink(int32_t i) {
  Object& o = *get(i);
  // Without a previous sibling the object is its parent's first child, so the parent's head
  // pointer has to move on instead.
  if (o.prev_sibling >= 0) get(o.prev_sibling)->next_sibling = o.next_sibling;
  else if (o.parent >= 0 && valid(o.parent)) get(o.parent)->first_child = o.next_sibling;
  if (o.next_sibling >= 0) get(o.next_sibling)->prev_sibling = o.prev_sibling;
  o.prev_sibling = o.next_sibling = -1;
  o.parent = -1;
}

// Climbs from d towards the root looking for a. An object counts as part of its own subtree, so d
// == a gives true; attach relies on that to refuse an object as its own parent.
bool Scene::in_subtree(int32_t d, int32_t a) const {
  for (int32_t x = d; x >= 0; x = get(x)->parent) {
    if (x == a) return true;
    if (!valid(get(x)->parent)) break;
  }
  return false;
}

// Returns a copy of the list, so that callers such as remove can change the sibling links while
// they go through it.
std::vector<int32_t> Scene::children(int32_t i) const {
  std::vector<int32_t> out;
  if (!valid(i)) return out;
  for (int32_t c = get(i)->first_child; c >= 0; c = get(c)->next_sibling) out.push_back(c);
  return out;
}

// Moves a subtree under a new parent. Refused for the root and for a parent inside the child's own
// subtree, which would close the tree into a ring. Position, angles and scale stay as they are, so
// the object keeps its place relative to the parent, not in the world.
bool Scene::attach(int32_t child, int32_t parent) {
  if (!valid(child) || !valid(parent) || child == kRoot || in_subtree(parent, child)) return false;
  const int32_t old = get(child)->parent;
  unlink(child);
  link_first_child(child, parent);
  Object& c = *get(child);
  // Only the product with the parent's world matrix is out of date; the local matrix does not
  // depend on the parent.
  c.world_dirty = true;
  mark_dirty(child);
  get(parent)->children_changed = true;
  mark_dirty(parent);
  // Both parents need new bounds: the new one may grow and the old one may shrink.
  if (valid(old)) {
    get(old)->children_changed = true;
    mark_dirty(old);
  }
  // The lower-detail replacements go along.
  if (valid(c.lod) && c.lod != parent && !in_subtree(parent, c.lod)) attach(c.lod, parent);
  return true;
}

// Gives back what the object holds in shared tables: one reference for each stage texture, the
// light entry and its share of the geometry. The -1 values keep a second call from releasing
// anything twice.
void Scene::release_object_data(Object& o) {
  for (Stage& s : o.stages)
    if (s.texture >= 0) {
      release_texture(s.texture);
      s.texture = -1;
    }
  if (o.light >= 0 && size_t(o.light) < lights_.size()) lights_[size_t(o.light)].in_use = false;
  o.light = -1;
  o.geometry.reset();
}

// Deletes an object with its subtree and its chain of replacements. The root and the camera are
// refused; a camera found below the object is moved to the root first.
void Scene::remove(int32_t i) {
  if (!valid(i) || i == kRoot || i == kCamera) return;
  // The replacement chain goes with the object, unless the replacement
  // holds the object in its subtree (the object was linked under it later):
  // then it is an ancestor and stays. Removing a replacement or a child may
  // still reach this object through further replacements, so its entry is
  // looked up again after each of them.
  if (Object& o = *get(i); valid(o.lod) && o.lod != i) {
    const int32_t r = o.lod;
    o.lod = -1;
    get(r)->lod_of = -1;
    if (!in_subtree(i, r)) remove(r);
    if (!valid(i)) return;
  }
  if (const int32_t of = get(i)->lod_of; valid(of)) {
    get(of)->lod = -1;
    get(i)->lod_of = -1;
  }
  // Works on a copy of the child list, as each removal unlinks siblings. Removing one child can
  // also take later ones with it through their replacement links, hence the validity test for
  // each.
  for (int32_t c : children(i)) {
    if (!valid(c)) continue;
    if (c == kCamera || in_subtree(kCamera, c)) {
      if (c == kCamera) attach(kCamera, kRoot);
      else {
        // The camera sits deeper inside this child, so it is lifted out before the child's subtree
        // is deleted.
        attach(kCamera, kRoot);
        remove(c);
      }
    } else {
      remove(c);
    }
    if (!valid(i)) return;
  }
  Object& o = *get(i);
  // Read before unlink, which sets the object's parent to -1.
  const int32_t parent = o.parent;
  release_object_data(o);
  unlink(i);
  if (valid(parent)) {
    get(parent)->children_changed = true;
    mark_dirty(parent);
  }
  // Out of the dirty list.
  if (o.in_dirty_list) {
    // The dirty list is linked in one direction only, so the predecessor has to be found by
    // walking from the head. Left in the list, the freed entry would still be visited by
    // update_transforms.
    int32_t prev = -1;
    for (int32_t x = dirty_head_; x >= 0; prev = x, x = dirty_next_[size_t(x)]) {
      if (x != i) continue;
      if (prev < 0) dirty_head_ = dirty_next_[size_t(x)];
      else dirty_next_[size_t(prev)] = dirty_next_[size_t(x)];
      if (dirty_tail_ == i) dirty_tail_ = prev;
      break;
    }
  }
  if (current == i) current = -1;
  in_use_[size_t(i)] = 0;
  objects_[size_t(i)] = std::make_unique<Object>();
  // The freed entry becomes the head of the free list, so the next new_object hands out the same
  // index again. Indices kept elsewhere may then mean a different object.
  objects_[size_t(i)]->kind = free_head_;
  free_head_ = i;
}

// Copies one object, without its children or replacement links, and puts the copy under the root.
// Geometry is shared with the source, each texture gains a reference and a light gets its own
// entry. Returns -1 for the root or an unknown object.
int32_t Scene::clone(int32_t i) {
  if (!valid(i) || i == kRoot) return -1;
  const int32_t c = new_object();
  Object& n = *get(c);
  const Object& o = *get(i);
  // The copy below overwrites the whole Object, so the links made by new_object are saved first
  // and put back after.
  const int32_t parent = n.parent, prev = n.prev_sibling, next = n.next_sibling;
  n = o;
  n.index = c;
  n.parent = parent;
  n.prev_sibling = prev;
  n.next_sibling = next;
  n.first_child = -1;
  n.lod = n.lod_of = -1;
  n.near_sq = 0;
  // Copying a false flag from the source would let mark_dirty append the entry a second time and
  // break the chain.
  n.in_dirty_list = true;  // new_object put it there
  n.local_dirty = n.world_dirty = true;
  for (Stage& s : n.stages)
    if (s.texture >= 0) ++textures_[size_t(s.texture)].refs;
  if (o.light >= 0) {
    // May enlarge the light array, so the entries are looked up by index afterwards instead of
    // through references taken earlier.
    n.light = new_light_entry();
    lights_[size_t(n.light)] = lights_[size_t(o.light)];
    lights_[size_t(n.light)].object = c;
    lights_[size_t(n.light)].changed = true;
  }
  return c;
}

// Appends to the tail, so objects are handled in the order they were marked. The flag keeps an
// object from being listed twice, which makes repeated calls cheap; the caller sets the flags that
// tell what is to be recomputed.
void Scene::mark_dirty(int32_t i) {
  if (!valid(i)) return;
  Object& o = *get(i);
  if (o.in_dirty_list) return;
  o.in_dirty_list = true;
  dirty_next_[size_t(i)] = -1;
  if (dirty_tail_ >= 0) dirty_next_[size_t(dirty_tail_)] = i;
  else dirty_head_ = i;
  dirty_tail_ = i;
}

bool Scene::is_in_dirty_list(int32_t i) const { return valid(i) && get(i)->in_dirty_list; }

// ---------------------------------------------------------------- transforms

namespace {

// Multiplies the upper three rows by a rotation on the right, leaving the translation row alone. A
// quarter turn about axis 2 (s = 1, c = 0) takes the row (1, 0, 0) to (0, 1, 0).
void rotate_rows(float* m, int axis, double s, double c) {
  for (int r = 0; r < 3; ++r) {
    float* row = m + r * 4;
    // All three values are saved first, because each new component needs the old value of the
    // other.
    const double x = row[0], y = row[1], z = row[2];
    switch (axis) {
      case 0: row[1] = float(c * y - s * z); row[2] = float(c * z + s * y); break;
      case 1: row[0] = float(c * x + s * z); row[2] = float(c * z - s * x); break;
      default: row[0] = float(c * x - s * y); row[1] = float(c * y + s * x); break;
    }
  }
}

// Rotation orders: the axes in the order they are applied.
constexpr int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// Sine, cosine and whether to turn for one axis, the extra Y angle included.
bool axis_turn(const Object& o, int axis, double& s, double& c) {
  // The stored sine and cosine cover only the set angle, so an extra turn needs them worked out
  // for the sum. If the two cancel to 0 the turn is skipped.
  if (axis == 1 && o.extra_y != 0) {
    const double a = o.angle[1] + o.extra_y;
    s = std::sin(a);
    c = std::cos(a);
    return a != 0;
  }
  s = o.sine[axis];
  c = o.cosine[axis];
  return o.turned[axis];
}

}  // namespace

// Builds scale, then the three rotations in the object's order, then translation. Order 3, for
// example, turns about axes 1, 2 and 0.
void Scene::compute_local(Object& o) {
  Mat4 m{};
  m.m[0] = float(o.scale[0]);
  m.m[5] = float(o.scale[1]);
  m.m[10] = float(o.scale[2]);
  m.m[15] = 1;
  const int* order = kOrders[std::clamp(o.rotate_order, 0, 5)];
  for (int k = 0; k < 3; ++k) {
    double s, c;
    if (axis_turn(o, order[k], s, c)) rotate_rows(m.m, order[k], s, c);
  }
  // Written straight into the last row after the rotations, so the position is neither turned nor
  // scaled by the object itself.
  m.m[12] = float(o.pos[0]);
  m.m[13] = float(o.pos[1]);
  m.m[14] = float(o.pos[2]);
  o.local = m;
}

// Builds the inverse of the camera's world transform from positions, angles and scales directly,
// without a general matrix inversion. Each object's transform is scale, rotation, translation, so
// its inverse is applied as translation, rotation, scale.
void Scene::rebuild_view() {
  std::vector<int32_t> chain;
  for (int32_t x = kCamera; valid(x); x = get(x)->parent) chain.push_back(x);
  Mat4 v = Mat4::identity();
  // The chain was collected from the camera upwards; inverting a product reverses its factors, so
  // the walk goes from the topmost ancestor down to the camera.
  for (size_t k = chain.size(); k-- > 0;) {
    const Object& o = *get(chain[k]);
    // Translate by -position: v × T(-p).
    Mat4 t = Mat4::identity();
    t.m[12] = float(-o.pos[0]);
    t.m[13] = float(-o.pos[1]);
    t.m[14] = float(-o.pos[2]);
    v = v * t;
    // Inverse rotations in reverse order: rotating the columns' rows of the
    // product is the same as multiplying by the rotation on the right.
    const int* order = kOrders[std::clamp(o.rotate_order, 0, 5)];
    for (int j = 3; j-- > 0;) {
      double s, c;
      if (!axis_turn(o, order[j], s, c)) continue;
      // All four rows are turned here, unlike in rotate_rows, because the translation is already
      // part of the product. The signs of s are opposite to those there, which gives the inverse
      // turn.
      for (int r = 0; r < 4; ++r) {
        float* row = v.m + r * 4;
        const double x = row[0], y = row[1], z = row[2];
        switch (order[j]) {
          case 0: row[1] = float(c * y + s * z); row[2] = float(c * z - s * y); break;
          case 1: row[0] = float(c * x - s * z); row[2] = float(c * z + s * x); break;
          default: row[0] = float(c * x + s * y); row[1] = float(c * y - s * x); break;
        }
      }
    }
    // Undoes the scale by dividing the columns. A scale of 0 has no inverse and is passed over to
    // avoid dividing by zero.
    for (int a = 0; a < 3; ++a)
      if (o.scale[a] != 1 && o.scale[a] != 0)
        for (int r = 0; r < 4; ++r) v.m[r * 4 + a] = float(v.m[r * 4 + a] / o.scale[a]);
  }
  view_ = v;
  view_changed_ = true;
}

// The axis must be 0, 1 or 2, as it is used directly as an index; the same holds for set_angle and
// set_position. An unchanged value costs nothing further.
void Scene::set_scale(int32_t i, int axis, double v) {
  Object* o = get(i);
  if (!o || o->scale[axis] == v) return;
  o->scale[axis] = v;
  // The largest absolute factor, by which the parent's bounds enlarge this object's radius. Scales
  // of 2, -3 and 1 give 3; without the absolute value a mirrored object would get too small a
  // bound.
  o->max_scale = std::max({std::fabs(o->scale[0]), std::fabs(o->scale[1]), std::fabs(o->scale[2])});
  o->local_dirty = true;
  mark_dirty(i);
}

// The angle is in radians. Sine and cosine are stored here, so that rebuilding a matrix does not
// have to compute them again.
void Scene::set_angle(int32_t i, int axis, double v) {
  Object* o = get(i);
  if (!o || o->angle[axis] == v) return;
  o->angle[axis] = v;
  o->sine[axis] = std::sin(v);
  o->cosine[axis] = std::cos(v);
  o->turned[axis] = v != 0;
  o->local_dirty = true;
  mark_dirty(i);
}

// Writes the coordinate to the object and to the others in its level-of-detail chain, whichever
// member it is called for.
void Scene::set_position(int32_t i, int axis, double v) {
  Object* o = get(i);
  if (!o) return;
  // A replacement moves with the whole chain it belongs to.
  int32_t top = i;
  // Climbs to the most detailed member; the loop below then goes down from there. The guard ends
  // both walks after 1000 links.
  for (int guard = 0; valid(get(top)->lod_of) && guard < 1000; ++guard) top = get(top)->lod_of;
  for (int32_t x = top, guard = 0; valid(x) && guard < 1000; x = get(x)->lod, ++guard) {
    Object& t = *get(x);
    if (t.pos[axis] == v) continue;
    t.pos[axis] = v;
    t.local_dirty = true;
    mark_dirty(x);
  }
}

void Scene::set_rotate_order(int32_t i, int32_t order) {
  Object* o = get(i);
  // Values outside 0 to 5 become order 0 before the comparison, so a bad value on an object
  // already at order 0 changes nothing.
  if (order < 0 || order > 5) order = 0;
  if (!o || o->rotate_order == order) return;
  o->rotate_order = order;
  o->local_dirty = true;
  mark_dirty(i);
}

// Handles the dirty list until it is empty. Bounds travel up to parents and world matrices down to
// children; both put further objects at the end of the list. Each flag is cleared before its work
// starts, so an object can be marked again for a later visit.
void Scene::update_transforms() {
  while (dirty_head_ >= 0) {
    const int32_t i = dirty_head_;
    dirty_head_ = dirty_next_[size_t(i)];
    if (dirty_head_ < 0) dirty_tail_ = -1;
    Object& o = *get(i);
    // Cleared before the steps below, so that they can queue this same object again.
    o.in_dirty_list = false;
    // 1. Bounds from the children.
    if (o.children_changed) {
      o.children_changed = false;
      // The radius is measured about the object's own origin, before its own scale. A child at (3,
      // 4, 0) with radius 2 and largest scale 1.5 reaches 5 + 3 = 8. Starting from the geometry
      // alone also lets the radius shrink again.
      float r = o.geometry ? o.geometry->radius : 0.0f;
      for (int32_t c = o.first_child; c >= 0; c = get(c)->next_sibling) {
        const Object& k = *get(c);
        const double d = std::sqrt(k.pos[0] * k.pos[0] + k.pos[1] * k.pos[1] + k.pos[2] * k.pos[2]);
        r = std::max(r, float(d + k.radius * k.max_scale));
      }
      // Passing only real changes upwards ends the climb at the first ancestor whose radius stays
      // the same.
      if (r != o.radius) {
        o.radius = r;
        if (valid(o.parent)) {
          get(o.parent)->children_changed = true;
          mark_dirty(o.parent);
        }
      }
    }
    // 2. Meshes larger than the renderer takes are split.
    if (o.kind == kMesh && !o.split && o.geometry && o.geometry->vertex_count > vertex_limit) split_mesh(i);
    Object& ob = *get(i);
    // 3. Camera-facing planes turn about Y.
    if (ob.kind == kFacing && valid(kCamera)) {
      const Object& cam = *get(kCamera);
      const double x = double(ob.world.m[12]) - cam.world.m[12];
      const double y = double(ob.world.m[14]) - cam.world.m[14];
      // A change counts from one sixteenth of the old value: from 160, a move of 10 turns the
      // plane and a move of 9 does not. Offsets below 1 are always taken anew, as the angle
      // changes quickly there.
      auto moved = [](double now, double was) { return std::fabs(now - was) >= std::fabs(was) / 16; };
      if (std::fabs(x) < 1 || std::fabs(y) < 1 || moved(x, ob.facing_x) || moved(y, ob.facing_y)) {
        ob.facing_x = x;
        ob.facing_y = y;
        // The offset's angle in the XZ plane, measured from the Z axis: (0, 10) gives 0 and (10,
        // 0) gives a quarter turn. A plane attached directly to the camera needs no extra turn.
        const double extra = ob.parent == kCamera ? 0.0 : M_PI / 2 - std::atan2(y, x);
        if (extra != ob.extra_y) {
          ob.extra_y = extra;
          ob.local_dirty = true;
        }
      }
    }
    // 4. Local matrix.
    if (ob.local_dirty) {
      ob.local_dirty = false;
      compute_local(ob);
      // Position and scale enter the parent's radius, so the parent has to check its bounds again.
      if (valid(ob.parent)) {
        get(ob.parent)->children_changed = true;
        mark_dirty(ob.parent);
      }
      ob.world_dirty = true;
    }
    // 5. World matrix, and the view for the camera.
    if (ob.world_dirty) {
      ob.world_dirty = false;
      // The parent may still be waiting in the list with an old matrix. That does no lasting harm:
      // when its turn comes it marks its children, and this product is formed again.
      ob.world = valid(ob.parent) ? ob.local * get(ob.parent)->world : ob.local;
      if (i == kCamera) rebuild_view();
      for (int32_t c = ob.first_child; c >= 0; c = get(c)->next_sibling) {
        get(c)->world_dirty = true;
        mark_dirty(c);
      }
    }
  }
  // The view also follows changes of the camera's ancestors, which reach
  // the camera as world-dirty marks and so pass through step 5.
}

// ---------------------------------------------------------------- geometry

void Scene::finish_mesh(int32_t i) {
  Object* o = get(i);
  if (!o || !o->geometry) return;
  if (o->geometry->normals.size() != o->geometry->positions.size()) normals_of(i, 0.5);
  compute_bounds(i);
}

// Finds the farthest vertex from the object's origin, not from the middle of the mesh. Squared
// lengths are compared, so only one root is taken.
void Scene::compute_bounds(int32_t i) {
  Object* o = get(i);
  if (!o || !o->geometry) return;
  Geometry& g = *o->geometry;
  float r2 = 0;
  for (size_t k = 0; k + 2 < g.positions.size(); k += 3) {
    const float x = g.positions[k], y = g.positions[k + 1], z = g.positions[k + 2];
    r2 = std::max(r2, x * x + y * y + z * z);
  }
  g.radius = std::sqrt(r2);
  // The larger value is kept for now, since children may reach further than the mesh;
  // update_transforms works out the exact radius from both.
  o->radius = std::max(o->radius, g.radius);
  o->children_changed = true;
  mark_dirty(i);
}

// Call this before writing to geometry: when clones share it, the object gets a copy of its own
// first. Pointers into the geometry taken earlier may then belong to the shared one. Returns null
// without geometry.
Geometry* Scene::own_geometry(int32_t i) {
  Object* o = get(i);
  if (!o || !o->geometry) return nullptr;
  if (o->geometry.use_count() > 1) o->geometry = std::make_shared<Geometry>(*o->geometry);
  return o->geometry.get();
}

void Scene::geometry_changed(int32_t i) {
  Object* o = get(i);
  if (!o) return;
  o->children_changed = true;
  mark_dirty(i);
}

void Scene::set_normals(int32_t i, std::vector<float> normals) {
  Geometry* g = own_geometry(i);
  if (!g) return;
  // Makes the array match the positions whatever length was passed; missing values become 0.
  normals.resize(g->positions.size(), 0.0f);
  g->normals = std::move(normals);
}

void Scene::set_uv(int32_t i, int stage, std::vector<float> uv) {
  Geometry* g = own_geometry(i);
  if (!g || stage < 0 || stage >= kStages) return;
  // Two floats for each vertex; missing ones are 0 and extra ones are cut off, so later code can
  // index by vertex without checking.
  uv.resize(size_t(g->vertex_count) * 2, 0.0f);
  g->uv[size_t(stage)] = std::move(uv);
}

void Scene::set_colours(int32_t i, std::vector<float> rgba) {
  Geometry* g = own_geometry(i);
  if (!g) return;
  // Four floats for each vertex. Missing ones are 1, which is opaque white.
  rgba.resize(size_t(g->vertex_count) * 4, 1.0f);
  g->colours = std::move(rgba);
}

namespace {

// Adds a copy of vertex v at the end of every array in use, so that all of them still match
// vertex_count. The new normal is left at zero for the caller to fill. Growing the arrays
// invalidates pointers into them.
void append_vertex_copy(Geometry& g, uint32_t v) {
  for (int k = 0; k < 3; ++k) g.positions.push_back(g.positions[size_t(v) * 3 + size_t(k)]);
  for (int k = 0; k < 3; ++k) g.normals.push_back(0.0f);
  for (auto& uv : g.uv)
    if (!uv.empty())
      for (int k = 0; k < 2; ++k) uv.push_back(uv[size_t(v) * 2 + size_t(k)]);
  if (!g.colours.empty())
    for (int k = 0; k < 4; ++k) g.colours.push_back(g.colours[size_t(v) * 4 + size_t(k)]);
  ++g.vertex_count;
}

// A zero vector, as from a triangle without area, becomes (0, 1, 0) instead of being divided by
// zero.
void normalise_or_up(double n[3]) {
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (l == 0) {
    n[0] = 0, n[1] = 1, n[2] = 0;
    return;
  }
  n[0] /= l, n[1] /= l, n[2] /= l;
}

}  // namespace

void Scene::recompute_normals(int32_t i, double angle) {
  if (!valid(i)) return;
  normals_of(i, angle);
  for (int32_t c : children(i)) recompute_normals(c, angle);
}

// Works in two passes: first each corner gets its face's flat normal, with shared vertices
// duplicated where faces disagree; then vertices at the same position are smoothed if their
// normals lie within the given angle. Vertex count and face indices may change.
void Scene::normals_of(int32_t i, double angle) {
  Object* o = get(i);
  if (!o) return;
  if (o->geometry) {
    Geometry& g = *own_geometry(i);
    g.normals.assign(g.positions.size(), 0.0f);
    std::vector<uint8_t> taken(size_t(g.vertex_count), 0);
    // Morph frames hold arrays of the original vertex count, and set_morph mixes only arrays of
    // equal size, so a morphing mesh must not gain vertices.
    const bool may_split = g.morph.empty();
    for (size_t f = 0; f + 2 < g.faces.size(); f += 3) {
      const float* a = &g.positions[size_t(g.faces[f]) * 3];
      const float* b = &g.positions[size_t(g.faces[f + 1]) * 3];
      const float* c = &g.positions[size_t(g.faces[f + 2]) * 3];
      // The normal is the cross product of edges a to b and b to c: (0,0,0), (1,0,0), (0,1,0)
      // gives (0, 0, 1). It is finished before the corner loop, which may append vertices and
      // invalidate a, b and c.
      const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
      const double w[3] = {double(c[0]) - b[0], double(c[1]) - b[1], double(c[2]) - b[2]};
      double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      normalise_or_up(n);
      const float nf[3] = {float(n[0]), float(n[1]), float(n[2])};
      for (size_t k = 0; k < 3; ++k) {
        uint32_t v = g.faces[f + k];
        float* cur = &g.normals[size_t(v) * 3];
        // The vertex already carries another face's normal, so this corner moves to a copy of its
        // own. Where copies are not allowed, the later face overwrites the earlier normal.
        if (taken[v] && (cur[0] != nf[0] || cur[1] != nf[1] || cur[2] != nf[2]) && may_split &&
            g.vertex_count < 65536) {
          append_vertex_copy(g, v);
          taken.push_back(0);
          v = uint32_t(g.vertex_count - 1);
          g.faces[f + k] = v;
        }
        // Looked up again, since v may now be the copy and the array may have moved.
        float* dst = &g.normals[size_t(v) * 3];
        dst[0] = nf[0], dst[1] = nf[1], dst[2] = nf[2];
        taken[v] = 1;
      }
    }
    // Folds any angle into 0 to pi: -0.5 becomes 0.5 and three half-turns of pi/2 past zero
    // (3pi/2) becomes pi/2. Infinite or undefined angles become 0, which keeps the flat normals.
    double a = angle;
    if (!std::isfinite(a)) a = 0;
    a = std::fmod(a, 2 * M_PI);
    if (a < 0) a += 2 * M_PI;
    if (a >= M_PI) a = 2 * M_PI - a;
    if (a != 0) {
      // Sums are taken from this copy, so vertices smoothed earlier in the loop do not influence
      // later ones.
      const std::vector<float> flat = g.normals;
      const double c = std::cos(a);
      // Vertices grouped by position so that equal positions meet.
      std::vector<uint32_t> order(size_t(g.vertex_count));
      for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
      const float* p = g.positions.data();
      std::sort(order.begin(), order.end(), [p](uint32_t x, uint32_t y) {
        return std::lexicographical_compare(p + x * 3, p + x * 3 + 3, p + y * 3, p + y * 3 + 3);
      });
      for (size_t s = 0; s < order.size();) {
        size_t e = s + 1;
        while (e < order.size() && std::equal(p + order[s] * 3, p + order[s] * 3 + 3, p + order[e] * 3)) ++e;
        if (e - s > 1)
          for (size_t x = s; x < e; ++x) {
            const float* own = &flat[size_t(order[x]) * 3];
            double sum[3] = {own[0], own[1], own[2]};
            bool added = false;
            for (size_t y = s; y < e; ++y) {
              if (y == x) continue;
              const float* other = &flat[size_t(order[y]) * 3];
              // Both normals have length 1, so their dot product is the cosine of the angle
              // between them. For 0.5 radians the limit is about 0.878: faces 20 degrees apart
              // (0.940) are smoothed, faces 30 degrees apart (0.866) keep their edge.
              if (double(own[0]) * other[0] + double(own[1]) * other[1] + double(own[2]) * other[2] >= c) {
                sum[0] += other[0], sum[1] += other[1], sum[2] += other[2];
                added = true;
              }
            }
            if (added) {
              normalise_or_up(sum);
              float* dst = &g.normals[size_t(order[x]) * 3];
              dst[0] = float(sum[0]), dst[1] = float(sum[1]), dst[2] = float(sum[2]);
            }
          }
        s = e;
      }
    }
    geometry_changed(i);
  }
}

// Turns the mesh inside out. Swapping two corners reverses each triangle's winding, and the
// normals are negated to agree with it.
void Scene::invert(int32_t i) {
  Geometry* g = own_geometry(i);
  if (!g) return;
  for (float& n : g->normals) n = -n;
  for (size_t f = 0; f + 2 < g->faces.size(); f += 3) std::swap(g->faces[f + 1], g->faces[f + 2]);
  geometry_changed(i);
}

// Divides the triangles into up to eight child objects by the octant of their centre, each with
// its own compact vertex arrays. The object keeps its full geometry.
void Scene::split_mesh(int32_t i) {
  Object& o = *get(i);
  o.split = true;
  // Holds the source geometry for the whole function, while new objects are created and filled
  // from it.
  const std::shared_ptr<Geometry> src = o.geometry;
  const Geometry& g = *src;
  std::array<std::vector<uint32_t>, 8> part_faces;
  for (size_t f = 0; f + 2 < g.faces.size(); f += 3) {
    double c[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a) c[a] += g.positions[size_t(g.faces[f + size_t(k)]) * 3 + size_t(a)];
    // The sum of the corners has the same signs as the centre, so no division is needed. A centre
    // at (-1, 2, -3) gives 1 + 4 = octant 5.
    const int oct = (c[0] < 0 ? 1 : 0) | (c[1] < 0 ? 2 : 0) | (c[2] < 0 ? 4 : 0);
    part_faces[size_t(oct)].insert(part_faces[size_t(oct)].end(), &g.faces[f], &g.faces[f] + 3);
  }
  for (auto& faces : part_faces) {
    if (faces.empty()) continue;
    auto part = std::make_shared<Geometry>();
    // Maps source vertices to their numbers in this part, -1 while not copied. A vertex used in
    // several octants is copied once into each.
    std::vector<int32_t> map(size_t(g.vertex_count), -1);
    for (uint32_t& v : faces) {
      if (map[v] < 0) {
        map[v] = part->vertex_count++;
        part->positions.insert(part->positions.end(), &g.positions[size_t(v) * 3], &g.positions[size_t(v) * 3] + 3);
        if (!g.normals.empty())
          part->normals.insert(part->normals.end(), &g.normals[size_t(v) * 3], &g.normals[size_t(v) * 3] + 3);
        for (int s = 0; s < kStages; ++s)
          if (!g.uv[size_t(s)].empty())
            part->uv[size_t(s)].insert(part->uv[size_t(s)].end(), &g.uv[size_t(s)][size_t(v) * 2],
                                       &g.uv[size_t(s)][size_t(v) * 2] + 2);
        if (!g.colours.empty())
          part->colours.insert(part->colours.end(), &g.colours[size_t(v) * 4], &g.colours[size_t(v) * 4] + 4);
      }
      v = uint32_t(map[v]);
    }
    part->faces = std::move(faces);
    // The source's radius covers every part, so it serves as a bound without being measured again.
    part->radius = g.radius;
    const int32_t p = new_object(kSplitPart);
    Object& po = *get(p);
    // As in clone, the links from new_object are saved because the next assignment copies the
    // whole object over them.
    const int32_t pp = po.parent, pr = po.prev_sibling, pn = po.next_sibling;
    po = *get(i);
    po.index = p;
    po.kind = kSplitPart;
    po.parent = pp, po.prev_sibling = pr, po.next_sibling = pn, po.first_child = -1;
    po.lod = po.lod_of = -1;
    // The light entry still belongs to the original; with the index kept, removing the part would
    // free that light.
    po.light = -1;
    po.in_dirty_list = true;
    po.local_dirty = po.world_dirty = true;
    // Parts are not split again, even when one still exceeds the vertex limit.
    po.split = true;
    // The part sits at its parent's origin; the parent draws nothing itself.
    po.scale[0] = po.scale[1] = po.scale[2] = 1;
    po.max_scale = 1;
    for (int a = 0; a < 3; ++a) po.angle[a] = 0, po.sine[a] = 0, po.cosine[a] = 1, po.turned[a] = false, po.pos[a] = 0;
    po.extra_y = 0;
    for (Stage& s : po.stages)
      if (s.texture >= 0) ++textures_[size_t(s.texture)].refs;
    po.geometry = std::move(part);
    attach(p, i);
  }
}

// ---------------------------------------------------------------- material

int32_t Scene::find_material(const float v[17]) {
  for (size_t k = 0; k < materials_.size(); ++k)
    if (std::memcmp(materials_[k].v, v, sizeof(float) * 17) == 0) return int32_t(k);
  if (materials_.capacity() == 0) materials_.reserve(64);
  Material m{};
  std::memcpy(m.v, v, sizeof m.v);
  materials_.push_back(m);
  return int32_t(materials_.size() - 1);
}

void Scene::set_material(int32_t i, uint32_t colour, int64_t ambient, uint32_t specular, uint32_t emissive,
                         double power) {
  Object* o = get(i);
  if (!o) return;
  o->material_mode = kOwnMaterial;
  o->mat_colour = colour;
  o->ambient = ambient;
  o->specular = specular;
  o->emissive = emissive;
  // NaN is replaced first, because clamp would let it through.
  o->power = std::clamp(std::isnan(power) ? 0.0 : power, 0.0, 128.0);
  float v[17];
  colour_to_rgba(colour, v);
  // A negative ambient value means that it follows the main colour.
  colour_to_rgba(ambient < 0 ? colour : uint32_t(ambient), v + 4);
  colour_to_rgba(specular, v + 8);
  colour_to_rgba(emissive, v + 12);
  v[16] = float(o->power);
  o->material = find_material(v);
}

void Scene::set_colour_value(int32_t i, double v) {
  Object* o = get(i);
  if (!o) return;
  // The values -1 and -2 select a mode and leave the stored material as it was; any other value is
  // rounded, and its low 32 bits become the colour.
  if (v == -1) {
    o->material_mode = kInherit;
    return;
  }
  if (v == -2) {
    o->material_mode = kVertexColours;
    return;
  }
  const uint32_t c = uint32_t(int64_t(std::llround(v)) & 0xFFFFFFFF);
  set_material(i, c, o->ambient, o->specular, o->emissive, o->power);
}

void Scene::set_object_colour(int32_t i, uint32_t colour) {
  Object* o = get(i);
  if (!o) return;
  o->colour = colour;
  colour_to_rgba(colour, o->rgba);
}

void Scene::set_blend(int32_t i, int32_t mode) {
  Object* o = get(i);
  if (!o) return;
  // The mode is two decimal digits, tens for the destination and units for the source: 45 gives 4
  // and 5. Anything outside 0 to 99 becomes 1, the mode without blending.
  if (mode > 99 || mode < 0) mode = 1;
  o->blend = mode;
  o->blend_dst = mode / 10;
  o->blend_src = mode % 10;
  o->blending = mode != 1;
  o->transparent = o->blend_dst != 0 || o->blend_src > 5;
}

void Scene::set_alpha_ref(int32_t i, double v) {
  Object* o = get(i);
  if (!o) return;
  if (std::isnan(v)) v = 0;
  v = std::clamp(v, 0.0, 1.0);
  o->alpha_ref = v;
  // 0.5 becomes 128. Very small values can round to 0 here, yet the test stays on, because it
  // depends on the unrounded value.
  o->alpha_ref_byte = uint8_t(std::lround(v * 255));
  o->alpha_test = v > 0;
}

// ---------------------------------------------------------------- textures

int32_t Scene::texture_of(const Background& picture) {
  BackgroundData* b = picture.get();
  const int32_t e = b->texture_entry;
  // The number remembered in the picture can be out of date, for instance after reset, so it
  // counts only if the entry is in use and holds this same picture.
  if (e >= 0 && size_t(e) < textures_.size() && textures_[size_t(e)].refs > 0 &&
      textures_[size_t(e)].picture.get() == b) {
    ++textures_[size_t(e)].refs;
    return e;
  }
  size_t k = 0;
  while (k < textures_.size() && textures_[k].refs > 0) ++k;
  // No free entry was found, so k is the old size and becomes the first of the new ones. Resizing
  // invalidates Texture pointers obtained before.
  if (k == textures_.size()) textures_.resize(textures_.empty() ? 64 : textures_.size() * 2);
  Texture& t = textures_[k];
  t = Texture();
  t.refs = 1;
  t.picture = picture;
  b->texture_entry = int32_t(k);
  return int32_t(k);
}

Texture* Scene::texture(int32_t entry) {
  if (entry < 0 || size_t(entry) >= textures_.size() || textures_[size_t(entry)].refs <= 0) return nullptr;
  return &textures_[size_t(entry)];
}

// Gives back one reference. With the last one the device copy is released, the picture forgets its
// entry and the entry becomes free; an entry that is already free is ignored.
void Scene::release_texture(int32_t entry) {
  Texture* t = texture(entry);
  if (!t) return;
  if (--t->refs > 0) return;
  if (t->loaded) release_device_texture(*t);
  if (t->picture->texture_entry == entry) t->picture->texture_entry = -1;
  *t = Texture();
}

void Scene::set_texture(int32_t i, int stage, const Background& picture) {
  Object* o = get(i);
  if (!o || stage < 0 || stage >= kStages) return;
  Stage& s = o->stages[size_t(stage)];
  const int32_t old = s.texture;
  // The new reference is taken before the old one is returned. Setting the same picture again
  // would otherwise drop its count to zero and throw away the loaded texture.
  s.texture = picture.is_empty_value() ? -1 : texture_of(picture);
  if (old >= 0) release_texture(old);
  normalise_stages(i);
}

void Scene::set_back_picture(const Background& picture) {
  const int32_t old = settings.back_texture;
  settings.back_picture = picture;
  settings.back_texture = picture.is_empty_value() ? -1 : texture_of(picture);
  if (old >= 0) release_texture(old);
}

void Scene::normalise_stages(int32_t i) {
  if (Object* o = get(i)) normalise_stages_of(*o);
}

// Brings the stages into one regular form: the first stage with colour operation 1 ends the chain,
// and the rest are set to the same fixed values. It also notes which stages need their texture.
void Scene::normalise_stages_of(Object& o) {
  bool ended = false;
  for (Stage& s : o.stages) {
    if (!ended && s.color_op == 1) ended = true;
    if (ended) {
      s.color_op = 1;
      s.color_arg1 = 2, s.color_arg2 = 1;
      s.alpha_op = 1;
      s.alpha_arg1 = 2, s.alpha_arg2 = 1;
      s.reads_texture = false;
      continue;
    }
    if (s.alpha_op == 1) {
      s.alpha_op = 4;
      s.alpha_arg1 = 2, s.alpha_arg2 = 1;
    }
    // An argument refers to the texture when its low four bits are 2. Operation 3 ignores the
    // first argument and operation 2 the second, while 13 and 15 need the texture whatever the
    // arguments are.
    auto reads = [](int32_t op, int32_t a1, int32_t a2) {
      return ((a1 & 15) == 2 && op != 3) || ((a2 & 15) == 2 && op != 2) || op == 13 || op == 15;
    };
    s.reads_texture = reads(s.color_op, s.color_arg1, s.color_arg2) || reads(s.alpha_op, s.alpha_arg1, s.alpha_arg2);
  }
}

// ---------------------------------------------------------------- lights

int32_t Scene::new_light_entry() {
  size_t k = 0;
  while (k < lights_.size() && lights_[k].in_use) ++k;
  if (k == lights_.size()) lights_.emplace_back();
  lights_[k] = Light();
  lights_[k].in_use = true;
  derive_light(lights_[k]);
  return int32_t(k);
}

int32_t Scene::new_light() {
  const int32_t i = new_object(kLight);
  const int32_t l = new_light_entry();
  get(i)->light = l;
  lights_[size_t(l)].object = i;
  return i;
}

Light* Scene::light_of(int32_t object) {
  const Object* o = get(object);
  if (!o || o->kind != kLight || o->light < 0 || size_t(o->light) >= lights_.size()) return nullptr;
  return &lights_[size_t(o->light)];
}

// Works out the renderer's values from the set ones, so it has to run after any of those change.
// The intensity multiplies the colour without a limit, so results above 1 are possible.
void Scene::derive_light(Light& l) {
  float c[4];
  colour_to_rgba(l.colour, c);
  for (int k = 0; k < 3; ++k) l.diffuse[k] = l.specular[k] = float(c[k] * l.intensity);
  l.diffuse[3] = l.specular[3] = 1;
  l.range = float(l.set_range);
  l.inner = float(l.set_inner);
  // The outer cone is never narrower than the inner: inner 0.6 with outer 0.4 gives 0.6 for both.
  l.outer = float(std::max(l.set_inner, l.set_outer));
  l.attenuation[0] = 1;
  l.attenuation[1] = float(l.linear);
  l.attenuation[2] = float(l.quadratic);
  l.changed = true;
}

// ---------------------------------------------------------------- level of detail, morphing

void Scene::set_lod(int32_t i, int32_t r) {
  Object* o = get(i);
  if (!o) return;
  if (valid(o->lod)) get(o->lod)->lod_of = -1;
  // A replacement whose own chain leads back here would make a ring.
  bool ring = false;
  // With A replaced by B, making A the replacement of B is refused: the walk from A reaches B,
  // which is i.
  for (int32_t x = r, guard = 0; valid(x) && guard < 1000 && !ring; x = get(x)->lod, ++guard) ring = x == i;
  if (r < 2 || !valid(r) || ring || in_subtree(i, r)) {
    o->lod = -1;
    return;
  }
  Object& rep = *get(r);
  // An object can stand in for only one other, so a previous owner loses it.
  if (valid(rep.lod_of) && rep.lod_of != i) get(rep.lod_of)->lod = -1;
  o->lod = r;
  rep.lod_of = i;
  // The replacement's near limit is the distance at which the detailed object ends, so the two
  // ranges meet.
  rep.near_sq = float(o->lod_dist * o->lod_dist);
  for (int a = 0; a < 3; ++a) {
    if (rep.pos[a] != o->pos[a]) rep.local_dirty = true;
    rep.pos[a] = o->pos[a];
  }
  if (valid(o->parent) && rep.parent != o->parent) attach(r, o->parent);
  mark_dirty(r);
}

void Scene::set_lod_distance(int32_t i, double d) {
  Object* o = get(i);
  if (!o) return;
  if (std::isnan(d)) d = 1e15;
  // The upper limit keeps the square, 1e30, within the range of a float.
  o->lod_dist = std::clamp(d, 0.0, 1e15);
  o->lod_dist_sq = float(o->lod_dist * o->lod_dist);
  if (Object* r = get(o->lod)) r->near_sq = o->lod_dist_sq;
}

// Appends a copy of another mesh's vertex data as a frame, so the source may change or go
// afterwards. A negative source clears the frames; a source with a different vertex count is
// ignored.
void Scene::morph_add(int32_t i, int32_t from) {
  Object* o = get(i);
  if (!o || !o->geometry) return;
  if (from < 0) {
    own_geometry(i)->morph.clear();
    return;
  }
  const Object* f = get(from);
  if (!f || !f->geometry || f->geometry->vertex_count != o->geometry->vertex_count) return;
  Geometry::Frame fr;
  fr.positions = f->geometry->positions;
  fr.normals = f->geometry->normals;
  fr.uv = f->geometry->uv;
  own_geometry(i)->morph.push_back(std::move(fr));
}

// Blends two neighbouring frames into the object's arrays, treating the frames as a cycle. With 4
// frames, -0.5 wraps to 3.5, halfway between frame 3 and frame 0.
void Scene::set_morph(int32_t i, double p) {
  Object* o = get(i);
  if (!o || !o->geometry || o->geometry->morph.empty()) return;
  const double n = double(o->geometry->morph.size());
  // Written as a negated test so that NaN fails it too. The limit also bounds the number of steps
  // in the wrapping loops.
  if (!(p <= 100000 && p >= -100000)) p = 0;
  while (p < 0) p += n;
  while (p >= n) p -= n;
  if (p == o->morph_position) return;
  o->morph_position = p;
  Geometry& g = *own_geometry(i);
  const size_t m = size_t(p);
  const double t = p - double(m);
  const Geometry::Frame& a = g.morph[m];
  const Geometry::Frame& b = g.morph[m + 1 >= g.morph.size() ? 0 : m + 1];
  auto mix = [t](std::vector<float>& out, const std::vector<float>& x, const std::vector<float>& y) {
    // Data that the first frame lacks or holds in another size leaves the current values alone; if
    // only the second frame differs in size, the first is used unblended.
    if (x.empty() || x.size() != out.size()) return;
    for (size_t k = 0; k < out.size(); ++k)
      out[k] = t == 0 ? x[k] : float(x[k] + t * (double(y.size() == x.size() ? y[k] : x[k]) - x[k]));
  };
  mix(g.positions, a.positions, b.positions);
  mix(g.normals, a.normals, b.normals);
  for (int s = 0; s < kStages; ++s) mix(g.uv[size_t(s)], a.uv[size_t(s)], b.uv[size_t(s)]);
}

}  // namespace zk::d3
