/* A small library for the library-call tests: entry points with known
   results, one exported only under its name with "A" appended. */
#include <unistd.h>

int probe_onlyA(int a, int b) { return a * 10 + b; }
int probe_none(void) { return 42; }
int probe_pid(void) { return (int)getpid(); }
/* Eight arguments: more than fit the argument registers of most machines. */
long probe_weighted(long a, long b, long c, long d, long e, long f, long g, long h) {
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h;
}
/* Reads a zero-terminated text through a pointer argument and writes one back. */
int probe_upper(const char* in, char* out) {
  int n = 0;
  for (; in[n]; ++n) out[n] = (char)((in[n] >= 'a' && in[n] <= 'z') ? in[n] - 32 : in[n]);
  out[n] = 0;
  return n;
}
