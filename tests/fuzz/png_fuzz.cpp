// PNG files from anywhere (pictures imported by the text format, textures
// of 3D models): the reader refuses the bytes or gives exactly the pixels
// of the size it reports. Every memory or undefined-behaviour fault is a
// finding.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pictures/png_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string rgb;
  int w = 0, h = 0;
  if (zk::read_png(data, size, rgb, w, h)) {
    if (w < 1 || h < 1 || uint64_t(w) * uint64_t(h) > zk::kMostPngPixels ||
        rgb.size() != size_t(w) * size_t(h) * 3)
      std::abort();
  }
  return 0;
}
