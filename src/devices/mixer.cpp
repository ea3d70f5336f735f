/*
 * Keeps one path of choices through the sound mixers, from device to destination, source, control
 * and item, and reads or writes the value at its end. The first use enumerates the devices through
 * ready and opens device 0. Choosing at one level clears the levels below and picks defaults for
 * them: open_device calls choose_destination, which calls choose_source, which calls
 * choose_control. All of this sits in the single State behind g, and the routines in the table at
 * the end only pass operands in and results out.
 */
#include "devices/mixer.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "compiler/routines.h"
#include "platform/backend.h"
#include "platform/codepage.h"
#include "values/number_rules.h"
#include "values/text_operands.h"
#include "values/text_state.h"

namespace zk::mixer {

namespace {

using platform::MixerControl;
using platform::MixerLine;
namespace control_type_bits = platform::mixer_control;

struct Line {
  std::string name;  // in the current code page
  uint32_t line_id = 0;
  uint32_t component_type = 0;
  int32_t channels = 1;
  int32_t connections = 0;
  int32_t destination = 0;
  int32_t source = -1;       // -1: the destination itself
  int32_t first_source = 0;  // a destination's first source in the flat list
};

// One control of the current line, with its limits adjusted so that range and step are not 0;
// value and set_value divide by them.
struct Control {
  std::string name;
  uint32_t id = 0;
  uint32_t type = 0;
  int32_t channels = 1;
  int32_t items = 1;
  int64_t minimum = 0;
  int64_t maximum = 1;
  int64_t range = 1;
  long double step = 1;
};

// The indices use -1 for no choice, and line points into the flat list whether a destination or a
// source is chosen. open can be null while the lists are still filled, as after close, so it is
// tested before the device is used.
struct State {
  bool initialised = false;
  std::vector<platform::MixerDeviceInfo> devices;
  Text device_list;
  int32_t device = -1;
  std::unique_ptr<platform::MixerDevice> open;
  std::vector<Line> lines;  // destinations first, then each one's sources
  int32_t destinations = 0;
  Text destination_list;
  int32_t destination = -1;
  Text source_list;
  int32_t source = -1;
  int32_t line = -1;
  std::vector<Control> controls;
  Text control_list;
  int32_t control = -1;
  std::vector<std::string> items;
  Text item_list;
  int32_t item = 0;
  int32_t channel = 0;
};

// The object is never destroyed, so leaving the program does not close the device through it;
// close, reset or a change of device does.
State& g() {
  static State* s = new State();
  return *s;
}

// Names are kept in the program's code page because they are compared byte for byte with its
// texts.
std::string local(const std::string& utf8) { return platform::from_utf8(utf8, text_state().code_page); }

// Every name ends with a line break, the last one too: A and B give "A\r\nB\r\n".
Text list_text(const std::vector<std::string>& names) {
  Text t;
  for (const std::string& n : names) {
    t.append_bytes(n.data(), int(n.size()));
    t.append_chars("\r\n");
  }
  return t;
}

// Nearest integer, ties to even.
long double round_even(long double x) { return std::nearbyintl(x); }

// Item 0 is the default for the next control. The channel is left as it is, since it is chosen
// independently of the control.
void clear_control() {
  State& s = g();
  s.control = -1;
  s.items.clear();
  s.item_list = Text();
  s.item = 0;
}

void clear_line() {
  State& s = g();
  s.line = -1;
  s.controls.clear();
  s.control_list = Text();
  clear_control();
}

void choose_control(int32_t k) {
  State& s = g();
  clear_control();
  // An index out of range means no control, which is how a name or type that was not found clears
  // the choice.
  if (k < 0 || k >= int32_t(s.controls.size())) return;
  s.control = k;
  const Control& c = s.controls[size_t(k)];
  if (c.items > 1 && s.open) {
    std::vector<std::string> names;
    // If the names cannot be read the list stays empty, but item 0 remains selected and usable.
    if (s.open->get_item_names(c.id, names))
      for (const std::string& n : names) s.items.push_back(local(n));
    s.item_list = list_text(s.items);
  }
}

// Source j of the current destination (outside its sources: the
// destination itself) becomes the current line.
void choose_source(int32_t j) {
  State& s = g();
  if (s.destination < 0) return;
  clear_line();
  const Line& dst = s.lines[size_t(s.destination)];
  // Any index outside the sources, -1 by convention, selects the destination's own line and its
  // controls.
  if (j < 0 || j >= dst.connections) {
    s.source = -1;
    s.line = s.destination;
  } else {
    s.source = j;
    s.line = dst.first_source + j;
  }
  const Line& line = s.lines[size_t(s.line)];
  std::vector<std::string> names;
  if (s.open)
    for (const MixerControl& m : s.open->controls(line.line_id)) {
      Control c;
      c.name = local(m.name);
      c.id = m.id;
      c.type = m.type;
      // A uniform control has one value for all channels, so it counts as having a single one.
      c.channels = m.uniform ? 1 : line.channels;
      c.items = m.items > 1 ? m.items : 1;
      c.minimum = m.minimum;
      // Equal limits are spread by 1 to keep range from being 0.
      c.maximum = m.maximum == m.minimum ? m.minimum + 1 : m.maximum;
      c.range = c.maximum - c.minimum;
      // Without a step count each unit is a step; a range of 100 in 10 steps gives steps of 10.
      c.step = m.steps == 0 ? 1.0L : static_cast<long double>(c.range) / m.steps;
      names.push_back(c.name);
      s.controls.push_back(c);
    }
  s.control_list = list_text(names);
  // The first control becomes current, or none when the line has no controls.
  choose_control(0);
}

void choose_destination(int32_t i) {
  State& s = g();
  s.source_list = Text();
  s.source = -1;
  // Clearing comes before the range check, so an invalid index leaves no destination, line or
  // control chosen.
  clear_line();
  if (i < 0 || i >= s.destinations) {
    s.destination = -1;
    return;
  }
  s.destination = i;
  const Line& dst = s.lines[size_t(i)];
  std::vector<std::string> names;
  for (int32_t j = 0; j < dst.connections; ++j) names.push_back(s.lines[size_t(dst.first_source + j)].name);
  s.source_list = list_text(names);
  choose_source(-1);
}

Line line_of(const MixerLine& m, int32_t d, int32_t src) {
  Line l;
  l.name = local(m.name);
  l.line_id = m.line_id;
  l.component_type = m.component_type;
  l.channels = m.channels < 1 ? 1 : m.channels;
  // Only a destination keeps a connection count, and a negative one becomes 0, so loops over a
  // line's sources need no further check.
  l.connections = src < 0 && m.connections > 0 ? m.connections : 0;
  l.destination = d;
  l.source = src;
  return l;
}

// A line the device could not describe: no name, no sources, no controls.
Line unknown_line(int32_t d, int32_t src) {
  Line l;
  l.destination = d;
  l.source = src;
  return l;
}

void open_device(int32_t d) {
  State& s = g();
  if (s.devices.empty()) return;
  // Out-of-range numbers go to the nearest device. Choosing the device that is already current
  // returns early and keeps the choices below it.
  if (d > int32_t(s.devices.size()) - 1) d = int32_t(s.devices.size()) - 1;
  if (d < 0) d = 0;
  if (d == s.device) return;
  // The old device is released before the new one is opened, and the lists that described it are
  // emptied with it.
  s.open.reset();
  s.device = -1;
  s.lines.clear();
  s.destinations = 0;
  s.destination_list = Text();
  s.destination = -1;
  s.source_list = Text();
  s.source = -1;
  clear_line();
  s.open = platform::backend().open_mixer(s.devices[size_t(d)].id);
  if (!s.open) return;
  // Set only after opening worked; after a failure it stays -1, so the same device can be tried
  // again.
  s.device = d;
  const int32_t count = s.devices[size_t(d)].destinations;
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) {
    const std::optional<MixerLine> m = s.open->destination(i);
    // A line that cannot be described still takes its place, so destination i is always at index
    // i.
    s.lines.push_back(m ? line_of(*m, i, -1) : unknown_line(i, -1));
    names.push_back(s.lines.back().name);
  }
  s.destinations = count;
  for (int32_t i = 0; i < count; ++i) {
    // Sources are appended after all destinations. Two destinations with 3 and 1 sources take
    // indices 0 and 1, their sources start at 2 and 5, and the list has 6 lines.
    s.lines[size_t(i)].first_source = int32_t(s.lines.size());
    const int32_t sources = s.lines[size_t(i)].connections;
    for (int32_t j = 0; j < sources; ++j) {
      const std::optional<MixerLine> m = s.open->source(i, j);
      s.lines.push_back(m ? line_of(*m, i, j) : unknown_line(i, j));
    }
  }
  s.destination_list = list_text(names);
  choose_destination(0);
}

// The first use enumerates the devices and opens device 0.
State& ready() {
  State& s = g();
  if (!s.initialised) {
    // Set before the work, so an empty device list is not enumerated again until reset.
    s.initialised = true;
    s.devices = platform::backend().mixer_devices();
    std::vector<std::string> names;
    for (const auto& d : s.devices) names.push_back(local(d.name));
    s.device_list = list_text(names);
    open_device(0);
  }
  return s;
}

// The pointer is into the controls list and is valid only until another line or device is chosen.
// Null covers both a closed device and no chosen control.
const Control* current_control() {
  State& s = ready();
  if (!s.open || s.control < 0) return nullptr;
  return &s.controls[size_t(s.control)];
}

bool is_boolean(const Control& c) {
  return (c.type & control_type_bits::kUnitMask) == control_type_bits::kUnitBoolean;
}

// The channels to read and write (1: all as one) and the index of the
// current channel's current item among them; false without a valid item.
bool layout(const Control& c, int32_t& channels, size_t& index) {
  const State& s = g();
  // A channel number the control does not have means all channels together, so one stored choice
  // serves controls with different channel counts.
  const bool one = s.channel < 0 || s.channel >= c.channels;
  channels = one ? 1 : c.channels;
  // The item choice matters only for controls with several items; others use their single one even
  // when the stored item is -1.
  const int32_t item = c.items > 1 ? s.item : 0;
  if (item < 0 || item >= c.items) return false;
  // Values are grouped by channel: with 4 items, channel 1 and item 2 are at 1 * 4 + 2 = 6.
  index = size_t(one ? 0 : s.channel) * size_t(c.items) + size_t(item);
  return true;
}

// Keeps the low 32 bits, so a type written as a negative number matches the unsigned one with the
// same bits.
uint32_t type_operand(int64_t t) { return uint32_t(t); }

}  // namespace

