// Runs a program source with the zirko command in a scratch folder, as a
// user would start it, for tests of elements that meet the process's
// surroundings: the current folder, the configuration folder, the
// standard streams and the environment.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace zk::test {

class ZirkoRun {
 public:
  explicit ZirkoRun(const std::string& tag)
      : dir_(std::filesystem::temp_directory_path() / ("zirko-" + tag + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "cfg");
  }
  ~ZirkoRun() { std::filesystem::remove_all(dir_); }

  const std::filesystem::path& dir() const { return dir_; }

  // Runs dir/name with `source` and the environment settings `env`
  // ("NAME=value ..."), feeding `input` to its standard input. Gives the
  // standard output and error together; `status` gets the exit status.
  // `feeder`, when given, is a shell pipeline stage ("COMMAND |") whose
  // output becomes the standard input instead.
  std::string run(const std::string& name, const std::string& source, const std::string& env = "",
                  const std::string& input = "", int* status = nullptr,
                  const std::string& feeder = "") const {
    std::ofstream(dir_ / name) << source;
    std::ofstream(dir_ / "input", std::ios::binary) << input;
    const std::string cmd = "cd '" + dir_.string() + "' && { " + feeder + " env ZIRKO_CONFIG_HOME='" +
                            (dir_ / "cfg").string() + "' " + env + " '" ZK_BINARY_DIR "/zirko' --virtual-time --dump " +
                            name + (feeder.empty() ? " <input" : "") + "; } 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int st = ::pclose(p);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace zk::test
