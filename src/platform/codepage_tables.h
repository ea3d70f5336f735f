// The code pages program texts use, built into the runtime (written at
// build time from ICU by src/platform/gen/codepages_gen.cpp), so that
// converting texts needs no library at start-up.
#pragma once

#include <array>
#include <cstdint>

namespace zk::platform {

struct BuiltInCodePage {
  int code_page;
  std::array<char16_t, 256> to_wide;  // U+FFFD where the byte is not defined
  std::array<bool, 256> defined;
  std::array<uint8_t, 256> upper;  // the byte's upper case within the page
  std::array<uint8_t, 256> lower;
};

extern const BuiltInCodePage kBuiltInCodePages[];
extern const int kBuiltInCodePageCount;

}  // namespace zk::platform
