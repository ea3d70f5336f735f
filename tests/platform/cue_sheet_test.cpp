/*
 * Feeds cue sheet texts to parse_cue and checks the disc layout that comes back, or the status
 * when the sheet is refused. No file is opened: parse answers the parser's questions about file
 * sizes from a map, so a test decides what exists and how long it is. Separately, wave_data is run
 * on WAVE bytes that riff and fmt build in memory. The two halves meet in CueFile, which wave_data
 * returns and which the lookup passed to parse_cue must return. Tracks and extents count in disc
 * sectors, while file sizes and offsets count in bytes.
 */
#include "platform/cue_sheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace zk::platform {
namespace {

// Sizes and offsets of sound are written as multiples of S, so 300 * S is a file of 300 audio
// sectors. Data sectors in these sheets are 2048 bytes and are spelled out instead.
constexpr int64_t S = kCdSectorBytes;

// Files "by name" of the sizes given, in the folder "/d".
CueResult parse(const std::string& text, std::map<std::string, int64_t> sizes = {{"/d/a.bin", 300 * S}}) {
  // The text and the map are the only inputs. The lambda holds the map by reference, which is
  // enough because it is used only while parse_cue runs.
  return parse_cue(text, "/d", [&](const std::string& p, bool wave) -> CueFile {
    auto it = sizes.find(p);
    // A default CueFile stands for a file that is not there. The result CueStatus::MissingFile
    // depends on this, and so does the fallback to a name beside the sheet.
    if (it == sizes.end()) return {};
    // The 44 is 12 bytes of RIFF header, 8 + 16 for the format chunk and 8 for the head of the
    // data chunk. The size from the map counts the sound alone, without these bytes.
    return {it->second, wave ? 44 : 0};  // a WAVE file's data after a plain header
  });
}

// Plain pairs let one EXPECT_EQ compare the whole track list, its length included.
std::vector<std::pair<int32_t, int32_t>> starts_and_lengths(const CueDisc& d) {
  std::vector<std::pair<int32_t, int32_t>> v;
  for (const CdTrack& t : d.tracks) v.emplace_back(t.start, t.length);
  return v;
}

TEST(CueSheet, LaysOutTracksGapsAndFiles) {
  using V = std::vector<std::pair<int32_t, int32_t>>;
  struct Case {
    const char* name;
    std::string text;
    std::map<std::string, int64_t> sizes;
    V tracks;
    int32_t sectors;
  };
  // Times are minutes:seconds:frames with 75 frames to the second, one frame being one sector, so
  // 00:01:00 is sector 75. In the gap case track 1 has 75 sectors from the file, then 10 of
  // postgap and 150 of the next track's pregap, 235 in all. Track 2 therefore starts at 235 with
  // the file's other 225 sectors, and the disc is 300 + 160 = 460 long. With two files, the 30
  // sectors before index 1 of two.bin go to track 1: 100 + 30 = 130.
  const Case cases[] = {
      {"one file, two tracks (a partial last sector is dropped)",
       "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n",
       {{"/d/a.bin", 300 * S + 100}},
       {{0, 75}, {75, 225}},
       300},
      {"index 0 belongs to the track before",
       "FILE a.bin BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n"
       "    INDEX 00 00:01:00\r\n    INDEX 01 00:02:00\r\n",
       {{"/d/a.bin", 300 * S}},
       {{0, 150}, {150, 150}},
       300},
      {"a pregap and a postgap are silence on the disc",
       "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nPOSTGAP 00:00:10\nTRACK 02 AUDIO\n"
       "PREGAP 00:02:00\nINDEX 01 00:01:00\n",
       {{"/d/a.bin", 300 * S}},
       {{0, 75 + 10 + 150}, {235, 225}},
       460},
      {"one file a track, the second file after the first",
       "FILE \"one.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"two.bin\" BINARY\n"
       "TRACK 02 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:00:30\n",
       {{"/d/one.bin", 100 * S}, {"/d/two.bin", 50 * S}},
       {{0, 130}, {130, 20}},
       150},
      {"a data track of 2048-byte sectors before the audio",
       "FILE a.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:10\n",
       {{"/d/a.bin", 10 * 2048 + 20 * S}},
       {{0, 10}, {10, 20}},
       30},
  };
  for (const Case& c : cases) {
    const CueResult r = parse(c.text, c.sizes);
    // The layout means nothing after a refusal, so a wrong status ends the test here and the cases
    // after it do not run.
    ASSERT_EQ(r.status, CueStatus::Ok) << c.name;
    EXPECT_EQ(starts_and_lengths(r.disc), c.tracks) << c.name;
    EXPECT_EQ(r.disc.sectors, c.sectors) << c.name;
    // The extents cover the disc without holes.
    int32_t at = 0;
    for (const CdExtent& e : r.disc.extents) {
      // Each extent has to begin exactly where the one before it ended, so this catches overlaps
      // and wrong order as well as holes.
      EXPECT_EQ(e.start, at) << c.name;
      at += e.length;
    }
    // The loop alone would not notice extents missing at the end of the disc.
    EXPECT_EQ(at, c.sectors) << c.name;
  }
}

TEST(CueSheet, ExtentsSayWhereTheSoundIs) {
  const CueResult r = parse(
      "FILE a.bin MOTOROLA\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nPREGAP 00:00:05\n"
      "INDEX 01 00:00:10\n",
      {{"/d/a.bin", 10 * 2048 + 20 * S}});
  ASSERT_EQ(r.status, CueStatus::Ok);
  // The three references below index the vector, so the count must be certain first.
  ASSERT_EQ(r.disc.extents.size(), 3u);
  const CdExtent& data = r.disc.extents[0];
  const CdExtent& gap = r.disc.extents[1];
  const CdExtent& audio = r.disc.extents[2];
  EXPECT_EQ(data.file, -1);  // a data track plays as silence
  EXPECT_EQ(gap.file, -1);
  EXPECT_EQ(gap.length, 5);
  EXPECT_EQ(audio.file, 0);
  // The offset is a place in the file, where the ten data sectors take 2048 bytes each and the
  // pregap takes none. On the disc both count as sectors, which puts the start at 10 + 5 = 15.
  EXPECT_EQ(audio.offset, 10 * 2048);
  EXPECT_EQ(audio.start, 15);
  // MOTOROLA in the FILE line marks samples with the high byte first.
  EXPECT_TRUE(audio.big_endian);
  EXPECT_FALSE(r.disc.tracks[0].audio);
  EXPECT_TRUE(r.disc.tracks[1].audio);
  // A track starts at its index 1, after the pregap.
  EXPECT_EQ(r.disc.tracks[1].start, 15);
}

TEST(CueSheet, NamesAreResolvedBesideTheSheet) {
  // Backslashes separate folders; a name whose folders are not there is
  // looked for beside the sheet.
  const char* text = "FILE \"C:\\Music\\a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  // The default map knows only "/d/a.bin", so this succeeds only if the folders are dropped and
  // the last part of the name is tried in "/d".
  const CueResult r = parse(text);
  ASSERT_EQ(r.status, CueStatus::Ok);
  EXPECT_EQ(r.disc.files, std::vector<std::string>{"/d/a.bin"});
  // Here the full path is in the map and must be kept as it stands, not moved into "/d".
  const CueResult absolute = parse("FILE /x/b.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", {{"/x/b.bin", S}});
  ASSERT_EQ(absolute.status, CueStatus::Ok);
  EXPECT_EQ(absolute.disc.files, std::vector<std::string>{"/x/b.bin"});
}

TEST(CueSheet, MissingFilesAreToldApart) {
  // The sheet itself is well formed, so a file that cannot be found has a status of its own rather
  // than Invalid.
  EXPECT_EQ(parse("FILE gone.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n").status, CueStatus::MissingFile);
}

TEST(CueSheet, RefusesWhatIsNotASoundLayout) {
  // The opening has no index yet, so each case that uses it adds its own lines, and one fault is
  // enough to spoil the sheet.
  const std::string head = "FILE a.bin BINARY\nTRACK 01 AUDIO\n";
  struct Case {
    const char* name;
    std::string text;
  };
  // The default a.bin holds 300 sectors, exactly four seconds, so 00:04:00 is the first position
  // past its end. In "time going back" the second index is sector 74 after sector 75. The zero
  // byte case passes the length 19 because a string made from the bare literal would end before
  // that byte. In the size case the long REM line would otherwise be skipped, leaving the length
  // as the only fault.
  const Case cases[] = {
      {"empty", ""},
      {"no track", "FILE a.bin BINARY\n"},
      {"a file with no track before the next", "FILE a.bin BINARY\nFILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
      {"track before any file", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
      {"track 0", "FILE a.bin BINARY\nTRACK 00 AUDIO\nINDEX 01 00:00:00\n"},
      {"first track not 1", "FILE a.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"},
      {"a track number skipped", head + "INDEX 01 00:00:00\nTRACK 03 AUDIO\nINDEX 01 00:01:00\n"},
      {"track 100", "FILE a.bin BINARY\nTRACK 100 AUDIO\nINDEX 01 00:00:00\n"},
      {"no index 1", head + "INDEX 00 00:00:00\n"},
      {"a track without an index", head + "TRACK 02 AUDIO\nINDEX 01 00:01:00\n"},
      {"first index 2", head + "INDEX 02 00:00:00\n"},
      {"indices out of order", head + "INDEX 00 00:00:00\nINDEX 02 00:00:10\n"},
      {"time going back", head + "INDEX 01 00:01:00\nTRACK 02 AUDIO\nINDEX 01 00:00:74\n"},
      {"60 seconds", head + "INDEX 01 00:60:00\n"},
      {"75 frames", head + "INDEX 01 00:00:75\n"},
      {"a time that is not one", head + "INDEX 01 00:0x:00\n"},
      {"three digits of minutes", head + "INDEX 01 100:00:00\n"},
      {"index past the file", head + "INDEX 01 00:04:00\n"},
      {"second track starting at the file's end",
       head + "INDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:04:00\n"},
      {"an empty track", head + "INDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"},
      {"unterminated quote", "FILE \"a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
      {"an MP3 file", "FILE a.mp3 MP3\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
      {"unknown track type", "FILE a.bin BINARY\nTRACK 01 VIDEO\nINDEX 01 00:00:00\n"},
      {"file without a type", "FILE a.bin\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
      {"pregap after the index", head + "INDEX 01 00:00:00\nPREGAP 00:02:00\n"},
      {"two pregaps", head + "PREGAP 00:01:00\nPREGAP 00:01:00\nINDEX 01 00:00:00\n"},
      {"postgap before the index", head + "POSTGAP 00:02:00\nINDEX 01 00:00:00\n"},
      {"index with no time", head + "INDEX 01\n"},
      {"a zero byte", head + std::string("INDEX 01 00:00:00\n\0", 19)},
      {"over the size limit", head + "INDEX 01 00:00:00\n" + "REM " + std::string(size_t(kCueMaxBytes), 'x') + "\n"},
  };
  // Invalid is expected even for a.mp3, which is not in the map: the unsupported file type counts
  // before the missing file.
  for (const Case& c : cases) EXPECT_EQ(parse(c.text).status, CueStatus::Invalid) << c.name;
  // A disc longer than 99:59:74.
  EXPECT_EQ(parse(head + "INDEX 01 00:00:00\n", {{"/d/a.bin", int64_t(kCdMaxSectors + 1) * S}}).status,
            CueStatus::Invalid);
  // An empty file.
  EXPECT_EQ(parse(head + "INDEX 01 00:00:00\n", {{"/d/a.bin", 0}}).status, CueStatus::Invalid);
}

TEST(CueSheet, WaveFilesAreReadFromTheirDataChunk) {
  const CueResult r = parse("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:10\n",
                            {{"/d/a.wav", 30 * S}});
  ASSERT_EQ(r.status, CueStatus::Ok);
  ASSERT_EQ(r.disc.extents.size(), 2u);
  EXPECT_EQ(r.disc.extents[0].offset, 44);
  // Ten frames are ten sectors of sound, counted from the start of the data and not from the start
  // of the file.
  EXPECT_EQ(r.disc.extents[1].offset, 44 + 10 * S);
  EXPECT_FALSE(r.disc.extents[1].big_endian);
  EXPECT_EQ(r.disc.sectors, 30);
  // A WAVE file that is not CD sound.
  const CueResult bad = parse_cue("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "/d",
                                  [](const std::string&, bool) { return CueFile{-2, 0}; });
  // A size of -2 is what wave_data gives for a file it refuses. It must end as Invalid, since the
  // file does exist.
  EXPECT_EQ(bad.status, CueStatus::Invalid);
}

// A WAVE file's bytes: the RIFF header, then the chunks given.
std::vector<uint8_t> riff(std::initializer_list<std::pair<const char*, std::vector<uint8_t>>> chunks,
                          size_t cut = 0) {
  // The RIFF size field stays zero, and the accepted cases below show that wave_data does not
  // depend on it.
  std::vector<uint8_t> v = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const auto& [id, body] : chunks) {
    // Exactly four characters are copied, without the closing zero, so an id must have at least
    // four, as "fmt " does with its space.
    v.insert(v.end(), id, id + 4);
    const uint32_t n = uint32_t(body.size());
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(n >> (8 * i)));
    v.insert(v.end(), body.begin(), body.end());
    // Chunks start at even positions. The padding byte is not part of the size written above, so a
    // reader has to step over it by itself.
    if (n & 1) v.push_back(0);
  }
  // Cutting comes last, so the chunk sizes still promise the full bodies. The cut must not be
  // larger than the file, or the unsigned subtraction wraps.
  v.resize(v.size() - cut);
  return v;
}

std::vector<uint8_t> fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0) {
  // Bytes per frame: 2 channels of 16 bits give 4, and at 44100 Hz that makes 176400 bytes a
  // second.
  const uint16_t align = uint16_t(channels * bits / 8);
  const uint32_t bps = rate * align;
  std::vector<uint8_t> b = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(channels), 0};
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(rate >> (8 * i)));
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(bps >> (8 * i)));
  // Only the low byte of the channels, the alignment and the bits is stored, so these must stay
  // below 256. The body is 16 bytes up to here, and extra appends zeros for the extensible form.
  b.insert(b.end(), {uint8_t(align), 0, uint8_t(bits), 0});
  b.resize(b.size() + extra, 0);
  return b;
}

