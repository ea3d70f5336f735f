// zirko-dis IMAGE_OR_EXE [-o SOURCE]: writes a program image as source text.
// Takes a bare image, an editor-made executable (image in its last section)
// or an executable with an image joined to it. Exit codes: 0 done, 2 a
// usage error, 1 a file that cannot be read or written or holds no valid
// image.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

#include "frame/image_source.h"
#include "platform/file_replace.h"
#include "image/image_view.h"
#include "textformat/text_format.h"

namespace {

constexpr const char* kUsage = "usage: zirko-dis IMAGE_OR_EXE [-o SOURCE]\n";

int usage() {
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage << "Writes the program image in IMAGE_OR_EXE (a program image, an executable\n"
                << "made by the editor, one made with zirko --join, or program source named\n"
                << "*.zt, assembled first) as program source, to SOURCE or to the standard\n"
                << "output.\n\n"
                << "  -o SOURCE  the source file to write (replaced whole, never half-written)\n"
                << "  --help     show this help and exit\n"
                << "  --version  show the version and exit\n\n"
                << "Example: zirko-dis game.exe -o game.zt && zirko-asm game.zt -o game.zrk\n"
                << "Exit status: 0 done, 2 a usage error or a source with an error, 1 a file\n"
                << "that cannot be read or written or that holds no valid program image.\n";
      return 0;
    }
    if (a == "--version") {
      std::cout << "zirko-dis " << ZK_VERSION << "\n";
      return 0;
    }
    if (a == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (input.empty() && !a.empty() && a[0] != '-') {
      input = a;
    } else {
      return usage();
    }
  }
  if (input.empty()) return usage();
  if (!output.empty() && zk::same_file(input, output)) {
    std::cerr << "zirko-dis: the source " << output << " would replace its image\n";
    return 2;
  }
  std::string text;
  try {
    zk::ImageOrigin origin;
    const std::vector<uint8_t> image = zk::image_of_file(input, &origin);
    text = zk::image::disassemble(image);
  } catch (const zk::image::SourceError& e) {
    std::cerr << e.what() << "\n";
    return e.line() == 0 ? 1 : 2;  // line 0: the file could not be read
  } catch (const zk::image::DamagedImage& e) {
    std::cerr << "zirko-dis: " << input << ": not a valid program image: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "zirko-dis: " << input << ": " << e.what() << "\n";
    return 1;
  }
  if (output.empty()) {
    std::cout << text;
    std::cout.flush();
    return std::cout ? 0 : 1;
  }
  if (!zk::replace_file(output, text)) {
    std::cerr << "zirko-dis: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
