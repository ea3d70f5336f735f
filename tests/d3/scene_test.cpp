// The scene object table: the tree, transforms and the view, dirty
// marking, shapes, normals, and the texture, material and light tables.
#include <gtest/gtest.h>

#include <cmath>

#include "d3/scene.h"

namespace zk::d3 {
namespace {

// p × m for a point (row vector, w = 1).
std::array<double, 3> apply(const Mat4& m, double x, double y, double z) {
  // The matrix is read as four rows of four: m[4 * row + c] weighs x, y and z by rows 0 to 2, and
  // row 3, at m[12] to m[14], is the offset. Column 3 is left out and nothing is divided by w, so
  // the helper suits object and camera matrices, not a projection.
  std::array<double, 3> r{};
  for (int c = 0; c < 3; ++c) r[size_t(c)] = x * m.m[c] + y * m.m[4 + c] + z * m.m[8 + c] + m.m[12 + c];
  return r;
}

// Root and camera take the first two entries of a fresh table, so the first index handed out is 2.
TEST(SceneTable, RootAndCameraAndTheFreeList) {
  Scene s;
  EXPECT_EQ(s.object_count(), 2);
  EXPECT_EQ(s.get(kCamera)->parent, kRoot);
  EXPECT_EQ(s.get(kRoot)->parent, -1);
  EXPECT_EQ(s.table_size(), 64u);
  const int32_t a = s.new_object();
  const int32_t b = s.new_object();
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(s.get(kRoot)->first_child, b);  // new objects go first under the root
  s.remove(a);
  EXPECT_FALSE(s.valid(a));
  EXPECT_EQ(s.new_object(), a);  // the freed entry is taken first
  // Four entries are in use here: root, camera, a and b. Seventy more make 74, which passes 64
  // once and stays below 128, so the table doubles exactly once.
  for (int k = 0; k < 70; ++k) s.new_object();
  EXPECT_EQ(s.table_size(), 128u);  // grows by as many entries as it has
  // Removing the root or the camera must do nothing, as other objects hang under the root and the
  // view comes from the camera.
  s.remove(kRoot);
  s.remove(kCamera);
  EXPECT_TRUE(s.valid(kRoot) && s.valid(kCamera));
}

TEST(SceneTree, AttachRefusesCycles) {
  Scene s;
  const int32_t a = s.new_object(), b = s.new_object(), c = s.new_object();
  ASSERT_TRUE(s.attach(b, a));
  ASSERT_TRUE(s.attach(c, b));
  struct Case {
    int32_t child, parent;
    bool ok;
  };
  // The cases share one scene, so their order counts. The chain starts as a over b over c; the
  // first four are refused and must leave it alone, {c, a} then lifts c out from under b, and the
  // camera goes under c in its new place.
  const Case cases[] = {{a, c, false}, {a, b, false}, {a, a, false}, {kRoot, a, false}, {c, a, true}, {kCamera, c, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.child << " under " << k.parent);
    // Read before the call, so that a refused attach can be shown to leave the old parent in
    // place.
    const int32_t before = s.get(k.child)->parent;
    EXPECT_EQ(s.attach(k.child, k.parent), k.ok);
    EXPECT_EQ(s.get(k.child)->parent, k.ok ? k.parent : before);
  }
  // Sibling links stay consistent: c left b, joined a in front of b.
  EXPECT_EQ(s.children(a), (std::vector<int32_t>{c, b}));
  EXPECT_TRUE(s.children(b).empty());
}

// The tree is a over b, with the camera and d under b. Removing a takes the whole subtree, but the
// camera is moved to the root instead of being freed.
TEST(SceneTree, DeletingTheCamerasAncestorKeepsTheCamera) {
  Scene s;
  const int32_t a = s.new_object(), b = s.new_object(), d = s.new_object();
  s.attach(b, a);
  s.attach(kCamera, b);
  s.attach(d, b);
  s.remove(a);
  EXPECT_FALSE(s.valid(a));
  EXPECT_FALSE(s.valid(b));
  EXPECT_FALSE(s.valid(d));
  ASSERT_TRUE(s.valid(kCamera));
  EXPECT_EQ(s.get(kCamera)->parent, kRoot);
  // Comparing the whole list also shows that a has been unlinked from the root's children, not
  // just marked as free.
  EXPECT_EQ(s.children(kRoot), std::vector<int32_t>{kCamera});
  s.update_transforms();  // no stale entry in the dirty list
}

TEST(SceneTransforms, SettingTheSameValueMarksNothing) {
  Scene s;
  const int32_t a = s.new_object();
  s.set_angle(a, 1, 0.5);
  s.update_transforms();
  // The list has to be empty here, or the check after the repeated calls could not tell a new mark
  // from the one the first set_angle left.
  ASSERT_TRUE(s.dirty_list_empty());
  s.set_angle(a, 1, 0.5);
  // Scale 1 and position 0 are what a new object already has, so these two calls change nothing
  // although neither setter was called before.
  s.set_scale(a, 0, 1);
  s.set_position(a, 2, 0);
  EXPECT_TRUE(s.dirty_list_empty());
  s.set_angle(a, 1, 0.25);
  EXPECT_TRUE(s.is_in_dirty_list(a));
}

TEST(SceneTransforms, LocalMatrixFollowsTheRotationOrder) {
  // A quarter turn about X then about Y, against the other order: the
  // point (0, 1, 0) ends at different places.
  struct Case {
    int32_t order;
    std::array<double, 3> want;
  };
  // Order 0 turns about X first: (0, 1, 0) goes to (0, 0, 1), and the turn about Y takes that to
  // (1, 0, 0). Order 2 turns about Y first, which leaves a point on the Y axis where it is, and
  // the turn about X then gives (0, 0, 1).
  const Case cases[] = {{0, {1, 0, 0}}, {2, {0, 0, 1}}};
  for (const Case& c : cases) {
    Scene s;
    const int32_t a = s.new_object();
    s.set_rotate_order(a, c.order);
    s.set_angle(a, 0, M_PI / 2);
    s.set_angle(a, 1, M_PI / 2);
    // The position is applied after the rotation, so it adds 10 to x in either order and is never
    // turned itself.
    s.set_position(a, 0, 10);
    s.update_transforms();
    const auto p = apply(s.get(a)->local, 0, 1, 0);
    EXPECT_NEAR(p[0], c.want[0] + 10, 1e-6) << c.order;
    EXPECT_NEAR(p[1], c.want[1], 1e-6) << c.order;
    EXPECT_NEAR(p[2], c.want[2], 1e-6) << c.order;
  }
}

TEST(SceneTransforms, ChildrenTurnWithTheirParent) {
  Scene s;
  const int32_t parent = s.new_object(), child = s.new_object();
  s.attach(child, parent);
  s.set_position(child, 0, 2);
  s.set_position(parent, 2, 5);
  s.set_angle(parent, 1, M_PI / 2);
  s.update_transforms();
  // The child's origin: (2, 0, 0) turned a quarter about Y -> (0, 0, -2), then moved by 5 in z.
  const auto p = apply(s.get(child)->world, 0, 0, 0);
  EXPECT_NEAR(p[0], 0, 1e-6);
  EXPECT_NEAR(p[2], 3, 1e-6);
  // Turning the parent again moves the child without touching it.
  s.set_angle(parent, 1, M_PI);
  s.update_transforms();
  const auto q = apply(s.get(child)->world, 0, 0, 0);
  // Half a turn takes (2, 0, 0) to (-2, 0, 0), and the parent's offset adds 5 in z. Only the
  // parent was set, so its change has to reach the child's world matrix through the update.
  EXPECT_NEAR(q[0], -2, 1e-6);
  EXPECT_NEAR(q[2], 5, 1e-6);
}

TEST(SceneTransforms, ViewIsTheExactInverseOfTheCamera) {
  struct Case {
    int32_t order;
    double ax, ay, az, sx, sy, sz;
    bool parented;
  };
  // The cases mix rotation orders, unequal scales and a parented camera. With a scale other than
  // 1, transposing the rotation part no longer inverts the matrix, so a shortcut for pure
  // rotations would fail here.
  const Case cases[] = {
      {1, 0.7, 0, 0, 1, 1, 1, false},   {1, 0.7, -0.4, 1.3, 1, 1, 1, false}, {3, -1.2, 0.5, 0.2, 2, 1, 0.5, false},
      {5, 0.1, 2.0, -0.9, 1, 3, 1, true}, {0, 0.3, 0.3, 0.3, 1, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    Scene s;
    if (c.parented) {
      const int32_t p = s.new_object();
      // The parent has its own rotation order and stretches only x. Together with the camera's own
      // rotation this shears the world matrix, the hardest case for the inverse.
      s.set_rotate_order(p, 4);
      s.set_angle(p, 0, 0.4);
      s.set_angle(p, 2, -0.8);
      s.set_position(p, 1, 3);
      s.set_scale(p, 0, 2);
      s.attach(kCamera, p);
    }
    s.set_rotate_order(kCamera, c.order);
    s.set_angle(kCamera, 0, c.ax);
    s.set_angle(kCamera, 1, c.ay);
    s.set_angle(kCamera, 2, c.az);
    s.set_scale(kCamera, 0, c.sx);
    s.set_scale(kCamera, 1, c.sy);
    s.set_scale(kCamera, 2, c.sz);
    s.set_position(kCamera, 0, 1.5);
    s.set_position(kCamera, 2, -4);
    s.update_transforms();
    // With row vectors the left matrix applies first: camera space to world, then back through the
    // view. The product must be the identity, whose ones sit at indices 0, 5, 10 and 15, the
    // multiples of 5.
    const Mat4 product = s.get(kCamera)->world * s.view();
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(product.m[k], (k % 5 == 0) ? 1 : 0, 1e-5) << k;
  }
}

TEST(SceneShapes, VertexAndFaceCounts) {
  struct Case {
    const char* what;
    int32_t (*make)(Scene&);
    int vertices, faces;
  };
  // Cube sides share no vertices: 6 sides of 4 vertices and 2 faces give 24 and 12, and each side
  // left out takes away 4 and 2. The sphere has 5 rows of 9 vertices, the seam being doubled, and
  // 8 * 4 * 2 - 2 * 8 = 48 faces. A cap has a centre and 9 rim vertices, thus 10, with 8 faces.
  const Case cases[] = {
      {"square", [](Scene& s) { return s.make_square(); }, 4, 2},
      {"triangle", [](Scene& s) { return s.make_triangle(); }, 3, 1},
      {"cube", [](Scene& s) { return s.make_cube(); }, 24, 12},
      {"cube without top", [](Scene& s) { s.settings.top = false; return s.make_cube(); }, 20, 10},
      {"cube without top and bottom",
       [](Scene& s) {
         s.settings.top = s.settings.bottom = false;
         return s.make_cube();
       },
       16, 8},
      {"picture plane", [](Scene& s) { return s.make_picture_plane(new_background(8, 4)); }, 16, 8},
      // Segment count 4: 8 steps around; the sphere's poles lose one triangle per step.
      {"sphere", [](Scene& s) { return s.make_sphere(); }, 45, 48},
      {"cylinder", [](Scene& s) { return s.make_cylinder(); }, 18 + 2 * 10, 16 + 2 * 8},
      {"cone", [](Scene& s) { return s.make_cone(); }, 18 + 10, 8 + 8},
      {"circle", [](Scene& s) { return s.make_circle(); }, 10, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own scene, since settings changed by one maker, such as a missing top,
    // would carry over to the next shape.
    Scene s;
    const int32_t i = c.make(s);
    ASSERT_TRUE(s.valid(i));
    EXPECT_EQ(s.current, i);
    const Object& o = *s.get(i);
    ASSERT_TRUE(o.geometry);
    EXPECT_EQ(o.geometry->vertex_count, c.vertices);
    EXPECT_EQ(o.geometry->face_count(), c.faces);
  }
}

// The picture plane and the camera-facing picture are unit squares about
// the origin with scale 1, whatever the picture's shape; the screen
// overlay's scale is the picture's size over the window's.
TEST(SceneShapes, PicturePlanesAreUnitSquaresWhateverThePicture) {
  struct Case {
    const char* what;
    int32_t (*make)(Scene&, const Background&);
    int32_t kind;
  };
  const Case cases[] = {
      {"picture plane", [](Scene& s, const Background& b) { return s.make_picture_plane(b); }, kMesh},
      {"camera-facing picture", [](Scene& s, const Background& b) { return s.make_facing(b); }, kFacing},
  };
  for (const Case& c : cases)
    for (const auto [w, h] : {std::pair{8, 4}, std::pair{4, 8}, std::pair{32, 32}, std::pair{640, 1}}) {
      SCOPED_TRACE(testing::Message() << c.what << " of " << w << " x " << h);
      Scene s;
      const int32_t i = c.make(s, new_background(w, h));
      const Object& o = *s.get(i);
      EXPECT_EQ(o.kind, c.kind);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(o.scale[k], 1) << "axis " << k;
      // The bounds start inverted, so the first vertex replaces them all. Positions lie in one
      // flat array, three floats to a vertex.
      float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
      const std::vector<float>& p = o.geometry->positions;
      for (size_t v = 0; v < p.size(); v += 3)
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], p[v + size_t(k)]);
          hi[k] = std::max(hi[k], p[v + size_t(k)]);
        }
      for (int k = 0; k < 2; ++k) {
        EXPECT_FLOAT_EQ(lo[k], -0.5f);
        EXPECT_FLOAT_EQ(hi[k], 0.5f);
      }
      EXPECT_EQ(lo[2], 0);
      EXPECT_EQ(hi[2], 0);
      EXPECT_GE(o.stages[0].texture, 0) << "textured with the picture";
    }
  Scene s;
  const int32_t ov = s.make_overlay(new_background(64, 30), kOverlay, 640, 480);
  // 64 of 640 pixels across gives 0.1, and 30 of 480 down gives 0.0625.
  EXPECT_DOUBLE_EQ(s.get(ov)->scale[0], 0.1);
  EXPECT_DOUBLE_EQ(s.get(ov)->scale[1], 0.0625);
}

// Every face of a closed shape faces outwards: its winding normal points
// away from the centre, and agrees with its vertex normals.
TEST(SceneShapes, FacesWindClockwiseSeenFromOutside) {
  int32_t (*makers[])(Scene&) = {
      [](Scene& s) { return s.make_cube(); },          [](Scene& s) { return s.make_sphere(); },
      [](Scene& s) { return s.make_cylinder(); },      [](Scene& s) { return s.make_cone(); },
      [](Scene& s) { return s.make_cone_trunc(0.5); }, [](Scene& s) { return s.make_torus(0.3); },
      [](Scene& s) { return s.make_hemisphere(); },
  };
  for (auto make : makers) {
    Scene s;
    const Geometry& g = *s.get(make(s))->geometry;
    // Three consecutive indices make one face.
    for (size_t f = 0; f < g.faces.size(); f += 3) {
      const float* a = &g.positions[g.faces[f] * 3];
      const float* b = &g.positions[g.faces[f + 1] * 3];
      const float* c = &g.positions[g.faces[f + 2] * 3];
      // u runs from a to b and w from b to c; n is their cross product. With x to the right, y up
      // and z away from the viewer, the clockwise corners (0,0), (0,1), (1,0) give n.z = -1, which
      // points back at the viewer.
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
      const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      double dot = 0;
      for (int k = 0; k < 3; ++k) dot += n[k] * g.normals[g.faces[f] * 3 + size_t(k)];
      // Zero is not enough: a face without area has a zero cross product and fails too, so this
      // also shows that the sphere's poles and the cone's tip leave no collapsed triangles behind.
      EXPECT_GT(dot, 0) << "face " << f / 3;
    }
  }
  // The square faces the camera, which looks along +z.
  Scene s;
  const Geometry& sq = *s.get(s.make_square())->geometry;
  EXPECT_EQ(sq.normals[2], -1.0f);
}

TEST(SceneShapes, TorusAndRevolutionRules) {
  Scene s;
  EXPECT_EQ(s.get(s.make_torus(0.00005))->kind, kGroup);  // too thin: an empty object
  // Ring steps: segments + min(2 × segments, round(segments / thickness × 0.1)).
  s.settings.segments = 10;
  // round(10 / 0.02 * 0.1) is 50, which the limit of 2 * 10 cuts to 20. The grid repeats its first
  // row and column at the seam, hence 31 by 21 vertices for 30 by 20 steps.
  const Geometry& thin = *s.get(s.make_torus(0.02))->geometry;  // 10 + min(20, 50) = 30 rings
  EXPECT_EQ(thin.vertex_count, 31 * 21);
  const Geometry& fat = *s.get(s.make_torus(0.5))->geometry;  // 10 + min(20, 2) = 12 rings
  EXPECT_EQ(fat.vertex_count, 13 * 21);
  // Space, semicolon and tab all separate the two numbers, both kinds of line end work, and the
  // line without numbers is skipped. Three points remain, each swept through 20 steps plus the
  // repeated seam vertex.
  const int32_t r = s.make_revolution("0.5 0\n0;0.5\r\n-0.5\t0.25\nnot a line\n");
  EXPECT_EQ(s.get(r)->geometry->vertex_count, 21 * 3);
  EXPECT_EQ(s.get(s.make_revolution("1 1"))->kind, kGroup);  // one line: no surface
}

TEST(SceneShapes, MirroredProjectionNegatesDepth) {
  Scene s;
  // The setting has to come before the shape is made, as it is the stored vertices that get
  // mirrored.
  s.settings.projection = 2;
  const Geometry& g = *s.get(s.make_cube())->geometry;
  Scene plain;
  const Geometry& h = *plain.get(plain.make_cube())->geometry;
  for (size_t k = 0; k < g.positions.size(); k += 3) {
    EXPECT_EQ(g.positions[k + 2], -h.positions[k + 2]);
    EXPECT_EQ(g.normals[k + 2], -h.normals[k + 2]);
  }
}

TEST(SceneMeshes, TooSmallMeshesAreEmptyAndBadIndicesDropped) {
  Scene s;
  // Two vertices cannot span a face, and in the next call there are no faces at all. Both still
  // return a valid object, but of kind kGroup, so callers must not expect a mesh from every call.
  EXPECT_EQ(s.get(s.new_mesh({0, 0, 0, 1, 0, 0}, {0, 1, 1}))->kind, kGroup);
  EXPECT_EQ(s.get(s.new_mesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}))->kind, kGroup);
  // Index 7 lies beyond the three vertices, so that face is dropped while the good one beside it
  // is kept.
  const int32_t m = s.new_mesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 1, 7});
  ASSERT_EQ(s.get(m)->kind, kMesh);
  EXPECT_EQ(s.get(m)->geometry->face_count(), 1);
}

