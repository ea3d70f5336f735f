// Height-field meshes and their heights from pictures and maps.
#include "d3/heights.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "pictures/background_ops.h"
#include "pictures/picture_codec.h"
#include "pictures/true_colour.h"

namespace zk::d3 {

// Each cell gets four vertices of its own, so cells can carry different uv at a corner they share;
// normals are joined across cells afterwards, wrapping at the borders. Row r of heights lies along
// x at z = -0.5 + r / H. On success the new mesh becomes current and its heights replace the table
// height_at reads.
int32_t make_height_field(Scene& s, const std::vector<float>& heights, int W, int H) {
  if (W < 1 || H < 1 || heights.size() < size_t(W) * size_t(H)) {
    // An empty grid or too few heights gives an object without a mesh and leaves the previous
    // height table in place.
    s.current = s.new_object();
    return s.current;
  }
  // The table extended by column 0 as column W and row 0 as row H.
  std::vector<float> ext(size_t(W + 1) * size_t(H + 1));
  auto h = [&](int r, int c) -> float& { return ext[size_t(r) * size_t(W + 1) + size_t(c)]; };
  for (int r = 0; r <= H; ++r)
    for (int c = 0; c <= W; ++c) h(r, c) = heights[size_t(r % H) * size_t(W) + size_t(c % W)];
  const size_t cells = size_t(W) * size_t(H);
  std::vector<float> pos(cells * 12), nrm(cells * 12), uv(cells * 8);
  std::vector<uint32_t> faces(cells * 6);
  const double a = 1.0 / H, b = 1.0 / W;
  auto vtx = [&](int r, int c, int k) { return (size_t(r) * size_t(W) + size_t(c)) * 4 + size_t(k); };
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) {
      const double x0 = -0.5 + double(c) / W, x1 = x0 + b, z0 = -0.5 + double(r) / H, z1 = z0 + a;
      // Corner order is (x0, z0), (x0, z1), (x1, z1), (x1, z0). The faces, the normal smoothing
      // and the uv in make_map_height_field all rely on it.
      const double px[4] = {x0, x0, x1, x1}, pz[4] = {z0, z1, z1, z0};
      const float ph[4] = {h(r, c), h(r + 1, c), h(r + 1, c + 1), h(r, c + 1)};
      // Unnormalised cross product of the two cell edges meeting at the corner: (-a * rise along
      // x, a * b, -b * rise along z). The y part is the same for every vertex, so the smoothing
      // below needs to touch only x and z.
      const double nx[4] = {a * (h(r, c) - h(r, c + 1)), a * (h(r + 1, c) - h(r + 1, c + 1)),
                            a * (h(r + 1, c) - h(r + 1, c + 1)), a * (h(r, c) - h(r, c + 1))};
      const double nz[4] = {b * (h(r, c) - h(r + 1, c)), b * (h(r, c) - h(r + 1, c)),
                            b * (h(r, c + 1) - h(r + 1, c + 1)), b * (h(r, c + 1) - h(r + 1, c + 1))};
      // One texture repeat covers 4 by 4 cells, with v falling as rows rise: row 5 has r % 4 = 1,
      // so it runs from v 0.75 down to 0.5.
      const double u0 = double(c % 4) / 4, v0 = 1 - double(r % 4) / 4;
      const double pu[4] = {u0, u0, u0 + 0.25, u0 + 0.25}, pv[4] = {v0, v0 - 0.25, v0 - 0.25, v0};
      for (int k = 0; k < 4; ++k) {
        const size_t v = vtx(r, c, k);
        pos[v * 3] = float(px[k]), pos[v * 3 + 1] = ph[k], pos[v * 3 + 2] = float(pz[k]);
        nrm[v * 3] = float(nx[k]), nrm[v * 3 + 1] = float(a * b), nrm[v * 3 + 2] = float(nz[k]);
        uv[v * 2] = float(pu[k]), uv[v * 2 + 1] = float(pv[k]);
      }
      const uint32_t v = uint32_t(vtx(r, c, 0));
      const uint32_t f[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
      std::copy(f, f + 6, faces.begin() + long((size_t(r) * size_t(W) + size_t(c)) * 6));
    }
  // The four corners meeting at each cell's (x0, z0) share their x and z.
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) {
      const int cl = (c + W - 1) % W, rb = (r + H - 1) % H;
      float* v0 = &nrm[vtx(r, c, 0) * 3];
      float* left3 = &nrm[vtx(r, cl, 3) * 3];
      float* below1 = &nrm[vtx(rb, c, 1) * 3];
      float* diag2 = &nrm[vtx(rb, cl, 2) * 3];
      // The x slope averages the cells right and left of the point, the z slope those on its two z
      // sides. Every vertex belongs to exactly one such group, so writing in place never disturbs
      // a value still to be read.
      const float x = (v0[0] + left3[0]) / 2, z = (v0[2] + below1[2]) / 2;
      for (float* n : {v0, left3, below1, diag2}) n[0] = x, n[2] = z;
    }
  for (size_t v = 0; v < cells * 4; ++v) {
    float* n = &nrm[v * 3];
    const double l = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
    if (l > 0) n[0] = float(n[0] / l), n[1] = float(n[1] / l), n[2] = float(n[2] / l);
  }
  if (s.settings.projection == 2 || s.settings.projection == 3) {
    // Mirrors only the mesh; the height table keeps row 0 at z = -0.5.
    for (size_t k = 2; k < pos.size(); k += 3) pos[k] = -pos[k], nrm[k] = -nrm[k];
  }
  const int32_t i = s.new_mesh(std::move(pos), std::move(faces));
  s.set_normals(i, std::move(nrm));
  s.set_uv(i, 0, std::move(uv));
  s.finish_mesh(i);
  // The lambda h refers to ext, so it must not be called after this move.
  s.height_table = std::move(ext);
  s.height_w = W;
  s.height_h = H;
  s.current = i;
  return i;
}

