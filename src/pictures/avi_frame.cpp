#include "pictures/avi_frame.h"

#include <cstring>

namespace zk {

namespace {

uint32_t u32(std::span<const uint8_t> d, size_t at) {
  return uint32_t(d[at]) | (uint32_t(d[at + 1]) << 8) | (uint32_t(d[at + 2]) << 16) |
         (uint32_t(d[at + 3]) << 24);
}
bool tag(std::span<const uint8_t> d, size_t at, const char* t) {
  return at + 4 <= d.size() && std::memcmp(d.data() + at, t, 4) == 0;
}

struct Found {
  bool main_header = false;
  uint32_t width = 0, height = 0;
  std::span<const uint8_t> format;  // the video stream's bitmap header and colours
  std::span<const uint8_t> frame;
  bool have_frame = false;
  bool in_video_stream = false;
};

// Walks the chunks of one list body; lists are entered, depth-limited.
void walk(std::span<const uint8_t> body, Found& f, int depth) {
  size_t p = 0;
  while (p + 8 <= body.size() && !f.have_frame) {
    const uint32_t size = u32(body, p + 4);
    if (size > body.size() - p - 8) return;  // a chunk that overruns its list
    const std::span<const uint8_t> data = body.subspan(p + 8, size);
    if (tag(body, p, "LIST") || tag(body, p, "RIFF")) {
      if (size >= 4 && depth < 8) {
        const bool strl = tag(data, 0, "strl");
        if (strl) f.in_video_stream = false;
        walk(data.subspan(4), f, depth + 1);
      }
    } else if (tag(body, p, "avih")) {
      if (size >= 40) {
        f.main_header = true;
        f.width = u32(data, 32);
        f.height = u32(data, 36);
      }
    } else if (tag(body, p, "strh")) {
      f.in_video_stream = size >= 4 && tag(data, 0, "vids");
    } else if (tag(body, p, "strf")) {
      if (f.in_video_stream && f.format.empty()) f.format = data;
    } else if (tag(body, p, "00db") || tag(body, p, "00dc")) {
      f.frame = data;
      f.have_frame = true;
    }
    // "JUNK" and everything else is skipped.
    p += 8 + size + (size & 1);
  }
}

void put32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

bool looks_like_avi(std::span<const uint8_t> d) { return tag(d, 0, "RIFF") && tag(d, 8, "AVI "); }

bool avi_first_frame(std::span<const uint8_t> d, std::vector<uint8_t>& bmp, size_t& consumed) {
  bmp.clear();
  if (!looks_like_avi(d) || d.size() < 12) return false;
  const uint32_t riff_size = u32(d, 4);
  const size_t end = riff_size >= 4 && riff_size <= d.size() - 8 ? 8 + size_t(riff_size) : d.size();
  const std::span<const uint8_t> body = d.subspan(12, end - 12);
  // The main header must come in a "LIST" "hdrl".
  if (!tag(body, 0, "LIST") || !tag(body, 8, "hdrl") || !tag(body, 12, "avih")) return false;
  Found f;
  walk(body, f, 0);
  if (!f.main_header || f.width < 5 || f.width > 32768 || f.height < 5 || f.height > 32768) return false;
  if (f.format.size() < 40 || !f.have_frame) return false;
  const uint32_t file_size = 14 + uint32_t(f.format.size()) + uint32_t(f.frame.size());
  bmp.reserve(file_size);
  bmp.push_back('B');
  bmp.push_back('M');
  put32(bmp, file_size);
  put32(bmp, 0);
  put32(bmp, 14 + uint32_t(f.format.size()));
  bmp.insert(bmp.end(), f.format.begin(), f.format.end());
  // The stream format's own header size decides where its colours start;
  // a format chunk holds exactly the header and the colours.
  if (u32(f.format, 0) > f.format.size()) return false;
  bmp.insert(bmp.end(), f.frame.begin(), f.frame.end());
  consumed = end;
  return true;
}

}  // namespace zk