TEST(SceneNormals, FlatNormalsSplitAndSmoothingJoins) {
  // Two faces meeting at a right angle along the edge (0,0,0)-(0,1,0).
  const std::vector<float> pos = {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1};
  // The first face lies in the plane z = 0 with normal (0, 0, -1), the second in x = 0 with normal
  // (-1, 0, 0). Their normalised average is (-0.707, 0, -0.707), the value expected when joined.
  const std::vector<uint32_t> faces = {0, 1, 2, 1, 0, 3};
  struct Case {
    double angle;
    int vertices;
    bool joined;  // the shared corners get the average of both faces
  };
  // The normals are a right angle apart, about 1.57. An angle of 0.5 stays below that and keeps
  // them apart, 2.0 exceeds it and joins them; a whole turn more, or a negative 2.0, joins them as
  // well. Joining averages normals only: each face keeps its own three vertices, so the count is 6
  // throughout.
  const Case cases[] = {{0, 6, false}, {0.5, 6, false}, {2.0, 6, true}, {2 * M_PI + 2.0, 6, true}, {-2.0, 6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    Scene s;
    const int32_t m = s.new_mesh(pos, faces);
    s.recompute_normals(m, c.angle);
    const Geometry& g = *s.get(m)->geometry;
    EXPECT_EQ(g.vertex_count, c.vertices);
    const float* n = &g.normals[0];  // vertex 0 belongs to the first face
    if (c.joined) {
      EXPECT_NEAR(n[0], -std::sqrt(0.5), 1e-6);
      EXPECT_NEAR(n[2], -std::sqrt(0.5), 1e-6);
    } else {
      // A normal of one face alone has a single component of size 1, so the sum is 1; the average
      // would give about 1.41.
      EXPECT_NEAR(std::fabs(n[0]) + std::fabs(n[2]), 1, 1e-6);
    }
  }
}

TEST(SceneNormals, DegenerateFacesPointUpAndInvertTurnsFaces) {
  Scene s;
  // The three points lie on one line, so the cross product is zero and cannot be normalised. The
  // normal falls back to +y.
  const int32_t m = s.new_mesh({0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 1, 2});
  s.recompute_normals(m, 0);
  EXPECT_EQ(s.get(m)->geometry->normals[1], 1.0f);
  const int32_t q = s.make_square();
  // The clone is taken before the inversion, so the checks below would catch a change written into
  // geometry that both objects share.
  const int32_t twin = s.clone(q);
  s.invert(q);
  const Geometry& g = *s.get(q)->geometry;
  EXPECT_EQ(g.normals[2], 1.0f);
  // Swapping the second and third index of a face reverses its winding, so what was third in the
  // untouched clone is now second.
  EXPECT_EQ(g.faces[1], s.get(twin)->geometry->faces[2]);
  EXPECT_EQ(s.get(twin)->geometry->normals[2], -1.0f);  // the clone keeps its own
}

TEST(SceneMaterials, BlendModesAndAlphaTest) {
  struct Case {
    int32_t mode;
    int32_t dst, src;
    bool blending, transparent;
  };
  // The mode holds two decimal digits, destination factor then source factor: 54 gives 5 and 4,
  // and 5 gives 0 and 5. 150 would need a destination of 15 and falls back to the plain 0 and 1,
  // which does not blend. Mode 5 blends without counting as transparent, because its destination
  // factor is 0.
  const Case cases[] = {{54, 5, 4, true, true}, {1, 0, 1, false, false}, {150, 0, 1, false, false},
                        {16, 1, 6, true, true}, {10, 1, 0, true, true},  {5, 0, 5, true, false}};
  Scene s;
  const int32_t a = s.new_object();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    s.set_blend(a, c.mode);
    const Object& o = *s.get(a);
    EXPECT_EQ(o.blend_dst, c.dst);
    EXPECT_EQ(o.blend_src, c.src);
    EXPECT_EQ(o.blending, c.blending);
    EXPECT_EQ(o.transparent, c.transparent);
  }
  // References above 1 are held at 1, which is 255 as a byte; a negative one switches the test
  // off.
  s.set_alpha_ref(a, 2);
  EXPECT_EQ(s.get(a)->alpha_ref, 1);
  EXPECT_EQ(s.get(a)->alpha_ref_byte, 255);
  s.set_alpha_ref(a, -1);
  EXPECT_FALSE(s.get(a)->alpha_test);
}

