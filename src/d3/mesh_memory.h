// Meshes copied from vertex and face arrays in the program's memory blocks.
#pragma once

#include <cstdint>

#include "d3/scene.h"

namespace zk::d3 {

// The operands of the mesh-from-memory element: counts, and addresses in
// the program's blocks (0: the array is not given; positions and faces
// are needed).
struct MemoryMesh {
  int64_t vertex_count = 0;
  uint32_t positions = 0;  // 3 floats per vertex
  uint32_t normals = 0;    // 3 floats per vertex; 0: computed
  uint32_t uv = 0;         // 2 floats per vertex (stage 0)
  uint32_t colours = 0;    // RGBA floats per vertex
  int64_t face_count = 0;
  uint32_t faces = 0;      // 3 32-bit vertex indices per face
};

// Makes the mesh current and gives its index. Fewer than 3 vertices, no
// face, or an array that does not lie inside one block the program made
// gives an empty object; nothing is read outside the program's blocks.
int32_t mesh_from_memory(Scene& s, const MemoryMesh& m);

}  // namespace zk::d3
