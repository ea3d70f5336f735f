// Files handed to the runtime as its program: each input is read as a
// Windows executable's section table, as the trailer of a joined
// executable, as a settings store and as a locale name. Bad input must be
// refused with DamagedImage (or ignored, for settings and locales); every
// memory or undefined-behaviour fault is a finding.
#include <cstdint>
#include <span>
#include <string>

#include "frame/image_source.h"
#include "image/image_view.h"
#include "platform/settings.h"
#include "platform/system_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  try {
    const std::span<const uint8_t> section = zk::pe_image_section(bytes);
    // The section lies inside the file.
    if (section.data() < data || section.data() + section.size() > data + size) __builtin_trap();
  } catch (const zk::image::DamagedImage&) {
  }
  if (size >= zk::kJoinTrailerSize) {
    try {
      const auto joined = zk::parse_join_trailer(bytes.subspan(size - zk::kJoinTrailerSize), size);
      if (joined && joined->runtime_size + joined->image_size + zk::kJoinTrailerSize != size)
        __builtin_trap();
    } catch (const zk::image::DamagedImage&) {
    }
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  const zk::platform::Settings s = zk::platform::Settings::parse(text);
  // What was stored reads back the same.
  if (zk::platform::Settings::parse(s.serialise()).serialise() != s.serialise()) __builtin_trap();
  (void)s.get_u32(zk::platform::kMachineSection, zk::platform::kLanguageKey);
  (void)zk::platform::language_id_of_locale(text);
  (void)zk::platform::ansi_code_page_of_locale(text);
  (void)zk::platform::parse_release(text);
  return 0;
}
