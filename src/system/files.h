// The program's two current files: the read file and the write file, each
// named by a text, opened on first use, buffered, positioned and closed by
// the runtime. Failures never stop the program; they set the file error
// flag, which only the program clears. The picture, sound, music and sprite
// readers and writers use the byte and block access here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "values/text.h"

namespace zk::files {

inline constexpr int64_t kBufferSize = 61440;
// A refill starts this far before the position, so short steps back stay
// in the buffer.
inline constexpr int64_t kRefillBack = 15360;
// Ticks without a file access after which both files are closed.
inline constexpr int kIdleTicks = 10;

struct FileState {
  Text read_name;
  Text write_name;
  int read_fd = -1;
  int write_fd = -1;
  std::vector<uint8_t> read_buffer;   // allocated on the first open, then kept
  std::vector<uint8_t> write_buffer;
  int64_t read_offset = 0;  // file offset of read_buffer[0]
  int64_t read_fill = 0;
  int64_t read_pos = 0;
  int64_t write_offset = 0;
  int64_t write_fill = 0;
  int64_t write_pos = 0;
  bool error = false;
  bool wide = false;
  int32_t text_length = 10;
  int idle = 0;
  // How the last read_byte went: it found its byte, found the end of the
  // file (the position still moved), or had no file to read.
  enum class LastRead : uint8_t { Byte, End, NoFile } last_read = LastRead::Byte;
};

FileState& state();
// Back to the state at start (tests); open files are closed first.
void reset();

inline void set_error() { state().error = true; }

// The Linux path of a program's file name (a text in the current code
// page, Windows form). Nothing for a name no drive holds, a name with a
// character Windows does not allow in names, and the null device.
std::optional<std::string> host_path(const Text& name);
// Whether the name is the null device NUL (see platform::is_null_device):
// opened, it takes every byte written and reads as empty; it is never
// created, deleted or changed.
bool null_device(const Text& name);
inline constexpr const char* kNullDevice = "/dev/null";
// A Linux name (UTF-8) as a program text in the current code page.
Text program_name(std::string_view utf8);

// Whether the file at a Linux path carries the read-only attribute (no
// write permission for its owner). Such files are not written, emptied or
// deleted, also where the process could (as the superuser can).
bool read_only_file(const std::string& path);

bool open_read();
bool open_write();
uint8_t read_byte();
uint16_t read_word();
uint32_t read_dword();
// Reads `count` bytes at the read position into `dest`.
void read_block(void* dest, int64_t count);
void write_byte(uint8_t b);
void write_word(uint16_t w);
void write_dword(uint32_t d);
void write_block(const void* bytes, int64_t count);
void flush_write();
void close_files();

// Texts from the system, in the program's code page: the current folder,
// and the name of a new empty temporary file (created, so that no other
// process can take it).
Text current_directory_text();
Text temp_file_text();

// One timer tick: counts down the idle counter, closing both files at 0.
void tick_files();

// The program's file name trimmed as the file elements take it.
Text trimmed(Text name);

}  // namespace zk::files
