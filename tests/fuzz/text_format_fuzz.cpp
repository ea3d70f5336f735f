// Program sources assembled from arbitrary bytes: the assembler either
// refuses them with a located SourceError or gives an image, and that
// image disassembles to a source that assembles to the very same bytes.
// Inputs that begin like a program image are taken as one instead: a valid
// image must disassemble to a source that assembles to its very bytes.
// Any other exception, crash or difference is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "image/image_data.h"
#include "image/image_view.h"
#include "textformat/text_format.h"

namespace {

void check_round_trip(const std::vector<uint8_t>& image) {
  const std::string text = zk::image::disassemble(image);
  std::vector<uint8_t> again;
  try {
    again = zk::image::assemble_text(text, "dis.zt", "/nonexistent-zk-fuzz");
  } catch (const zk::image::SourceError& e) {
    std::fprintf(stderr, "disassembly does not assemble: %s\n%s", e.what(), text.c_str());
    std::abort();
  }
  if (again != image) {
    std::fprintf(stderr, "disassembly assembles to different bytes\n%s", text.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  if (zk::image::has_image_magic(bytes)) {
    try {
      zk::image::read_image(bytes);
    } catch (const zk::image::DamagedImage&) {
      return 0;
    }
    check_round_trip(bytes);
    return 0;
  }
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> image;
  try {
    // Data files resolve against a folder that does not exist.
    image = zk::image::assemble_text(source, "fuzz.zt", "/nonexistent-zk-fuzz");
  } catch (const zk::image::SourceError& e) {
    if (e.line() < 1 || e.column() < 1) {
      std::fprintf(stderr, "error without a position: %s\n", e.what());
      std::abort();
    }
    return 0;
  }
  check_round_trip(image);
  return 0;
}
