/*
 * Gives byte, word and block access to one read file and one write file, each with its own buffer
 * in a single shared state. Reads open the file on demand, refill the buffer around the position
 * and take bytes from it, low byte first for words. Writes gather in the buffer until the position
 * leaves it, it is full or flush_write() is called. Positions are kept apart from the descriptors,
 * so a file closed after idle ticks continues at the same place when next used. Names must be
 * changed only after close_files(), since an open descriptor is used without looking at its name.
 */
#include "system/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/codepage.h"
#include "platform/system_paths.h"
#include "platform/win_paths.h"
#include "values/text_state.h"

namespace zk::files {

namespace {

// Repeats short reads until count bytes are there or the file ends. An error after some bytes
// returns those bytes; -1 means that none were read.
ssize_t pread_all(int fd, uint8_t* dest, int64_t count, int64_t offset) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, dest + done, size_t(count - done), off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? ssize_t(done) : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return ssize_t(done);
}

// Refills the read buffer around the read position.
void refill() {
  FileState& s = state();
  // Position 20000 gives offset 4640, which leaves 46080 bytes from the position onward; below
  // 15360 the buffer starts at 0.
  s.read_offset = std::max<int64_t>(0, s.read_pos - kRefillBack);
  const ssize_t n = pread_all(s.read_fd, s.read_buffer.data(), kBufferSize, s.read_offset);
  if (n < 0) {
    s.read_fill = 0;
    set_error();
  } else {
    s.read_fill = n;
  }
}

bool buffered(const FileState& s) {
  // A position before the buffer gives a negative difference, which becomes a huge unsigned
  // number, so one comparison covers both ends. With read_fill 0 it is always false.
  return uint64_t(s.read_pos - s.read_offset) < uint64_t(s.read_fill);
}

}  // namespace

FileState& state() {
  static FileState s;
  return s;
}

void reset() {
  close_files();
  state() = FileState{};
}

Text current_directory_text() {
  return Text(std::string_view(platform::from_utf8(platform::current_directory(), text_state().code_page)));
}

Text temp_file_text() {
  return Text(std::string_view(platform::from_utf8(platform::temp_file_name("ZRK"), text_state().code_page)));
}

std::optional<std::string> host_path(const Text& name) {
  if (name.empty()) return std::nullopt;
  const std::string path = platform::to_utf8(name.view(), text_state().code_page);
  if (!platform::valid_windows_path(path) || platform::is_null_device(path)) return std::nullopt;
  return platform::linux_path(path);
}

bool null_device(const Text& name) {
  const std::string path = platform::to_utf8(name.view(), text_state().code_page);
  return platform::valid_windows_path(path) && platform::is_null_device(path);
}

Text program_name(std::string_view utf8) {
  const std::string bytes = platform::from_utf8(utf8, text_state().code_page);
  return Text(bytes);
}

Text trimmed(Text name) {
  name.trim_left();
  name.trim_right();
  return name;
}

bool read_only_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR);
}

bool open_read() {
  FileState& s = state();
  s.idle = kIdleTicks;
  if (s.read_fd >= 0) return true;
  // The null device is tested first because host_path returns nothing for it.
  const std::optional<std::string> path =
      null_device(s.read_name) ? std::optional<std::string>(kNullDevice) : host_path(s.read_name);
  if (!path) {
    set_error();
    return false;
  }
  const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  // Linux lets a folder be opened for reading, so folders are turned away here by their type.
  if (fd < 0 || fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (fd >= 0) close(fd);
    set_error();
    return false;
  }
  if (s.read_buffer.empty()) s.read_buffer.resize(size_t(kBufferSize));
  s.read_fd = fd;
  s.read_fill = 0;
  return true;
}

bool open_write() {
  FileState& s = state();
  s.idle = kIdleTicks;
  // With nothing pending, the buffer is laid at the current position, so the next byte goes to its
  // start. Pending bytes keep their offset.
  if (s.write_fill == 0) s.write_offset = s.write_pos;
  if (s.write_fd >= 0) return true;
  const std::optional<std::string> path =
      null_device(s.write_name) ? std::optional<std::string>(kNullDevice) : host_path(s.write_name);
  if (!path) {
    set_error();
    return false;
  }
  // The file is opened without O_TRUNC, so existing contents outside the written positions stay.
  const int fd = read_only_file(*path) ? -1 : open(path->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    set_error();
    return false;
  }
  if (s.write_buffer.empty()) s.write_buffer.resize(size_t(kBufferSize));
  s.write_fd = fd;
  return true;
}

