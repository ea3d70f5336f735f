// Height fields: the mesh of a table (vertices, wrapping, the shared corner
// normals, texture coordinates), height queries, heights from a picture's
// brightness, and the atlas of a map's pictures.
#include <gtest/gtest.h>

#include <cmath>

#include "d3/heights.h"
#include "pictures/picture_codec.h"
#include "pictures/true_colour.h"

namespace zk::d3 {
namespace {

std::array<float, 3> normal_of(const Geometry& g, size_t v) {
  return {g.normals[v * 3], g.normals[v * 3 + 1], g.normals[v * 3 + 2]};
}

TEST(HeightField, ThreeCellRidgeSharesItsCornerNormals) {
  // One row of three cells, heights 0, 1, 3 (wrapping back to 0).
  Scene s;
  const int32_t i = make_height_field(s, {0, 1, 3}, 3, 1);
  ASSERT_EQ(s.get(i)->kind, kMesh);
  EXPECT_EQ(s.current, i);
  const Geometry& g = *s.get(i)->geometry;
  EXPECT_EQ(g.vertex_count, 12);
  EXPECT_EQ(g.face_count(), 6);
  // Cell c, vertex k is at 4c + k. Before the corner pass the x parts are
  // a (h(c) - h(c + 1)) = -1, -2, 3; each corner then takes the mean of a
  // cell's vertex 0 and its left neighbour's vertex 3, in cell order.
  struct Case {
    size_t vertex;
    double x;
  };
  const Case cases[] = {{0, 1}, {11, 1}, {1, 1}, {10, 1},          // corner of cell 0 (left: cell 2)
                        {4, -1.5}, {3, -1.5}, {5, -1.5}, {2, -1.5},  // corner of cell 1
                        {8, 0.5}, {7, 0.5}, {9, 0.5}, {6, 0.5}};     // corner of cell 2
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertex);
    const double l = std::sqrt(c.x * c.x + 1.0 / 9);
    const auto n = normal_of(g, c.vertex);
    EXPECT_NEAR(n[0], c.x / l, 1e-6);
    EXPECT_NEAR(n[1], 1.0 / 3 / l, 1e-6);
    EXPECT_NEAR(n[2], 0, 1e-6);
  }
  // Positions: the last cell's far corner wraps to the first height.
  EXPECT_NEAR(g.positions[11 * 3], 0.5, 1e-6);
  EXPECT_EQ(g.positions[11 * 3 + 1], 0.0f);
  EXPECT_EQ(g.positions[7 * 3 + 1], 3.0f);  // cell 1's vertex 3 stands on the third height
  // Texture coordinates repeat every four cells.
  EXPECT_FLOAT_EQ(g.uv[0][4 * 2], 0.25f);
  EXPECT_FLOAT_EQ(g.uv[0][6 * 2], 0.5f);
  EXPECT_FLOAT_EQ(g.uv[0][5 * 2 + 1], 0.75f);
  // Faces point up.
  for (size_t v = 0; v < 12; ++v) EXPECT_GT(normal_of(g, v)[1], 0);
}

TEST(HeightField, HeightQueriesInterpolateAndWrap) {
  Scene s;
  make_height_field(s, {0, 1, 2, 3}, 2, 2);
  struct Case {
    double x, z, h;
  };
  const Case cases[] = {{-0.5, -0.5, 0}, {0, -0.5, 1}, {-0.5, 0, 2}, {0, 0, 3}, {-0.25, -0.5, 0.5},
                        {0.5, -0.5, 0},  {1.5, 0.5, 0}, {0.25, -0.5, 0.5}};
  for (const Case& c : cases) EXPECT_NEAR(height_at(s, c.x, c.z), c.h, 1e-6) << c.x << " " << c.z;
  Scene none;
  EXPECT_EQ(height_at(none, 0, 0), 0);
}

TEST(HeightField, PictureBrightnessGivesTheHeights) {
  Background pic = new_background(6, 4);
  uint8_t* px = writable_pixels(pic);
  for (int k = 0; k < 24; ++k) px[k] = 150;
  pic->kind = kOpaque;
  const TrueColour c = to_true_colour(150);
  const double want = (c.r + c.g + c.b) / 765.0;
  for (double scale : {1.0, 2.0}) {
    const std::vector<float> h = picture_heights(pic, scale);
    ASSERT_EQ(h.size(), 24u);
    for (float v : h) EXPECT_NEAR(v, want, 0.02) << scale;  // one colour stays one colour
  }
  Scene s;
  const int32_t i = make_picture_height_field(s, pic);
  EXPECT_EQ(s.get(i)->geometry->vertex_count, 6 * 4 * 4);
  EXPECT_EQ(s.height_w, 6);
}

Picture solid_picture(uint8_t index) {
  Picture p = new_picture();
  uint8_t* px = writable_pixels(p);
  for (int k = 0; k < kPicturePixels; ++k) px[k] = uint8_t(index + k % 3);
  return p;
}

TEST(HeightField, MapAtlasPlacesPicturesWithTheirNeighboursEdges) {
  struct Case {
    int pictures;
    int32_t side;
  };
  const Case sizes[] = {{1, 64}, {2, 128}, {4, 128}, {5, 256}};
  for (const Case& c : sizes) {
    Map m = new_map(c.pictures, 1);
    for (int k = 0; k < c.pictures; ++k) m->cells[k].picture = solid_picture(uint8_t(10 + 10 * k));
    std::vector<int32_t> slots;
    int32_t side = 0;
    map_atlas(m.get(), slots, side);
    EXPECT_EQ(side, c.side) << c.pictures;
  }
  // Two pictures side by side: each one's left and right neighbour is the other.
  Map m = new_map(2, 1);
  const Picture a = solid_picture(20), b = solid_picture(60);
  m->cells[0].picture = a;
  m->cells[1].picture = b;
  m->cells[0].value = 500;
  std::vector<int32_t> slots;
  int32_t side = 0;
  const Background atlas = map_atlas(m.get(), slots, side);
  ASSERT_EQ(side, 128);
  EXPECT_EQ(slots, (std::vector<int32_t>{0, 1}));
  auto at = [&](int x, int y) { return atlas->pixels[size_t(y) * 128 + size_t(x)]; };
  EXPECT_EQ(at(16 + 5, 16 + 7), a->pixels[7 * 32 + 5]);      // slot 0: the picture
  EXPECT_EQ(at(64 + 16 + 5, 16 + 7), b->pixels[7 * 32 + 5]); // slot 1
  EXPECT_EQ(at(3, 16 + 7), b->pixels[7 * 32 + 19]);          // slot 0's left margin: b's right edge
  EXPECT_EQ(at(64 + 60, 20), a->pixels[4 * 32 + 12]);        // slot 1's right margin: a's left edge
  EXPECT_EQ(at(5, 5), b->pixels[21 * 32 + 21]);              // below-left of a, wrapping: b
  EXPECT_EQ(at(0, 100), 223);                                // unused slots stay black
  Scene s;
  const int32_t i = make_map_height_field(s, m);
  const Object& o = *s.get(i);
  ASSERT_EQ(o.kind, kMesh);
  EXPECT_EQ(o.geometry->positions[1], 0.5f);  // cell number 500 / 1000
  EXPECT_FLOAT_EQ(o.geometry->uv[0][0], 16.0f / 128);
  EXPECT_FLOAT_EQ(o.geometry->uv[0][4 * 2], (64.0f + 16) / 128);  // the second cell's slot
  EXPECT_NE(s.texture(o.stages[0].texture), nullptr);
}

}  // namespace
}  // namespace zk::d3
