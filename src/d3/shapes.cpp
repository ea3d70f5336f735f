// Built-in shapes: flat ones, the cube, round shapes turned about the
// vertical axis, and picture planes. All are of unit size and centred at
// the origin; front faces wind clockwise as seen from outside. Picture
// planes stay unit squares whatever the picture's shape (their scale is
// the program's); only screen overlays take their scale from the picture.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "d3/scene.h"

namespace zk::d3 {

namespace {

// Collects a shape's data before any scene object exists. The three float arrays grow together in
// vertex(), so one index addresses the same vertex in each of them; code that appends to one alone
// would shift every later normal or texture coordinate.
struct Builder {
  std::vector<float> pos, nrm, uv;
  std::vector<uint32_t> faces;
  uint32_t vertex(double x, double y, double z, double nx, double ny, double nz, double u, double v) {
    pos.insert(pos.end(), {float(x), float(y), float(z)});
    nrm.insert(nrm.end(), {float(nx), float(ny), float(nz)});
    uv.insert(uv.end(), {float(u), float(v)});
    return uint32_t(pos.size() / 3 - 1);
  }
  // A triangle, turned so that it faces the way its vertex normals point;
  // triangles without area are left out.
  void triangle(uint32_t a, uint32_t b, uint32_t c) {
    const float* A = &pos[a * 3];
    const float* B = &pos[b * 3];
    const float* C = &pos[c * 3];
    const double u[3] = {double(B[0]) - A[0], double(B[1]) - A[1], double(B[2]) - A[2]};
    const double w[3] = {double(C[0]) - B[0], double(C[1]) - B[1], double(C[2]) - B[2]};
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    // The length of n is twice the area, so the test compares a squared value: anything below an
    // area of about 5e-8 is dropped. The round shapes rely on this where a ring shrinks to a
    // point.
    if (n[0] * n[0] + n[1] * n[1] + n[2] * n[2] < 1e-14) return;
    double d = 0;
    for (uint32_t k : {a, b, c})
      for (int i = 0; i < 3; ++i) d += n[i] * nrm[k * 3 + uint32_t(i)];
    // A negative sum means the winding opposes the normals, and swapping two corners reverses it.
    // For the first half of make_square, u = (0, 1, 0) and w = (1, 0, 0) give n = (0, 0, -1),
    // which agrees with the stored normals, so the order stays.
    if (d < 0) std::swap(b, c);
    faces.insert(faces.end(), {a, b, c});
  }
  // The corners must follow one another around the outline, since the cut runs from a to c. Each
  // half is turned and tested for area separately, so a quad with two corners at one place still
  // yields one triangle.
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    triangle(a, b, c);
    triangle(a, c, d);
  }
};

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// Common last step of the shapes built here: makes the object, fills in its data and makes it
// current. Data without a face gives an empty object, which skips the vertex data but still
// becomes current and is returned.
int32_t Scene::shape_from(std::vector<float> pos, std::vector<float> nrm, std::vector<float> uv,
                          std::vector<uint32_t> faces) {
  // In these two projections depth is mirrored, in positions and normals alike. The face order is
  // left alone, so the winding relative to the normals is the reverse of what Builder chose.
  if (settings.projection == 2 || settings.projection == 3) {
    for (size_t k = 2; k < pos.size(); k += 3) pos[k] = -pos[k];
    for (size_t k = 2; k < nrm.size(); k += 3) nrm[k] = -nrm[k];
  }
  const int32_t i = new_mesh(std::move(pos), std::move(faces));
  if (get(i)->kind == kMesh) {
    set_normals(i, std::move(nrm));
    set_uv(i, 0, std::move(uv));
    finish_mesh(i);
  }
  current = i;
  return i;
}

int32_t Scene::make_square() {
  Builder b;
  const uint32_t v0 = b.vertex(-0.5, -0.5, 0, 0, 0, -1, 0, 1);
  const uint32_t v1 = b.vertex(-0.5, 0.5, 0, 0, 0, -1, 0, 0);
  const uint32_t v2 = b.vertex(0.5, 0.5, 0, 0, 0, -1, 1, 0);
  const uint32_t v3 = b.vertex(0.5, -0.5, 0, 0, 0, -1, 1, 1);
  b.quad(v0, v1, v2, v3);
  return shape_from(b.pos, b.nrm, b.uv, b.faces);
}

int32_t Scene::make_triangle() {
  Builder b;
  const uint32_t v0 = b.vertex(-0.5, -0.5, 0, 0, 0, -1, 0, 1);
  const uint32_t v1 = b.vertex(0, 0.5, 0, 0, 0, -1, 0.5, 0);
  const uint32_t v2 = b.vertex(0.5, -0.5, 0, 0, 0, -1, 1, 1);
  b.triangle(v0, v1, v2);
  return shape_from(b.pos, b.nrm, b.uv, b.faces);
}

// Each side gets four vertices of its own, because corners shared between sides would need three
// different normals. A full cube has 24 vertices and 12 triangles; leaving out top and bottom
// gives 16 and 8.
int32_t Scene::make_cube() {
  Builder b;
  // Each side: its normal axis and sign, then the two axes across it.
  struct Side {
    int axis;
    double sign;
  };
  const Side sides[6] = {{2, -1}, {0, 1}, {2, 1}, {0, -1}, {1, 1}, {1, -1}};
  for (const Side& s : sides) {
    if (s.axis == 1 && s.sign > 0 && !settings.top) continue;
    if (s.axis == 1 && s.sign < 0 && !settings.bottom) continue;
    const int a1 = s.axis == 0 ? 2 : 0;
    const int a2 = s.axis == 1 ? 2 : 1;
    uint32_t v[4];
    const double corners[4][2] = {{-0.5, -0.5}, {-0.5, 0.5}, {0.5, 0.5}, {0.5, -0.5}};
    for (int k = 0; k < 4; ++k) {
      double p[3] = {0, 0, 0}, n[3] = {0, 0, 0};
      p[s.axis] = 0.5 * s.sign;
      n[s.axis] = s.sign;
      p[a1] = corners[k][0] * (s.axis == 0 ? -s.sign : s.sign);
      p[a2] = corners[k][1];
      v[k] = b.vertex(p[0], p[1], p[2], n[0], n[1], n[2], corners[k][0] + 0.5, 0.5 - corners[k][1]);
    }
    b.quad(v[0], v[1], v[2], v[3]);
  }
  return shape_from(b.pos, b.nrm, b.uv, b.faces);
}

// Turns a profile of (radius, height) points, from top to bottom, about
// the vertical axis; optional flat discs close it at the bottom and top.
int32_t Scene::lathe(const std::vector<std::array<double, 2>>& profile, bool close_bottom, bool close_top) {
  Builder b;
  const int around = std::max(3, 2 * settings.segments);
  const size_t steps = profile.size();
  // A single point spans no surface, and the division by steps - 1 below needs at least two.
  if (steps < 2) return shape_from({}, {}, {}, {});
  std::vector<std::array<double, 2>> normal(steps);
  for (size_t k = 0; k < steps; ++k) {
    // The slope at a point is taken between its two neighbours, or to the single neighbour at
    // either end, which smooths the shading along the profile.
    const auto& p0 = profile[k == 0 ? 0 : k - 1];
    const auto& p1 = profile[k + 1 < steps ? k + 1 : k];
    const double tr = p1[0] - p0[0], ty = p1[1] - p0[1];
    // Turning the slope by a right angle gives the normal. It points outwards because the profile
    // runs downwards: a cylinder has tr = 0, ty = -1 and so (1, 0); a cone has tr = 0.5, ty = -1
    // and so about (0.894, 0.447). A profile running upwards would get normals, and hence faces,
    // turned inwards.
    double nr = -ty, ny = tr;
    const double l = std::hypot(nr, ny);
    if (l > 0) nr /= l, ny /= l;
    else nr = 1, ny = 0;
    normal[k] = {nr, ny};
  }
  const uint32_t first = 0;
  // The column at angle 0 is repeated at the full turn with u = 1. Without it the last strip would
  // run its texture backwards from near 1 to 0.
  for (int j = 0; j <= around; ++j) {
    const double phi = 2 * kPi * j / around;
    const double c = std::cos(phi), s = std::sin(phi);
    for (size_t k = 0; k < steps; ++k)
      b.vertex(profile[k][0] * c, profile[k][1], profile[k][0] * s, normal[k][0] * c, normal[k][1], normal[k][0] * s,
               double(j) / around, double(k) / double(steps - 1));
  }
  auto at = [&](int j, size_t k) { return first + uint32_t(size_t(j) * steps + k); };
  for (int j = 0; j < around; ++j)
    for (size_t k = 0; k + 1 < steps; ++k) b.quad(at(j, k), at(j + 1, k), at(j + 1, k + 1), at(j, k + 1));
  // The rim gets new vertices, since the disc needs a flat normal where the wall has its own. Both
  // discs list their corners in the same order and leave the turning to triangle(). A rim on the
  // axis needs no disc.
  auto disc = [&](const std::array<double, 2>& rim, double ny) {
    if (rim[0] <= 0) return;
    const uint32_t centre = b.vertex(0, rim[1], 0, 0, ny, 0, 0.5, 0.5);
    std::vector<uint32_t> ring;
    for (int j = 0; j <= around; ++j) {
      const double phi = 2 * kPi * j / around;
      const double x = rim[0] * std::cos(phi), z = rim[0] * std::sin(phi);
      ring.push_back(b.vertex(x, rim[1], z, 0, ny, 0, 0.5 + x, 0.5 - z));
    }
    for (int j = 0; j < around; ++j) b.triangle(centre, ring[size_t(j)], ring[size_t(j) + 1]);
  };
  if (close_top) disc(profile.front(), 1);
  if (close_bottom) disc(profile.back(), -1);
  return shape_from(b.pos, b.nrm, b.uv, b.faces);
}

int32_t Scene::make_sphere() {
  std::vector<std::array<double, 2>> p;
  const int n = std::max(2, settings.segments);
  for (int k = 0; k <= n; ++k) {
    const double t = kPi * k / n;
    p.push_back({0.5 * std::sin(t), 0.5 * std::cos(t)});
  }
  // sin(kPi) is not exactly 0 in floating point, so the poles are put on the axis explicitly.
  p.front()[0] = p.back()[0] = 0;
  return lathe(p, false, false);
}

// The profile stops at the equator, so the shape spans heights 0 to 0.5 and its open rim is closed
// by the bottom disc if that setting is on.
int32_t Scene::make_hemisphere() {
  std::vector<std::array<double, 2>> p;
  const int n = std::max(2, settings.segments);
  for (int k = 0; k <= n; ++k) {
    const double t = kPi / 2 * k / n;
    p.push_back({0.5 * std::sin(t), 0.5 * std::cos(t)});
  }
  p.front()[0] = 0;
  return lathe(p, settings.bottom, false);
}

int32_t Scene::make_cylinder() { return lathe({{0.5, 0.5}, {0.5, -0.5}}, settings.bottom, settings.top); }

int32_t Scene::make_cone() { return lathe({{0, 0.5}, {0.5, -0.5}}, settings.bottom, false); }

int32_t Scene::make_cone_trunc(double ratio) {
  // Written as a negation so that NaN also ends up as the plain cone, along with zero, negative
  // and tiny ratios.
  if (!(ratio >= 0.001)) return make_cone();
  return lathe({{0.5 * ratio, 0.5}, {0.5, -0.5}}, settings.bottom, settings.top);
}

int32_t Scene::make_torus(double thickness) {
  // Too thin, negative or NaN gives an empty group, and keeps the division by thickness below away
  // from zero.
  if (!(thickness >= 0.0001)) {
    current = new_object(kGroup);
    return current;
  }
  const int seg = std::max(2, settings.segments);
  // Thinner rings get more steps around, up to three times seg. With seg = 4, a thickness of 0.5
  // gives 4 + 1 = 5, 0.1 gives 4 + 4 = 8, and 0.01 is held at 4 + 8 = 12.
  const int ring = seg + std::min(2 * seg, int(std::lround(seg / thickness * 0.1)));
  // R + r is 0.5 for any thickness, so the outer edge keeps unit size: thickness 0.5 gives R = 1/3
  // and r = 1/6.
  const double R = 0.5 / (1 + thickness), r = thickness * R;
  Builder b;
  const int tube = std::max(3, 2 * seg);
  for (int j = 0; j <= ring; ++j) {
    const double phi = 2 * kPi * j / ring;
    const double c = std::cos(phi), s = std::sin(phi);
    for (int k = 0; k <= tube; ++k) {
      const double t = 2 * kPi * k / tube;
      const double nr = std::cos(t), ny = std::sin(t);
      const double rad = R + r * nr;
      b.vertex(rad * c, r * ny, rad * s, nr * c, ny, nr * s, double(j) / ring, double(k) / tube);
    }
  }
  auto at = [&](int j, int k) { return uint32_t(j * (tube + 1) + k); };
  for (int j = 0; j < ring; ++j)
    for (int k = 0; k < tube; ++k) b.quad(at(j, k), at(j + 1, k), at(j + 1, k + 1), at(j, k + 1));
  return shape_from(b.pos, b.nrm, b.uv, b.faces);
}

int32_t Scene::make_circle() {
  Builder b;
  const int around = std::max(3, 2 * settings.segments);
  const uint32_t centre = b.vertex(0, 0, 0, 0, 0, -1, 0.5, 0.5);
  std::vector<uint32_t> ring;
  for (int j = 0; j <= around; ++j) {
    const double phi = 2 * kPi * j / around;
    const double x = 0.5 * std::cos(phi), y = 0.5 * std::sin(phi);
    ring.push_back(b.vertex(x, y, 0, 0, 0, -1, x + 0.5, 0.5 - y));
  }
  for (int j = 0; j < around; ++j) b.triangle(centre, ring[size_t(j)], ring[size_t(j) + 1]);
  return shape_from(b.pos, b.nrm, b.uv, b.faces);
}

// Reads one profile point per line, height first and then radius, so "0.5 0.2" becomes {0.2, 0.5}.
// Lines should run from top to bottom for lathe() to turn the surface outwards. Fewer than two
// usable points give an empty object.
int32_t Scene::make_revolution(std::string_view text) {
  std::vector<std::array<double, 2>> p;
  size_t at = 0;
  while (at < text.size() && p.size() < 10000) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // The break in "\r\n" yields an empty line between its two characters, which adds no point.
    at = end + 1;
    double v[2];
    int got = 0;
    size_t k = 0;
    while (got < 2 && k < line.size()) {
      while (k < line.size() && (line[k] == ' ' || line[k] == ';' || line[k] == '\t')) ++k;
      size_t e = k;
      while (e < line.size() && line[e] != ' ' && line[e] != ';' && line[e] != '\t') ++e;
      if (e == k) break;
      std::string_view word = line.substr(k, e - k);
      // from_chars does not accept a leading plus sign.
      if (!word.empty() && word[0] == '+') word.remove_prefix(1);
      double x = 0;
      const auto r = std::from_chars(word.data(), word.data() + word.size(), x);
      // A word that does not start with a number ends the line, which then lacks a value and is
      // skipped whole.
      if (r.ec != std::errc()) break;
      v[got++] = x;
      k = e;
    }
    if (got == 2) p.push_back({std::fabs(v[1]), v[0]});
  }
  return lathe(p, false, false);
}