Text device_list() { return ready().device_list; }

void select_device(const Text& name) {
  State& s = ready();
  int32_t found = 0;
  // Searches from the end, so of several later devices with the same name the last is chosen,
  // while the other lists take the first. Device 0 needs no test, being the result when nothing
  // matches.
  for (int32_t d = int32_t(s.devices.size()) - 1; d >= 1; --d)
    if (local(s.devices[size_t(d)].name) == name.view()) {
      found = d;
      break;
    }
  open_device(found);
}

Text destination_list() { return ready().destination_list; }

void select_destination(const Text& name) {
  State& s = ready();
  int32_t found = -1;
  for (int32_t i = 0; i < s.destinations; ++i)
    if (s.lines[size_t(i)].name == name.view()) {
      found = i;
      break;
    }
  choose_destination(found);
}

Text source_list() { return ready().source_list; }

void select_source(const Text& name) {
  State& s = ready();
  if (s.destination < 0) return;
  int32_t found = -1;
  // An empty name asks for the destination itself. It is not searched for, because a source that
  // could not be described has an empty name and would match.
  if (name.length() > 0) {
    const Line& dst = s.lines[size_t(s.destination)];
    for (int32_t j = 0; j < dst.connections; ++j)
      if (s.lines[size_t(dst.first_source + j)].name == name.view()) {
        found = j;
        break;
      }
  }
  choose_source(found);
}

