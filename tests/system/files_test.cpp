#include "system/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "compiler/routines.h"
#include "frame/subsystems.h"
#include "platform/win_paths.h"

namespace zk::files {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every test runs with the current folder in a fresh scratch folder under
// Z: and the file state as at start.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zk_files_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_cwd_ = fs::current_path();
    platform::DriveTable t;
    t[25] = "/";
    platform::set_drives(t);
    ASSERT_TRUE(platform::set_current_folder(platform::windows_path(dir_.string()).value()));
    reset();
  }
  void TearDown() override {
    reset();
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  void write_file(const char* name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  fs::path dir_, old_cwd_;
};

TEST_F(Files, IdleFilesCloseOnTheTenthTickAndWriteOutTheirBuffer) {
  state().write_name = Text("idle.bin");
  write_block("abc", 3);
  for (int i = 0; i < kIdleTicks - 1; ++i) tick_files();
  EXPECT_EQ(read_all(dir_ / "idle.bin"), "");  // still buffered
  EXPECT_GE(state().write_fd, 0);
  tick_files();
  EXPECT_EQ(state().write_fd, -1);
  EXPECT_EQ(read_all(dir_ / "idle.bin"), "abc");
  // Every access starts the count again.
  write_byte('d');
  for (int i = 0; i < kIdleTicks - 1; ++i) tick_files();
  write_byte('e');
  for (int i = 0; i < kIdleTicks - 1; ++i) tick_files();
  EXPECT_EQ(read_all(dir_ / "idle.bin"), "abc");
  tick_files();
  EXPECT_EQ(read_all(dir_ / "idle.bin"), "abcde");
  EXPECT_FALSE(state().error);
}

TEST_F(Files, TheRunsTeardownAndTicksReachTheFiles) {
  // The files' row of the subsystem table holds the file elements, the idle
  // close at ticks and the close at the end, which comes first.
  const Subsystem* row = subsystem("files");
  ASSERT_NE(row, nullptr);
  ASSERT_NE(find_routine(449, Kind::Command), nullptr);
  EXPECT_EQ(row->tick, &tick_files);
  ASSERT_FALSE(in_order(Phase::Teardown).empty());
  EXPECT_EQ(in_order(Phase::Teardown).front(), row);
  state().write_name = Text("end.bin");
  write_dword(0x04030201);
  run_phase(Phase::Teardown);
  EXPECT_EQ(read_all(dir_ / "end.bin"), "\x01\x02\x03\x04");
}

TEST_F(Files, AJumpAwayFromTheBufferWritesItOutFirst) {
  state().write_name = Text("jump.bin");
  write_block("abc", 3);
  state().write_pos = 100000;
  write_byte('z');
  EXPECT_EQ(read_all(dir_ / "jump.bin"), "abc");
  // A position before the buffer counts as away too.
  state().write_pos = 1;
  write_byte('B');
  EXPECT_EQ(read_all(dir_ / "jump.bin").size(), 100001u);
  close_files();
  const std::string all = read_all(dir_ / "jump.bin");
  EXPECT_EQ(all.substr(0, 3), "aBc");
  EXPECT_EQ(all.back(), 'z');
}

TEST_F(Files, BlockReads) {
  std::string content(70000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7);
  write_file("big.bin", content);
  state().read_name = Text("big.bin");

  // A small block across the end: what is there, no error, the position
  // behind the last byte copied and the rest of the destination untouched.
  std::vector<char> small(100, 'U');
  state().read_pos = 69950;
  read_block(small.data(), 100);
  EXPECT_EQ(std::string(small.data(), 50), content.substr(69950));
  EXPECT_EQ(small[50], 'U');
  EXPECT_EQ(state().read_pos, 70000);
  EXPECT_FALSE(state().error);

  // A block of a buffer's size or more is read directly; the position
  // moves by the whole count even where the file ended.
  std::vector<char> large(size_t(kBufferSize), 'U');
  state().read_pos = 60000;
  read_block(large.data(), kBufferSize);
  EXPECT_EQ(std::string(large.data(), 10000), content.substr(60000));
  EXPECT_EQ(state().read_pos, 60000 + kBufferSize);
  EXPECT_FALSE(state().error);

  // A block that needs several refills.
  std::vector<char> mid(40000);
  state().read_pos = 1000;
  read_block(mid.data(), 40000);
  EXPECT_EQ(std::string(mid.data(), mid.size()), content.substr(1000, 40000));
  EXPECT_EQ(state().read_pos, 41000);
  // A step back after a refill is still inside the buffer.
  state().read_pos = 65000;
  EXPECT_EQ(read_byte(), uint8_t(content[65000]));
  state().read_pos = 64999;
  EXPECT_EQ(read_byte(), uint8_t(content[64999]));
  EXPECT_FALSE(state().error);
}

TEST_F(Files, FilesThatCannotBeOpenedSetTheErrorFlag) {
  struct Case {
    const char* name;
    bool write;
  } cases[] = {
      {"", false},          {"", true},
      {"missing.bin", false},  // reading never creates
      {".", false},         // a folder is no file
      {".", true},
      {"Q:\\x.bin", true},  // no such drive
      {"no\\folder\\x.bin", true},
  };
  for (const Case& c : cases) {
    reset();
    (c.write ? state().write_name : state().read_name) = Text(c.name);
    if (c.write) {
      write_byte(1);
    } else {
      EXPECT_EQ(read_byte(), 0) << c.name;
    }
    EXPECT_TRUE(state().error) << c.name << (c.write ? " (write)" : " (read)");
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing.bin"));
}

// A program that is asked to stop while it writes leaves everything it
// wrote: SIGTERM and SIGHUP (its terminal gone) end the run as closing the
// window does, and the teardown writes the buffer out.
void stop_while_writing(int sig);

TEST(FilesStop, SignalWhileWritingKeepsEverythingWritten) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    stop_while_writing(sig);
    if (HasFailure()) break;
  }
}