TEST(SceneMaterials, EqualMaterialsShareOneEntry) {
  Scene s;
  const int32_t a = s.new_object(), b = s.new_object();
  s.set_colour_value(a, 0x00FF00);
  s.set_colour_value(b, 0x00FF00);
  EXPECT_EQ(s.get(a)->material, s.get(b)->material);
  EXPECT_EQ(s.get(a)->material_mode, kOwnMaterial);
  // The colour is the same, but the other values differ, so b moves to an entry of its own and a
  // keeps the old one. The power of 500 is held at 128.
  s.set_material(b, 0x00FF00, -1, 0, 0, 500);
  EXPECT_NE(s.get(a)->material, s.get(b)->material);
  EXPECT_EQ(s.get(b)->power, 128);
  EXPECT_EQ(s.materials().size(), 2u);
  const float* v = s.materials()[size_t(s.get(a)->material)].v;
  EXPECT_EQ(v[1], 1.0f);  // green
  EXPECT_EQ(v[5], 1.0f);  // ambient as the colour
  // Negative values are not colours but choose where the colour comes from: -2 the vertices, -1
  // the inherited material.
  s.set_colour_value(a, -2);
  EXPECT_EQ(s.get(a)->material_mode, kVertexColours);
  s.set_colour_value(a, -1);
  EXPECT_EQ(s.get(a)->material_mode, kInherit);
}

