#include "sound/midi_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zk {
namespace {

using Bytes = std::vector<uint8_t>;

void put_be(Bytes& b, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}
void put_le32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put_tag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

Bytes header(uint32_t tracks, uint32_t division = 96, uint32_t format = 1) {
  Bytes b;
  put_tag(b, "MThd");
  put_be(b, 6, 4);
  put_be(b, format, 2);
  put_be(b, tracks, 2);
  put_be(b, division, 2);
  return b;
}
void track(Bytes& b, const Bytes& events) {
  put_tag(b, "MTrk");
  put_be(b, uint32_t(events.size()), 4);
  b.insert(b.end(), events.begin(), events.end());
}
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};
// One note a quarter note long (96 ticks: delta 0x60), then the end.
const Bytes kNote = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};

Bytes file_with_tracks(uint32_t declared, uint32_t present) {
  Bytes b = header(declared);
  for (uint32_t i = 0; i < present; ++i) track(b, kEnd);
  return b;
}

Bytes rmid(const Bytes& smf) {
  Bytes b;
  put_tag(b, "RIFF");
  put_le32(b, uint32_t(4 + 8 + smf.size()));
  put_tag(b, "RMID");
  put_tag(b, "data");
  put_le32(b, uint32_t(smf.size()));
  b.insert(b.end(), smf.begin(), smf.end());
  return b;
}

TEST(MusicFileSize, WhichBytesFormOneFile) {
  Bytes one = file_with_tracks(1, 1);
  Bytes followed = one;
  followed.insert(followed.end(), {1, 2, 3, 4, 5});  // what follows the file in the stream
  Bytes thousand = file_with_tracks(1000, 1000);
  Bytes short_track = one;
  short_track.pop_back();  // the track's length runs past the end
  Bytes bad_tag = one;
  bad_tag[14] = 'X';
  Bytes too_few = file_with_tracks(3, 2);
  Bytes riff = rmid(header(1));  // a RIFF MIDI file is taken whole, whatever it holds
  Bytes riff_followed = riff;
  riff_followed.insert(riff_followed.end(), {9, 9});
  Bytes riff_short = riff;
  riff_short.resize(riff.size() - 1);
  Bytes riff_huge = riff;
  riff_huge[4] = 0xF8, riff_huge[5] = 0xE0, riff_huge[6] = 0xF5, riff_huge[7] = 0x05;  // 99999992 + 8
  Bytes riff_other = riff;
  riff_other[8] = 'W';
  Bytes empty_track_only = header(1);
  track(empty_track_only, {});  // 22 bytes: above 16, so taken
  Bytes text = {'H', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!'};
  struct Case {
    const char* what;
    const Bytes& bytes;
    int64_t size;
  } cases[] = {
      {"one track", one, int64_t(one.size())},
      {"followed by other bytes", followed, int64_t(one.size())},
      {"1000 tracks", thousand, int64_t(thousand.size())},
      {"0 tracks", file_with_tracks(0, 1), 0},
      {"1001 tracks", file_with_tracks(1001, 1001), 0},
      {"a track cut short", short_track, 0},
      {"a chunk that is not a track", bad_tag, 0},
      {"fewer tracks than declared", too_few, 0},
      {"an empty track", empty_track_only, int64_t(empty_track_only.size())},
      {"RIFF MIDI", riff, int64_t(riff.size())},
      {"RIFF MIDI followed by other bytes", riff_followed, int64_t(riff.size())},
      {"RIFF MIDI cut short", riff_short, 0},
      {"RIFF MIDI of 100000000 bytes", riff_huge, 0},
      {"another RIFF form", riff_other, 0},
      {"a header alone", header(1), 0},
      {"fewer than 16 bytes", Bytes(one.begin(), one.begin() + 15), 0},
      {"text", text, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(sound::music_file_size(c.bytes), c.size) << c.what;
}

TEST(MidiTiming, LengthFollowsTheTempoMap) {
  // Default tempo (120 a minute): a quarter note is 500 ms.
  Bytes plain = header(1);
  track(plain, kNote);
  // The tempo track halves the tempo after the first quarter: 500 + 1000.
  Bytes two_tracks = header(2);
  track(two_tracks, {0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  track(two_tracks, {0x00, 0x90, 60, 100, 0x81, 0x40, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});  // 192 ticks
  // Running status, a system exclusive message and a text event.
  Bytes running = header(1);
  track(running, {0x00, 0x90, 60, 100, 0x30, 62, 100, 0x00, 0xF0, 0x02, 0x7E, 0xF7,
                  0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x30, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
  // 25 frames a second, 40 ticks a frame: one millisecond a tick.
  Bytes smpte = header(1, 0xE728);
  track(smpte, {0x87, 0x68, 0xFF, 0x2F, 0x00});  // 1000 ticks
  // A damaged track counts up to its last whole event: the second note-off
  // has a byte missing.
  Bytes damaged = header(1);
  track(damaged, {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x60, 0x80, 60});
  // An event's length runs past the track: nothing after it counts.
  Bytes long_meta = header(1);
  track(long_meta, {0x60, 0x90, 60, 100, 0x60, 0xFF, 0x01, 0x7F, 'x'});
  // A data byte with no status before it.
  Bytes no_status = header(1);
  track(no_status, {0x00, 60, 100, 0x60, 0x80, 60, 0});
  Bytes in_riff = rmid(plain);
  struct Case {
    const char* what;
    const Bytes& bytes;
    double length_ms;
  } cases[] = {
      {"default tempo", plain, 500},   {"a tempo change in another track", two_tracks, 1500},
      {"running status", running, 500}, {"frames a second", smpte, 1000},
      {"a damaged event", damaged, 500}, {"an event longer than its track", long_meta, 500},
      {"no status", no_status, 0},      {"RIFF MIDI", in_riff, 500},
      {"no MIDI", Bytes(20, 0), 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(sound::midi_timing(c.bytes).length_ms, c.length_ms, 1e-6) << c.what;
}

TEST(MidiTiming, TicksAndMillisecondsBothWays) {
  Bytes two_tracks = header(2);
  track(two_tracks, {0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  track(two_tracks, {0x00, 0x90, 60, 100, 0x81, 0x40, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
  const sound::MidiTiming t = sound::midi_timing(two_tracks);
  const struct {
    int64_t tick;
    double ms;
  } points[] = {{0, 0}, {48, 250}, {96, 500}, {144, 1000}, {192, 1500}};
  for (const auto& p : points) {
    EXPECT_NEAR(t.ms_at(p.tick), p.ms, 1e-6) << p.tick;
    EXPECT_EQ(t.tick_at(p.ms + 1e-6), p.tick) << p.ms;
  }
}

}  // namespace
}  // namespace zk
