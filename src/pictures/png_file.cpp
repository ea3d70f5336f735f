/*
 * Writes RGB pixels as PNG files and reads PNG data back into RGB, rows top first and three bytes
 * a pixel without padding. libpng is reached only through the table from png_library, so the
 * writer and the reader from memory both return false when that table is null. Reading by path
 * just loads the file and passes its bytes to the reader from memory, which checks the sizes
 * before allocating pixels.
 */
#include "pictures/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/lazy_library.h"

namespace zk {

namespace {

// libpng is loaded at the first PNG file read or written.
struct Png {
  decltype(&::png_create_write_struct) png_create_write_struct;
  decltype(&::png_create_info_struct) png_create_info_struct;
  decltype(&::png_set_longjmp_fn) png_set_longjmp_fn;
  decltype(&::png_destroy_write_struct) png_destroy_write_struct;
  decltype(&::png_init_io) png_init_io;
  decltype(&::png_set_IHDR) png_set_IHDR;
  decltype(&::png_write_info) png_write_info;
  decltype(&::png_write_row) png_write_row;
  decltype(&::png_write_end) png_write_end;
  decltype(&::png_image_begin_read_from_memory) png_image_begin_read_from_memory;
  decltype(&::png_image_free) png_image_free;
  decltype(&::png_image_finish_read) png_image_finish_read;
};

const Png* png_library() {
  // Bound once: the static keeps the result of the first call, a null one included, for all later
  // calls.
  static const Png* table = platform::bind_library<Png>({"libpng16.so.16"}, [](platform::LazyLibrary& lib, Png& t) {
    return ZK_BIND(lib, t, png_create_write_struct) &&
           ZK_BIND(lib, t, png_create_info_struct) &&
           ZK_BIND(lib, t, png_set_longjmp_fn) &&
           ZK_BIND(lib, t, png_destroy_write_struct) &&
           ZK_BIND(lib, t, png_init_io) &&
           ZK_BIND(lib, t, png_set_IHDR) &&
           ZK_BIND(lib, t, png_write_info) &&
           ZK_BIND(lib, t, png_write_row) &&
           ZK_BIND(lib, t, png_write_end) &&
           ZK_BIND(lib, t, png_image_begin_read_from_memory) &&
           ZK_BIND(lib, t, png_image_free) &&
           ZK_BIND(lib, t, png_image_finish_read);
  });
  return table;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

bool write_png(const std::string& path, const std::string& rgb, int width, int height) {
  if (width <= 0 || height <= 0 || rgb.size() < size_t(width) * size_t(height) * 3) return false;
  const Png* pl = png_library();
  // Tested before fopen, so without the library an existing file at path is not emptied.
  if (!pl) return false;
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  png_structp png = pl->png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = pl->png_create_info_struct(png);
  // libpng reports errors by jumping back to this point, past any destructors in between. So
  // nothing that needs a destructor may be created below, and png and info must not be reassigned
  // before the last write.
  if (!info || setjmp(*pl->png_set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf)))) {
    pl->png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  pl->png_init_io(png, f.get());
  pl->png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  pl->png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    pl->png_write_row(png, reinterpret_cast<png_const_bytep>(rgb.data() + size_t(y) * size_t(width) * 3));
  pl->png_write_end(png, nullptr);
  pl->png_destroy_write_struct(&png, &info);
  // Flushed here so that a failed write of buffered data is reported; FileCloser ignores the
  // result of fclose.
  return std::fflush(f.get()) == 0;
}

bool read_png(const uint8_t* data, size_t size, std::string& rgb, int& width, int& height) {
  const Png* pl = png_library();
  if (!pl) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (size == 0 || !pl->png_image_begin_read_from_memory(&image, data, size)) return false;
  // Rows are stored deflated, at best about 1032 bytes out of one, one
  // filter byte in front of each; no row holds less than one bit a pixel.
  // A header that declares more than that could come from is refused
  // before the pixels are allocated.
  const uint64_t w = image.width, h = image.height;
  // A 10000 x 10000 header gives 1250 * 10000 + 10000 = 12510000 bytes, so data under 12123 bytes
  // is refused. The 64-bit sides keep the products from overflowing.
  const uint64_t least_stored = (w + 7) / 8 * h + h;
  if (w == 0 || h == 0 || w * h > kMostPngPixels || least_stored > uint64_t(size) * 1032) {
    pl->png_image_free(&image);
    return false;
  }
  // Has to be set after the header is read and before PNG_IMAGE_SIZE, which computes the buffer
  // size from it.
  image.format = PNG_FORMAT_RGB;
  std::string buffer(PNG_IMAGE_SIZE(image), '\0');
  if (!pl->png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
    pl->png_image_free(&image);
    return false;
  }
  rgb = std::move(buffer);
  width = int(w);
  height = int(h);
  return true;
}

bool read_png(const std::string& path, std::string& rgb, int& width, int& height) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  // fread returns 0 at the end and on an error alike; only ferror tells a broken-off read from a
  // whole file.
  if (std::ferror(f.get())) return false;
  return read_png(bytes.data(), bytes.size(), rgb, width, height);
}

}  // namespace zk
