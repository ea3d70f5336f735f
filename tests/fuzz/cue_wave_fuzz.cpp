// The search for the data chunk of a WAVE file named by a cue sheet, over
// arbitrary bytes as the file: what it finds lies inside the file, after
// the RIFF header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/cue_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zk::platform::CueFile w = zk::platform::wave_data(
      [&](int64_t at, uint8_t* out, size_t n) {
        if (at < 0 || uint64_t(at) > size || n > size - size_t(at)) return false;
        std::memcpy(out, data + at, n);
        return true;
      },
      int64_t(size));
  if (w.bytes == -2) return 0;
  if (w.bytes < 0 || w.offset < 20 || w.offset + w.bytes > int64_t(size)) std::abort();
  return 0;
}
