// The end of the process: the exit sequence and the fatal exits of start-up.
#pragma once

#include <string>

namespace zk {

inline constexpr int kExitImage = 251;   // program image missing, short, bad magic or damaged
inline constexpr int kExitWindow = 252;  // the main window could not be made
inline constexpr int kExitMemory = 253;  // out of memory

// Runs the exit sequence and ends the process with `code`: the subsystems'
// exit entries (frame/subsystems.cpp: the palette, the network session),
// the release of all memory, the foreground window given back.
[[noreturn]] void exit_process(int code);

// Writes "zirko: <message>" as one line on stderr and exits with `code`.
[[noreturn]] void fatal_exit(int code, const std::string& message);

// "zirko: damaged program image: <what>", exit 251.
[[noreturn]] void damaged_image_exit(const std::string& what);

}  // namespace zk
