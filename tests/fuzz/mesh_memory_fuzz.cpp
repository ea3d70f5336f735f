// Meshes from memory blocks a program filled with anything: the input's
// first 15 bytes give the counts (16 bits each), which arrays are given and
// where each starts in the block (16 bits each, past the block's end too),
// the rest is the block. Whatever the counts and places, nothing is read
// outside the block, and a built mesh has data of matching lengths and face
// indices inside its vertices.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d3/mesh_memory.h"
#include "d3/scene.h"
#include "frame/memory.h"
#include "system/memory_blocks.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

uint32_t u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zk;
  static const bool ready = mem::initialise();
  if (!ready || size < 15) return 0;
  const size_t body = size - 15;
  const uint32_t block = memory_blocks::make(int64_t(body));
  if (block == 0) return 0;
  if (body > 0) std::memcpy(memory_blocks::bytes(block, body), data + 15, body);
  const uint8_t given = data[4];
  auto at = [&](int i, bool wanted) { return wanted ? block + u16(data + 5 + 2 * i) : 0u; };
  d3::MemoryMesh m;
  m.vertex_count = int64_t(u16(data)) - 2;  // a negative count too
  m.face_count = int64_t(u16(data + 2)) - 2;
  m.positions = at(0, true);
  m.normals = at(1, given & 1);
  m.uv = at(2, given & 2);
  m.colours = at(3, given & 4);
  m.faces = at(4, !(given & 8));
  d3::Scene s;
  const int32_t i = d3::mesh_from_memory(s, m);
  if (const d3::Object* o = s.get(i); o && o->geometry) {
    const d3::Geometry& g = *o->geometry;
    check(g.positions.size() == size_t(g.vertex_count) * 3, "positions do not match the vertex count");
    check(g.normals.size() == g.positions.size(), "normals do not match the vertex count");
    check(g.colours.empty() || g.colours.size() == size_t(g.vertex_count) * 4, "colours do not match");
    check(g.uv[0].empty() || g.uv[0].size() == size_t(g.vertex_count) * 2, "texture coordinates do not match");
    for (uint32_t v : g.faces) check(v < uint32_t(g.vertex_count), "face index outside the vertices");
  }
  memory_blocks::release(block);
  return 0;
}
