// MIDI files: which bytes of a stream form one standard MIDI file or RIFF
// MIDI file, and the timing of a file from its tempo map.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zk::sound {

// Largest music the reader takes, in bytes.
inline constexpr int64_t kMaxMusicBytes = 100000000;
// Most tracks a standard MIDI file may declare.
inline constexpr int32_t kMaxMidiTracks = 1000;

// The length in bytes of the music file at the start of `bytes`, or 0 when
// they hold none. A RIFF MIDI file is taken whole by its RIFF length; a
// standard MIDI file needs 1 .. 1000 tracks, each an "MTrk" chunk whose
// length lies inside the bytes, and ends after its last track.
int64_t music_file_size(std::span<const uint8_t> bytes);

// The timing of a piece: where its tempo changes are, in ticks and in
// milliseconds, and how long it lasts. A damaged track counts up to its
// last whole event.
struct MidiTiming {
  struct Change {
    int64_t tick;
    double ms;           // time of `tick`
    double ms_per_tick;  // from `tick` on
  };
  std::vector<Change> changes;  // at least one (tick 0)
  int64_t end_tick = 0;         // the last event of any track
  double length_ms = 0;

  double ms_at(int64_t tick) const;
  int64_t tick_at(double ms) const;
};

// The timing of a music file (standard or RIFF MIDI). A file with no
// standard MIDI data in it has length 0.
MidiTiming midi_timing(std::span<const uint8_t> file);

// The standard MIDI data of a music file: the file itself, or the "data"
// chunk of a RIFF MIDI file (limited to the bytes there). Empty when there
// is none.
std::span<const uint8_t> midi_data(std::span<const uint8_t> file);

}  // namespace zk::sound
