// Helpers for the mesh file tests: the sample models, an independent
// reader's summary of a model, and a writer of the binary encoding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace zk::test {

inline std::string x_model(const std::string& name) { return std::string(ZK_TEST_DATA) + "/x/" + name; }

// A path that cannot be opened gives an empty vector, not an error, because the iterators of a
// failed stream are equal at once. Tests that need real content have to check for it themselves.
inline std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// What "assimp info" reports about a model (with its default processing,
// which joins identical vertices and triangulates).
struct IndependentSummary {
  bool ok = false;
  int nodes = 0;       // frames, without the root it adds for several top-level frames
  int meshes = 0;
  int vertices = 0;
  int faces = 0;
  int bones = 0;
};

inline bool have_independent_reader() { return std::system("command -v assimp >/dev/null 2>&1") == 0; }

inline IndependentSummary independent_summary(const std::string& path) {
  IndependentSummary s;
  const std::string cmd = "assimp info '" + path + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return s;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // A failed run returns with ok still false and the counts at 0, whatever output had been
  // collected.
  if (pclose(p) != 0) return s;
  // Takes the number after the first occurrence of the key, or -1 when it is missing. The newline
  // at the start of each key ties the match to the beginning of a line, so the same word inside a
  // longer line is not taken.
  auto field = [&](const char* key) {
    const size_t at = out.find(key);
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + std::strlen(key));
  };
  s.nodes = field("\nNodes:");
  s.meshes = field("\nMeshes:");
  s.vertices = field("\nVertices:");
  s.faces = field("\nFaces:");
  s.bones = field("\nBones:");
  if (out.find("Node hierarchy:\n$dummy_root") != std::string::npos) --s.nodes;
  // A missing mesh or bone count stays -1 and does not fail the summary. Callers that test bones >
  // 0 then treat the model as having none.
  s.ok = s.nodes >= 0 && s.vertices >= 0 && s.faces >= 0;
  return s;
}

// Writes the binary encoding token by token.
class BinaryX {
 public:
  // The header is exactly 16 characters, copied without the terminating zero. The flag also sets
  // the width that floats() writes, so header and data agree.
  explicit BinaryX(bool float64) : f64_(float64) {
    const char* head = float64 ? "xof 0303bin 0064" : "xof 0303bin 0032";
    bytes_.assign(head, head + 16);
  }
  BinaryX& token(uint16_t t) {
    put16(t);
    return *this;
  }
  // Token 1, a 32-bit length and the characters, with no terminator: "F" becomes 01 00 01 00 00 00
  // 46.
  BinaryX& name(std::string_view s) {
    put16(1);
    put32(uint32_t(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  // Laid out like name(), but under token 2 and with token 20 after the characters.
  BinaryX& string(std::string_view s) {
    put16(2);
    put32(uint32_t(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    put16(20);
    return *this;
  }
  BinaryX& open() { return token(10); }
  BinaryX& close() { return token(11); }
  BinaryX& ints(const std::vector<uint32_t>& v) {
    put16(6);
    put32(uint32_t(v.size()));
    for (uint32_t x : v) put32(x);
    return *this;
  }
  // In the 32-bit encoding each value is rounded to float here, before it is written. The bytes
  // are copied in the host's order, which matches put32() on little-endian machines.
  BinaryX& floats(const std::vector<double>& v) {
    put16(7);
    put32(uint32_t(v.size()));
    for (double x : v) {
      if (f64_) {
        uint8_t b[8];
        std::memcpy(b, &x, 8);
        bytes_.insert(bytes_.end(), b, b + 8);
      } else {
        const float f = float(x);
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        bytes_.insert(bytes_.end(), b, b + 4);
      }
    }
    return *this;
  }
  // Puts four bytes with no token before them, which lets a test break the token stream on
  // purpose.
  BinaryX& raw32(uint32_t v) {
    put32(v);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  bool f64_;
  std::vector<uint8_t> bytes_;
  void put16(uint16_t v) {
    bytes_.push_back(uint8_t(v));
    bytes_.push_back(uint8_t(v >> 8));
  }
  // Low byte first: 0x12345678 is written as 78 56 34 12.
  void put32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
  }
};

inline std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace zk::test
