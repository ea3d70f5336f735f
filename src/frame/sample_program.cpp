#include "frame/sample_program.h"

#include <cstdio>
#include <string>
#include <vector>

#include "frame/colour_tables.h"
#include "textformat/text_format.h"
#include "pictures/picture_codec.h"

namespace zk {

namespace {

// The sample in the program text format: its window shows a small
// landscape (a background map of its own pictures, drawn below), its title
// and a status bar that greets in the user's language; it fills a list with
// the first ten factorials and counts the primes below 100 (`zirko --dump`
// shows its globals), then waits until the window is closed. Its title and
// texts are in English and Czech. The picture and map records are added
// in front of this text when the sample is first assembled.
constexpr const char* kSource = R"zt(
text greeting = "Hello from the Zirko runtime. Close the window to end the program." cs:"Zdraví vás běhové prostředí Zirko. Program skončí zavřením okna."
text report = ""
real primes = 0
list factorials size 10
  real factorial
function main name="Zirko sample program" cs:"Ukázkový program Zirko"
  real n
  real d
  bool prime
  body:
    status_text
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
    report
      text_add
        report
        text_crlf
        "Primes below 100: " cs:"Prvočísel menších než 100: "
        text_format
          primes
        text_crlf
    while
      while_cond
        true
      while_body
        wait
          0.1
)zt";

// ---- The landscape: five pictures of 32 x 32 pixels and a 20 x 15 map.

enum Tile { kGrass, kFlowers, kWater, kPath, kWall, kTileCount };

// A deterministic speckle: 0 .. 255 for every pixel of every tile.
unsigned speckle(int tile, int x, int y) {
  unsigned h = unsigned(tile * 7919 + x * 131 + y * 977) * 2654435761u;
  return (h >> 13) & 255;
}

// Palette index of pixel (x, y), y counted from the top.
uint8_t tile_pixel(int tile, int x, int y) {
  const unsigned n = speckle(tile, x, y);
  const uint8_t grass = n < 40 ? kGreenIndex + 2 : n < 90 ? kGreenIndex + 1 : kGreenIndex;
  switch (tile) {
    case kGrass:
      return grass;
    case kFlowers: {
      // Four small blossoms on the grass.
      static const int centres[4][2] = {{7, 8}, {22, 5}, {14, 20}, {26, 25}};
      for (const auto& c : centres) {
        const int dx = x - c[0], dy = y - c[1];
        if (dx == 0 && dy == 0) return kYellowIndex;
        if (dx * dx + dy * dy <= 2) return kRedIndex;
      }
      return grass;
    }
    case kWater: {
      const int wave = (x + 2 * (y / 8)) % 16;
      if (y % 8 == 3 && wave < 6) return kWhiteIndex;
      return n < 60 ? kBlueIndex + 1 : kBlueIndex;
    }
    case kPath:
      return n < 50 ? kYellowIndex + 2 : n < 120 ? kYellowIndex + 1 : kYellowIndex;
    case kWall: {
      // Bricks with light mortar, every other row shifted by half a brick.
      if (y % 8 == 7) return kWhiteIndex + 2;
      const int shift = (y / 8) % 2 ? 8 : 0;
      if ((x + shift) % 16 == 15) return kWhiteIndex + 2;
      return n < 70 ? kRedIndex + 2 : kRedIndex + 1;
    }
  }
  return kBlackIndex;
}

// The map cell at column x, row y (row 0 at the bottom): a river, a path
// across it on a wall-lined ford, a walled garden and scattered flowers.
int map_tile(int x, int y) {
  const int river = 12 + (y > 7 ? 1 : 0);
  if (x == river || x == river + 1) return y == 7 ? kPath : kWater;
  if (y == 7) return kPath;
  if ((y == 11 || y == 13) && x >= 2 && x <= 7) return kWall;
  if ((x == 2 || x == 7) && y >= 11 && y <= 13) return kWall;
  if (y == 12 && x > 2 && x < 7) return kFlowers;
  if (speckle(99, x, y) < 30) return kFlowers;
  return kGrass;
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[3];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    s += b;
  }
  return s;
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The declarations of the pictures (records 0 .. 4) and of the background
// map, map variable 0.
std::string landscape_declarations() {
  static const char* const names[kTileCount] = {"grass", "flowers", "water", "path", "wall"};
  std::string s;
  for (int t = 0; t < kTileCount; ++t) {
    uint8_t pixels[32 * 32];
    for (int y = 0; y < 32; ++y)  // stored bottom row first
      for (int x = 0; x < 32; ++x) pixels[(31 - y) * 32 + x] = tile_pixel(t, x, y);
    const std::vector<uint8_t> packed = encode_pixels(pixels, sizeof pixels, 32);
    std::vector<uint8_t> record;
    put_u32(record, uint32_t(packed.size()));
    record.insert(record.end(), packed.begin(), packed.end());
    s += "picture " + std::string(names[t]) + " = x\"" + hex(record) + "\"\n";
  }
  constexpr int kWidth = 20, kHeight = 15;
  std::vector<uint8_t> map;
  put_u32(map, kWidth);
  put_u32(map, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      put_u32(map, uint32_t(map_tile(x, y)));
      put_u32(map, 0);
    }
  s += "map landscape = x\"" + hex(map) + "\"\n";
  return s;
}

// A program that shows what it was given: its command line on the
// console, one argument a line, then it ends with the number of arguments
// as its return code.
constexpr const char* kArgsSource = R"zt(
languages: en=9:1252 cs=5:1250
real n = 1
function main name="Zirko arguments" cs:"Argumenty Zirko"
  body:
    console
    console_out
      text_add
        "Command line: " cs:"Příkazová řádka: "
        command_line
        text_crlf
    while
      while_cond
        not
          equ_text
            command_param
              n
            ""
      while_body
        console_out
          text_add
            text_format
              n
            ": "
            command_param
              n
            text_crlf
        n
          inc
            n
    return_code
      sub
        n
        1
)zt";

std::span<const uint8_t> landscape_image() {
  static const std::vector<uint8_t> bytes = [] {
    const std::string source =
        "languages: en=9:1252 cs=5:1250\n" + landscape_declarations() + (kSource + 1);
    return image::assemble_text(source, "sample.zt", ".");
  }();
  return bytes;
}

std::span<const uint8_t> chat_image() {
  static const std::vector<uint8_t> bytes = image::assemble_text(chat_sample_source(), "chat.zt", ".");
  return bytes;
}

std::span<const uint8_t> args_image() {
  static const std::vector<uint8_t> bytes = image::assemble_text(kArgsSource + 1, "args.zt", ".");
  return bytes;
}

// One row per sample; the first is the default.
constexpr SampleProgram kSamples[] = {
    {"landscape", "a window with a small landscape and a greeting; counts primes and factorials",
     landscape_image},
    {"chat", "a network chat between copies on one network", chat_image},
    {"args", "prints its command line, one argument a line, and returns their number", args_image},
};

}  // namespace

std::span<const SampleProgram> sample_programs() { return kSamples; }

const SampleProgram* find_sample_program(std::string_view name) {
  for (const SampleProgram& s : kSamples)
    if (name == s.name) return &s;
  return nullptr;
}

std::span<const uint8_t> sample_program_image() { return kSamples[0].image(); }

}  // namespace zk
