/*
 * Keeps serial devices in a fixed table built at first use and sends each byte and setting through
 * the one selected entry. open() fills the first free slot and selects it. The setters for baud,
 * stop bits, data bits and parity change the stored settings and hand them to apply(), which
 * writes them to the device and reads back what it took. Reads, writes and settings fetch their
 * port through open_current(), so a device that has gone away is dropped at the next use and then
 * behaves like a closed port. The com_ functions at the end take operands from the running program
 * and are bound to routine codes by the table.
 */
#include "devices/serial.h"

#include <memory>
#include <string>

#include "compiler/routines.h"
#include "platform/codepage.h"
#include "platform/serial_port.h"
#include "values/number_rules.h"
#include "values/text_operands.h"
#include "values/text_state.h"

namespace zk::serial {

namespace {

using platform::LineSettings;

// A slot is free exactly when device is null. Closing leaves the settings behind, and open()
// overwrites them.
struct Port {
  std::unique_ptr<platform::SerialPort> device;
  LineSettings settings;
};

struct State {
  Port ports[kPorts];
  // Stays within 0 ... kPorts - 1, because open() and select() check it, but may point at a closed
  // slot after close().
  int32_t current = 0;
};

State& g() {
  // Allocated and not deleted, so static destruction at exit does not close ports behind the
  // runtime's back; close_all() does the closing.
  static State* s = new State();
  return *s;
}

// The current port when it is open and its device still there; a device
// that went away ends its port.
Port* open_current() {
  Port& p = g().ports[g().current];
  if (!p.device) return nullptr;
  if (p.device->gone()) {
    p.device.reset();
    return nullptr;
  }
  return &p;
}

// The same 1200 baud and 8 bits that baud() and data_bits() report when no port is open.
LineSettings fallback_settings() {
  LineSettings s;
  s = LineSettings{};
  s.baud = 1200;
  s.data_bits = 8;
  return s;
}

void apply(Port& p) {
  // A non-zero stop value depends on the data bits: it is 1 with 5 bits and 2 otherwise. Going
  // from 8 to 5 bits turns a stored 2 into 1, and going back turns it into 2 again.
  if (p.settings.stop_bits != 0) p.settings.stop_bits = p.settings.data_bits == 5 ? 1 : 2;
  p.device->purge();
  p.device->set_settings(p.settings);
  // The device may refuse or adjust a value, so the stored copy is read back and the getters
  // report what is really in force.
  if (!p.device->get_settings(p.settings)) p.settings = fallback_settings();
}

uint8_t data_mask(const Port& p) {
  switch (p.settings.data_bits) {
    case 5: return 0x1F;
    case 6: return 0x3F;
    case 7: return 0x7F;
    default: return 0xFF;
  }
}

}  // namespace

int32_t open(const Text& given) {
  std::string name;
  // The name ends at the first NUL; without one, find() gives npos and substr() takes the whole
  // text.
  for (char c : platform::to_utf8(given.view().substr(0, given.view().find('\0')), text_state().code_page)) {
    // The cast matters: toupper() is undefined for negative values, which bytes above 127 can be
    // where char is signed.
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') name += char(std::toupper(static_cast<unsigned char>(c)));
  }
  int32_t index = -1;
  for (int i = 0; i < kPorts; ++i) {
    if (!g().ports[i].device) {
      index = i;
      break;
    }
  }
  // A full table is refused before the device is touched. A failure here or in the opening below
  // leaves the current port as it was.
  if (index < 0) return -1;
  auto device = platform::open_terminal_port(platform::serial_device_for(name));
  if (!device) return -1;
  Port& p = g().ports[index];
  p.device = std::move(device);
  p.device->purge();
  g().current = index;
  LineSettings read;
  if (!p.device->get_settings(read)) read = fallback_settings();
  p.settings = read;
  // Baud rate, data bits, stop bits and parity stay as the device had them; only flow control,
  // error and line handling are forced. `read` keeps the original for the comparison at the end.
  LineSettings& s = p.settings;
  s.binary = true;
  s.replace_errors = true;
  s.error_char = 0xFF;
  s.eof_char = 0;
  s.cts_flow = s.dsr_flow = false;
  s.dtr_control = 0;
  s.dsr_sensitivity = false;
  s.xon_out = s.xon_in = false;
  s.discard_nulls = false;
  s.rts_control = 0;
  s.abort_on_error = false;
  // Settings that already match are not written again, which also spares the purge in apply().
  if (!(s == read)) apply(p);
  return index;
}

void close(int32_t index) {
  if (index < 0 || index >= kPorts) return;
  // The current index does not move, so after closing the current port the elements find no port
  // until open() or select() picks another.
  g().ports[index].device.reset();
}

void select(int32_t index) {
  if (index < 0 || index >= kPorts || !g().ports[index].device) return;
  g().current = index;
}

int32_t current() { return g().current; }

void write_byte(int32_t value) {
  Port* p = open_current();
  // The value is cut to a byte first and then to the data bits: 321 (0x141) becomes 0x41, also
  // with 7 bits.
  if (p) p->device->write_byte(uint8_t(value) & data_mask(*p));
}

void write_text(const Text& t) {
  Port* p = open_current();
  if (!p) return;
  for (char c : t.view()) p->device->write_byte(uint8_t(c) & data_mask(*p));
}

// Returns 0 without a port and on a time-out as well as for a received zero byte; input_waiting()
// tells beforehand whether something is there.
int32_t read_byte() {
  Port* p = open_current();
  if (!p) return 0;
  uint8_t b = 0;
  if (!p->device->read_byte(b)) b = 0;
  return b & data_mask(*p);
}

Text read_char() {
  Port* p = open_current();
  uint8_t b = uint8_t(read_byte());
  // Codes of 5 or 6 bits are lifted into the letter range: a received 1 becomes 0x41, "A". p
  // points into the table, so it stays valid even if read_byte() has just dropped the device.
  if (p && (p->settings.data_bits == 5 || p->settings.data_bits == 6)) b |= 0x40;
  return Text(std::string_view(reinterpret_cast<const char*>(&b), 1));
}

void set_baud(int32_t baud) {
  Port* p = open_current();
  // An unchanged rate returns early, because apply() would purge the device for nothing.
  if (!p || p->settings.baud == uint32_t(baud)) return;
  p->settings.baud = uint32_t(baud);
  apply(*p);
}
int32_t baud() {
  Port* p = open_current();
  return p ? int32_t(p->settings.baud) : 1200;
}

void set_two_stop_bits(bool on) {
  Port* p = open_current();
  if (!p) return;
  const uint8_t v = on ? (p->settings.data_bits == 5 ? 1 : 2) : 0;
  if (p->settings.stop_bits == v) return;
  p->settings.stop_bits = v;
  apply(*p);
}
bool two_stop_bits() {
  Port* p = open_current();
  return p && p->settings.stop_bits != 0;
}

void set_data_bits(int32_t bits) {
  Port* p = open_current();
  if (!p) return;
  bits = bits < 5 ? 5 : bits > 8 ? 8 : bits;
  if (p->settings.data_bits == bits) return;
  p->settings.data_bits = uint8_t(bits);
  apply(*p);
}
int32_t data_bits() {
  Port* p = open_current();
  return p ? p->settings.data_bits : 8;
}

void set_parity(int32_t parity) {
  Port* p = open_current();
  if (!p) return;
  if (parity > 4 || parity < 0) parity = 0;
  const bool check = parity != 0;
  // Parity kind and parity check are separate settings, so both must match before the write is
  // skipped.
  if (p->settings.parity == parity && p->settings.parity_check == check) return;
  p->settings.parity = uint8_t(parity);
  p->settings.parity_check = check;
  apply(*p);
}
int32_t parity() {
  Port* p = open_current();
  return p && p->settings.parity_check ? p->settings.parity : 0;
}

bool input_waiting() {
  Port* p = open_current();
  return p && p->device->waiting() > 0;
}

void set_rts(bool on) {
  Port* p = open_current();
  if (!p) return;
  // The line is driven directly, without apply() and its purge. The setting is stored too, so that
  // a later apply() writes the same state.
  p->settings.rts_control = on ? 1 : 0;
  p->device->set_rts(on);
}
bool cts() {
  Port* p = open_current();
  return p && p->device->cts();
}
void set_dtr(bool on) {
  Port* p = open_current();
  if (!p) return;
  p->settings.dtr_control = on ? 1 : 0;
  p->device->set_dtr(on);
}
bool dsr() {
  Port* p = open_current();
  return p && p->device->dsr();
}

void close_all() {
  for (Port& p : g().ports) p.device.reset();
  g().current = 0;
}

namespace {

using interp::run_flag;
using interp::run_num;

int32_t int_operand() { return integer_operand(run_num()); }

long double com_open() { return open(values::run_text()); }
void com_close() { close(int_operand()); }
void com_id_set() { select(int_operand()); }
long double com_id_get() { return current(); }
void com_num_set() { write_byte(int_operand()); }
long double com_num_get() { return read_byte(); }
void com_text_set() { write_text(values::run_text()); }
void com_text_get(void* holder) { values::text_result(holder) = read_char(); }
void com_baud_set() { set_baud(int_operand()); }
long double com_baud_get() { return baud(); }
void com_stop_set() { set_two_stop_bits(run_flag()); }
bool com_stop_get() { return two_stop_bits(); }
void com_bits_set() { set_data_bits(int_operand()); }
long double com_bits_get() { return data_bits(); }
void com_parity_set() { set_parity(int_operand()); }
long double com_parity_get() { return parity(); }
bool com_in_get() { return input_waiting(); }
void com_rts_set() { set_rts(run_flag()); }
// Setting and reading concern different lines: com_rts_set() drives RTS, while reading gives the
// other side's CTS. com_dtr pairs DTR with DSR in the same way.
bool com_rts_get() { return cts(); }
void com_dtr_set() { set_dtr(run_flag()); }
bool com_dtr_get() { return dsr(); }

using namespace routines;
const RoutineEntry kSerial[] = {
    number(code::com_open, com_open),
    command(code::com_close, com_close),
    set_get(code::com_id, com_id_set, com_id_get),
    set_get(code::com_num, com_num_set, com_num_get),
    set_get(code::com_text, Kind::Text, com_text_set, com_text_get),
    set_get(code::com_baud, com_baud_set, com_baud_get),
    set_get(code::com_stop, com_stop_set, com_stop_get),
    set_get(code::com_bits, com_bits_set, com_bits_get),
    set_get(code::com_parity, com_parity_set, com_parity_get),
    flag(code::com_in, com_in_get),
    set_get(code::com_rts, com_rts_set, com_rts_get),
    set_get(code::com_dtr, com_dtr_set, com_dtr_get),
};

}  // namespace

}  // namespace zk::serial

namespace zk {
std::span<const RoutineEntry> serial_routines() { return serial::kSerial; }
}  // namespace zk
