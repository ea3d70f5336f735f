// Meshes from the program's memory blocks: the arrays copied (normals to
// length 1, colours into 0 .. 1, depth mirrored under a mirrored
// projection), and every array checked against the block it lies in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "d3/mesh_memory.h"
#include "d3/scene.h"
#include "system/memory_blocks.h"

namespace zk::d3 {
namespace {

// The scene and the memory blocks are shared by the whole process, so both are reset before and
// after each test; addresses from one test mean nothing in the next.
class MeshMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene().reset();
    reset_library_state();
  }
  void TearDown() override {
    scene().reset();
    reset_library_state();
  }
  // A block holding exactly these values.
  template <typename T>
  static uint32_t block(const std::vector<T>& v) {
    // The block is exactly as long as the values, with no slack: four vertices of three floats
    // make 48 bytes, so reading one element more leaves the block.
    const uint32_t a = memory_blocks::make(int64_t(v.size() * sizeof(T)));
    std::memcpy(memory_blocks::bytes(a, v.size() * sizeof(T)), v.data(), v.size() * sizeof(T));
    return a;
  }
};

// A unit square in the z = 0 plane, two faces.
const std::vector<float> kSquare = {-0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f, -0.5f, 0};
const std::vector<uint32_t> kFaces = {0, 1, 2, 0, 2, 3};

TEST_F(MeshMemoryTest, CopiesEveryArray) {
  MemoryMesh m;
  m.vertex_count = 4;
  m.positions = block(kSquare);
  // Lengths 2, 3, 5 and 0: (3, 0, -4) becomes (0.6, 0, -0.8), and the zero normal, which cannot be
  // divided by its length, becomes (0, 1, 0).
  m.normals = block(std::vector<float>{0, 0, -2, 0, 0, -3, 3, 0, -4, 0, 0, 0});
  m.uv = block(std::vector<float>{0, 1, 0, 0, 1, 0, 1, 1});
  // Values on both sides of the range: 1.5 and 2 are cut to 1, -0.2 is raised to 0, and NAN, which
  // fails every ordered comparison, must come out as 0.
  m.colours = block(std::vector<float>{1.5f, -0.2f, 0.25f, 1, 0, 0, 0, 0, 1, 1, 1, 1, NAN, 0.5f, 0.5f, 2});
  m.face_count = 2;
  m.faces = block(kFaces);
  const int32_t i = mesh_from_memory(scene(), m);
  EXPECT_EQ(scene().current, i);
  const Object* o = scene().get(i);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->kind, kMesh);
  const Geometry& g = *o->geometry;
  EXPECT_EQ(g.vertex_count, 4);
  EXPECT_EQ(g.faces, kFaces);
  EXPECT_EQ(g.positions, kSquare);
  // Normals at length 1; a zero normal points up.
  const std::vector<float> normals = {0, 0, -1, 0, 0, -1, 0.6f, 0, -0.8f, 0, 1, 0};
  ASSERT_EQ(g.normals.size(), normals.size());
  for (size_t k = 0; k < normals.size(); ++k) EXPECT_NEAR(g.normals[k], normals[k], 1e-6) << k;
  EXPECT_EQ(g.uv[0], (std::vector<float>{0, 1, 0, 0, 1, 0, 1, 1}));
  EXPECT_EQ(g.colours, (std::vector<float>{1, 0, 0.25f, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0.5f, 0.5f, 1}));
  // The farthest corner is (0.5, 0.5, 0) from the origin, giving sqrt(0.25 + 0.25).
  EXPECT_NEAR(o->radius, std::sqrt(0.5), 1e-6);
  // The arrays were copied: changing the block changes nothing.
  float x = 9;
  std::memcpy(memory_blocks::bytes(m.positions, 4), &x, 4);
  EXPECT_EQ(g.positions[0], -0.5f);
}

