/*
 * Checks how the bytes of a program image are found in a PE executable, behind a joined runtime or
 * in a bare file, and how damaged input is refused. Small builders assemble PE files byte by byte,
 * so that a test can spoil one header field and expect one message. The file tests work in a
 * temporary directory made new for each of them. The last test changes the process-wide language
 * and selects English again at the end.
 */
#include "frame/image_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/language.h"
#include "frame/sample_program.h"
#include "image/image_view.h"
#include "image/loader.h"
#include "textformat/text_format.h"

namespace zk {
namespace {

using image::DamagedImage;
using Bytes = std::vector<uint8_t>;

// Writes the low `n` bytes of `v` in little-endian order and first grows the buffer with zeros if
// it is too short. For example, put(b, 0x3C, 0x80, 4) stores 80 00 00 00. `n` must not exceed 8,
// as a shift by 64 bits or more is undefined.
void put(Bytes& b, size_t at, uint64_t v, size_t n) {
  if (b.size() < at + n) b.resize(at + n);
  for (size_t i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

struct Section {
  std::string name;
  uint32_t virtual_size, raw_size, raw_pointer;
};

// A minimal PE file: DOS header, signature, file header, an optional header
// of `optional_size` bytes with the given magic, and the section table.
struct PeSpec {
  uint32_t pe_offset = 0x80;
  uint16_t optional_magic = 0x20B;
  uint16_t optional_size = 0xF0;
  std::vector<Section> sections;
};

// Produces headers only: the result ends with the section table, so a caller must resize it to
// cover the raw data its sections point to.
Bytes make_pe(const PeSpec& s) {
  Bytes b(0x40);
  b[0] = 'M';
  b[1] = 'Z';
  put(b, 0x3C, s.pe_offset, 4);
  const size_t pe = s.pe_offset;
  put(b, pe, 0x00004550, 4);  // "PE\0\0"
  put(b, pe + 4, s.optional_magic == 0x20B ? 0x8664 : 0x14C, 2);
  put(b, pe + 6, s.sections.size(), 2);
  put(b, pe + 20, s.optional_size, 2);
  put(b, pe + 24, s.optional_magic, 2);
  // Sets the buffer to the exact end of the optional header, because the section table starts
  // there: 0x80 + 24 + 0xF0 = 0x188 with the defaults.
  b.resize(pe + 24 + s.optional_size);
  size_t at = b.size();
  for (const Section& sec : s.sections) {
    b.resize(at + 40);
    std::memcpy(b.data() + at, sec.name.data(), std::min<size_t>(8, sec.name.size()));
    put(b, at + 8, sec.virtual_size, 4);
    put(b, at + 16, sec.raw_size, 4);
    put(b, at + 20, sec.raw_pointer, 4);
    at += 40;
  }
  return b;
}

// A PE whose last section holds `payload` at 0x400, padded to 512 bytes.
Bytes pe_with_payload(const Bytes& payload, uint16_t magic, uint32_t virtual_size) {
  PeSpec s;
  s.optional_magic = magic;
  s.optional_size = magic == 0x20B ? 0xF0 : 0xE0;
  // Rounds up to whole 512-byte blocks: 700 bytes give 1211 / 512 = 2 blocks, so 1024.
  const uint32_t raw = uint32_t((payload.size() + 511) / 512 * 512);
  s.sections = {{".text", 0x10, 0x200, 0x200}, {".zrkprg", virtual_size, raw, 0x400}};
  Bytes b = make_pe(s);
  // The headers with two sections end at 0x1D8 at most, so neither .text at 0x200 nor the payload
  // at 0x400 overlaps them. The resize fills .text and the padding with zeros.
  b.resize(0x400 + raw);
  std::copy(payload.begin(), payload.end(), b.begin() + 0x400);
  return b;
}

Bytes payload(size_t n) {
  Bytes p(n);
  for (size_t i = 0; i < n; ++i) p[i] = uint8_t(i * 7 + 1);
  return p;
}

TEST(PeImageSection, FindsTheLastSectionsBytesInBothFormats) {
  const Bytes p = payload(700);
  for (uint16_t magic : {uint16_t(0x10B), uint16_t(0x20B)}) {
    SCOPED_TRACE(magic);
    const Bytes file = pe_with_payload(p, magic, 700);
    const auto got = pe_image_section(file);
    EXPECT_EQ(Bytes(got.begin(), got.end()), p);
  }
}

TEST(PeImageSection, VirtualSizeCutsThePaddingOnlyWhenSmaller) {
  const Bytes p = payload(700);
  struct Case { uint32_t virtual_size; size_t length; };
  // Raw size is 1024: a zero or larger virtual size keeps the raw size.
  for (const Case c : {Case{700, 700}, Case{0, 1024}, Case{5000, 1024}, Case{1024, 1024}}) {
    SCOPED_TRACE(c.virtual_size);
    const Bytes file = pe_with_payload(p, 0x10B, c.virtual_size);
    EXPECT_EQ(pe_image_section(file).size(), c.length);
  }
}

TEST(PeImageSection, DamagedHeadersNameWhatIsWrong) {
  // The unspoiled file is 0x800 bytes long, with 1024 raw bytes at 0x400. Cases derived from it
  // change one thing, so the expected message can come from that change alone.
  const Bytes good = pe_with_payload(payload(600), 0x20B, 600);
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"DOS header cut", Bytes(good.begin(), good.begin() + 0x30), "DOS header"});
  {
    Bytes b = good;
    // Adding even the 24 bytes before the optional header would wrap a 32-bit sum to 8, so a
    // bounds check in 32 bits would miss this.
    put(b, 0x3C, 0xFFFFFFF0u, 4);
    cases.push_back({"PE offset past the end", b, "PE header at 0xFFFFFFF0"});
  }
  {
    Bytes b = good;
    b[0x80] = 'X';
    cases.push_back({"no signature", b, "no PE signature"});
  }
  {
    Bytes b = good;
    put(b, 0x80 + 24, 0x107, 2);
    cases.push_back({"ROM magic", b, "neither PE32 nor PE32+"});
  }
  {
    Bytes b = good;
    put(b, 0x80 + 20, 0xFFFF, 2);
    cases.push_back({"optional header past the end", b, "optional header"});
  }
  {
    Bytes b = good;
    put(b, 0x80 + 6, 0, 2);
    cases.push_back({"no sections", b, "no sections"});
  }
  {
    Bytes b = good;
    put(b, 0x80 + 6, 0xFFFF, 2);
    cases.push_back({"section table past the end", b, "section table"});
  }
  {
    PeSpec s;
    s.sections = {{".zrkprg", 600, 1024, 0x400}, {".reloc", 0x10, 0x200, 0x200}};
    Bytes b = make_pe(s);
    b.resize(0x800);
    cases.push_back({".zrkprg not last", b, "is \".reloc\", not \".zrkprg\""});
  }
  {
    Bytes b = good;
    // Start of the second section header: the table begins at 0x188, and skipping one 40-byte
    // header gives 0x1B0.
    const size_t last = 0x80 + 24 + 0xF0 + 40;
    put(b, last + 20, 0xFFFFFF00u, 4);  // pointer + size overflows 32 bits
    cases.push_back({"raw pointer past the end", b, "runs past the end of the file"});
  }
  cases.push_back({"section cut", Bytes(good.begin(), good.begin() + 0x400 + 300),
                   "section .zrkprg (600 bytes at 0x400) runs past the end"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      pe_image_section(c.file);
      ADD_FAILURE() << "accepted";
    } catch (const DamagedImage& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(JoinTrailer, LengthMustFitTheFile) {
  auto trailer = [](uint64_t length) {
    Bytes t(kJoinTrailerSize);
    put(t, 0, length, 8);
    std::memcpy(t.data() + 8, kJoinMagic, 8);
    return t;
  };
  // Without the magic the file counts as not joined, which is an empty result and no error.
  EXPECT_FALSE(parse_join_trailer(Bytes(kJoinTrailerSize, 0), 1000));
  // The 16-byte trailer follows the image, which follows the runtime: 1000 - 16 - 600 = 384.
  const auto j = parse_join_trailer(trailer(600), 1000);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->runtime_size, 384u);
  EXPECT_EQ(j->image_size, 600u);
  // 984 = 1000 - 16 is the largest length that fits; it leaves no bytes for the runtime.
  const auto whole = parse_join_trailer(trailer(984), 1000);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->runtime_size, 0u);
  EXPECT_THROW(parse_join_trailer(trailer(985), 1000), DamagedImage);
  // Adding the trailer size to this length would wrap round to 15 and look small enough.
  EXPECT_THROW(parse_join_trailer(trailer(~uint64_t(0)), 1000), DamagedImage);
}

class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at once apart; a directory left by an earlier
    // process with the same id is removed first.
    dir_ = std::filesystem::temp_directory_path() /
           ("zirko-image-source-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string path = (dir_ / name).string();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    return path;
  }
  size_t entries() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) ++n;
    return n;
  }

