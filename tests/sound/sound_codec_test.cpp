// Compressed WAV and MPEG files made by sox and lame decode to the samples
// that sox and mpg123's command-line decoder give for the same files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "sound/sound_convert.h"
#include "sound/sound_file.h"
#include "sound_test_util.h"

namespace zk {
namespace {

// The shell's own lookup returns 0 when it finds the tool; its output is thrown away.
bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Joins little-endian byte pairs and sign-extends them: 0x00 0x80 becomes 0x8000, then -32768. An
// odd last byte is dropped.
std::vector<int32_t> raw16(const std::string& path) {
  const std::vector<uint8_t> b = read_all(path);
  std::vector<int32_t> out;
  for (size_t i = 0; i + 1 < b.size(); i += 2) out.push_back(int16_t(uint16_t(b[i] | (b[i + 1] << 8))));
  return out;
}

class SoundCodecs : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char name[] = "/tmp/zk-sound-codec-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // The fatal assertion leaves only this helper, so the calling test goes on after a failed
  // command.
  void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

  // Loads a file through the sound reader and decompresses it.
  Sound load_decoded(const std::string& file, int32_t want_format) {
    // Checks with EXPECT because an ASSERT needs a function that returns void. The format is
    // compared before decompress(), which changes it to 1 when it succeeds.
    Sound s;
    int64_t used = 0;
    EXPECT_TRUE(sound::read_sound_file(read_all(file), s, used)) << file;
    EXPECT_EQ(s->format, want_format) << file;
    sound::decompress(s);
    return s;
  }

  std::string dir_;
};

// Reports the largest difference and where it first occurs: differences of 0, 2, 1, 2 give 2 at
// sample 1. Unequal lengths stop it before the loop, which indexes both vectors by the size of the
// first.
void expect_close(const std::vector<int32_t>& got, const std::vector<int32_t>& want, int tolerance) {
  ASSERT_EQ(got.size(), want.size());
  int worst = 0;
  size_t at = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const int d = std::abs(got[i] - want[i]);
    if (d > worst) {
      worst = d;
      at = i;
    }
  }
  EXPECT_LE(worst, tolerance) << "at sample " << at;
}

// The reference is decoded from the same coded file, so what the encoding loses does not count,
// only how the two decoders differ.
TEST_F(SoundCodecs, WavCodecsDecodeLikeSox) {
  if (!have("sox")) GTEST_SKIP() << "sox is not installed";
  run("sox -n -r 22050 -c 2 -b 16 '" + path("src.wav") + "' synth 0.3 sine 440 sine 660 vol 0.7");
  // GSM full rate works on 8000 Hz mono, hence a source of its own.
  run("sox -n -r 8000 -c 1 -b 16 '" + path("mono.wav") + "' synth 0.3 sine 300 vol 0.7");
  struct Case {
    const char* encoding;
    const char* source;
    int32_t tag;
    int32_t rate, channels;
    // In steps of a 16-bit sample: 0 demands equal values, 1 lets 499 pass for 500.
    int tolerance;
  } cases[] = {
      {"ima-adpcm", "src.wav", 0x11, 22050, 2, 0}, {"ms-adpcm", "src.wav", 2, 22050, 2, 0},
      {"a-law", "src.wav", 6, 22050, 2, 0},        {"u-law", "src.wav", 7, 22050, 2, 0},
      {"gsm-full-rate", "mono.wav", 0x31, 8000, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.encoding);
    const std::string coded = path(std::string(k.encoding) + ".wav");
    const std::string raw = path(std::string(k.encoding) + ".raw");
    run("sox '" + path(k.source) + "' -e " + k.encoding + " '" + coded + "'");
    // Raw output has no header, and -L gives the byte order that raw16() expects.
    run("sox '" + coded + "' -t raw -e signed-integer -b 16 -L '" + raw + "'");
    const Sound s = load_decoded(coded, k.tag);
    // Stops here if the sound is still compressed, since the comparisons below need 16-bit PCM.
    ASSERT_EQ(s->format, 1);
    EXPECT_EQ(s->bits, 16);
    EXPECT_EQ(s->rate, k.rate);
    EXPECT_EQ(s->channels, k.channels);
    expect_close(test::samples_of(s), raw16(raw), k.tolerance);
  }
}

TEST_F(SoundCodecs, Mp3FilesDecodeLikeMpg123) {
  if (!have("sox") || !have("lame") || !have("mpg123")) GTEST_SKIP() << "sox, lame or mpg123 is not installed";
  run("sox -n -r 44100 -c 2 -b 16 '" + path("src44.wav") + "' synth 0.5 sine 440 sine 550 vol 0.6");
  run("sox -n -r 16000 -c 1 -b 16 '" + path("src16.wav") + "' synth 0.5 sine 300 vol 0.6");
  struct Case {
    const char* what;
    const char* source;
    const char* options;
    int32_t rate, channels;
  } cases[] = {
      {"MPEG-1 stereo", "src44.wav", "-b 128", 44100, 2},
      {"MPEG-2 mono with ID3 tags before and after", "src16.wav", "-b 32 --tt Title --ta Artist --add-id3v2",
       16000, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string mp3 = path("out.mp3");
    const std::string raw = path("out.raw");
    run(std::string("lame --quiet ") + k.options + " '" + path(k.source) + "' '" + mp3 + "'");
    // With -s the decoder writes bare samples to standard output. The lengths must match as well,
    // so whatever it trims at either end has to be absent from our result too.
    run("mpg123 -q -s '" + mp3 + "' > '" + raw + "'");
    const Sound s = load_decoded(mp3, 85);
    ASSERT_EQ(s->format, 1);
    EXPECT_EQ(s->rate, k.rate);
    EXPECT_EQ(s->channels, k.channels);
    expect_close(test::samples_of(s), raw16(raw), 0);
  }
}

// Needs no outside tools, so it is never skipped. The reader must accept both files although
// neither can be decoded.
TEST_F(SoundCodecs, StreamsTheCodecsCannotReadStayCompressed) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"unknown WAV format tag", [] {
         std::vector<uint8_t> c;
         test::chunk(c, "fmt ", test::fmt_body(0x7777, 1, 22050, 4, {0, 0}));
         test::chunk(c, "data", std::vector<uint8_t>(64, 0x55));
         return test::riff(c);
       }()},
      {"MPEG header over noise", [] {
         std::vector<uint8_t> f{0xFF, 0xFB, 0x90, 0x64};
         // A fixed byte pattern, the same on each run: 11, 48, 85, and at i = 7 the sum 270 wraps
         // to 14.
         for (int i = 0; i < 300; ++i) f.push_back(uint8_t(i * 37 + 11));
         return f;
       }()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Sound s;
    int64_t used = 0;
    ASSERT_TRUE(sound::read_sound_file(k.file, s, used));
    // Comparing addresses shows that the very same object is kept; a copy with equal contents
    // would fail.
    const SoundData* before = s.get();
    sound::decompress(s);
    EXPECT_EQ(s.get(), before);
    // PCM-only conversions leave it alone as well.
    sound::to_mono(s);
    sound::change_speed(s, 2);
    EXPECT_EQ(s.get(), before);
  }
}

}  // namespace
}  // namespace zk