TEST_F(MeshMemoryTest, WithoutNormalsTheyAreComputedAndMirroredDepthIsNegated) {
  MemoryMesh m;
  m.vertex_count = 4;
  // The square lies at z = 1 rather than 0, since negating a depth of 0 would not show.
  m.positions = block(std::vector<float>{-0.5f, -0.5f, 1, -0.5f, 0.5f, 1, 0.5f, 0.5f, 1, 0.5f, -0.5f, 1});
  m.face_count = 2;
  m.faces = block(kFaces);
  const Object* plain = scene().get(mesh_from_memory(scene(), m));
  ASSERT_EQ(plain->kind, kMesh);
  // (B - A) x (C - B) of the first face: (0, 1, 0) x (1, 0, 0) = (0, 0, -1).
  for (int v = 0; v < 4; ++v) EXPECT_NEAR(plain->geometry->normals[size_t(v) * 3 + 2], -1, 1e-6) << v;
  EXPECT_TRUE(plain->geometry->uv[0].empty());
  EXPECT_TRUE(plain->geometry->colours.empty());

  // Set before the next mesh is built, because the depth is negated during the copy: the same
  // block now gives z = -1.
  scene().settings.projection = 2;
  const Object* mirrored = scene().get(mesh_from_memory(scene(), m));
  ASSERT_EQ(mirrored->kind, kMesh);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(mirrored->geometry->positions[size_t(v) * 3 + 2], -1) << v;
}

// A refused mesh still yields a valid, current object, but a group without geometry, so callers
// always get an index they can use.
TEST_F(MeshMemoryTest, ArraysOutsideTheProgramsBlocksGiveAnEmptyObject) {
  const uint32_t pos = block(kSquare);
  const uint32_t faces = block(kFaces);
  // One byte short of four vertices, of two faces, of four normals.
  const uint32_t short_pos = memory_blocks::make(4 * 12 - 1);
  const uint32_t short_faces = memory_blocks::make(2 * 12 - 1);
  const uint32_t short_normals = memory_blocks::make(4 * 12 - 1);
  // Released straight away, so the address once named a block but no longer does.
  const uint32_t freed = memory_blocks::make(64);
  memory_blocks::release(freed);
  struct Case {
    const char* what;
    MemoryMesh m;
  };
  // The values run: vertex count, positions, normals, texture coordinates, colours, face count,
  // faces; address 0 means no array. With 2^31 vertices the positions need 12 * 2^31 bytes, which
  // is 0 in 32-bit arithmetic, so the size has to be reckoned wider. Faces from offset 4 need 24
  // bytes and end at 28, past the block's 24.
  const Case cases[] = {
      {"two vertices", {2, pos, 0, 0, 0, 2, faces}},
      {"no face", {4, pos, 0, 0, 0, 0, faces}},
      {"negative vertex count", {-4, pos, 0, 0, 0, 2, faces}},
      {"no positions", {4, 0, 0, 0, 0, 2, faces}},
      {"no faces", {4, pos, 0, 0, 0, 2, 0}},
      {"positions past the block", {4, short_pos, 0, 0, 0, 2, faces}},
      {"faces past the block", {4, pos, 0, 0, 0, 2, short_faces}},
      {"normals past the block", {4, pos, short_normals, 0, 0, 2, faces}},
      {"texture coordinates outside any block", {4, pos, 0, 12345678, 0, 2, faces}},
      {"colours in a freed block", {4, pos, 0, 0, freed, 2, faces}},
      {"more vertices than 4 GB hold", {int64_t(1) << 31, pos, 0, 0, 0, 2, faces}},
      {"faces running from the middle of a block past its end", {4, pos, 0, 0, 0, 2, faces + 4}},
  };
  for (const Case& c : cases) {
    const int32_t i = mesh_from_memory(scene(), c.m);
    const Object* o = scene().get(i);
    ASSERT_NE(o, nullptr) << c.what;
    EXPECT_EQ(scene().current, i) << c.what;
    EXPECT_EQ(o->kind, kGroup) << c.what;
    EXPECT_EQ(o->geometry, nullptr) << c.what;
  }
}

TEST_F(MeshMemoryTest, FacesNamingMissingVerticesAreDropped) {
  MemoryMesh m;
  m.vertex_count = 4;
  m.positions = block(kSquare);
  m.face_count = 2;
  // Four vertices allow indices 0 to 3, so the second face is dropped whole for its index 4 and
  // the first one stays.
  m.faces = block(std::vector<uint32_t>{0, 1, 2, 0, 2, 4});
  const Object* o = scene().get(mesh_from_memory(scene(), m));
  ASSERT_EQ(o->kind, kMesh);
  EXPECT_EQ(o->geometry->faces, (std::vector<uint32_t>{0, 1, 2}));
  // Both faces are bad, and with none left the result is an empty group. 0xFFFFFFFF would be -1 if
  // read as signed and pass a plain "less than 4" test.
  m.faces = block(std::vector<uint32_t>{7, 1, 2, 0, 0xFFFFFFFF, 3});
  EXPECT_EQ(scene().get(mesh_from_memory(scene(), m))->kind, kGroup);
}

}  // namespace
}  // namespace zk::d3
