// Mesh files: the sample models against an independent reader, the two
// encodings, compressed files, the building rules and damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "d3/scene.h"
#include "d3/xfile.h"
#include "d3/xfile_build.h"
#include "pictures/bitmap_file.h"
#include "platform/win_paths.h"
#include "system/files.h"
#include "x_fixture.h"

namespace zk::d3 {
namespace {

using test::bytes_of;
using test::file_bytes;
using test::x_model;

// The count of distinct vertices is made per mesh and then summed, so equal vertices in two meshes
// count twice.
struct Totals {
  int frames = 0, meshes = 0, vertices = 0, faces = 0, distinct = 0;
};

// What the scene got: mesh objects under `top`, their vertices and faces,
// and the vertices that differ in position, normal, texture coordinates or
// colour (the count a reader that joins identical vertices reports).
Totals scene_totals(Scene& s, int32_t top) {
  Totals t;
  // Walks the tree with its own stack, starting with top itself, since building can turn the top
  // object into a mesh.
  std::vector<int32_t> todo{top};
  while (!todo.empty()) {
    const int32_t i = todo.back();
    todo.pop_back();
    const Object& o = *s.get(i);
    for (int32_t c : s.children(i)) todo.push_back(c);
    if (o.kind != kMesh) continue;
    ++t.meshes;
    const Geometry& g = *o.geometry;
    t.vertices += g.vertex_count;
    t.faces += g.face_count();
    // The set starts afresh for each mesh. A key holds 6 floats, plus 2 with texture coordinates
    // and 4 with colours, and they are compared exactly, so vertices that differ in the last bit
    // count as two.
    std::set<std::vector<float>> seen;
    for (int v = 0; v < g.vertex_count; ++v) {
      std::vector<float> key(g.positions.begin() + v * 3, g.positions.begin() + v * 3 + 3);
      key.insert(key.end(), g.normals.begin() + v * 3, g.normals.begin() + v * 3 + 3);
      if (!g.uv[0].empty()) key.insert(key.end(), g.uv[0].begin() + v * 2, g.uv[0].begin() + v * 2 + 2);
      if (!g.colours.empty()) key.insert(key.end(), g.colours.begin() + v * 4, g.colours.begin() + v * 4 + 4);
      seen.insert(key);
    }
    t.distinct += int(seen.size());
  }
  return t;
}

// Nodes with ref >= 0 are left out, so a frame is counted where it is defined and not again where
// it is referred to.
int frames_read(const XFile& f) {
  int n = 0;
  for (const XNode& node : f.nodes) n += node.tmpl == kXFrame && node.ref < 0;
  return n;
}

// Stands in for the texture loader and gives an empty picture for any name, so these builds need
// no image files.
Background no_texture(const std::string&) { return Background(); }

TEST(XFileModels, CountsAgreeWithAnIndependentReader) {
  if (!test::have_independent_reader()) GTEST_SKIP() << "assimp is not installed";
  const char* models[] = {"test.x", "test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x",
                          "kwxport_test_cubewithvcolors.x", "anim_test.x"};
  for (const char* name : models) {
    SCOPED_TRACE(name);
    const test::IndependentSummary want = test::independent_summary(x_model(name));
    ASSERT_TRUE(want.ok);
    const XFile f = read_x(file_bytes(x_model(name)));
    EXPECT_TRUE(f.complete);
    EXPECT_EQ(frames_read(f), want.nodes);
    Scene s;
    const Totals got = scene_totals(s, build_x(s, f, no_texture));
    EXPECT_EQ(got.faces, want.faces);
    // Skinning data, which the scene skips, keeps vertices apart that are
    // otherwise equal; without bones the counts agree exactly.
    if (want.bones > 0) {
      EXPECT_LE(got.distinct, want.vertices);
      // Integer arithmetic sets the lower bound: for 100 vertices more than 90 must remain
      // distinct. This catches a build that drops vertices, which the upper bound alone would let
      // through.
      EXPECT_GT(got.distinct, want.vertices * 9 / 10);
    } else {
      EXPECT_EQ(got.distinct, want.vertices);
    }
  }
}

TEST(XFileModels, EncodingsOfOneModelGiveTheSameObjects) {
  const XFile text = read_x(file_bytes(x_model("test_cube_text.x")));
  const XFile binary = read_x(file_bytes(x_model("test_cube_binary.x")));
  const XFile packed = read_x(file_bytes(x_model("test_cube_compressed.x")));
  EXPECT_FALSE(text.binary);
  EXPECT_TRUE(binary.binary);
  EXPECT_TRUE(packed.binary && packed.compressed);
  for (const XFile* f : {&binary, &packed}) {
    // The node counts must match before the loop indexes both lists by k; the same holds for the
    // points and values below.
    ASSERT_EQ(f->nodes.size(), text.nodes.size());
    for (size_t k = 0; k < text.nodes.size(); ++k) {
      const XNode& a = text.nodes[k];
      const XNode& b = f->nodes[k];
      EXPECT_EQ(a.tmpl, b.tmpl);
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.polygons, b.polygons);
      ASSERT_EQ(a.points.size(), b.points.size());
      // The text form holds rounded decimals, so numbers are compared with a tolerance, while
      // names, templates and polygon indices must be identical.
      for (size_t p = 0; p < a.points.size(); ++p) EXPECT_NEAR(a.points[p], b.points[p], 1e-5);
      ASSERT_EQ(a.values.size(), b.values.size());
      for (size_t p = 0; p < a.values.size(); ++p) EXPECT_NEAR(a.values[p], b.values[p], 1e-5);
    }
  }
}

TEST(XFileModels, DamagedSkinWeightsDoNotStopTheMesh) {
  // The skin weights name a vertex far outside the mesh; they are skipped
  // like all skinning data, and the mesh reads as in the sound model.
  Scene a, b;
  const Totals bad = scene_totals(a, build_x(a, read_x(file_bytes(x_model("malformed_skinweights_oob.x"))), no_texture));
  const Totals good = scene_totals(b, build_x(b, read_x(file_bytes(x_model("test_cube_text.x"))), no_texture));
  EXPECT_EQ(bad.vertices, good.vertices);
  EXPECT_EQ(bad.faces, good.faces);
  // Without this, two empty scenes would satisfy the comparisons above.
  EXPECT_GT(bad.faces, 0);
}

// A frame moved by (1,2,3), the last row of its matrix, holding one face with four corners. The
// tests on disk insert a material list before the text "  }\n}" that closes the mesh and the
// frame, so that indentation has to stay as it is.
constexpr const char* kCubeish =
    "xof 0303txt 0032\n"
    "Frame F {\n"
    "  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 1,2,3,1;; }\n"
    "  Mesh M {\n"
    "    4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;\n"
    "    1; 4; 0,1,2,3;;\n"
    "  }\n"
    "}\n";

TEST(XFileText, CommentsReadAsWhitespace) {
  // Both comment signs appear after an opening brace or in the middle of a number list, where a
  // reader that ended the list at the comment would lose the rest. Apart from comments and line
  // breaks the tokens are those of kCubeish.
  const std::string with =
      "xof 0303txt 0032\n"
      "# a comment\n"
      "Frame F { // the frame\n"
      "  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, # row three\n 1,2,3,1;; }\n"
      "  Mesh M { // four corners\n"
      "    4; 0;0;0;, 1;0;0;, 1;1;0;, // two more\n 0;1;0;;\n"
      "    1; 4; 0,1,2,3;; # one face\n"
      "  }\n"
      "}\n";
  const XFile a = read_x(bytes_of(kCubeish));
  const XFile b = read_x(bytes_of(with));
  ASSERT_TRUE(a.complete && b.complete);
  ASSERT_EQ(a.nodes.size(), b.nodes.size());
  for (size_t k = 0; k < a.nodes.size(); ++k) {
    EXPECT_EQ(a.nodes[k].points, b.nodes[k].points);
    EXPECT_EQ(a.nodes[k].polygons, b.nodes[k].polygons);
    EXPECT_EQ(a.nodes[k].values, b.nodes[k].values);
  }
}

TEST(XFileBuild, FourCornerFacesBecomeTwoTriangles) {
  Scene s;
  const int32_t top = build_x(s, read_x(bytes_of(kCubeish)), no_texture);
  const Totals t = scene_totals(s, top);
  EXPECT_EQ(t.meshes, 1);
  // A face with n corners gives n - 2 triangles, here 4 - 2 = 2, and the two share the corners on
  // their common edge, so the vertex count stays 4.
  EXPECT_EQ(t.faces, 2);
  EXPECT_EQ(t.vertices, 4);
}

// The meshes differ in size, so the counts tell which one was kept: A has 3 vertices and 1 face, B
// has 4 and 2.
TEST(XFileBuild, FrameWithTwoMeshesKeepsTheFirst) {
  const std::string two =
      "xof 0303txt 0032\n"
      "Frame F {\n"
      "  Mesh A { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; }\n"
      "  Mesh B { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3; 0,1,2;, 3; 0,2,3;; }\n"
      "}\n";
  Scene s;
  const int32_t top = build_x(s, read_x(bytes_of(two)), no_texture);
  const Totals t = scene_totals(s, top);
  EXPECT_EQ(t.meshes, 1);
  EXPECT_EQ(t.vertices, 3);
  // A frame without a transform is built into the top object itself.
  EXPECT_EQ(s.get(top)->kind, kMesh);
  EXPECT_TRUE(s.children(top).empty());
}

TEST(XFileBuild, FramesNestAndTopLevelMeshesShareTheTop) {
  const std::string text =
      "xof 0303txt 0032\n"
      "Mesh A { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; }\n"
      "Mesh B { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; }\n"
      "Frame Outer { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
      "  Frame Inner { Mesh C { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; } } }\n";
  Scene s;
  const int32_t top = build_x(s, read_x(bytes_of(text)), no_texture);
  EXPECT_EQ(s.get(top)->kind, kMesh);                 // mesh A
  // The loop below goes through both children and so does not depend on their order. Mesh C has to
  // turn up as a grandchild of top, under the object made for Outer.
  const std::vector<int32_t> kids = s.children(top);  // mesh B and frame Outer
  ASSERT_EQ(kids.size(), 2u);
  int inner_meshes = 0;
  for (int32_t k : kids)
    for (int32_t g : s.children(k)) inner_meshes += s.get(g)->kind == kMesh;
  EXPECT_EQ(inner_meshes, 1);
  // Building creates further objects, yet the current object afterwards must be the top one.
  EXPECT_EQ(s.current, top);
}

// The object's local matrix after building equals the file's matrix.
TEST(XFileBuild, FrameTransformsDecomposeExactly) {
  struct Case {
    const char* what;
    double m[16];
  };
  // Makes a matrix whose rows are scaled by s, 2s and 3s, so mixing up axes shows. With s = 0.5
  // the scales are 0.5, 1 and 1.5; with tx = 2 the last row moves by (2, -2, 4).
  auto rot = [](double ax, double ay, double az, double s, double tx) {
    // Rows of S × Rx × Ry × Rz (row vectors), as the scene composes them.
    const double ca = std::cos(ax), sa = std::sin(ax), cb = std::cos(ay), sb = std::sin(ay), cg = std::cos(az),
                 sg = std::sin(az);
    Case c{"", {cb * cg, cb * sg, -sb, 0, sa * sb * cg - ca * sg, sa * sb * sg + ca * cg, sa * cb, 0,
                ca * sb * cg + sa * sg, ca * sb * sg - sa * cg, ca * cb, 0, tx, -tx, 2 * tx, 1}};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) c.m[r * 4 + k] *= s * (r + 1);
    return c;
  };
  std::vector<Case> cases = {
      {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"scaled and moved", {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0.5, 0, 4, 5, 6, 1}},
  };
  Case c1 = rot(0.3, -0.7, 1.1, 1, 2);
  c1.what = "turned about three axes";
  Case c2 = rot(-2.0, 0.4, 2.9, 0.5, -1);
  c2.what = "turned and scaled unevenly";
  // At a quarter turn cos(ay) is 0, so the X and Z turns act about the same axis and the matrix
  // fixes only their difference, or their sum at minus a quarter turn. A decomposition that
  // divides by that cosine or takes angles from the vanished entries fails here.
  Case c3 = rot(0, M_PI / 2, 0.6, 1, 0);
  c3.what = "Y at a quarter turn";
  Case c4 = rot(0, -M_PI / 2, -0.6, 2, 3);
  c4.what = "Y at minus a quarter turn";
  cases.insert(cases.end(), {c1, c2, c3, c4});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "xof 0303txt 0032\nFrame F { FrameTransformMatrix { ";
    char buf[64];
    for (int k = 0; k < 16; ++k) {
      // Nine decimals keep the rounding of the text far below the 1e-5 allowed at the end. The
      // sixteenth number takes ";;", which closes the array and the matrix.
      std::snprintf(buf, sizeof buf, "%.9f%s", c.m[k], k == 15 ? ";;" : ",");
      text += buf;
    }
    text += " } }\n";
    Scene s;
    const int32_t top = build_x(s, read_x(bytes_of(text)), no_texture);
    // The frame has a transform, so it gets an object of its own below top, even when the matrix
    // is the identity.
    ASSERT_EQ(s.children(top).size(), 1u);
    const int32_t f = s.children(top)[0];
    s.update_transforms();
    // The matrices are compared, not the angles, because different sets of angles can describe the
    // same turn.
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(s.get(f)->local.m[k], c.m[k], 1e-5) << k;
  }
}

