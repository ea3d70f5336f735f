#include "frame/out_of_memory.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace zk {
namespace {

// Fixed buffers: the stop runs when nothing more can be allocated.
constexpr std::size_t kTextCapacity = 512;
char g_title[kTextCapacity] = "Insufficient Memory";
char g_message[kTextCapacity] =
    "Sorry, this program will be terminated due to the insufficient memory!";
OutOfMemoryBox g_box = nullptr;

void copy_text(char* to, const char* from) {
  std::size_t n = std::strlen(from);
  if (n >= kTextCapacity) {
    n = kTextCapacity - 1;
    // Do not leave half of a UTF-8 sequence at the end.
    while (n > 0 && (static_cast<unsigned char>(from[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(to, from, n);
  to[n] = '\0';
}

void write_all(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t done = ::write(STDERR_FILENO, text, left);
    if (done <= 0) return;
    text += done;
    left -= static_cast<std::size_t>(done);
  }
}

}  // namespace

void set_out_of_memory_text(const char* title_utf8, const char* message_utf8) {
  if (title_utf8) copy_text(g_title, title_utf8);
  if (message_utf8) copy_text(g_message, message_utf8);
}

void set_out_of_memory_box(OutOfMemoryBox box) { g_box = box; }

void out_of_memory_stop() {
  write_all("zirko: ");
  write_all(g_title);
  write_all(": ");
  write_all(g_message);
  write_all("\n");
  if (g_box) g_box(g_title, g_message);
  // No exit handlers: they could try to allocate again.
  std::_Exit(253);
}

}  // namespace zk
