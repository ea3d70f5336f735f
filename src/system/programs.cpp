#include "system/programs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace zk {

namespace {

std::vector<char*> argv_of(const std::vector<std::string>& args) {
  std::vector<char*> v;
  for (const std::string& a : args) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0;
}

// A started program begins with the default handling of every signal and
// none blocked, whatever the runtime set for itself.
void reset_signals_in_child() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s = 1; s < NSIG; ++s) {
    if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
  }
}

std::optional<int> run_and_wait(std::vector<char*>& argv) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int err = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (err != 0) return std::nullopt;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return exit_code_of(status);
}

// Two forks: the middle process ends at once, so the program is adopted by
// the system and never waits as a zombie for the runtime. A pipe that the
// successful exec closes tells whether the program started.
std::optional<int> run_detached(std::vector<char*>& argv) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t middle = ::fork();
  if (middle < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::nullopt;
  }
  if (middle == 0) {
    ::close(fds[0]);
    const pid_t child = ::fork();
    if (child < 0) {
      const int e = errno;
      (void)!::write(fds[1], &e, sizeof e);
      ::_exit(1);
    }
    if (child > 0) ::_exit(0);
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      if (null > 2) ::close(null);
    }
    reset_signals_in_child();
    ::execvp(argv[0], argv.data());
    const int e = errno;
    (void)!::write(fds[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(fds[1]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int e = 0;
  ssize_t n;
  do {
    n = ::read(fds[0], &e, sizeof e);
  } while (n < 0 && errno == EINTR);
  ::close(fds[0]);
  if (n != 0) return std::nullopt;  // the exec (or the second fork) failed
  return 0;
}

}  // namespace

std::optional<int> start_program(const std::vector<std::string>& args, bool wait) {
  if (args.empty() || args[0].empty()) return std::nullopt;
  std::vector<char*> argv = argv_of(args);
  return wait ? run_and_wait(argv) : run_detached(argv);
}

std::optional<int> start_shell_command(const std::string& command, bool wait) {
  return start_program({"/bin/sh", "-c", command}, wait);
}

}  // namespace zk