// Two sheets lie at the same place with opposite normals, so the plane shows from both sides. Both
// map u to x in the same way, so the picture appears mirrored from behind. Each sheet is cut at x
// = 0 into two quads, 16 vertices in all.
int32_t Scene::make_picture_plane(const Background& picture) {
  Builder b;
  for (int side = 0; side < 2; ++side) {
    const double nz = side == 0 ? -1 : 1;
    for (int half = 0; half < 2; ++half) {
      const double x0 = -0.5 + 0.5 * half, x1 = x0 + 0.5;
      const uint32_t a = b.vertex(x0, -0.5, 0, 0, 0, nz, x0 + 0.5, 1);
      const uint32_t c = b.vertex(x0, 0.5, 0, 0, 0, nz, x0 + 0.5, 0);
      const uint32_t d = b.vertex(x1, 0.5, 0, 0, 0, nz, x1 + 0.5, 0);
      const uint32_t e = b.vertex(x1, -0.5, 0, 0, 0, nz, x1 + 0.5, 1);
      b.quad(a, c, d, e);
    }
  }
  const int32_t i = shape_from(b.pos, b.nrm, b.uv, b.faces);
  set_texture(i, 0, picture);
  return i;
}

int32_t Scene::make_facing(const Background& picture) {
  const int32_t i = make_square();
  if (Object* o = get(i)) {
    if (o->kind == kMesh) o->kind = kFacing;
    set_texture(i, 0, picture);
  }
  return i;
}

int32_t Scene::make_overlay(const Background& picture, int32_t kind, int window_width, int window_height) {
  const int32_t i = make_square();
  Object* o = get(i);
  if (!o) return i;
  if (o->kind == kMesh) o->kind = kind;
  set_texture(i, 0, picture);
  // The scale is the picture's share of the window: 320 pixels in a window of 640 give 0.5. The
  // picture's size is read here, so the caller must pass one that is not empty.
  set_scale(i, 0, double(picture->width) / std::max(1, window_width));
  set_scale(i, 1, double(picture->height) / std::max(1, window_height));
  o->render_group = 14;
  o->depth_test = 0;
  o->depth_func = 8;
  // As a child of the camera the overlay follows its movements.
  attach(i, kCamera);
  return i;
}

}  // namespace zk::d3
