/*
 * Starts real programs and checks what the caller learns about them. With waiting, the result is
 * the exit code, or 128 plus the signal number for a program killed by a signal. A program that
 * cannot be started gives `std::nullopt` either way, and a detached one gives 0 and must leave the
 * caller no child to reap.
 */
#include "system/programs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace zk {
namespace {

TEST(Programs, WaitingGivesTheExitCode) {
  EXPECT_EQ(start_program({"true"}, true), 0);
  EXPECT_EQ(start_program({"sh", "-c", "exit 42"}, true), 42);
  EXPECT_EQ(start_program({"sh", "-c", "kill -9 $$"}, true), 128 + 9);
  EXPECT_EQ(start_shell_command("cd / && exit 3", true), 3);
}

TEST(Programs, MissingProgramsDoNotStart) {
  EXPECT_EQ(start_program({"zirko-no-such-program-anywhere"}, true), std::nullopt);
  EXPECT_EQ(start_program({"zirko-no-such-program-anywhere"}, false), std::nullopt);
  EXPECT_EQ(start_program({"/"}, false), std::nullopt);
  EXPECT_EQ(start_program({}, true), std::nullopt);
}

TEST(Programs, DetachedProgramRunsAndLeavesNoChild) {
  namespace fs = std::filesystem;
  const fs::path out = fs::temp_directory_path() / ("zirko-detached-" + std::to_string(::getpid()));
  fs::remove(out);
  ASSERT_EQ(start_program({"sh", "-c", "echo ran > '" + out.string() + "'"}, false), 0);
  // The program is not the runtime's child: nothing is left to reap.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // Waits up to 500 times 10 ms, five seconds, for the file. The shell creates it before `echo`
  // fills it, so a short extra pause follows before reading.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) ::usleep(10000);
  ::usleep(20000);
  std::ifstream f(out);
  std::string line;
  std::getline(f, line);
  EXPECT_EQ(line, "ran");
  fs::remove(out);
}

}  // namespace
}  // namespace zk
