// CD audio: what the CD elements know of the disc (its start, length,
// tracks, the current track and the positions), cached between refreshes
// from the CD audio device and advanced by the tick in between, and the
// commands that drive the device. The device is opened on the first CD
// element and closed 30 ticks after the last refresh; the disc goes on
// playing meanwhile. The device's sound is mixed into the runtime's output.
#pragma once

#include <cstdint>

namespace zk::cd {

inline constexpr int32_t kDefaultStart = 2000;       // ms
inline constexpr int32_t kDefaultLength = 3600000;   // ms
inline constexpr int32_t kMaxTime = 86400000;        // ms
inline constexpr int32_t kOpenRetryTicks = 54;
inline constexpr int32_t kCacheTicks = 18;
inline constexpr int32_t kCloseAfter = -30;          // the cache counter at which the device closes
inline constexpr int32_t kTickMs = 55;

struct CdState {
  bool device = false;  // the device is open
  int32_t open_retry = 0;
  int32_t cache = 0;
  bool last_refresh = false;  // what the last refresh that ran found
  bool known = false;
  int32_t start = kDefaultStart;
  int32_t length = kDefaultLength;
  int32_t tracks = 1;
  int32_t track = 1;
  int32_t track_length = kDefaultLength;
  int32_t position = 0;        // on the disc, from the media start
  int32_t track_position = 0;  // in the current track
  bool playing = false;
  bool paused = false;
};
const CdState& state();

// Brings the state up to date with the device unless the cache is fresh;
// false when the device cannot be opened or has no disc ready.
bool refresh();

void play(int32_t track);
void set_track(int32_t track);
void stop();
void toggle_pause();
void set_pause(bool on);
void set_position(int32_t ms);
void set_track_position(int32_t ms);
// The door: open (true) or closed (false).
void door(bool open);
// The door without a flag: opened when a disc is known, else closed.
void door_toggle();

// Track numbers of any size into 1 .. tracks.
int32_t wrap_track(int32_t track, int32_t tracks);

void tick();
void teardown();  // the end of the run: the disc stops
void reset();

}  // namespace zk::cd