int64_t line_type() {
  State& s = ready();
  if (s.line < 0) return -1;
  return s.lines[size_t(s.line)].component_type;
}

void select_line_type(int64_t type) {
  State& s = ready();
  // Destinations stand first in the list, so one of this type is preferred to a source of the same
  // type.
  for (const Line& l : s.lines)
    if (l.component_type == type_operand(type)) {
      // The destination must be chosen first, as l.source counts within it. Neither call changes
      // the list of lines, so l stays valid between them.
      choose_destination(l.destination);
      choose_source(l.source);
      return;
    }
  choose_destination(-1);
}

Text control_list() { return ready().control_list; }

void select_control(const Text& name) {
  State& s = ready();
  // With no destination there are no controls to search, so the first destination is taken.
  if (s.destination < 0) choose_destination(0);
  int32_t found = -1;
  for (size_t k = 0; k < s.controls.size(); ++k)
    if (s.controls[k].name == name.view()) {
      found = int32_t(k);
      break;
    }
  choose_control(found);
}

int64_t control_type() {
  const Control* c = current_control();
  return c ? int64_t(c->type) : -1;
}

void select_control_type(int64_t type) {
  State& s = ready();
  int32_t found = -1;
  for (size_t k = 0; k < s.controls.size(); ++k)
    if (s.controls[k].type == type_operand(type)) {
      found = int32_t(k);
      break;
    }
  choose_control(found);
}

