#include "pictures/jpeg_file.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>

#include "platform/lazy_library.h"

namespace zk {

namespace {

// libjpeg is loaded at the first JPEG picture read.
struct Jpeg {
  decltype(&::jpeg_CreateDecompress) jpeg_CreateDecompress;
  decltype(&::jpeg_read_header) jpeg_read_header;
  decltype(&::jpeg_start_decompress) jpeg_start_decompress;
  decltype(&::jpeg_read_scanlines) jpeg_read_scanlines;
  decltype(&::jpeg_finish_decompress) jpeg_finish_decompress;
  decltype(&::jpeg_std_error) jpeg_std_error;
  decltype(&::jpeg_resync_to_restart) jpeg_resync_to_restart;
  decltype(&::jpeg_destroy_decompress) jpeg_destroy_decompress;
};

const Jpeg* jpeg_library() {
  static const Jpeg* table = platform::bind_library<Jpeg>({"libjpeg.so.62"}, [](platform::LazyLibrary& lib, Jpeg& t) {
    return ZK_BIND(lib, t, jpeg_CreateDecompress) &&
           ZK_BIND(lib, t, jpeg_read_header) &&
           ZK_BIND(lib, t, jpeg_start_decompress) &&
           ZK_BIND(lib, t, jpeg_read_scanlines) &&
           ZK_BIND(lib, t, jpeg_finish_decompress) &&
           ZK_BIND(lib, t, jpeg_std_error) &&
           ZK_BIND(lib, t, jpeg_resync_to_restart) &&
           ZK_BIND(lib, t, jpeg_destroy_decompress);
  });
  return table;
}

// Errors set a flag and jump back instead of ending the process.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf back;
  bool failed;
  bool all_rows;  // every row is decoded: a missing end marker does no harm
};

void on_error(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
  e->failed = true;
  std::longjmp(e->back, 1);
}
void on_message(j_common_ptr, int) {}  // warnings are not shown
void no_output(j_common_ptr) {}

// The source manager reads from the bytes in memory. A file that ends
// before its last row is damaged: rather than padding it out into a
// partial picture, the decoder stops with the error flag.
struct Source {
  jpeg_source_mgr base;
  const uint8_t* data;
  size_t size;
};

const JOCTET kEoi[2] = {0xFF, JPEG_EOI};

void init_source(j_decompress_ptr) {}
boolean fill_input(j_decompress_ptr cinfo) {
  cinfo->src->next_input_byte = kEoi;
  cinfo->src->bytes_in_buffer = 2;
  if (!reinterpret_cast<ErrorManager*>(cinfo->err)->all_rows) on_error(reinterpret_cast<j_common_ptr>(cinfo));
  return TRUE;
}
void skip_input(j_decompress_ptr cinfo, long n) {
  if (n <= 0) return;
  jpeg_source_mgr* s = cinfo->src;
  while (size_t(n) > s->bytes_in_buffer) {
    n -= long(s->bytes_in_buffer);
    fill_input(cinfo);
  }
  s->next_input_byte += n;
  s->bytes_in_buffer -= size_t(n);
}
void term_source(j_decompress_ptr) {}

void put16(uint8_t* o, uint32_t v) {
  o[0] = uint8_t(v);
  o[1] = uint8_t(v >> 8);
}
void put32(uint8_t* o, uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o + 2, v >> 16);
}

// Everything the jump may cross lives outside the function with setjmp, so
// that no destructor is skipped.
struct Decode {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  Source src;
  std::vector<uint8_t> line;
  std::vector<uint8_t> rows;  // decoded rows, top first, padded like the bitmap's
};

bool run(const Jpeg* jl, Decode& d, std::span<const uint8_t> data, std::vector<uint8_t>& bmp, size_t& consumed) {
  if (setjmp(d.err.back)) return false;
  jl->jpeg_CreateDecompress(&d.cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  d.cinfo.src = &d.src.base;
  jl->jpeg_read_header(&d.cinfo, TRUE);
  d.cinfo.out_color_space = JCS_RGB;
  d.cinfo.scale_num = d.cinfo.scale_denom = 1;
  jl->jpeg_start_decompress(&d.cinfo);
  const JDIMENSION w = d.cinfo.output_width, h = d.cinfo.output_height;
  if (d.cinfo.output_components != 3 || w < 1 || h < 1 || w > 32768 || h > 32768) return false;
  const size_t row_bytes = (size_t(w) * 3 + 3) / 4 * 4;
  const size_t pixel_bytes = row_bytes * h;
  // Rows are gathered as they are decoded, so that a file that breaks off
  // early fails before the memory of its whole picture was taken.
  d.rows.clear();
  d.line.assign(size_t(w) * 3, 0);
  uint8_t* line = d.line.data();
  while (d.cinfo.output_scanline < h) {
    JSAMPROW rows[1] = {line};
    if (jl->jpeg_read_scanlines(&d.cinfo, rows, 1) != 1) return false;
    const size_t at = d.rows.size();
    d.rows.resize(at + row_bytes, 0);
    uint8_t* row = d.rows.data() + at;
    for (size_t x = 0; x < w; ++x) {
      row[3 * x] = line[3 * x + 2];
      row[3 * x + 1] = line[3 * x + 1];
      row[3 * x + 2] = line[3 * x];
    }
  }
  d.err.all_rows = true;
  jl->jpeg_finish_decompress(&d.cinfo);
  const uint8_t* next = d.src.base.next_input_byte;
  consumed = next >= data.data() && next <= data.data() + data.size() ? size_t(next - data.data())
                                                                     : data.size();
  if (d.err.failed) return false;
  bmp.assign(54 + pixel_bytes, 0);
  uint8_t* hd = bmp.data();
  hd[0] = 'B';
  hd[1] = 'M';
  put32(hd + 2, uint32_t(54 + pixel_bytes));
  put32(hd + 10, 54);
  put32(hd + 14, 40);
  put32(hd + 18, w);
  put32(hd + 22, h);
  put16(hd + 26, 1);
  put16(hd + 28, 24);
  put32(hd + 34, uint32_t(pixel_bytes));
  // The bitmap keeps the bottom row first.
  for (size_t y = 0; y < h; ++y)
    std::memcpy(bmp.data() + 54 + (h - 1 - y) * row_bytes, d.rows.data() + y * row_bytes, row_bytes);
  return true;
}

}  // namespace

bool jpeg_to_bmp(std::span<const uint8_t> data, std::vector<uint8_t>& bmp, size_t& consumed) {
  const Jpeg* jl = jpeg_library();
  if (!jl) return false;
  auto d = std::make_unique<Decode>();
  d->cinfo.err = jl->jpeg_std_error(&d->err.base);
  d->err.base.error_exit = on_error;
  d->err.base.emit_message = on_message;
  d->err.base.output_message = no_output;
  d->err.failed = false;
  d->err.all_rows = false;
  d->src.base.init_source = init_source;
  d->src.base.fill_input_buffer = fill_input;
  d->src.base.skip_input_data = skip_input;
  d->src.base.resync_to_restart = jl->jpeg_resync_to_restart;
  d->src.base.term_source = term_source;
  d->src.base.next_input_byte = data.data();
  d->src.base.bytes_in_buffer = data.size();
  d->src.data = data.data();
  d->src.size = data.size();
  const bool ok = run(jl, *d, data, bmp, consumed);
  jl->jpeg_destroy_decompress(&d->cinfo);
  if (!ok) bmp.clear();
  return ok;
}

}  // namespace zk
