// Reader of DirectX mesh files (".x"): the text and binary encodings with
// 32- or 64-bit floats, and the compressed forms ("tzip", "bzip") whose
// body is a series of deflate blocks. The reader only turns the bytes into
// a list of data objects (frames, meshes, materials and what they hold);
// xfile_build.h turns that list into scene objects.
//
// The bytes come from outside: every count is checked against the bytes
// that remain before anything is allocated for it, and a damaged file ends
// the reading at the damage, keeping what was read before it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zk::d3 {

// Template numbers: the index of the name in the table of known templates.
enum XTemplate : int32_t {
  kXHeader = 0, kXVector, kXCoords2d, kXQuaternion, kXMatrix4x4, kXColorRGBA, kXColorRGB,
  kXIndexedColor, kXBoolean, kXBoolean2d, kXMaterial, kXTextureFilename, kXMeshFace,
  kXMeshFaceWraps, kXMeshTextureCoords, kXMeshNormals, kXMeshVertexColors, kXMeshMaterialList,
  kXMesh, kXFrameTransformMatrix, kXFrame, kXFloatKeys, kXTimedFloatKeys, kXAnimationKey,
  kXAnimationOptions, kXAnimation, kXAnimationSet, kXPatch, kXPatchMesh,
  kXVertexDuplicationIndices, kXSkinMeshHeader, kXSkinWeights, kXTemplateWord,
  kXKnownTemplates,
  kXUnknown = -1,  // a data object of a template outside the table (skipped)
};

// The template number of a name: exact match first, then ignoring case;
// kXUnknown when neither.
int32_t x_template_number(std::string_view name);

// A polygon list: for every polygon its index count, then its indices.
using XPolygons = std::vector<uint32_t>;

struct XNode {
  int32_t tmpl = kXUnknown;
  int32_t parent = -1;  // index of the enclosing node, -1 at the top level
  int32_t depth = 0;
  std::string name;
  // A reference ("{ name }" or a bare name of an object read before): the
  // node it names; the node itself then holds no data.
  int32_t ref = -1;
  std::vector<int32_t> children;

  // Template data, as far as the template carries any:
  // Vector 3, Coords2d 2, Quaternion 4, ColorRGBA 4, ColorRGB 3 (+ alpha 1),
  // IndexedColor index + 4, Matrix4x4 and FrameTransformMatrix 16,
  // Material: face colour RGBA, power, specular RGB, emissive RGB (11).
  std::vector<double> values;
  std::vector<int32_t> ints;  // Boolean, Boolean2d, MeshFace indices, MeshFaceWraps
  std::string text;           // TextureFilename (trimmed)
  std::vector<float> points;  // Mesh vertices, MeshNormals normals (3 each); MeshTextureCoords (2 each)
  XPolygons polygons;         // Mesh faces, MeshNormals face normal indices
  // MeshVertexColors: vertex index and RGBA per entry.
  struct VertexColour {
    uint32_t index;
    float rgba[4];
  };
  std::vector<VertexColour> colours;
  // MeshMaterialList: the material count and one material index per face.
  uint32_t material_count = 0;
  std::vector<uint32_t> face_materials;
};

struct XFile {
  int32_t major = 3, minor = 2;
  bool binary = false;
  bool float64 = false;
  bool compressed = false;
  // False when the reading stopped at damaged input; the nodes are those
  // read up to that point.
  bool complete = true;
  std::vector<XNode> nodes;  // in file order
  std::vector<int32_t> top;  // the nodes at the top level, in file order
};

// Largest count the reader accepts for any list.
inline constexpr uint32_t kXMaxCount = 16777216;
// Largest body a compressed file may unpack to.
inline constexpr size_t kXMaxUnpacked = size_t(256) << 20;

// Reads the whole file; never fails (damage shows in `complete`).
XFile read_x(std::span<const uint8_t> bytes);

// The body of a compressed file (the bytes after the 16-byte header):
// a 32-bit size of the whole unpacked file (header included), then blocks
// of [16-bit unpacked size][16-bit packed size]["CK"][deflate data], each
// block's data continuing the window of the ones before it. False when the
// data is damaged; `out` then holds the blocks unpacked before the damage.
bool unpack_x_body(std::span<const uint8_t> body, std::vector<uint8_t>& out);

}  // namespace zk::d3