TEST(XFileBuild, MaterialColoursSplitSharedVertices) {
  // Two triangles share the edge 0-2; their materials differ in colour, so
  // the shared corners are duplicated and each face keeps its colour.
  const std::string text =
      "xof 0303txt 0032\n"
      "Mesh M {\n"
      "  4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;\n"
      "  2; 3; 0,1,2;, 3; 0,2,3;;\n"
      "  MeshMaterialList { 2; 2; 0, 1;;\n"
      "    Material Red { 1;0;0;0.5;; 10; 0.2;0.2;0.2;; 0;0;0.4;; }\n"
      "    Material Blue { 0;0;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
      "  }\n"
      "}\n";
  Scene s;
  const int32_t top = build_x(s, read_x(bytes_of(text)), no_texture);
  const Object& o = *s.get(top);
  ASSERT_EQ(o.kind, kMesh);
  const Geometry& g = *o.geometry;
  // Four corners plus second copies of corners 0 and 2, which both faces use.
  EXPECT_EQ(g.vertex_count, 6);
  ASSERT_EQ(g.colours.size(), size_t(g.vertex_count) * 4);
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 3; ++k) {
      // The colour is looked up through the face's indices, so the test does not depend on how the
      // duplicated vertices are numbered. It does rely on the faces keeping the order they have in
      // the file.
      const float* c = &g.colours[size_t(g.faces[size_t(f * 3 + k)]) * 4];
      EXPECT_EQ(c[0], f == 0 ? 1.0f : 0.0f);
      EXPECT_EQ(c[2], f == 0 ? 0.0f : 1.0f);
    }
  // The first material is the object's, as colour numbers.
  EXPECT_EQ(o.material_mode, kOwnMaterial);
  EXPECT_EQ(o.mat_colour, 0xFFu | (127u << 24));  // opacity 0.5 -> 255 - 128
  // 0.2 x 255 = 51 = 0x33 in each of the three channels.
  EXPECT_EQ(o.specular, 0x333333u);
  // Only blue is set: 0.4 x 255 = 102 = 0x66. It lands in the third byte, as red is the lowest
  // byte of a colour number.
  EXPECT_EQ(o.emissive, 0x660000u);
  EXPECT_EQ(o.power, 10);
  EXPECT_GE(o.material, 0);
}

