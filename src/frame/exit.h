// The end of the process: the exit sequence and the fatal exits of start-up.
#pragma once

#include <string>

namespace zk {

inline constexpr int kExitImage = 251;   // program image missing, short, bad magic or damaged
inline constexpr int kExitWindow = 252;  // the main window could not be made
inline constexpr int kExitMemory = 253;  // out of memory

// The steps of the exit sequence that belong to later subsystems; each runs
// in this order when set.
struct ExitHooks {
  void (*delete_palette)() = nullptr;
  void (*close_network)() = nullptr;   // network session, then the socket library
  void (*restore_foreground)() = nullptr;
};
ExitHooks& exit_hooks();

// Runs the exit sequence and ends the process with `code`.
[[noreturn]] void exit_process(int code);

// Writes "zirko: <message>" as one line on stderr and exits with `code`.
[[noreturn]] void fatal_exit(int code, const std::string& message);

// "zirko: damaged program image: <what>", exit 251.
[[noreturn]] void damaged_image_exit(const std::string& what);

}  // namespace zk
