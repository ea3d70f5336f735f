#include "frame/sample_program.h"

#include <vector>

#include "image/image_data.h"

namespace zk {

namespace {

using image::Item;

Item item(int32_t ref_buffer, int32_t ref_index, int32_t data_buffer, int32_t data_index,
          int32_t name, int32_t code) {
  return Item{0, ref_buffer, ref_index, data_buffer, data_index, -1, name, code};
}

std::vector<uint8_t> build() {
  image::ImageData d = image::ImageData::with_editor_defaults();
  d.imports = {"function"};
  // The main function: declared as GLOBAL item 0 (its name is the title),
  // its local definition is LOCAL item 0, its body PROGRAM item 0.
  d.global = {item(image::kImport, 0, image::kLocal, 0, 0, image::kCodeFunction)};
  d.local = {item(image::kGlobal, 0, image::kProgram, 0, -1, image::kCodeFunction)};
  d.program = {item(image::kGlobal, 0, -1, -1, -1, image::kCodeFunction)};
  d.text_blocks = {
      {9, 1252, {"Zirko sample program"}},
      {5, 1250, {"Uk\xe1" "zkov\xfd" " program Zirko"}},
  };
  return image::write_image(d);
}

}  // namespace

std::span<const uint8_t> sample_program_image() {
  static const std::vector<uint8_t> bytes = build();
  return bytes;
}

}  // namespace zk