TEST(CueSheet, WaveDataIsFoundOnlyInCdSound) {
  std::vector<uint8_t> extensible = fmt(0xFFFE, 2, 44100, 16, 24);
  // The sub-format follows the 16 basic bytes, a 2-byte extension size, 2 bytes of valid bits and
  // a 4-byte channel mask, so it begins at 24. Left at zero, it gives the refused "another kind"
  // case.
  extensible[24] = 1;  // sub-format PCM
  const std::vector<uint8_t> sound(100, 7);
  std::vector<uint8_t> short_fmt = fmt(1, 2, 44100, 16);
  // Twelve bytes end before the alignment and the bits per sample, so the format cannot be judged.
  short_fmt.resize(12);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int64_t bytes, offset;
  };
  // In the odd chunk case LIST takes 8 + 3 bytes and one of padding, which puts the sound at 12 +
  // 12 + 8 + 40 + 8 = 80. In "a chunk past the end" the file is cut to 102 bytes, while LIST
  // claims 100 from byte 44 on.
  const Case cases[] = {
      {"PCM", riff({{"fmt ", fmt(1, 2, 44100, 16)}, {"data", sound}}), 100, 44},
      {"extensible PCM after an odd chunk", riff({{"LIST", {1, 2, 3}}, {"fmt ", extensible}, {"data", sound}}), 100,
       12 + 12 + 8 + 40 + 8},
      {"data cut short ends with the file", riff({{"fmt ", fmt(1, 2, 44100, 16)}, {"data", sound}}, 40), 60, 44},
      {"22050 Hz", riff({{"fmt ", fmt(1, 2, 22050, 16)}, {"data", sound}}), -2, 0},
      {"mono", riff({{"fmt ", fmt(1, 1, 44100, 16)}, {"data", sound}}), -2, 0},
      {"8 bits", riff({{"fmt ", fmt(1, 2, 44100, 8)}, {"data", sound}}), -2, 0},
      {"compressed", riff({{"fmt ", fmt(2, 2, 44100, 16)}, {"data", sound}}), -2, 0},
      {"extensible of another kind", riff({{"fmt ", fmt(0xFFFE, 2, 44100, 16, 24)}, {"data", sound}}), -2, 0},
      {"data before its format", riff({{"data", sound}, {"fmt ", fmt(1, 2, 44100, 16)}}), -2, 0},
      {"a short format", riff({{"fmt ", short_fmt}, {"data", sound}}), -2, 0},
      {"no data", riff({{"fmt ", fmt(1, 2, 44100, 16)}}), -2, 0},
      {"a chunk past the end", riff({{"fmt ", fmt(1, 2, 44100, 16)}, {"LIST", sound}, {"data", sound}}, 150), -2, 0},
      {"not RIFF", std::vector<uint8_t>(64, 'x'), -2, 0},
      {"empty", {}, -2, 0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t>& f = c.file;
    const CueFile w = wave_data(
        [&f](int64_t at, uint8_t* out, size_t n) {
          // A read is all or nothing: one that would pass the end fails without writing. The sign
          // is tested first because a negative position would turn into a huge one in the cast.
          if (at < 0 || size_t(at) + n > f.size()) return false;
          std::memcpy(out, f.data() + at, n);
          return true;
        },
        int64_t(f.size()));
    EXPECT_EQ(w.bytes, c.bytes) << c.name;
    // The offset has a meaning only when sound was found; the zeros in the refused cases are not
    // compared.
    if (c.bytes >= 0) EXPECT_EQ(w.offset, c.offset) << c.name;
  }
}

TEST(CueSheet, WordsItDoesNotUseAreSkipped) {
  // The text opens with a UTF-8 byte order mark, which must not spoil the first word. Its last
  // escape ends at BF because the R after it is not a hex digit. Unused words stand both before
  // the FILE line and inside the track, so skipping is tried in both places.
  const CueResult r = parse(
      "\xEF\xBB\xBFREM GENRE Rock\nCATALOG 1234567890123\nPERFORMER \"Someone\"\nTITLE \"A disc\"\n"
      "FILE a.bin BINARY\nTRACK 01 AUDIO\nFLAGS DCP\nISRC ABCDE1234567\nTITLE \"One\"\nINDEX 01 00:00:00\n");
  ASSERT_EQ(r.status, CueStatus::Ok);
  EXPECT_EQ(r.disc.tracks.size(), 1u);
}

}  // namespace
}  // namespace zk::platform
