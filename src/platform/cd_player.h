// The CD audio device: a player over the drive of cd_drive.h that answers
// as a CD audio device does (mode; position, lengths and track count in
// milliseconds or as track, minutes, seconds and frames; play to the end of
// the disc, seek, pause, resume, stop; the door). Instead of a cable from
// the drive to the sound card it reads the disc's digital audio and hands
// it to the runtime's mixer at 22050 Hz, so the disc's position is how far
// the mixer has taken its sound.
//
// There is one player per process. Opening it (as the CD elements open
// their device) looks for the drive the first time; closing the device
// does not stop what plays, as a drive goes on playing on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cd_drive.h"

namespace zk::platform {

// Track, minutes, seconds, frames (1/75 s) in bytes 0 to 3.
inline uint32_t tmsf(int32_t track, int32_t minutes, int32_t seconds, int32_t frames) {
  return uint32_t(track & 0xFF) | uint32_t(minutes & 0xFF) << 8 | uint32_t(seconds & 0xFF) << 16 |
         uint32_t(frames & 0xFF) << 24;
}

class CdPlayer {
 public:
  enum class Mode { NotReady, Open, Playing, Paused, Stopped };

  // True when there is a device: a disc image named or a drive found (the
  // first call looks). Without one every other call fails.
  bool open();
  bool is_open() const { return drive_ != nullptr; }

  // The mode; also where a new disc is noticed and its contents read.
  Mode mode();
  // Milliseconds from 00:00:00 of the disc (its first sector is at 2000).
  int32_t position_ms();
  // The position as the track it is in and the time from that track's start.
  uint32_t position_tmsf();
  int32_t media_start_ms();
  int32_t length_ms();              // from the first track's start to the end of the disc
  int32_t track_count();
  int32_t track_length_ms(int32_t track);

  // Play to the end of the disc, from a time (ms from 00:00:00) or from a
  // time within a track; false when the disc is not ready or the time is
  // outside it. Seeks stop what plays.
  bool play_ms(int32_t ms);
  bool play_track(int32_t track, int32_t ms_in_track);
  bool seek_ms(int32_t ms);
  bool seek_track(int32_t track, int32_t ms_in_track);
  bool pause();
  bool resume();
  bool stop();
  bool door(bool open);

  // The sound: true while the player has some for the mixer, which then
  // asks for `count` frames at 22050 Hz to add into `frames` (stereo).
  bool streaming() const { return mode_ == Mode::Playing; }
  void mix(int16_t* frames, int32_t count);

  // The drive given (tests), or none.
  void use_drive(std::unique_ptr<CdDrive> drive);

 private:
  bool ready() const;
  void reload();
  CdRead fill();

  std::unique_ptr<CdDrive> drive_;
  bool loaded_ = false;
  bool door_open_ = false;
  Mode mode_ = Mode::NotReady;
  int64_t frame_ = 0;  // the next 44100 Hz frame the mixer gets, from sector 0
  int64_t end_ = 0;    // the frame where the play ends
  // Sectors read ahead and the resampler's recent input.
  std::vector<int16_t> buffer_;
  int64_t buffer_start_ = 0;  // the frame of buffer_'s first
  std::vector<float> history_;
};

CdPlayer& cd_player();
// Back to a fresh process: no drive looked for yet, nothing playing.
void reset_cd_player();

// The resampler from 44100 to 22050 Hz (exposed for tests and benchmarks):
// `count` output frames from 2 × count input frames (stereo), with the
// filter's memory in `history`.
void halve_rate(const int16_t* in, int32_t count, std::vector<float>& history, float* out);

}  // namespace zk::platform