  std::filesystem::path dir_;
};

TEST_F(ImageFiles, JoinedImageIsFoundAgainAndReplacedOnRejoin) {
  // A stand-in for the runtime: an ELF-looking file.
  Bytes runtime = payload(5000);
  runtime[0] = 0x7F; runtime[1] = 'E'; runtime[2] = 'L'; runtime[3] = 'F';
  const std::string rt = write("runtime", runtime);
  EXPECT_FALSE(joined_image_of(rt));

  const Bytes first = payload(900);
  const std::string out1 = (dir_ / "one").string();
  join_image(rt, first, out1);
  EXPECT_EQ(joined_image_of(out1), first);
  struct stat st{};
  ASSERT_EQ(stat(out1.c_str(), &st), 0);
  // The runtime was written as a plain file without execute permission, so join_image must set it
  // itself.
  EXPECT_TRUE(st.st_mode & S_IXUSR);

  // Joining to a joined executable replaces its image, not appends to it.
  const Bytes second = payload(300);
  const std::string out2 = (dir_ / "two").string();
  join_image(out1, second, out2);
  EXPECT_EQ(joined_image_of(out2), second);
  // 5000 + 300 + 16 = 5316 bytes: the first image of 900 bytes and its trailer are gone.
  EXPECT_EQ(std::filesystem::file_size(out2), runtime.size() + second.size() + kJoinTrailerSize);

  ImageOrigin origin{};
  EXPECT_EQ(image_of_file(out2, &origin), second);
  EXPECT_EQ(origin, ImageOrigin::Joined);
}

