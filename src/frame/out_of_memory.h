// The stop taken when memory runs out: the out-of-memory title and message
// of the current language, then exit code 253.
#pragma once

namespace zk {

// Writes "zirko: <title>: <message>" to stderr, shows the message box when a
// display has installed one, and ends the process with 253. Allocates nothing.
[[noreturn]] void out_of_memory_stop();

// Called by the language selection with the texts of the current language.
// The texts are copied (and cut to a fixed length), so they need not outlive
// the call; null leaves the corresponding text unchanged.
void set_out_of_memory_text(const char* title_utf8, const char* message_utf8);

// The display installs this once it can show a message box (error icon, no
// owner window, the title as caption); it is null until then. It runs while
// memory is exhausted, so it must not rely on the memory manager.
using OutOfMemoryBox = void (*)(const char* title_utf8, const char* message_utf8);
void set_out_of_memory_box(OutOfMemoryBox box);

}  // namespace zk