double value() {
  const Control* c = current_control();
  if (!c) return 0;
  int32_t channels = 1;
  size_t index = 0;
  int64_t v = 0;
  std::vector<int64_t> values;
  // If the item is invalid or the read fails, v stays 0 and is converted like a stored 0.
  if (layout(*c, channels, index) && g().open->get_values(c->id, channels, values) && index < values.size())
    v = values[index];
  if (is_boolean(*c)) return v != 0 ? 1 : 0;
  // Rounds to a whole step before scaling to the range: with limits 0 and 100 and steps of 10, a
  // stored 47 becomes 5 steps and reads as 0.5.
  const long double steps = round_even(static_cast<long double>(v - c->minimum) / c->step);
  return static_cast<double>(steps * c->step / static_cast<long double>(c->range));
}

void set_value(double x) {
  const Control* c = current_control();
  if (!c) return;
  if (!(x > 0)) x = 0;  // NaN too
  if (x > 1) x = 1;
  int32_t channels = 1;
  size_t index = 0;
  if (!layout(*c, channels, index)) return;
  // The values of all channels and items in the layout are read and written back as one block, so
  // those not being changed keep theirs.
  const size_t count = size_t(channels) * size_t(c->items);
  std::vector<int64_t> values;
  const bool read = g().open->get_values(c->id, channels, values) && values.size() == count;
  if (!read) values.assign(count, 0);
  // A value that cannot be read counts as the largest int32, so that the
  // new one is written.
  const int64_t old = read ? values[index] : std::numeric_limits<int32_t>::max();
  int64_t stored = 0;
  const bool list = c->items > 1;
  if (is_boolean(*c)) {
    stored = x > 0.5 ? 1 : 0;
    if (list && c->type >= control_type_bits::kListFirst && c->type <= control_type_bits::kListLast) {
      // A single-select list: an item is never switched off, and switching
      // one on switches the channel's others off.
      if (stored == 0) return;
      if (old == 0) {
        // Start of the current channel's group: index 6 with 4 items gives 4, so items 4 to 7 are
        // cleared before the new one is switched on below.
        const size_t first = index - index % size_t(c->items);
        for (size_t i = first; i < first + size_t(c->items); ++i) values[i] = 0;
      }
    }
    if (stored == old) return;
  } else {
    const long double new_steps = round_even(x * static_cast<long double>(c->range) / c->step);
    // Compares in steps, not raw values: with steps of 10 over 0 ... 100 and a stored 47, setting
    // 0.52 gives 5 steps on both sides and nothing is written, while 0.58 gives 6 and stores 60.
    if (new_steps == round_even(static_cast<long double>(old - c->minimum) / c->step)) return;
    stored = int64_t(round_even(new_steps * c->step + static_cast<long double>(c->minimum)));
  }
  // Without the old values the other channels take the new one too (items
  // of a list stay off).
  if (!read && !list) values.assign(count, stored);
  values[index] = stored;
  g().open->set_values(c->id, channels, values);
}