// A program whose console output goes to a pipe nobody reads any more (as
// under `| head -1`) does not see the failed writes: it runs to its end,
// the teardown writes its file out, and it ends with its own return code.
TEST(FilesStop, ClosedConsolePipeKeepsTheFileAndTheReturnCode) {
  const std::string zirko = std::string(ZK_BINARY_DIR) + "/zirko";
  char tmpl[] = "/tmp/zk_files_pipe_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  std::ofstream(dir / "lines.zt") << R"(real n = 0
function main
  body:
    write_file_name
      "out.bin"
    console
    console_out
      "first line\r\n"
    repeat
      repeat_num
        2000
      while_body
        file_long
          n
        console_out
          text_add
            text_format
              n
            text_crlf
        n
          add
            n
            1
    return_code
      5
)";
  int out_pipe[2];
  ASSERT_EQ(pipe(out_pipe), 0);
  close(out_pipe[0]);  // nobody reads: every write to the pipe fails
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    signal(SIGPIPE, SIG_DFL);  // as a shell starts it
    if (chdir(dir.c_str()) != 0) _exit(120);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("ZIRKO_HEADLESS", "1", 1);
    execl(zirko.c_str(), zirko.c_str(), "--virtual-time", "--dump", "lines.zt", static_cast<char*>(nullptr));
    _exit(121);
  }
  close(out_pipe[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 5);
  const std::string data = read_all(dir / "out.bin");
  ASSERT_EQ(data.size(), 8000u);
  for (uint32_t i = 0; i < 2000; ++i) {
    uint32_t v;
    std::memcpy(&v, data.data() + i * 4, 4);
    ASSERT_EQ(v, i) << "at number " << i;
  }
  fs::remove_all(dir);
}

void stop_while_writing(int sig) {
  const std::string zirko = std::string(ZK_BINARY_DIR) + "/zirko";
  ASSERT_EQ(access(zirko.c_str(), X_OK), 0) << zirko;
  char tmpl[] = "/tmp/zk_files_stop_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  std::ofstream(dir / "in.bin") << "r";
  // 20000 numbers of four bytes: the first 15360 fill one buffer and reach
  // the file, the rest stay buffered while the program goes on reading
  // (which keeps the files from closing when idle) until it is stopped.
  std::ofstream(dir / "writer.zt") << R"(real n = 0
real r = 0
function main
  body:
    read_file_name
      "in.bin"
    write_file_name
      "out.bin"
    while
      while_cond
        true
      while_body
        if
          if_cond
            less
              n
              20000
          then
            file_long
              n
            n
              add
                n
                1
          else
            read_pos
              0
            r
              file_byte
)";
  int out_pipe[2];
  ASSERT_EQ(pipe(out_pipe), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    close(out_pipe[0]);
    if (chdir(dir.c_str()) != 0) _exit(120);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("ZIRKO_HEADLESS", "1", 1);
    execl(zirko.c_str(), zirko.c_str(), "--dump", "writer.zt", static_cast<char*>(nullptr));
    _exit(121);
  }
  close(out_pipe[1]);
  // Wait (without a time limit of our own; ctest has one) until the first
  // buffer has reached the file, and a little longer so that the rest is
  // written into the buffer.
  while (!fs::exists(dir / "out.bin") || fs::file_size(dir / "out.bin") < size_t(kBufferSize)) {
    int st;
    ASSERT_EQ(waitpid(pid, &st, WNOHANG), 0) << "the program ended by itself";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(kill(pid, sig), 0);
  std::string dump;
  char buf[256];
  for (ssize_t n; (n = read(out_pipe[0], buf, sizeof buf)) > 0;) dump.append(buf, size_t(n));
  close(out_pipe[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The file holds exactly the numbers 0 .. n-1 that the program wrote.
  const size_t at = dump.find("n = ");
  ASSERT_NE(at, std::string::npos) << dump;
  const long n = std::strtol(dump.c_str() + at + 4, nullptr, 10);
  EXPECT_GT(n, 15360);
  const std::string data = read_all(dir / "out.bin");
  ASSERT_EQ(data.size(), size_t(n) * 4);
  for (long i = 0; i < n; ++i) {
    uint32_t v;
    std::memcpy(&v, data.data() + i * 4, 4);
    ASSERT_EQ(v, uint32_t(i)) << "at number " << i;
  }
  fs::remove_all(dir);
}

TEST(SystemTexts, CurrentFolderAndNewTemporaryFiles) {
  auto S = [](const Text& t) { return std::string(t.view()); };
  const Text dir = current_directory_text();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(S(dir), cwd);

  const Text a = temp_file_text();
  const Text b = temp_file_text();
  ASSERT_FALSE(a.empty());
  EXPECT_NE(S(a), S(b));
  const std::string name = S(a).substr(S(a).rfind('/') + 1);
  EXPECT_EQ(name.substr(0, 3), "ZRK");
  struct stat st;
  EXPECT_EQ(stat(a.data(), &st), 0);  // created, so no other process can take it
  std::remove(a.data());
  std::remove(b.data());
}

}  // namespace
}  // namespace zk::files
