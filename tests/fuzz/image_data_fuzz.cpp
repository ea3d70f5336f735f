// Program images taken apart by the image tools: reading either refuses a
// damaged image with DamagedImage or gives fields that lay out to the very
// same bytes again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "image/image_data.h"
#include "image/image_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  zk::image::ImageData fields;
  try {
    fields = zk::image::read_image(bytes);
  } catch (const zk::image::DamagedImage&) {
    return 0;
  }
  if (zk::image::write_image(fields) != bytes) {
    std::fprintf(stderr, "an image read and written again differs from the original\n");
    std::abort();
  }
  return 0;
}
