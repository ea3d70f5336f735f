// Turning a read mesh file into scene objects: frames become objects with
// their transforms, meshes their geometry, the first material of a mesh its
// material and that material's texture file its texture.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "d3/scene.h"
#include "d3/xfile.h"

namespace zk::d3 {

// Loads the picture a material names; the empty picture when it cannot.
using TextureLoader = std::function<Background(const std::string& name)>;

// Builds the objects under a new top object and returns its index (also
// made the current object).
int32_t build_x(Scene& s, const XFile& file, const TextureLoader& load_texture);

// The loader used by the elements: a relative name is looked up in
// `model_folder` (a Windows path) first and then as given (against the
// current folder); bitmap, JPEG and PNG files are read.
TextureLoader texture_loader_for(const std::string& model_folder);

// The whole file of `windows_path` read and built; a file of 10 bytes or
// less or one that cannot be read gives a new empty object and false.
bool load_x_file(Scene& s, const std::string& windows_path, int32_t& top);
// The bytes of a file's content given as text; textures are looked up in
// the current folder.
int32_t load_x_text(Scene& s, std::span<const uint8_t> bytes);

}  // namespace zk::d3
