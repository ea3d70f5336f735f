// Shadow volumes by sweeping faces. Each face that the light does not meet
// edge-on is taken turned away from the light, and the prism it sweeps
// along the light is closed by the face (near cap), the swept face (far
// cap) and one side per edge. The prisms of all faces together are the
// volume: a point in the shadow lies inside at least one of them. A side
// shared by two such faces (an edge run through in both directions) is
// drawn by neither, since the two would count once up and once down at the
// same place; what remains are the sides along the outline.
#include "d3/shadows.h"

#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

namespace zk::d3 {

namespace {

struct Key {
  float v[3];
  bool operator==(const Key& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
};
struct KeyHash {
  size_t operator()(const Key& k) const {
    uint32_t b[3];
    std::memcpy(b, k.v, sizeof b);
    return (size_t(b[0]) * 73856093u) ^ (size_t(b[1]) * 19349663u) ^ (size_t(b[2]) * 83492791u);
  }
};

}  // namespace

void build_shadow_volume(const Geometry& g, const Mat4& world, const ShadowLight& light, float length,
                         ShadowVolume& out) {
  out.positions.clear();
  out.faces.clear();
  if (!(length > 0) || g.vertex_count <= 0) return;
  const float* m = world.m;
  // Vertices in world coordinates, those at the same place taken as one
  // (meshes keep a vertex per face corner where normals differ).
  std::unordered_map<Key, uint32_t, KeyHash> index;
  std::vector<uint32_t> welded(size_t(g.vertex_count));
  std::vector<float> pos;
  for (size_t v = 0; v < size_t(g.vertex_count); ++v) {
    const float* p = &g.positions[v * 3];
    Key k;
    for (int c = 0; c < 3; ++c) {
      k.v[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
      if (k.v[c] == 0) k.v[c] = 0;  // -0 and 0 are one place
    }
    const auto [it, added] = index.emplace(k, uint32_t(pos.size() / 3));
    if (added) pos.insert(pos.end(), k.v, k.v + 3);
    welded[v] = it->second;
  }
  const uint32_t n = uint32_t(pos.size() / 3);
  // Each vertex's direction away from the light.
  std::vector<float> away(pos.size());
  for (uint32_t v = 0; v < n; ++v) {
    float d[3];
    for (int c = 0; c < 3; ++c)
      d[c] = light.directional ? light.direction[c] : pos[size_t(v) * 3 + size_t(c)] - light.position[c];
    const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int c = 0; c < 3; ++c) away[size_t(v) * 3 + size_t(c)] = l > 0 ? d[c] / l : 0;
  }

  // The faces, each turned so that its normal points away from the light.
  std::vector<uint32_t> turned;
  turned.reserve(g.faces.size());
  for (size_t f = 0; f + 2 < g.faces.size(); f += 3) {
    uint32_t a = welded[g.faces[f]], b = welded[g.faces[f + 1]], c = welded[g.faces[f + 2]];
    if (a == b || b == c || a == c) continue;
    const float* A = &pos[size_t(a) * 3];
    const float* B = &pos[size_t(b) * 3];
    const float* C = &pos[size_t(c) * 3];
    const double u[3] = {double(B[0]) - A[0], double(B[1]) - A[1], double(B[2]) - A[2]};
    const double w[3] = {double(C[0]) - B[0], double(C[1]) - B[1], double(C[2]) - B[2]};
    const double nn[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double len = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]);
    if (!(len > 0)) continue;
    double dir[3] = {0, 0, 0};
    for (uint32_t k : {a, b, c})
      for (int i = 0; i < 3; ++i) dir[i] += away[size_t(k) * 3 + size_t(i)];
    const double dl = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    if (!(dl > 0)) continue;
    const double facing = (nn[0] * dir[0] + nn[1] * dir[1] + nn[2] * dir[2]) / (len * dl);
    if (std::fabs(facing) < 1e-4) continue;  // edge-on: it sweeps no space
    if (facing < 0) std::swap(b, c);
    turned.insert(turned.end(), {a, b, c});
  }
  if (turned.empty()) return;

  // Vertex v at its place and, as n + v, swept along the light.
  out.positions = pos;
  out.positions.resize(pos.size() * 2);
  for (size_t k = 0; k < pos.size(); ++k) out.positions[pos.size() + k] = pos[k] + away[k] * length;

  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  for (size_t f = 0; f < turned.size(); f += 3) {
    const uint32_t a = turned[f], b = turned[f + 1], c = turned[f + 2];
    out.faces.insert(out.faces.end(), {a, b, c});              // near cap
    out.faces.insert(out.faces.end(), {n + a, n + c, n + b});  // far cap, turned back
    for (int e = 0; e < 3; ++e) ++edges[{turned[f + size_t(e)], turned[f + size_t((e + 1) % 3)]}];
  }
  // One side for every run along an edge that no run back cancels; each
  // side runs back along its edge, as the caps' neighbours do.
  for (const auto& [edge, count] : edges) {
    const auto back = edges.find({edge.second, edge.first});
    const int sides = count - (back == edges.end() ? 0 : back->second);
    const uint32_t p = edge.first, q = edge.second;
    for (int k = 0; k < sides; ++k) out.faces.insert(out.faces.end(), {q, p, n + p, q, n + p, n + q});
  }
}

}  // namespace zk::d3
