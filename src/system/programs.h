// Starting other programs: as a process of their own (searched on PATH
// when the name has no folder), optionally waiting for their end, and
// through the shell when no such program exists.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zk {

// Starts `argv` (UTF-8). With `wait` the call blocks until the program
// ends and gives its exit code (128 + the signal for a program killed by
// one); without it the program runs detached from the runtime's terminal
// and session and gives 0. Nothing when the program cannot be started.
// A detached program is never the runtime's child, so it leaves no zombie.
std::optional<int> start_program(const std::vector<std::string>& argv, bool wait);

// The same for a command of the shell (/bin/sh -c command).
std::optional<int> start_shell_command(const std::string& command, bool wait);

}  // namespace zk
