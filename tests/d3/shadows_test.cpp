// Shadow volumes: closed (every edge run through as often in each
// direction), enclosing the space the faces sweep along the light, also
// for open meshes and point lights.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "d3/scene.h"
#include "d3/shadows.h"

namespace zk::d3 {
namespace {

// Every directed edge is matched by one running back: the volume is closed
// and its triangles are turned one way.
void expect_closed(const ShadowVolume& v) {
  std::map<std::pair<uint32_t, uint32_t>, int> runs;
  for (size_t f = 0; f + 2 < v.faces.size(); f += 3)
    for (int e = 0; e < 3; ++e) ++runs[{v.faces[f + size_t(e)], v.faces[f + size_t((e + 1) % 3)]}];
  for (const auto& [edge, count] : runs) {
    const auto back = runs.find({edge.second, edge.first});
    ASSERT_NE(back, runs.end()) << edge.first << "-" << edge.second;
    EXPECT_EQ(back->second, count) << edge.first << "-" << edge.second;
  }
}

// The enclosed volume (divergence theorem), by its size.
double enclosed(const ShadowVolume& v) {
  double sum = 0;
  for (size_t f = 0; f + 2 < v.faces.size(); f += 3) {
    const float* a = &v.positions[size_t(v.faces[f]) * 3];
    const float* b = &v.positions[size_t(v.faces[f + 1]) * 3];
    const float* c = &v.positions[size_t(v.faces[f + 2]) * 3];
    sum += a[0] * (double(b[1]) * c[2] - double(b[2]) * c[1]) + a[1] * (double(b[2]) * c[0] - double(b[0]) * c[2]) +
           a[2] * (double(b[0]) * c[1] - double(b[1]) * c[0]);
  }
  return std::fabs(sum / 6);
}

TEST(ShadowVolume, CubeSweepsItsFacesAlongTheLight) {
  struct Case {
    const char* what;
    double angle;  // of the light from straight down, towards +x
    float length;
    double volume;  // every face not edge-on sweeps area x length x |cos|
  };
  const Case cases[] = {
      {"straight down", 0, 3, 2 * 3.0},
      {"at 45 degrees", M_PI / 4, 2, 2 * 2 * std::cos(M_PI / 4) + 2 * 2 * std::sin(M_PI / 4)},
      {"at 30 degrees", M_PI / 6, 1, 2 * std::cos(M_PI / 6) + 2 * std::sin(M_PI / 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    const int32_t cube = s.make_cube();
    s.set_position(cube, 0, 2);  // away from the origin: the volume does not depend on it
    s.set_position(cube, 1, 1);
    s.update_transforms();
    ShadowLight l;
    l.direction[0] = float(std::sin(c.angle));
    l.direction[1] = float(-std::cos(c.angle));
    l.direction[2] = 0;
    ShadowVolume v;
    build_shadow_volume(*s.get(cube)->geometry, s.get(cube)->world, l, c.length, v);
    ASSERT_FALSE(v.faces.empty());
    expect_closed(v);
    EXPECT_NEAR(enclosed(v), c.volume, 1e-4);
    // Sides between faces of the same cube side cancel: 12 faces give
    // caps of 24 triangles plus two per outline edge (4 straight down).
    if (c.angle == 0) {
      EXPECT_EQ(v.faces.size() / 3, size_t(2 * 4 + 2 * 4 + 2 * 4));
    }
  }
}

TEST(ShadowVolume, OpenMeshesAndPointLightsCastToo) {
  Scene s;
  const int32_t sq = s.make_square();  // in the z = 0 plane
  s.set_scale(sq, 0, 2);
  s.update_transforms();
  const Geometry& g = *s.get(sq)->geometry;
  for (const float dz : {1.0f, -1.0f}) {  // the light behind or in front of the square
    SCOPED_TRACE(dz);
    ShadowLight l;
    l.direction[0] = 0, l.direction[1] = 0, l.direction[2] = dz;
    ShadowVolume v;
    build_shadow_volume(g, s.get(sq)->world, l, 4, v);
    expect_closed(v);
    EXPECT_NEAR(enclosed(v), 2 * 4, 1e-4);
  }
  // A point light straight in front: the volume widens away from it.
  ShadowLight point;
  point.directional = false;
  point.position[2] = -1;
  ShadowVolume v;
  build_shadow_volume(g, s.get(sq)->world, point, 1, v);
  expect_closed(v);
  EXPECT_GT(enclosed(v), 2 * 0.6);
  for (size_t k = 0; k < v.positions.size(); k += 3) EXPECT_GE(v.positions[k + 2], -1e-6);
  // Edge-on to the light, or no length: no volume.
  ShadowLight along;
  along.direction[0] = 1, along.direction[1] = 0, along.direction[2] = 0;
  build_shadow_volume(g, s.get(sq)->world, along, 4, v);
  EXPECT_TRUE(v.faces.empty());
  ShadowLight l;
  l.direction[1] = 0, l.direction[2] = 1;
  build_shadow_volume(g, s.get(sq)->world, l, 0, v);
  EXPECT_TRUE(v.faces.empty());
}

}  // namespace
}  // namespace zk::d3
