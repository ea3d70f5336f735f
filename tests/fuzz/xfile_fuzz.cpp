// Mesh files from anywhere: text, binary and compressed encodings. The
// reader stops at damage and keeps what it read; the built objects have
// face indices inside their vertices and data of matching lengths. Every
// memory or undefined-behaviour fault is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "d3/scene.h"
#include "d3/xfile.h"
#include "d3/xfile_build.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zk::d3;
  const std::span<const uint8_t> in(data, size);
  const XFile f = read_x(in);
  for (const XNode& n : f.nodes) {
    check(n.ref < 0 || size_t(n.ref) < f.nodes.size(), "reference outside the nodes");
    check(n.parent < 0 || size_t(n.parent) < f.nodes.size(), "parent outside the nodes");
  }
  Scene s;
  const int32_t top = build_x(s, f, [](const std::string&) { return zk::Background(); });
  check(s.valid(top), "no top object");
  s.update_transforms();
  for (size_t i = 0; i < s.table_size(); ++i) {
    const Object* o = s.get(int32_t(i));
    if (!o || !o->geometry) continue;
    const Geometry& g = *o->geometry;
    check(g.positions.size() == size_t(g.vertex_count) * 3, "positions do not match the vertex count");
    check(g.normals.size() == g.positions.size(), "normals do not match the vertex count");
    check(g.colours.empty() || g.colours.size() == size_t(g.vertex_count) * 4, "colours do not match");
    check(g.uv[0].empty() || g.uv[0].size() == size_t(g.vertex_count) * 2, "texture coordinates do not match");
    for (uint32_t v : g.faces) check(v < uint32_t(g.vertex_count), "face index outside the vertices");
  }
  if (size > 16) {
    std::vector<uint8_t> out;
    unpack_x_body(in.subspan(16), out);
    check(out.size() <= kXMaxUnpacked, "unpacked more than the limit");
  }
  return 0;
}
