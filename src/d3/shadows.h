// Shadow volumes: the space an object's faces keep from a light, closed so
// that the stencil buffer can count, for every pixel, how often the line of
// sight passes into and out of it behind the visible surface.
#pragma once

#include <cstdint>
#include <vector>

#include "d3/scene.h"

namespace zk::d3 {

// The light that casts: travelling along `direction` (a directional
// light), or from `position` outwards (a point or spot light).
struct ShadowLight {
  bool directional = true;
  float direction[3] = {0, -1, 0};
  float position[3] = {0, 0, 0};
};

// A closed volume in world coordinates: triangles, all turned the same
// way (into the volume).
struct ShadowVolume {
  std::vector<float> positions;  // 3 per vertex
  std::vector<uint32_t> faces;   // 3 per triangle
};

// The volume of a mesh with the world matrix `world`: every face that is
// not edge-on to the light, turned away from it, is swept `length` world
// units along the light; the sides of neighbouring faces that cancel are
// left out. Empty for a length of 0 or less.
void build_shadow_volume(const Geometry& g, const Mat4& world, const ShadowLight& light, float length,
                         ShadowVolume& out);

}  // namespace zk::d3
