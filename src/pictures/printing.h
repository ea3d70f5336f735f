// Printing a background picture as one page, scaled by a whole number of
// quarters so that it fills as much of the page as it can.
#pragma once

#include "pictures/picture.h"
#include "platform/printing.h"

namespace zk {

// Where a w x h picture goes on a printable area of W x H device pixels:
// g quarters, g the largest (at least 1) at which (size x g + 2) / 4 stays
// within 95 % of the page in both directions; centred across, and down
// only on a page wider than high (else at the top).
platform::PagePlacement print_placement(int page_w, int page_h, int w, int h);

// Prints the picture through the platform; false when it is empty or
// nothing was printed.
bool print_background(Background b);

}  // namespace zk
