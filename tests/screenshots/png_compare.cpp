// Compares two PNG files pixel for pixel (as 24-bit RGB); names the first
// differing pixel. Exit 0 when equal, 1 when they differ, 2 when a file
// cannot be read.
#include <cstdio>
#include <string>

#include "pictures/png_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: png-compare EXPECTED.png ACTUAL.png\n");
    return 2;
  }
  std::string a, b;
  int aw = 0, ah = 0, bw = 0, bh = 0;
  if (!zk::read_png(argv[1], a, aw, ah)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  if (!zk::read_png(argv[2], b, bw, bh)) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 2;
  }
  if (aw != bw || ah != bh) {
    std::fprintf(stderr, "size differs: expected %d x %d, got %d x %d\n", aw, ah, bw, bh);
    return 1;
  }
  long differing = 0;
  int fx = -1, fy = -1;
  for (int y = 0; y < ah; ++y)
    for (int x = 0; x < aw; ++x) {
      const size_t i = (size_t(y) * size_t(aw) + size_t(x)) * 3;
      if (a.compare(i, 3, b, i, 3) != 0) {
        if (differing++ == 0) {
          fx = x;
          fy = y;
        }
      }
    }
  if (differing == 0) return 0;
  const size_t i = (size_t(fy) * size_t(aw) + size_t(fx)) * 3;
  auto u = [](char c) { return unsigned(static_cast<unsigned char>(c)); };
  std::fprintf(stderr, "%ld pixels differ; first at (%d, %d): expected %u %u %u, got %u %u %u\n",
               differing, fx, fy, u(a[i]), u(a[i + 1]), u(a[i + 2]), u(b[i]), u(b[i + 1]),
               u(b[i + 2]));
  return 1;
}