TEST(XFileBinary, SixtyFourBitFloatsGiveTheSameObjects) {
  // Both files come from the same calls, so they differ only in the header and in the width of the
  // floats.
  auto model = [](bool f64) {
    test::BinaryX b(f64);
    b.name("Frame").name("F").open();
    // These values are exact in 32 bits as well, so scale and position can be compared with
    // EXPECT_EQ further down.
    b.name("FrameTransformMatrix").open().floats({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0.25, -1.5, 3, 1}).close();
    // The last coordinate, 0.1, is exact in neither width. The 64-bit file keeps the double, and
    // the positions agree only if it is rounded to float on the way to the geometry. The second
    // integer list runs across fields: one face, four corners, then the four indices.
    b.name("Mesh").open().ints({4}).floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.1}).ints({1, 4, 0, 1, 2, 3});
    b.name("MeshTextureCoords").open().ints({4}).floats({0, 0, 1, 0, 1, 1, 0, 1}).close();
    b.close().close();
    return b.bytes();
  };
  const XFile a = read_x(model(false));
  const XFile b = read_x(model(true));
  EXPECT_FALSE(a.float64);
  EXPECT_TRUE(b.float64);
  ASSERT_TRUE(a.complete && b.complete);
  Scene sa, sb;
  const int32_t ta = build_x(sa, a, no_texture), tb = build_x(sb, b, no_texture);
  const Object& oa = *sa.get(sa.children(ta)[0]);
  const Object& ob = *sb.get(sb.children(tb)[0]);
  ASSERT_EQ(oa.kind, kMesh);
  EXPECT_EQ(oa.geometry->positions, ob.geometry->positions);
  EXPECT_EQ(oa.geometry->uv[0], ob.geometry->uv[0]);
  EXPECT_EQ(oa.geometry->face_count(), 2);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(oa.scale[k], ob.scale[k]);
    EXPECT_EQ(oa.pos[k], ob.pos[k]);
  }
  EXPECT_EQ(oa.pos[1], -1.5);
}