uint8_t read_byte() {
  FileState& s = state();
  if (!open_read()) {
    s.last_read = FileState::LastRead::NoFile;
    return 0;
  }
  if (!buffered(s)) refill();
  uint8_t b = 0;
  if (buffered(s)) {
    b = s.read_buffer[size_t(s.read_pos - s.read_offset)];
    s.last_read = FileState::LastRead::Byte;
  } else {
    set_error();  // past the end
    s.last_read = FileState::LastRead::End;
  }
  ++s.read_pos;
  return b;
}

uint16_t read_word() {
  const uint16_t lo = read_byte();
  return uint16_t(lo | (read_byte() << 8));
}

uint32_t read_dword() {
  const uint32_t lo = read_word();
  return lo | (uint32_t(read_word()) << 16);
}

void read_block(void* dest, int64_t count) {
  if (!open_read() || count <= 0) return;
  FileState& s = state();
  uint8_t* out = static_cast<uint8_t*>(dest);
  // A block at least as large as the buffer is read straight into dest. The position moves on by
  // the full count even if the file ends earlier, and the buffer stays valid because it has its
  // own offset.
  if (count >= kBufferSize) {
    if (pread_all(s.read_fd, out, count, s.read_pos) < 0) {
      set_error();
      return;
    }
    s.read_pos += count;
    return;
  }
  for (int refills = 0; count > 0;) {
    if (buffered(s)) {
      const int64_t at = s.read_pos - s.read_offset;
      const int64_t n = std::min(count, s.read_fill - at);
      std::memcpy(out, s.read_buffer.data() + at, size_t(n));
      out += n;
      count -= n;
      s.read_pos += n;
      continue;
    }
    if (refills++ == 4) break;
    refill();
    if (!buffered(s)) break;  // the file ended: the rest stays as it was
  }
}

void write_byte(uint8_t b) {
  if (!open_write()) return;
  FileState& s = state();
  const uint64_t d = uint64_t(s.write_pos - s.write_offset);
  // With offset 100 and 10 bytes pending, position 105 overwrites, 110 appends, and 111 or 99
  // starts a new buffer. A position before the offset turns into a huge unsigned value and so
  // fails the same test.
  if (d > uint64_t(s.write_fill) || d > uint64_t(kBufferSize - 1)) {
    flush_write();
    s.write_offset = s.write_pos;
    s.write_buffer[0] = b;
    s.write_fill = 1;
  } else {
    s.write_buffer[size_t(d)] = b;
    s.write_fill = std::max<int64_t>(s.write_fill, int64_t(d) + 1);
  }
  ++s.write_pos;
}

void write_word(uint16_t w) {
  write_byte(uint8_t(w));
  write_byte(uint8_t(w >> 8));
}

void write_dword(uint32_t d) {
  write_word(uint16_t(d));
  write_word(uint16_t(d >> 16));
}

void write_block(const void* bytes, int64_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (int64_t i = 0; i < count; ++i) write_byte(p[i]);
}

void flush_write() {
  FileState& s = state();
  if (s.write_fill > 0) {
    if (s.write_fd < 0) {
      set_error();
    } else {
      int64_t done = 0;
      while (done < s.write_fill) {
        const ssize_t n = pwrite(s.write_fd, s.write_buffer.data() + done, size_t(s.write_fill - done),
                                 off_t(s.write_offset + done));
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as a failure too; otherwise the loop could go on without progress.
        if (n <= 0) {
          set_error();  // failed or short write
          break;
        }
        done += n;
      }
    }
  }
  // The buffer is emptied after a failed write as well, so the same bytes are not tried again at a
  // later flush.
  s.write_fill = 0;
  s.write_offset = s.write_pos;
}

void close_files() {
  FileState& s = state();
  if (s.read_fd >= 0) {
    if (close(s.read_fd) != 0) set_error();
    s.read_fd = -1;
  }
  s.read_fill = 0;
  if (s.write_fd >= 0 || s.write_fill > 0) {
    flush_write();
    if (s.write_fd >= 0 && close(s.write_fd) != 0) set_error();
    s.write_fd = -1;
  }
}

void tick_files() {
  FileState& s = state();
  // The counter stops at 0, so the files are closed once per idle spell; the next open_read or
  // open_write sets it to kIdleTicks again.
  if (s.idle > 0 && --s.idle == 0) close_files();
}

}  // namespace zk::files
