// Meshes from memory: every array is checked against the block it lies in
// before anything is reserved, then copied; normals are brought to length
// 1 and colours into 0 .. 1 as they are copied.
#include "d3/mesh_memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "system/memory_blocks.h"

namespace zk::d3 {

namespace {

// The bytes of `count` items of `item` bytes at `address`, when they lie in
// one program block.
const uint8_t* array_at(uint32_t address, int64_t count, uint64_t item) {
  if (address == 0 || count <= 0) return nullptr;
  const uint64_t n = uint64_t(count);
  // A count whose bytes could not fit below 4 GB cannot lie in a block.
  if (n > (uint64_t(1) << 32) / item) return nullptr;
  return memory_blocks::bytes(address, n * item);
}

std::vector<float> floats(const uint8_t* p, size_t count) {
  std::vector<float> out(count);
  std::memcpy(out.data(), p, count * sizeof(float));
  return out;
}

int32_t empty(Scene& s) {
  const int32_t i = s.new_object();
  s.current = i;
  return i;
}

}  // namespace

int32_t mesh_from_memory(Scene& s, const MemoryMesh& m) {
  if (m.vertex_count < 3 || m.face_count < 1) return empty(s);
  const int64_t n = m.vertex_count;
  const uint8_t* pos = array_at(m.positions, n, 12);
  const uint8_t* idx = array_at(m.faces, m.face_count, 12);
  const uint8_t* nrm = array_at(m.normals, n, 12);
  const uint8_t* uv = array_at(m.uv, n, 8);
  const uint8_t* col = array_at(m.colours, n, 16);
  if (!pos || !idx || (m.normals && !nrm) || (m.uv && !uv) || (m.colours && !col)) return empty(s);

  std::vector<float> positions = floats(pos, size_t(n) * 3);
  std::vector<uint32_t> faces(size_t(m.face_count) * 3);
  std::memcpy(faces.data(), idx, faces.size() * sizeof(uint32_t));
  std::vector<float> normals;
  if (nrm) {
    normals = floats(nrm, size_t(n) * 3);
    for (size_t k = 0; k < normals.size(); k += 3) {
      float* v = &normals[k];
      const double l = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
      if (l > 0 && std::isfinite(l)) {
        for (int a = 0; a < 3; ++a) v[a] = float(v[a] / l);
      } else {
        v[0] = 0, v[1] = 1, v[2] = 0;
      }
    }
  }
  // Under a mirrored projection new meshes get their depth negated.
  if (s.settings.projection == 2 || s.settings.projection == 3) {
    for (size_t k = 2; k < positions.size(); k += 3) positions[k] = -positions[k];
    for (size_t k = 2; k < normals.size(); k += 3) normals[k] = -normals[k];
  }
  const int32_t i = s.new_mesh(std::move(positions), std::move(faces));
  s.current = i;
  if (s.get(i)->kind != kMesh) return i;  // every face named a missing vertex
  if (nrm) s.set_normals(i, std::move(normals));
  if (uv) s.set_uv(i, 0, floats(uv, size_t(n) * 2));
  if (col) {
    std::vector<float> rgba = floats(col, size_t(n) * 4);
    for (float& c : rgba) c = std::isnan(c) ? 0.0f : std::clamp(c, 0.0f, 1.0f);
    s.set_colours(i, std::move(rgba));
  }
  s.finish_mesh(i);
  return i;
}

}  // namespace zk::d3