// Blurs the picture by shrinking it and enlarging it again, then takes brightness as height, from
// 0 to 1. The picture needs at least one pixel, as coordinates are taken modulo its size.
std::vector<float> picture_heights(const Background& picture, double pixel_scale) {
  BackgroundData* b = picture.get();
  decode(b);
  const int W = b->width, H = b->height, EW = W + 8, EH = H + 8;
  // Wrapped by 4 pixels on every side.
  std::vector<uint8_t> ext(size_t(EW) * size_t(EH));
  // The border lets the blur mix in pixels from the opposite edge, so the heights join up where
  // the field wraps. Adding H after the first remainder handles negatives: with H = 3, y = 0 gives
  // -4 % 3 = -1, then row 2.
  for (int y = 0; y < EH; ++y)
    for (int x = 0; x < EW; ++x)
      ext[size_t(y) * size_t(EW) + size_t(x)] =
          b->pixels[size_t(((y - 4) % H + H) % H) * size_t(W) + size_t(((x - 4) % W + W) % W)];
  // NaN would pass through clamp unchanged, so it is replaced first.
  const double s = std::clamp(std::isnan(pixel_scale) ? 1.0 : pixel_scale, 1.0, 1000.0);
  // A 32 pixel wide picture is 40 with its border; at scale 4 it shrinks to 10.
  const int dw = std::max(2, int(std::lround(EW / s))), dh = std::max(2, int(std::lround(EH / s)));
  const std::vector<uint8_t> down = resample(ext.data(), EW, EH, dw, dh, false);
  const std::vector<uint8_t> up = resample(down.data(), dw, dh, EW, EH, false);
  std::vector<float> heights(size_t(W) * size_t(H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const TrueColour c = to_true_colour(up[size_t(y + 4) * size_t(EW) + size_t(x + 4)]);
      heights[size_t(y) * size_t(W) + size_t(x)] = float((c.r + c.g + c.b) / 765.0);
    }
  return heights;
}

int32_t make_picture_height_field(Scene& s, const Background& picture) {
  if (picture.is_empty_value()) {
    s.current = s.new_object();
    return s.current;
  }
  return make_height_field(s, picture_heights(picture, s.settings.pixel_scale), picture->width, picture->height);
}

namespace {

constexpr uint8_t kBlack = 223;
// The 8 neighbours: left, right, below, above, then the corners.
constexpr int kDx[8] = {-1, 1, 0, 0, -1, 1, -1, 1};
constexpr int kDy[8] = {0, 0, -1, 1, -1, -1, 1, 1};

}  // namespace

// Gives each distinct picture a 64 by 64 slot in a square atlas, and reports each cell's slot and
// the atlas side. Pictures are told apart by their data pointer, not by content, and are read as
// 32 by 32 pixels.
Background map_atlas(const MapData* m, std::vector<int32_t>& slot_of_cell, int32_t& side) {
  const int W = m->width, H = m->height;
  std::vector<PictureData*> pictures;
  std::map<PictureData*, int32_t> slot;
  slot_of_cell.assign(size_t(W) * size_t(H), 0);
  for (int k = 0; k < W * H; ++k) {
    PictureData* p = m->cells[k].picture.get();
    auto it = slot.find(p);
    if (it == slot.end()) {
      it = slot.emplace(p, int32_t(pictures.size())).first;
      pictures.push_back(p);
    }
    slot_of_cell[size_t(k)] = it->second;
  }
  // The side doubles until the slots suffice: 5 pictures pass 64 (1 slot) and 128 (4 slots) and
  // get 256 (16 slots).
  int32_t t = 64;
  while ((t / 64) * (t / 64) < int32_t(pictures.size()) && t < 32768) t *= 2;
  side = t;
  const int per_row = t / 64;
  // The most frequent neighbour of each picture in each direction
  // (wrapping; the first counted wins a tie).
  const size_t n = pictures.size();
  std::vector<std::array<int32_t, 8>> best(n);
  for (auto& b : best) b.fill(-1);
  std::vector<std::array<std::map<int32_t, std::pair<int32_t, int32_t>>, 8>> tally(n);  // slot -> (count, order)
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int32_t own = slot_of_cell[size_t(y) * size_t(W) + size_t(x)];
      for (int d = 0; d < 8; ++d) {
        const int nx = (x + kDx[d] + W) % W, ny = (y + kDy[d] + H) % H;
        const int32_t other = slot_of_cell[size_t(ny) * size_t(W) + size_t(nx)];
        auto& t2 = tally[size_t(own)][size_t(d)];
        auto it = t2.find(other);
        // The map iterates by slot number, so the order of first meeting is stored to settle ties.
        if (it == t2.end()) it = t2.emplace(other, std::make_pair(0, int32_t(t2.size()))).first;
        ++it->second.first;
      }
    }
  for (size_t p = 0; p < n; ++p)
    for (int d = 0; d < 8; ++d) {
      int32_t bc = 0, bo = 0;
      for (const auto& [other, co] : tally[p][size_t(d)])
        if (co.first > bc || (co.first == bc && co.second < bo)) {
          bc = co.first;
          bo = co.second;
          best[p][size_t(d)] = other;
        }
    }
  // Must come before the copying below, which reads the pixels directly.
  for (PictureData* p : pictures) decode(p);
  Background atlas = new_background(t, t);
  uint8_t* px = writable_pixels(atlas);
  std::memset(px, kBlack, size_t(t) * size_t(t));
  auto pixel = [&](int32_t slot_index, int x, int y) { return pictures[size_t(slot_index)]->pixels[y * 32 + x]; };
  for (size_t p = 0; p < n; ++p) {
    const int sx = int(p % size_t(per_row)) * 64, sy = int(p / size_t(per_row)) * 64;
    // Slot pixel (x, y), 0..63 (rows bottom first): the picture itself in
    // the middle, the neighbours' adjoining edges around it.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const int gx = x < 16 ? -1 : (x < 48 ? 0 : 1), gy = y < 16 ? -1 : (y < 48 ? 0 : 1);
        int32_t from = int32_t(p);
        if (gx != 0 || gy != 0) {
          int d = 0;
          while (d < 8 && !(kDx[d] == gx && kDy[d] == gy)) ++d;
          from = best[p][size_t(d)];
          if (from < 0) continue;
        }
        // The left margin, x 0 to 15, maps to columns 16 to 31, the neighbour's right half; x 48
        // to 63 maps to its columns 0 to 15.
        const int lx = ((x - 16) % 32 + 32) % 32, ly = ((y - 16) % 32 + 32) % 32;
        px[size_t(sy + y) * size_t(t) + size_t(sx + x)] = pixel(from, lx, ly);
      }
  }
  atlas->kind = kTransparencyUnknown;
  return atlas;
}

