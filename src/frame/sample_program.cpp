#include "frame/sample_program.h"

#include <vector>

#include "image/text_format.h"

namespace zk {

namespace {

// The sample in the program text format: it greets in the user's language,
// fills a list with the first ten factorials, counts the primes below 100
// and writes what it found to the console (`zirko --dump` shows its globals).
// Its title and texts are in English and Czech.
constexpr const char* kSource = R"zt(languages: en=9:1252 cs=5:1250
text greeting = "Hello from the Zirko runtime.\r\n" cs:"Zdraví vás běhové prostředí Zirko.\r\n"
text report = ""
real primes = 0
list factorials size 10
  real factorial
function main name="Zirko sample program" cs:"Ukázkový program Zirko"
  real n
  real d
  bool prime
  body:
    console_out
      greeting
    report
      "Factorials:" cs:"Faktoriály:"
    repeat
      repeat_num
        factorials.size
      while_body
        factorials.index
          n
        factorial
          fact
            inc
              n
        report
          text_add
            report
            " "
            text_format
              factorial
        n
          inc
            n
    n
      2
    while
      while_cond
        less
          n
          100
      while_body
        prime
          true
        d
          2
        while
          while_cond
            and
              prime
              less_equal
                mul
                  d
                  d
                n
          while_body
            if
              if_cond
                =
                  mod
                    n
                    d
              then
                prime
                  false
            d
              inc
                d
        if
          if_cond
            prime
          then
            primes
              inc
                primes
        n
          inc
            n
    console_out
      text_add
        report
        text_crlf
        "Primes below 100: " cs:"Prvočísel menších než 100: "
        text_format
          primes
        text_crlf
)zt";

}  // namespace

std::span<const uint8_t> sample_program_image() {
  static const std::vector<uint8_t> bytes = image::assemble_text(kSource, "sample.zt", ".");
  return bytes;
}

}  // namespace zk
