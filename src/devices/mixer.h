// The mixer elements: browsing the platform's mixer devices, their
// destination and source lines, the controls of the current line and the
// items of a control of several items, and the current control's value as
// a fraction 0 ... 1 in whole steps of the control. The state is built at
// the first use and lasts for the run; every element works on the current
// selection.
#pragma once

#include <cstdint>

#include "values/text.h"

namespace zk::mixer {

Text device_list();
void select_device(const Text& name);
Text destination_list();
void select_destination(const Text& name);
Text source_list();
void select_source(const Text& name);  // empty: the destination itself
// The current line's component type, -1 without one.
int64_t line_type();
void select_line_type(int64_t type);
Text control_list();
// Selects destination 0 first when no destination is selected.
void select_control(const Text& name);
int64_t control_type();
void select_control_type(int64_t type);
double value();
void set_value(double x);
Text item_list();
void select_item(const Text& name);
// The current control's channels (0 without one).
int32_t channel_count();
void select_channel(int32_t channel);

// Closes the open device (end of the run); the lists stay until reset.
void close();
// Back to the state before the first use (tests).
void reset();

}  // namespace zk::mixer