int32_t make_map_height_field(Scene& s, const Map& map) {
  const MapData* m = map.get();
  const int W = m->width, H = m->height;
  std::vector<float> heights(size_t(W) * size_t(H));
  // A cell value of 250 becomes a height of 0.25.
  for (int k = 0; k < W * H; ++k) heights[size_t(k)] = float(cell_number(m->cells[k].value, 0) / 1000.0);
  const int32_t i = make_height_field(s, heights, W, H);
  // Without a mesh there are no vertices to give uv or a texture.
  if (s.get(i)->kind != kMesh) return i;
  std::vector<int32_t> slots;
  int32_t t = 64;
  const Background atlas = map_atlas(m, slots, t);
  const int per_row = t / 64;
  std::vector<float> uv(size_t(W) * size_t(H) * 8);
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) {
      const int32_t slot = slots[size_t(r) * size_t(W) + size_t(c)];
      const double sx = (slot % per_row) * 64, sy = (slot / per_row) * 64;
      // Only the middle 32 pixels are mapped; the margin is there for sampling just past the edge.
      // Slot 5 in a 256 atlas starts at (64, 64), so u runs from 0.3125 to 0.4375 and v from
      // 0.6875 to 0.5625.
      const float u0 = float((sx + 16) / t), u1 = float((sx + 48) / t);
      // Texture rows run from the top; the slot's rows from the bottom.
      const float vb = float(1 - (sy + 16) / t), vt = float(1 - (sy + 48) / t);
      const float cu[4] = {u0, u0, u1, u1}, cv[4] = {vb, vt, vt, vb};
      for (int k = 0; k < 4; ++k) {
        const size_t v = (size_t(r) * size_t(W) + size_t(c)) * 4 + size_t(k);
        uv[v * 2] = cu[k];
        uv[v * 2 + 1] = cv[k];
      }
    }
  // Replaces the repeating uv set by make_height_field.
  s.set_uv(i, 0, std::move(uv));
  s.set_texture(i, 0, atlas);
  return i;
}