TEST(SceneTextures, OnePictureOneEntryReleasedWithItsLastUser) {
  Scene s;
  Background pic = new_background(2, 2);
  const int32_t a = s.make_square(), b = s.make_square();
  s.set_texture(a, 0, pic);
  s.set_texture(b, 0, pic);
  const int32_t e = s.get(a)->stages[0].texture;
  ASSERT_GE(e, 0);
  EXPECT_EQ(s.get(b)->stages[0].texture, e);
  // The count follows the users: a and b make 2, the clone 3, removing the clone 2, clearing a's
  // stage 1, and removing b frees the entry.
  EXPECT_EQ(s.texture(e)->refs, 2);
  EXPECT_EQ(pic->texture_entry, e);
  const int32_t c = s.clone(a);
  EXPECT_EQ(s.texture(e)->refs, 3);
  s.remove(c);
  s.set_texture(a, 0, Background());
  EXPECT_EQ(s.get(a)->stages[0].texture, -1);
  EXPECT_EQ(s.texture(e)->refs, 1);
  s.remove(b);
  EXPECT_EQ(s.texture(e), nullptr);
  // The picture remembers its entry so that a second use finds it. The number must be reset on
  // release, or the picture would later point at an entry that is free or taken by another one.
  EXPECT_EQ(pic->texture_entry, -1);
  EXPECT_EQ(s.texture_table_size(), 64u);
}

