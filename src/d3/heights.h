// Height fields: a mesh over the unit square from a table of heights, the
// heights taken from the brightness of a picture or from the cell numbers
// of a map (which also gives the mesh an atlas of the map's pictures).
#pragma once

#include <cstdint>
#include <vector>

#include "d3/scene.h"
#include "pictures/map.h"

namespace zk::d3 {

// The mesh of a W x H table (row r, column c at r * W + c), made current;
// the scene keeps the table, extended by its first row and column, for
// height queries.
int32_t make_height_field(Scene& s, const std::vector<float>& heights, int width, int height);

// Heights 0 .. 1 from the picture's brightness after smoothing (the
// picture wrapped by 4 pixels, resampled down by the pixel scale and back).
std::vector<float> picture_heights(const Background& picture, double pixel_scale);
int32_t make_picture_height_field(Scene& s, const Background& picture);

// Heights from the maps's cell numbers (number 1 / 1000), with the atlas
// of its pictures as the mesh's texture.
int32_t make_map_height_field(Scene& s, const Map& map);
// The atlas of a map's distinct pictures: t x t pixels, 64 x 64 a slot,
// each picture at (16, 16) in its slot with margins from its most frequent
// neighbours; `slot_of_cell` gets every cell's slot.
Background map_atlas(const MapData* map, std::vector<int32_t>& slot_of_cell, int32_t& side);

// The height at (x, z) of the unit square of the last height field
// (bilinear, wrapping), 0 without one.
double height_at(const Scene& s, double x, double z);

}  // namespace zk::d3
