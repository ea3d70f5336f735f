// A serial device as the serial-port elements use it: line settings in one
// structure, single bytes with a 100 ms time-out, the input count, modem
// lines and the RTS and DTR outputs. On Linux a terminal device in raw mode.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zk::platform {

struct LineSettings {
  uint32_t baud = 1200;
  bool binary = false;
  bool parity_check = false;
  bool cts_flow = false;
  bool dsr_flow = false;
  uint8_t dtr_control = 0;
  bool dsr_sensitivity = false;
  bool continue_on_xoff = false;
  bool xon_out = false;
  bool xon_in = false;
  bool replace_errors = false;
  bool discard_nulls = false;
  uint8_t rts_control = 0;
  bool abort_on_error = false;
  uint8_t data_bits = 8;
  uint8_t parity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t stop_bits = 0;  // 0 one, 1 one and a half, 2 two
  uint8_t error_char = 0;
  uint8_t eof_char = 0;
  bool operator==(const LineSettings&) const = default;
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  virtual bool get_settings(LineSettings& s) = 0;
  virtual bool set_settings(const LineSettings& s) = 0;
  // Drops what waits in both directions.
  virtual void purge() = 0;
  // One byte within 100 ms; false when none came (or the device is gone).
  virtual bool read_byte(uint8_t& b) = 0;
  virtual void write_byte(uint8_t b) = 0;
  // Bytes waiting to be read.
  virtual int waiting() = 0;
  virtual bool cts() = 0;
  virtual bool dsr() = 0;
  virtual void set_rts(bool on) = 0;
  virtual void set_dtr(bool on) = 0;
  // The device went away (unplugged, hung up): the port is dead.
  virtual bool gone() const = 0;
};

// Opens a terminal device by path for exclusive use, in raw mode; null when
// it does not exist, is no terminal or is in use.
std::unique_ptr<SerialPort> open_terminal_port(const std::string& path);

// The device of a port name ("COM1", upper case, no spaces): the settings
// store's [serial] section maps a name (in lower case) to a device path
// (for /dev/ttyUSB0, /dev/ttyACM0, ...); otherwise COMn is /dev/ttyS(n-1).
// Empty for any other name.
std::string serial_device_for(const std::string& port_name);

inline constexpr const char* kSerialSection = "serial";

}  // namespace zk::platform