TEST(SceneTextures, StageChainIsNormalised) {
  Scene s;
  const int32_t a = s.new_object();
  Object& o = *s.get(a);
  EXPECT_EQ(o.stages[0].color_op, 4);
  EXPECT_TRUE(o.stages[0].reads_texture);
  EXPECT_FALSE(o.stages[1].reads_texture);
  // The fields are written directly, so nothing is adjusted until normalise_stages runs.
  o.stages[1].color_op = 4;
  o.stages[2].color_op = 7;
  o.stages[2].alpha_op = 1;
  s.normalise_stages(a);
  EXPECT_EQ(o.stages[2].color_op, 7);
  EXPECT_EQ(o.stages[2].alpha_op, 4);  // an enabled stage gets an alpha operation
  EXPECT_TRUE(o.stages[2].reads_texture);  // its first colour argument is the texture
  // Operation 1 switches a stage off, and the first stage that is off ends the chain: stages 1 and
  // 2 are still set to 4 and 7 here, yet both must come out as 1.
  o.stages[0].color_op = 1;
  o.stages[1].color_op = 4;
  s.normalise_stages(a);
  for (int k = 1; k < kStages; ++k) EXPECT_EQ(o.stages[size_t(k)].color_op, 1) << k;
  EXPECT_EQ(o.stages[0].alpha_op, 1);
}