Text item_list() { return ready().item_list; }

void select_item(const Text& name) {
  State& s = ready();
  const Control* c = current_control();
  if (!c || c->items <= 1) return;
  // An unknown name leaves -1, for which layout fails: the value is then taken from 0 and setting
  // it does nothing.
  s.item = -1;
  for (size_t i = 0; i < s.items.size(); ++i)
    if (s.items[i] == name.view()) {
      s.item = int32_t(i);
      break;
    }
}

int32_t channel_count() {
  const Control* c = current_control();
  return c ? c->channels : 0;
}

// Any number is stored unchecked; layout decides at each use whether the current control has that
// channel. The choice outlasts a change of device.
void select_channel(int32_t channel) {
  ready();
  g().channel = channel;
}

// The lists and choices stay readable, but without an open device current_control gives null and
// values read as 0.
void close() { g().open.reset(); }

void reset() { g() = State(); }

namespace {

using interp::run_num;

int64_t number_operand() {
  const long double v = run_num();
  // The comparison is also false for NaN. The bound lies below the int64 limit of about 9.22e18,
  // so the conversion cannot overflow.
  if (!(std::fabs(v) < 9e18L)) return -1;
  return int64_t(round_even(v));
}

void mix_device_set() { select_device(values::run_text()); }
void mix_device_get(void* holder) { values::text_result(holder) = device_list(); }
void mix_dst_set() { select_destination(values::run_text()); }
void mix_dst_get(void* holder) { values::text_result(holder) = destination_list(); }
void mix_src_set() { select_source(values::run_text()); }
void mix_src_get(void* holder) { values::text_result(holder) = source_list(); }
void mix_line_type_set() { select_line_type(number_operand()); }
long double mix_line_type_get() { return line_type(); }
void mix_control_set() { select_control(values::run_text()); }
void mix_control_get(void* holder) { values::text_result(holder) = control_list(); }
void mix_control_type_set() { select_control_type(number_operand()); }
long double mix_control_type_get() { return control_type(); }
void mix_value_set() { set_value(static_cast<double>(run_num())); }
long double mix_value_get() { return value(); }
void mix_item_set() { select_item(values::run_text()); }
void mix_item_get(void* holder) { values::text_result(holder) = item_list(); }
void mix_channel_set() { select_channel(integer_operand(run_num())); }
// Setting this routine chooses a channel, but reading it gives the number of channels of the
// current control, not the choice.
long double mix_channel_get() { return channel_count(); }

using namespace routines;
const RoutineEntry kMixer[] = {
    set_get(code::mix_device, Kind::Text, mix_device_set, mix_device_get),
    set_get(code::mix_dst, Kind::Text, mix_dst_set, mix_dst_get),
    set_get(code::mix_src, Kind::Text, mix_src_set, mix_src_get),
    set_get(code::mix_line_type, mix_line_type_set, mix_line_type_get),
    set_get(code::mix_control, Kind::Text, mix_control_set, mix_control_get),
    set_get(code::mix_control_type, mix_control_type_set, mix_control_type_get),
    set_get(code::mix_value, mix_value_set, mix_value_get),
    set_get(code::mix_item, Kind::Text, mix_item_set, mix_item_get),
    set_get(code::mix_channel, mix_channel_set, mix_channel_get),
};

}  // namespace

}  // namespace zk::mixer

namespace zk {
std::span<const RoutineEntry> mixer_routines() { return mixer::kMixer; }
}  // namespace zk
