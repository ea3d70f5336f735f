// zirko-asm SOURCE -o IMAGE: assembles a program source into a program image.
// Exit codes: 0 done, 2 a usage error or a fault in the source
// (file:line:column: message), 1 a file that cannot be read or written.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

#include "textformat/text_format.h"
#include "platform/file_replace.h"

namespace {

// Reduces the arguments to one source path and one output path, then goes through checks that each
// end the program with their own exit code. The image is built whole in memory before the output
// is written, so a fault in the source leaves an existing image as it was. Errors go to standard
// error, help and version text to standard output.
constexpr const char* kUsage = "usage: zirko-asm SOURCE -o IMAGE\n";

int usage() {
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string source, output;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage << "Assembles the program source SOURCE (see docs/text-format.md) into the\n"
                << "program image IMAGE, which zirko runs.\n\n"
                << "  -o IMAGE   the image file to write (replaced whole, never half-written)\n"
                << "  --help     show this help and exit\n"
                << "  --version  show the version and exit\n\n"
                << "Example: zirko-asm game.zt -o game.zrk && zirko game.zrk\n"
                << "Exit status: 0 done, 2 a usage error or a fault in the source\n"
                << "(reported as file:line:column: message), 1 a file that cannot be read\n"
                << "or written.\n";
      return 0;
    }
    if (a == "--version") {
      std::cout << "zirko-asm " << ZK_VERSION << "\n";
      return 0;
    }
    // A trailing -o with no path fails this test and, starting with a dash, the next one too, so
    // it ends in usage(). A repeated -o replaces the earlier path, while a second source is
    // refused.
    if (a == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (source.empty() && !a.empty() && a[0] != '-') {
      source = a;
    } else {
      return usage();
    }
  }
  if (source.empty() || output.empty()) return usage();
  if (zk::same_file(source, output)) {
    std::cerr << "zirko-asm: the image " << output << " would replace its source\n";
    return 2;
  }
  std::error_code ec;
  const auto status = std::filesystem::status(source, ec);
  if (ec || !std::filesystem::is_regular_file(status)) {
    std::cerr << "zirko-asm: cannot read " << source << ": "
              << (ec ? ec.message() : std::filesystem::is_directory(status) ? "Is a directory" : "not a regular file")
              << "\n";
    return 1;
  }
  std::vector<uint8_t> image;
  try {
    image = zk::image::assemble_file(source);
  } catch (const zk::image::SourceError& e) {
    std::cerr << e.what() << "\n";
    return e.line() == 0 ? 1 : 2;
  }
  // The explicit size keeps zero bytes in the image from ending it early.
  if (!zk::replace_file(output, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()))) {
    std::cerr << "zirko-asm: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
