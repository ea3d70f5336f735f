/*
 * Measures and times MIDI data without playing it. music_file_size checks the chunk structure to
 * find where a file ends. midi_timing unwraps the data with midi_data, walks the tracks, gathers
 * their tempo changes into one list and turns it into segments of constant speed. MidiTiming then
 * converts between ticks and milliseconds by finding the segment and going on linearly from its
 * start.
 */
#include "sound/midi_file.h"

#include <algorithm>
#include <cstring>

namespace zk::sound {

namespace {

bool tag_at(std::span<const uint8_t> b, size_t at, const char* tag) {
  return at + 4 <= b.size() && std::memcmp(b.data() + at, tag, 4) == 0;
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t le32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note

// A variable-length quantity of at most four bytes, inside [pos, end).
bool read_vlq(const uint8_t* d, size_t& pos, size_t end, uint32_t& value) {
  // Seven bits a byte, highest first, with the top bit set on all but the last: 0x81 0x48 gives 1
  // x 128 + 72 = 200. A fourth byte that still has the top bit set is a failure.
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos >= end) return false;
    const uint8_t b = d[pos++];
    value = value << 7 | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

struct Tempo {
  int64_t tick;
  uint32_t us_per_quarter;
};

// Walks one track's events: the tick of its last whole event, and its tempo
// changes. Stops at the first event that does not fit or makes no sense.
int64_t walk_track(const uint8_t* d, size_t pos, size_t end, std::vector<Tempo>& tempos) {
  int64_t tick = 0;
  int64_t last = 0;
  uint8_t running = 0;
  while (pos < end) {
    uint32_t delta = 0;
    // A delta with no event after it is left out of the track's length.
    if (!read_vlq(d, pos, end, delta) || pos >= end) break;
    uint8_t status = d[pos];
    if (status & 0x80) {
      ++pos;
      // Only channel messages set the running status. A following event that starts with a data
      // byte reuses it, and that byte is not consumed here.
      if (status < 0xF0) running = status;
    } else if (running != 0) {
      status = running;
    } else {
      break;
    }
    tick += delta;
    if (status == 0xFF) {
      if (pos >= end) break;
      const uint8_t type = d[pos++];
      uint32_t len = 0;
      // Compared with the bytes left rather than by adding to pos, so that a huge length cannot
      // wrap.
      if (!read_vlq(d, pos, end, len) || len > end - pos) break;
      // Three bytes, highest first: 07 A1 20 is 500000 microseconds per quarter note.
      if (type == 0x51 && len >= 3) {
        tempos.push_back({tick, uint32_t(d[pos]) << 16 | uint32_t(d[pos + 1]) << 8 | d[pos + 2]});
      }
      pos += len;
      last = tick;
      if (type == 0x2F) break;
    } else if (status == 0xF0 || status == 0xF7) {
      uint32_t len = 0;
      if (!read_vlq(d, pos, end, len) || len > end - pos) break;
      pos += len;
      // A system exclusive event ends the running status, so the next event has to bring its own.
      running = 0;
      last = tick;
    } else if (status >= 0xF0) {
      break;  // system common and real-time messages have no place in a file
    } else {
      // Program change and channel pressure carry one data byte, the other channel messages two.
      const size_t n = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      if (n > end - pos) break;
      pos += n;
      last = tick;
    }
  }
  return last;
}

}  // namespace

int64_t music_file_size(std::span<const uint8_t> b) {
  if (b.size() < 16) return 0;
  if (tag_at(b, 0, "RIFF") && tag_at(b, 8, "RMID") && tag_at(b, 12, "data")) {
    // The RIFF length leaves out the first eight bytes, so a field of 1000 means a file of 1008.
    const int64_t total = int64_t(le32(b.data() + 4)) + 8;
    return total < kMaxMusicBytes && total <= int64_t(b.size()) ? total : 0;
  }
  if (!tag_at(b, 0, "MThd")) return 0;
  const uint32_t tracks = be16(b.data() + 10);
  if (tracks < 1 || tracks > uint32_t(kMaxMidiTracks)) return 0;
  // The first track follows the six bytes of a standard header.
  int64_t pos = 14;
  for (uint32_t i = 0; i < tracks; ++i) {
    if (pos + 8 > int64_t(b.size()) || !tag_at(b, size_t(pos), "MTrk")) return 0;
    // Eight bytes of chunk header, then the chunk's length. In 64 bits even the largest length
    // cannot wrap, and the check below sees it.
    pos += 8 + int64_t(be32(b.data() + pos + 4));
    if (pos > int64_t(b.size()) || pos > kMaxMusicBytes) return 0;
  }
  return pos > 16 && pos <= kMaxMusicBytes ? pos : 0;
}

std::span<const uint8_t> midi_data(std::span<const uint8_t> file) {
  // Twelve bytes of RIFF header and eight of chunk header come before the data, whose length is at
  // 16.
  if (file.size() >= 20 && tag_at(file, 0, "RIFF") && tag_at(file, 8, "RMID") && tag_at(file, 12, "data")) {
    const size_t len = std::min<size_t>(le32(file.data() + 16), file.size() - 20);
    return file.subspan(20, len);
  }
  if (tag_at(file, 0, "MThd")) return file;
  return {};
}

// The last change at or before the tick governs; ticks past the final change go on at its tempo.
double MidiTiming::ms_at(int64_t tick) const {
  const Change* c = &changes.front();
  for (const Change& x : changes) {
    if (x.tick > tick) break;
    c = &x;
  }
  return c->ms + double(tick - c->tick) * c->ms_per_tick;
}

int64_t MidiTiming::tick_at(double ms) const {
  const Change* c = &changes.front();
  for (const Change& x : changes) {
    if (x.ms > ms) break;
    c = &x;
  }
  // Timing that could not be worked out has zero milliseconds per tick, and dividing by it is
  // avoided.
  if (c->ms_per_tick <= 0) return c->tick;
  return c->tick + int64_t((ms - c->ms) / c->ms_per_tick);
}

MidiTiming midi_timing(std::span<const uint8_t> file) {
  MidiTiming t;
  // Both conversions take changes.front(), so one entry must exist even on the early returns,
  // which leave the length at 0.
  t.changes.push_back({0, 0, 0});
  const std::span<const uint8_t> b = midi_data(file);
  if (b.size() < 14) return t;
  const uint32_t tracks = std::min<uint32_t>(be16(b.data() + 10), uint32_t(kMaxMidiTracks));
  const uint32_t division = be16(b.data() + 12);
  std::vector<Tempo> tempos;
  size_t pos = 14;
  for (uint32_t i = 0; i < tracks; ++i) {
    if (pos + 8 > b.size() || !tag_at(b, pos, "MTrk")) break;
    const size_t len = std::min<size_t>(be32(b.data() + pos + 4), b.size() - pos - 8);
    t.end_tick = std::max(t.end_tick, walk_track(b.data(), pos + 8, pos + 8 + len, tempos));
    pos += 8 + len;
  }
  if (division == 0) return t;
  if (division & 0x8000) {
    // Frames per second (29 stands for 29.97) and ticks per frame.
    const int fps = -int(int8_t(division >> 8));
    // A division of 0xE728 has the high byte -25 and the low byte 40: 25 frames of 40 ticks, so
    // 1000 ticks a second.
    const int per_frame = int(division & 0xFF);
    if (fps <= 0 || per_frame == 0) return t;
    const double rate = (fps == 29 ? 29.97 : double(fps)) * per_frame;
    t.changes[0].ms_per_tick = 1000.0 / rate;
  } else {
    // Tempo changes may come from several tracks. The sort must be stable, so that of two at the
    // same tick the one read later wins below.
    std::stable_sort(tempos.begin(), tempos.end(), [](const Tempo& a, const Tempo& c) { return a.tick < c.tick; });
    t.changes[0].ms_per_tick = kDefaultTempo / 1000.0 / division;
    for (const Tempo& x : tempos) {
      const double mpt = x.us_per_quarter / 1000.0 / division;
      if (x.tick == t.changes.back().tick) {
        t.changes.back().ms_per_tick = mpt;
      } else {
        // The time is worked out from the changes before this one: at 480 ticks a quarter and the
        // default tempo, a change at tick 960 lies at 1000 ms.
        t.changes.push_back({x.tick, t.ms_at(x.tick), mpt});
      }
    }
  }
  t.length_ms = t.ms_at(t.end_tick);
  return t;
}

}  // namespace zk::sound