TEST_F(ImageFiles, FailedJoinLeavesNothingBehind) {
  const std::string rt = write("runtime", payload(100));
  EXPECT_THROW(join_image(rt, payload(10), (dir_ / "missing" / "out").string()), ImageFileError);
  // Here the output directory exists and the runtime does not, so an output created too early
  // would show up in the count below.
  EXPECT_THROW(join_image((dir_ / "nope").string(), payload(10), (dir_ / "out").string()),
               ImageFileError);
  EXPECT_EQ(entries(), 1u);  // only the runtime
}

TEST_F(ImageFiles, EachKindOfFileGivesItsImage) {
  const auto sample = sample_program_image();
  const Bytes image(sample.begin(), sample.end());
  ImageOrigin origin{};

  EXPECT_EQ(image_of_file(write("bare.img", image), &origin), image);
  EXPECT_EQ(origin, ImageOrigin::ImageFile);

  EXPECT_EQ(image_of_file(write("prog.exe", pe_with_payload(image, 0x10B, uint32_t(image.size()))),
                          &origin),
            image);
  EXPECT_EQ(origin, ImageOrigin::Executable);

  // Not an image: returned as it is, the image check refuses it.
  const Bytes text{'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(image_of_file(write("notes.txt", text), &origin), text);
  EXPECT_EQ(origin, ImageOrigin::ImageFile);

  EXPECT_THROW(image_of_file((dir_ / "absent.img").string(), &origin), ImageFileError);
  EXPECT_THROW(image_of_file(dir_.string(), &origin), ImageFileError);
  // For a missing file the .zt extension changes the error type from ImageFileError to
  // image::SourceError.
  EXPECT_THROW(image_of_file((dir_ / "absent.zt").string(), &origin), image::SourceError);
}

TEST(SampleProgram, LoadsWithItsTitleInTheSelectedLanguage) {
  struct Case { int language; const char* title; };
  // Titles are compared as code page 1250 bytes, where \xe1 is á and \xfd is ý. Language 3 falls
  // back to the English title.
  for (const Case c : {Case{kEnglishIndex, "Zirko sample program"},
                       Case{1, "Uk\xe1zkov\xfd program Zirko"},
                       Case{19, "Uk\xe1zkov\xfd program Zirko"},  // Slovak falls back to Czech
                       Case{3, "Zirko sample program"}}) {
    SCOPED_TRACE(c.language);
    select_language(c.language);
    image::load_image(sample_program_image());
    EXPECT_EQ(image::loaded_program().title.view(), c.title);
  }
  select_language(kEnglishIndex);
}

}  // namespace
}  // namespace zk
