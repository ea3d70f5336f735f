// Helpers for the picture file tests: a scratch folder, running the
// independent image tool, reading files, and little-endian builders.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zk::test {

inline std::string scratch_dir() {
  static const std::string dir = [] {
    // One folder per process: the tests run as parallel processes, and each
    // empties its folder first.
    std::string d = std::string(ZK_BINARY_DIR) + "/picture-files-" + std::to_string(getpid());
    const std::string cmd = "rm -rf '" + d + "' && mkdir -p '" + d + "'";
    return std::system(cmd.c_str()) == 0 ? d : std::string("/tmp");
  }();
  return dir;
}

inline std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void write_all(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs the image tool; true when it succeeded.
inline bool convert(const std::string& args) {
  const std::string cmd = "convert " + args + " 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

struct Bytes {
  std::vector<uint8_t> v;
  Bytes& u8(uint32_t x) {
    v.push_back(uint8_t(x));
    return *this;
  }
  Bytes& u16(uint32_t x) { return u8(x).u8(x >> 8); }
  Bytes& u32(uint32_t x) { return u16(x & 0xFFFF).u16(x >> 16); }
  Bytes& tag(const char* t) {
    for (int i = 0; i < 4; ++i) u8(uint8_t(t[i]));
    return *this;
  }
  Bytes& raw(const std::vector<uint8_t>& b) {
    v.insert(v.end(), b.begin(), b.end());
    return *this;
  }
  void set32(size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(x >> (8 * i));
  }
};

}  // namespace zk::test
