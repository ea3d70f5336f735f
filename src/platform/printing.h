// One printed page: a picture as 24-bit RGB rows (top row first) placed on
// the page by a rule of the caller's, given the printable size of the
// chosen device in device pixels.
#pragma once

#include <cstdint>
#include <string>

namespace zk::platform {

struct PagePlacement {
  int x = 0, y = 0;          // left and top on the printable area, device pixels
  int width = 0, height = 0;  // the printed size, device pixels
};

struct PrintJob {
  std::string title;       // the document's name (UTF-8)
  const uint8_t* rgb = nullptr;
  int width = 0, height = 0;
  PagePlacement (*place)(int page_width, int page_height, int width, int height) = nullptr;
};

// Where a page goes without asking the user: the file named by the
// environment variable ZIRKO_PRINT_TO (a PDF), or empty.
std::string print_file();

// The page of a PDF file written without a printer: A4 portrait at 600
// dots per inch, the whole page printable.
inline constexpr int kPdfDpi = 600;
inline constexpr double kA4WidthPoints = 595.2756, kA4HeightPoints = 841.8898;

// Writes a one-page PDF holding the job's picture where `place` puts it
// (replacing the file whole); false when the file cannot be written.
bool write_pdf_page(const std::string& path, const PrintJob& job);

}  // namespace zk::platform