TEST(SceneLights, DerivedDeviceValues) {
  Scene s;
  const int32_t l = s.new_light();
  Light* light = s.light_of(l);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->type, 3);
  EXPECT_EQ(light->range, 100);
  // The lowest byte is red: 0xFF at half intensity gives 0.5, the green byte 0x80 gives 0.5 * 128
  // / 255, about 0.251, and blue is 0.
  light->colour = 0x0080FF;
  light->intensity = 0.5;
  light->set_inner = 1.0;
  light->set_outer = 0.2;
  light->linear = 0.1;
  // Writing the fields leaves the device values as they were; this call works them out. The outer
  // angle of 0.2 is smaller than the inner 1.0 and is raised to it.
  s.derive_light(*light);
  EXPECT_NEAR(light->diffuse[0], 0.5, 1e-6);
  EXPECT_NEAR(light->diffuse[1], 0.5 * 128 / 255.0, 1e-6);
  EXPECT_EQ(light->diffuse[2], 0);
  EXPECT_EQ(light->outer, 1.0f);  // at least the inner angle
  EXPECT_NEAR(light->attenuation[1], 0.1, 1e-7);
  // An object that is not a light yields null, so callers have to check the result.
  EXPECT_EQ(s.light_of(s.new_object()), nullptr);
  s.remove(l);
  EXPECT_FALSE(s.lights()[0].in_use);
}

