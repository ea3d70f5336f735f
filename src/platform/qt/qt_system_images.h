// Icons and cursors of pictures as Qt objects. The handles the runtime keeps
// in a picture record are pointers to a QIcon or a QCursor, released with
// the picture (the arrow cursor is shared and lives as long as the process).
#pragma once

#include "pictures/icon_file.h"

namespace zk::platform::qt {

class QtSystemImageMaker : public SystemImageMaker {
 public:
  uintptr_t make_icon(std::span<const uint8_t> icon_file, const uint32_t* argb) override;
  uintptr_t make_cursor(const CursorImage& cursor) override;
  uintptr_t arrow_cursor() override;
  void release(uintptr_t icon, uintptr_t cursor) override;
};

}  // namespace zk::platform::qt
