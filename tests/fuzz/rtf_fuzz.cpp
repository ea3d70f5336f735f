// Rich text from anywhere (a program's texts, files it reads): the reader
// takes any bytes, gives no more text than its input holds, and what it
// gives written out as RTF reads back to the same runs. Every memory or
// undefined-behaviour fault, and every difference, is a finding.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/rich_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  for (const int cp : {1252, 1250}) {
    const zk::ui::RichText t = zk::ui::read_rtf(in, cp);
    if (t.plain().size() > size) std::abort();
    for (const zk::ui::RichRun& r : t.runs)
      if (r.text.empty()) std::abort();
    if (!(zk::ui::read_rtf(zk::ui::write_rtf(t, cp), cp) == t)) std::abort();
  }
  return 0;
}