TEST(SceneDetail, ReplacementsMoveWithTheirChain) {
  Scene s;
  const int32_t near = s.new_object(), far = s.new_object();
  s.set_position(near, 0, 4);
  s.set_lod_distance(near, 10);
  s.set_lod(near, far);
  // Linking alone brings the replacement to the position set earlier, and near_sq holds the
  // switching distance squared, 10 * 10.
  EXPECT_EQ(s.get(far)->pos[0], 4);
  EXPECT_EQ(s.get(far)->near_sq, 100);
  s.set_position(far, 1, 7);  // set on the replacement: the whole chain moves
  EXPECT_EQ(s.get(near)->pos[1], 7);
  EXPECT_EQ(s.get(far)->pos[1], 7);
  // The replacement belongs to the object it stands in for and is freed along with it.
  s.remove(near);
  EXPECT_FALSE(s.valid(far));
}

// An object linked under its own replacement afterwards (or the other way
// round): deleting either frees every entry once and deletes no ancestor
// of the object named.
TEST(SceneDetail, DeletingWhenTheReplacementIsAnAncestor) {
  struct Case {
    const char* name;
    bool delete_near;     // else the replacement (the parent) is deleted
    bool far_remains;
  };
  const Case cases[] = {{"the child whose replacement is its parent", true, true},
                        {"the parent, whose child it replaces", false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Scene s;
    const int32_t near = s.new_object(), far = s.new_object();
    s.set_lod(near, far);
    // Now far is both the parent of near and its replacement, so a deletion can reach the same
    // entry by two ways, through the children and through the replacement link.
    ASSERT_TRUE(s.attach(near, far));
    ASSERT_EQ(s.get(near)->lod, far);
    s.remove(k.delete_near ? near : far);
    EXPECT_FALSE(s.valid(near));
    EXPECT_EQ(s.valid(far), k.far_remains);
    if (k.far_remains) {
      EXPECT_EQ(s.get(far)->lod_of, -1);
      EXPECT_TRUE(s.children(far).empty());
    }
    // Root and camera always count, so 3 means that far is left and 2 that both are gone.
    EXPECT_EQ(s.object_count(), k.far_remains ? 3 : 2);
    // Each freed entry is in the free list once: new objects get distinct entries.
    const int32_t a = s.new_object(), b = s.new_object(), c = s.new_object();
    // An entry freed twice would be handed out twice, and two of these indices would be equal.
    EXPECT_TRUE(a != b && b != c && a != c) << a << " " << b << " " << c;
    s.update_transforms();
  }
}

// A replacement chain never closes into a ring: linking, moving and
// deleting along it would never end.
TEST(SceneDetail, ARingOfReplacementsIsRefused) {
  Scene s;
  const int32_t a = s.new_object(), b = s.new_object(), c = s.new_object(), g = s.new_object();
  s.set_lod(a, b);
  s.set_lod(b, c);
  // The refused link leaves the existing chain a to b to c as it was.
  s.set_lod(c, a);  // a -> b -> c -> a
  EXPECT_EQ(s.get(a)->lod, b);
  EXPECT_EQ(s.get(b)->lod, c);
  EXPECT_EQ(s.get(c)->lod, -1);
  EXPECT_EQ(s.get(a)->lod_of, -1);
  // This link is refused too, but b has already let go of c by then: the chain is now a to b, and
  // c stands alone. That is why c outlives the removal of a further down.
  s.set_lod(b, a);  // b -> a -> b
  EXPECT_EQ(s.get(b)->lod, -1);
  EXPECT_EQ(s.get(c)->lod_of, -1);
  ASSERT_TRUE(s.attach(a, g));
  EXPECT_EQ(s.get(b)->parent, g);  // the replacement went along
  s.set_position(a, 0, 3);
  EXPECT_EQ(s.get(b)->pos[0], 3);
  s.remove(a);
  EXPECT_FALSE(s.valid(a) || s.valid(b));
  EXPECT_TRUE(s.valid(c) && s.valid(g));
}

TEST(SceneMorph, PositionsBlendBetweenFrames) {
  Scene s;
  const int32_t m = s.new_mesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
  const int32_t other = s.new_mesh({0, 0, 2, 1, 0, 2, 0, 1, 2}, {0, 1, 2});
  s.finish_mesh(m);
  s.finish_mesh(other);
  // The mesh is its own first frame, with z = 0, while the other has z = 2. Blending overwrites
  // the mesh's positions, so the frame has to keep its own copy for later blends to start from 0
  // again.
  s.morph_add(m, m);
  s.morph_add(m, other);
  struct Case {
    double pos, z;
  };
  // Two frames repeat with period 2, and the last one blends back into the first. 1.5 is halfway
  // from z = 2 to z = 0, thus 1; -0.5 wraps to the same place; 2.75 wraps to 0.75 and gives 1.5;
  // 1e9 is even and lands on frame 0.
  const Case cases[] = {{0.25, 0.5}, {1, 2}, {1.5, 1}, {-0.5, 1}, {2.75, 1.5}, {1e9, 0}};
  for (const Case& c : cases) {
    s.set_morph(m, c.pos);
    EXPECT_NEAR(s.get(m)->geometry->positions[2], c.z, 1e-6) << c.pos;
  }
}

TEST(SceneSplit, LargeMeshesSplitByOctant) {
  Scene s;
  // Forty segments give 81 vertices around by 41 rows, 3321 in all, well over the limit set below.
  s.settings.segments = 40;
  const int32_t big = s.make_sphere();
  const int32_t n = s.get(big)->geometry->vertex_count;
  ASSERT_GT(n, 1024);
  s.vertex_limit = 1024;
  // The split happens during the update, not when the shape is made, so lowering the limit
  // afterwards still takes effect. The parts appear as children of the sphere.
  s.update_transforms();
  int faces = 0, parts = 0;
  for (int32_t c : s.children(big)) {
    const Object& p = *s.get(c);
    EXPECT_EQ(p.kind, kSplitPart);
    ++parts;
    faces += p.geometry->face_count();
  }
  EXPECT_EQ(parts, 8);
  // Equal sums mean that each face went to one part, with none lost or doubled at the octant
  // borders; the sphere itself keeps its full geometry.
  EXPECT_EQ(faces, s.get(big)->geometry->face_count());
}

}  // namespace
}  // namespace zk::d3