// The unknown parts contain nested braces, brackets and references, so skipping has to follow the
// nesting. If it stopped at the first closing brace, the rest would be taken for top-level
// objects.
TEST(XFileRead, UnknownObjectsAndTemplatesAreSkipped) {
  const std::string text =
      "xof 0303txt 0032\n"
      "template Extra { <12345678-1234-1234-1234-123456789012> DWORD a; [...] }\n"
      "AnimTicksPerSecond { 24; }\n"
      "Extra named { 1; { F } }\n"
      "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; }\n"
      "AnimationSet { Animation { { M } AnimationKey { 0; 1; 0; 4; 1,0,0,0;;; } } }\n";
  const XFile f = read_x(bytes_of(text));
  EXPECT_TRUE(f.complete);
  int meshes = 0;
  // Leaving out references keeps the { M } inside the animation from being counted as a second
  // mesh.
  for (const XNode& n : f.nodes) meshes += n.tmpl == kXMesh && n.ref < 0;
  EXPECT_EQ(meshes, 1);
}

TEST(XFileRead, HeaderWords) {
  struct Case {
    const char* head;
    bool binary, f64;
    int major, minor;
  };
  // The four digits split into two pairs, so "0302" is major 3 and minor 2. The float width is
  // read for text files too, as the third case shows.
  const Case cases[] = {
      {"xof 0302txt 0032", false, false, 3, 2},
      {"xof 0303bin 0064", true, true, 3, 3},
      {"xof 0201txt 0064", false, true, 2, 1},
      {"xof 0303bin 0032", true, false, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    const XFile f = read_x(bytes_of(c.head));
    EXPECT_EQ(f.binary, c.binary);
    EXPECT_EQ(f.float64, c.f64);
    EXPECT_EQ(f.major, c.major);
    EXPECT_EQ(f.minor, c.minor);
  }
  // Without the signature the input is text from its first byte.
  const XFile bare = read_x(bytes_of("Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; }"));
  EXPECT_FALSE(bare.binary);
  ASSERT_EQ(bare.nodes.size(), 1u);
  // Three vertices of three coordinates each; losing the start of the input to a supposed header
  // would spoil this.
  EXPECT_EQ(bare.nodes[0].points.size(), 9u);
}

TEST(XFileRead, DeclaredCountsBeyondTheDataAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  test::BinaryX bin(false);
  // Announces 16,000,000 vertices and supplies three floats, enough for one.
  bin.name("Mesh").open().ints({16000000}).floats({0, 0, 0});
  test::BinaryX list(false);
  list.name("Mesh").open().raw32(0);  // not a token: damage
  // bytes() returns a reference into the temporary writer. Holding the result in a vector copies
  // it before the writer is gone; a reference here would dangle.
  std::vector<uint8_t> huge_list = test::BinaryX(false).name("Mesh").open().bytes();
  // Token 7 followed by the count, low byte first: FF FF FF 7F reads as 0x7FFFFFFF.
  huge_list.insert(huge_list.end(), {7, 0, 0xFF, 0xFF, 0xFF, 0x7F});  // a float list of 2^31 values, no data
  const Case cases[] = {
      {"text vertex count", bytes_of("xof 0303txt 0032\nMesh M { 16000000; 0;0;0;; }")},
      {"text face count", bytes_of("xof 0303txt 0032\nMesh M { 3; 0;0;0;,1;0;0;,0;1;0;; 9999999; 3;0,1,2;; }")},
      {"text normal count", bytes_of("xof 0303txt 0032\nMesh M { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; "
                                     "MeshNormals { 5000000; 0;0;1;; } }")},
      {"count above the limit", bytes_of("xof 0303txt 0032\nMesh M { 4000000000; }")},
      {"binary vertex count", bin.bytes()},
      {"binary list longer than the file", huge_list},
      {"binary damage", list.bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const XFile f = read_x(c.bytes);
    EXPECT_FALSE(f.complete);
    for (const XNode& n : f.nodes) {
      // Capacity is checked instead of size, because reserving memory for the declared count would
      // leave the size small. The first case is 45 bytes long and may hold at most 135 values,
      // against the 48,000,000 it announces.
      EXPECT_LE(n.points.capacity(), c.bytes.size() * 3);
      EXPECT_LE(n.polygons.capacity(), c.bytes.size() * 4);
    }
  }
}

TEST(XFileRead, EveryCutOfAModelReadsUpToTheCut) {
  for (const char* name : {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> whole = file_bytes(x_model(name));
    ASSERT_FALSE(whole.empty());
    const size_t full_nodes = read_x(whole).nodes.size();
    // Starts at 0, so empty input and cuts inside the header are covered. The step of 7 is odd, so
    // the cuts move through all alignments of the 2-byte and 4-byte fields.
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
      const std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
      const XFile f = read_x(part);
      // A cut may leave a node half filled, but it must not produce nodes that the whole file
      // lacks.
      EXPECT_LE(f.nodes.size(), full_nodes);
      Scene s;
      // Nothing is expected of the result: the point is that build_x copes with meshes whose
      // vertices, faces or lists end early.
      build_x(s, f, no_texture);  // whatever was read builds
    }
  }
}

TEST(XFileCompressed, DamagedBlocksStopTheUnpacking) {
  const std::vector<uint8_t> whole = file_bytes(x_model("test_cube_compressed.x"));
  ASSERT_GT(whole.size(), 30u);
  // The 16-byte header is not part of what unpack_x_body takes. The size check below adds it back
  // to compare with the uncompressed file.
  std::vector<uint8_t> body(whole.begin() + 16, whole.end());
  std::vector<uint8_t> out;
  ASSERT_TRUE(unpack_x_body(body, out));
  EXPECT_EQ(out.size() + 16, file_bytes(x_model("test_cube_binary.x")).size());

  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  // Each case overwrites bytes of the first block: its unpacked size at offset 4, its packed size
  // at 6 and the "CK" signature at 8. Sizes have the low byte first, so {0x01, 0x90} is 0x9001 =
  // 36865, above the window of 32768, and {0xFF, 0x7F} is 32767.
  const Case cases[] = {
      {"no signature", 8, {'X', 'X'}},
      {"packed size past the end", 6, {0xFF, 0x7F}},
      {"unpacked size above one window", 4, {0x01, 0x90}},
      {"more unpacked than deflate can give", 4, {0x00, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = body;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + long(c.at));
    // This case is recognised by its label, so the two strings must be changed together. The
    // unpacked size of 32768 is allowed in itself, but deflate yields at most about 1032 bytes for
    // each packed byte, roughly 2064 from the two left here.
    if (std::string(c.what) == "more unpacked than deflate can give") {
      bad[6] = 4;  // 4 packed bytes: "CK" and two of data
      bad[7] = 0;
    }
    EXPECT_FALSE(unpack_x_body(bad, out));
    EXPECT_LE(out.size(), 32768u);
  }
}

class XFileOnDisk : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    // The process number keeps test runs going on at the same time out of each other's folders.
    // Whatever an earlier process with the same number left there is removed first.
    dir = std::string(ZK_BINARY_DIR) + "/x-files-" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/models");
    platform::DriveTable drives;
    // Mapping the Linux root gives the absolute paths used here a Windows form. windows()
    // dereferences the result without checking it, so it depends on this table being set.
    drives[25] = "/";
    platform::set_drives(drives);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string windows(const std::string& linux) { return *platform::windows_path(linux); }
  void write(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file can be read straight afterwards. A failed write is not reported here.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
};

TEST_F(XFileOnDisk, TextureNamesWithoutAFolderAreFoundBesideTheModel) {
  Background pic = new_background(4, 2);
  // The file is Skin.bmp while the model asks for skin.bmp, so the lookup must also ignore case,
  // as Windows does.
  write(dir + "/models/Skin.bmp", write_bmp(pic.get()));
  std::string model = kCubeish;
  // Inserting before the closing braces puts the list inside Mesh M. If the text were not found,
  // insert() would throw on the position npos.
  model.insert(model.find("  }\n}"),
               "MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; "
               "TextureFilename { \"skin.bmp\"; } } }\n");
  write(dir + "/models/model.x", bytes_of(model));
  Scene s;
  int32_t top = -1;
  ASSERT_TRUE(load_x_file(s, windows(dir + "/models/model.x"), top));
  // The frame in kCubeish has a transform, so the mesh sits in the first child of top and not in
  // top itself.
  const int32_t f = s.children(top).at(0);
  const Texture* t = s.texture(s.get(f)->stages[0].texture);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->picture->width, 4);
  EXPECT_EQ(t->picture->height, 2);
}

// The texture is read after the program's files are closed: a picture the
// program has written through its write file, still in the write buffer,
// is complete when the model reads it; the read file keeps its position.
TEST_F(XFileOnDisk, TexturesAreReadAfterTheProgramsFilesAreClosed) {
  // The file state is shared by the whole process, so it is cleared here and again at the end to
  // keep names and open files from passing between tests.
  files::reset();
  Background pic = new_background(8, 4);
  const std::vector<uint8_t> bmp = write_bmp(pic.get());
  write(dir + "/models/data.bin", std::vector<uint8_t>(100, 7));
  files::FileState& fs = files::state();
  fs.write_name = Text(std::string_view(windows(dir + "/models/skin.bmp")));
  files::write_block(bmp.data(), int64_t(bmp.size()));
  fs.read_name = Text(std::string_view(windows(dir + "/models/data.bin")));
  // Reading one byte opens the read file and moves its position to 1, the value that must still
  // stand after the file has been closed by loading the model.
  EXPECT_EQ(files::read_byte(), 7);
  ASSERT_GE(fs.read_fd, 0);
  std::string model = kCubeish;
  model.insert(model.find("  }\n}"),
               "MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; "
               "TextureFilename { \"skin.bmp\"; } } }\n");
  write(dir + "/models/model.x", bytes_of(model));
  Scene s;
  int32_t top = -1;
  ASSERT_TRUE(load_x_file(s, windows(dir + "/models/model.x"), top));
  const Texture* t = s.texture(s.get(s.children(top).at(0))->stages[0].texture);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->picture->width, 8);
  // Both descriptors at -1 show that loading closed the files; the full size of skin.bmp below
  // shows that the buffered bytes were written out and not dropped.
  EXPECT_EQ(fs.read_fd, -1);
  EXPECT_EQ(fs.write_fd, -1);
  EXPECT_EQ(std::filesystem::file_size(dir + "/models/skin.bmp"), bmp.size());
  EXPECT_EQ(fs.read_pos, 1);
  EXPECT_FALSE(fs.error);
  files::reset();
}

TEST_F(XFileOnDisk, TheSampleModelGetsItsTexture) {
  // Model and picture are copied into the same folder, so the texture can be found beside the
  // model.
  std::filesystem::copy_file(x_model("test.x"), dir + "/models/test.x");
  std::filesystem::copy_file(x_model("test.png"), dir + "/models/test.png");
  Scene s;
  int32_t top = -1;
  ASSERT_TRUE(load_x_file(s, windows(dir + "/models/test.x"), top));
  const int32_t f = s.children(top).at(0);
  EXPECT_NE(s.texture(s.get(f)->stages[0].texture), nullptr);
}

TEST_F(XFileOnDisk, ShortOrMissingFilesGiveAnEmptyObject) {
  // Ten bytes, fewer than the 16 of a full header.
  write(dir + "/short.x", bytes_of("xof 0303tx"));
  for (const std::string& name : {dir + "/short.x", dir + "/missing.x"}) {
    Scene s;
    int32_t top = -1;
    EXPECT_FALSE(load_x_file(s, windows(name), top));
    // Even when loading fails, top must name a valid object: an empty group that is also the
    // current one. A caller can therefore go on using the number after a false result.
    ASSERT_TRUE(s.valid(top));
    EXPECT_EQ(s.get(top)->kind, kGroup);
    EXPECT_EQ(s.current, top);
  }
}

}  // namespace
}  // namespace zk::d3
