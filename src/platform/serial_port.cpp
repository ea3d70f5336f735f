/*
 * Drives a Linux terminal device as a serial line and maps port names to device paths.
 * open_terminal_port opens the device, hands it to a TerminalPort and makes it raw by reading its
 * settings and writing them back. From then on the port reports the settings it was last given. A
 * hang-up or a hard I/O error sets gone_, which is not cleared again: reads, writes and settings
 * calls then fail or do nothing.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/settings.h"

namespace zk::platform {

namespace {

struct Speed {
  uint32_t baud;
  speed_t code;
};
const Speed kSpeeds[] = {{50, B50},       {75, B75},       {110, B110},     {134, B134},       {150, B150},
                         {200, B200},     {300, B300},     {600, B600},     {1200, B1200},     {1800, B1800},
                         {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400},
                         {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};

// The standard speed nearest to `baud`.
speed_t speed_for(uint32_t baud) {
  const Speed* best = &kSpeeds[0];
  for (const Speed& s : kSpeeds) {
    // The values are unsigned, so the smaller is taken from the larger. The strict comparison lets
    // the slower speed win a tie: 14400 is 4800 away from both 9600 and 19200 and gives 9600.
    if ((s.baud > baud ? s.baud - baud : baud - s.baud) < (best->baud > baud ? best->baud - baud : baud - best->baud)) {
      best = &s;
    }
  }
  return best->code;
}

class TerminalPort final : public SerialPort {
 public:
  // Takes ownership of the descriptor; the destructor closes it.
  explicit TerminalPort(int fd) : fd_(fd) {}
  ~TerminalPort() override { ::close(fd_); }

  bool get_settings(LineSettings& s) override {
    termios t;
    if (gone_ || tcgetattr(fd_, &t) != 0) return false;
    // Once set, the settings are what was set: a terminal holds only part
    // of them, and a pseudo-terminal reports 8 data bits without parity
    // whatever it was given.
    if (configured_) {
      s = kept_;
      return true;
    }
    // What the terminal cannot tell, such as the flow-control fields, keeps its default; so does a
    // speed that is not in kSpeeds (1200).
    s = kept_;
    const speed_t speed = cfgetospeed(&t);
    for (const Speed& sp : kSpeeds) {
      if (sp.code == speed) s.baud = sp.baud;
    }
    switch (t.c_cflag & CSIZE) {
      case CS5: s.data_bits = 5; break;
      case CS6: s.data_bits = 6; break;
      case CS7: s.data_bits = 7; break;
      default: s.data_bits = 8; break;
    }
    if (!(t.c_cflag & PARENB)) s.parity = 0;
    else if (t.c_cflag & CMSPAR) s.parity = (t.c_cflag & PARODD) ? 3 : 4;
    else s.parity = (t.c_cflag & PARODD) ? 1 : 2;
    // CSTOPB stands for one and a half stop bits with 5 data bits and for two otherwise.
    s.stop_bits = (t.c_cflag & CSTOPB) ? (s.data_bits == 5 ? 1 : 2) : 0;
    return true;
  }

  bool set_settings(const LineSettings& s) override {
    termios t;
    if (gone_ || tcgetattr(fd_, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // The old framing bits must go first, because the lines below only add bits.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= s.data_bits == 5 ? CS5 : s.data_bits == 6 ? CS6 : s.data_bits == 7 ? CS7 : CS8;
    if (s.parity != 0) t.c_cflag |= PARENB;
    if (s.parity == 1 || s.parity == 3) t.c_cflag |= PARODD;
    if (s.parity == 3 || s.parity == 4) t.c_cflag |= CMSPAR;
    if (s.stop_bits != 0) t.c_cflag |= CSTOPB;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.parity_check) t.c_iflag |= INPCK;
    // With both at 0 a read returns at once; the 100 ms wait is left to poll.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed_for(s.baud));
    cfsetospeed(&t, speed_for(s.baud));
    if (tcsetattr(fd_, TCSANOW, &t) != 0) {
      // A device that frames only 8-bit bytes without parity (a
      // pseudo-terminal) refuses the whole request; the rest still holds,
      // and the masks of the data bits apply to the bytes.
      t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
      t.c_cflag |= CS8;
      if (tcsetattr(fd_, TCSANOW, &t) != 0) return false;
    }
    // Kept as asked, not as rounded: after a request for 14400 baud the line runs at 9600, yet
    // get_settings answers 14400. A refused request returns earlier and leaves the previous
    // settings in place.
    kept_ = s;
    configured_ = true;
    return true;
  }

  void purge() override {
    if (!gone_) tcflush(fd_, TCIOFLUSH);
  }

  bool read_byte(uint8_t& b) override {
    if (gone_) return false;
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, 100);
    if (r <= 0) return false;
    // Input is looked at before the hang-up flags, so bytes that came in before a hang-up can
    // still be read.
    if (p.revents & POLLIN) {
      const ssize_t n = ::read(fd_, &b, 1);
      if (n == 1) return true;
      if (n < 0 && errno != EAGAIN && errno != EINTR) gone_ = true;
      return false;
    }
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) gone_ = true;
    return false;
  }

  void write_byte(uint8_t b) override {
    if (gone_) return;
    pollfd p{fd_, POLLOUT, 0};
    // A byte the device cannot take within 100 ms is dropped, and the caller is not told.
    if (::poll(&p, 1, 100) <= 0) return;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      gone_ = true;
      return;
    }
    if (::write(fd_, &b, 1) < 0 && errno != EAGAIN && errno != EINTR) gone_ = true;
  }

  int waiting() override {
    if (gone_) return 0;
    pollfd p{fd_, POLLIN, 0};
    // A hang-up counts only once no input is left.
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN)) {
      gone_ = true;
      return 0;
    }
    int n = 0;
    if (ioctl(fd_, FIONREAD, &n) != 0) return 0;
    return n;
  }

  bool cts() override { return line(TIOCM_CTS); }
  bool dsr() override { return line(TIOCM_DSR); }
  void set_rts(bool on) override { set_line(TIOCM_RTS, on); }
  void set_dtr(bool on) override { set_line(TIOCM_DTR, on); }
  bool gone() const override { return gone_; }

 private:
  bool line(int bit) {
    int m = 0;
    if (gone_ || ioctl(fd_, TIOCMGET, &m) != 0) return false;
    return (m & bit) != 0;
  }
  void set_line(int bit, bool on) {
    // These requests change just the given bit, so RTS and DTR do not disturb each other.
    if (!gone_) (void)ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit);
  }

  int fd_;
  bool gone_ = false;
  bool configured_ = false;
  LineSettings kept_;
};

}  // namespace

std::unique_ptr<SerialPort> open_terminal_port(const std::string& path) {
  if (path.empty()) return nullptr;
  // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps the
  // open from waiting for a carrier.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!isatty(fd) || ioctl(fd, TIOCEXCL) != 0) {
    ::close(fd);
    return nullptr;
  }
  // The port owns fd from here on, so the returns below must not close it.
  auto port = std::make_unique<TerminalPort>(fd);
  // Raw mode from the start; the settings are the device's own.
  LineSettings s;
  termios t;
  if (tcgetattr(fd, &t) != 0) return nullptr;
  if (!port->get_settings(s) || !port->set_settings(s)) return nullptr;
  return port;
}

std::string serial_device_for(const std::string& port_name) {
  std::string key = port_name;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  // Loaded afresh on each call, so an edited mapping applies to the next lookup.
  const Settings settings = Settings::load(settings_path());
  if (auto mapped = settings.get(kSerialSection, key)) return *mapped;
  if (key.size() > 3 && key.compare(0, 3, "com") == 0 &&
      std::all_of(key.begin() + 3, key.end(), [](unsigned char c) { return std::isdigit(c); })) {
    // "com1" gives /dev/ttyS0 and "com256" gives /dev/ttyS255; "com0" and "com257" fall through to
    // the empty result. A number too long for a long is clamped by strtol and falls outside the
    // range too.
    const long n = std::strtol(key.c_str() + 3, nullptr, 10);
    if (n >= 1 && n <= 256) return "/dev/ttyS" + std::to_string(n - 1);
  }
  return std::string();
}

}  // namespace zk::platform