// Interpolates between the four corners of the cell, so inside a cell it can differ from the
// mesh's two flat triangles. Gives 0 when there is no field or a coordinate is not finite.
double height_at(const Scene& s, double x, double z) {
  const int W = s.height_w, H = s.height_h;
  if (W < 1 || H < 1 || s.height_table.size() < size_t(W + 1) * size_t(H + 1) || !std::isfinite(x) ||
      !std::isfinite(z))
    return 0;
  double fx = (x + 0.5) * W, fz = (z + 0.5) * H;
  // Wraps into the field: with W = 4, x = 0.6 gives 4.4, then 0.4.
  fx -= std::floor(fx / W) * W;
  fz -= std::floor(fz / H) * H;
  // Rounding can leave a tiny negative coordinate at exactly W; the last cell is then used with tx
  // = 1, which reads the repeated column W.
  const int c = std::min(int(fx), W - 1), r = std::min(int(fz), H - 1);
  const double tx = fx - c, tz = fz - r;
  auto h = [&](int rr, int cc) { return double(s.height_table[size_t(rr) * size_t(W + 1) + size_t(cc)]); };
  return (h(r, c) * (1 - tx) + h(r, c + 1) * tx) * (1 - tz) + (h(r + 1, c) * (1 - tx) + h(r + 1, c + 1) * tx) * tz;
}

}  // namespace zk::d3
