// zirko-asm SOURCE -o IMAGE: assembles a program source into a program image.
// Exit codes: 0 done, 2 a fault in the source (file:line:column: message),
// 1 a file that cannot be read or written.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

#include "image/text_format.h"

namespace {

int usage() {
  std::cerr << "usage: zirko-asm SOURCE -o IMAGE\n";
  return 1;
}

// Writes through a temporary file beside the target, renamed over it, so a
// failed run never leaves a half-written image.
bool write_atomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string tmp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(tmp);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) std::filesystem::remove(tmp);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  std::string source, output;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (source.empty() && !a.empty() && a[0] != '-') {
      source = a;
    } else {
      return usage();
    }
  }
  if (source.empty() || output.empty()) return usage();
  if (!std::filesystem::is_regular_file(source)) {
    std::cerr << "zirko-asm: cannot read " << source << "\n";
    return 1;
  }
  std::vector<uint8_t> image;
  try {
    image = zk::image::assemble_file(source);
  } catch (const zk::image::SourceError& e) {
    std::cerr << e.what() << "\n";
    return e.line() == 0 ? 1 : 2;
  }
  if (!write_atomically(output, image)) {
    std::cerr << "zirko-asm: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
