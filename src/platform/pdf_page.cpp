/*
 * Builds a one-page A4 PDF in memory around a deflated RGB picture and hands the whole text to
 * replace_file at the end. write_pdf_page asks the job's `place` rule for a rectangle in device
 * pixels, turns it into PDF points, and appends the numbered objects while noting their byte
 * offsets for the cross-reference table. The objects name each other by fixed numbers, so the
 * order in which they are appended must not change.
 */
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_replace.h"
#include "platform/printing.h"

#include "platform/lazy_library.h"

namespace zk::platform {

namespace {

// zlib is loaded at the first page printed to a file.
struct Zlib {
  decltype(&::compressBound) compressBound;
  decltype(&::compress2) compress2;
};

const Zlib* zlib_library() {
  static const Zlib* table = platform::bind_library<Zlib>({"libz.so.1"}, [](platform::LazyLibrary& lib, Zlib& t) {
    return ZK_BIND(lib, t, compressBound) &&
           ZK_BIND(lib, t, compress2);
  });
  return table;
}

// The title as a PDF text string: UTF-16BE with its byte-order mark, in hex.
std::string pdf_text(const std::string& utf8) {
  std::string out = "<FEFF";
  char buf[8];
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = c;
    int n = 1;
    if (c >= 0xF0) n = 4, cp = c & 0x07;
    else if (c >= 0xE0) n = 3, cp = c & 0x0F;
    else if (c >= 0xC0) n = 2, cp = c & 0x1F;
    // A sequence cut off by the end of the title ends the conversion; what was converted before it
    // is kept.
    if (i + size_t(n) > utf8.size()) break;
    for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
    i += size_t(n);
    // Above 16 bits a surrogate pair is written: 0x1F600 less 0x10000 is 0xF600, which gives D83D
    // here and DE00 below.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      std::snprintf(buf, sizeof buf, "%04X", unsigned(0xD800 + (cp >> 10)));
      out += buf;
      cp = 0xDC00 + (cp & 0x3FF);
    }
    std::snprintf(buf, sizeof buf, "%04X", unsigned(cp & 0xFFFF));
    out += buf;
  }
  return out + ">";
}

std::string number(double v) {
  char buf[32];
  // Fixed notation, because PDF numbers have no exponent form.
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

}  // namespace

std::string print_file() {
  const char* p = std::getenv("ZIRKO_PRINT_TO");
  return p ? std::string(p) : std::string();
}

bool write_pdf_page(const std::string& path, const PrintJob& job) {
  if (!job.rgb || job.width <= 0 || job.height <= 0 || !job.place) return false;
  // At 600 dots per inch the page comes to 4961 by 7016 pixels.
  const int page_w = int(std::lround(kA4WidthPoints * kPdfDpi / 72)), page_h = int(std::lround(kA4HeightPoints * kPdfDpi / 72));
  const PagePlacement at = job.place(page_w, page_h, job.width, job.height);
  const size_t raw = size_t(job.width) * size_t(job.height) * 3;
  const Zlib* zl = zlib_library();
  if (!zl) return false;
  // The worst-case size, so compress2 has room enough; it then puts the real length into
  // packed_size.
  uLongf packed_size = zl->compressBound(uLong(raw));
  std::vector<uint8_t> packed(packed_size);
  if (zl->compress2(packed.data(), &packed_size, job.rgb, uLong(raw), 6) != Z_OK) return false;
  packed.resize(packed_size);

  const double k = 72.0 / kPdfDpi;
  // PDF counts y upwards from the bottom edge, so the picture's lower edge is placed: y 600 and
  // height 1200 end at 1800 pixels, 216 points down, which gives 625.8898.
  const std::string content = "q " + number(at.width * k) + " 0 0 " + number(at.height * k) + " " + number(at.x * k) + " " +
                              number(kA4HeightPoints - (at.y + at.height) * k) + " cm /Im0 Do Q\n";
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  auto object = [&](const std::string& body) {
    // Taken before the object is appended, so it is the object's first byte; the new count is its
    // number, starting at 1.
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(kA4WidthPoints) + " " + number(kA4HeightPoints) +
         "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>");
  object("<< /Type /XObject /Subtype /Image /Width " + std::to_string(job.width) + " /Height " +
         std::to_string(job.height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate false" +
         " /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
         std::string(packed.begin(), packed.end()) + "\nendstream");
  object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  object("<< /Title " + pdf_text(job.title) + " /Producer (zirko) >>");
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t o : offsets) {
    // The table is read by position: an entry is 20 bytes long, the space before the line feed
    // included.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return replace_file(path, pdf);
}

}  // namespace zk::platform
