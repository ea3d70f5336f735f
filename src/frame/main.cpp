/*
 * Prints the line "zirko" on standard output and returns 0.
 */
#include <cstdio>

int main() {
  std::puts("zirko");
  return 0;
}
