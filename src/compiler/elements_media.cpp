// Elements of pictures, sprites, drawing, printing, the user interface,
// sound, devices, network games and 3D scenes.
#include "compiler/element_table.h"

namespace zk {

std::span<const ElementInfo> media_elements() { return {}; }

}  // namespace zk
