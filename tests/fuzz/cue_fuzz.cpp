// The cue sheet reader over arbitrary text. The first four bytes give the
// size of every file the sheet names, whose sectors start after a 44-byte
// header (a name containing "gone" is not there). What it accepts must be a disc that the image drive can read
// without leaving its files: tracks in order, at least a sector long,
// extents that cover the disc without holes and stay inside their files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/cue_sheet.h"

using namespace zk::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int64_t bytes = int64_t(uint32_t(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24));
  const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
  const CueResult r = parse_cue(text, "/cd", [bytes](const std::string& p, bool wave) -> CueFile {
    if (p.find("gone") != std::string::npos) return {};
    (void)wave;
    return {bytes, 44};  // every file's sectors after a 44-byte header
  });
  if (r.status != CueStatus::Ok) return 0;
  const CueDisc& d = r.disc;
  if (d.tracks.empty() || d.tracks.size() > size_t(kCdMaxTracks)) std::abort();
  if (d.sectors <= 0 || d.sectors > kCdMaxSectors) std::abort();
  int32_t at = d.tracks[0].start;
  for (const CdTrack& t : d.tracks) {
    if (t.start != at || t.length < 1) std::abort();
    at += t.length;
  }
  if (at != d.sectors) std::abort();
  int32_t next = 0;
  for (const CdExtent& e : d.extents) {
    if (e.start != next || e.length < 1) std::abort();
    next += e.length;
    if (e.file >= 0) {
      if (size_t(e.file) >= d.files.size() || e.offset < 0) std::abort();
      const int64_t last = e.offset + int64_t(e.length - 1) * e.stride + kCdSectorBytes;
      if (e.offset < 44 || last > 44 + bytes) std::abort();
    }
  }
  if (next != d.sectors) std::abort();
  return 0;
}
