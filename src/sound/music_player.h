// The music player: one piece at a time on a sequencer, with the pause,
// seek, loop and end rules, the retry delay after a failed open or play,
// and the tick that notices the end of a piece whose sequencer never says.
#pragma once

#include <cstdint>

#include "sound/music.h"

namespace zk::music {

// What the player asks of a sequencer. Every entry has a default that does
// nothing; the default `open` fails, so without a sequencer every play
// waits out the retry delay.
struct Sequencer {
  bool (*open)(const uint8_t* data, int32_t size);  // the file's bytes
  void (*close)();
  bool (*play)();  // from the current position
  void (*pause)();
  void (*seek)(int32_t ms);
  int32_t (*position)();  // ms
};
void set_sequencer(const Sequencer& s);

inline constexpr int32_t kClosedLength = 86400000;  // ms
inline constexpr int32_t kRetryTicks = 90;
inline constexpr int32_t kStallTicks = 72;

struct PlayerState {
  bool open = false;
  bool paused = false;
  bool loop = false;
  bool end = false;
  int32_t length = kClosedLength;  // ms
  int32_t position = 0;            // ms: the last known, and where the next play starts
  int32_t stall = kStallTicks;
  int32_t retry = -1;
  int32_t device = 0;  // the sequencer's device id while open, else 0
};
const PlayerState& state();

void play(const Music& m, bool loop);
void stop();
void toggle_pause();
void set_pause(bool on);
void seek(int32_t ms);
// The sequencer finished the piece.
void ended();
// A completion notification reached the main window: the end of the
// piece when it is the open sequencer's and it finished.
void device_done(int32_t device, int32_t code);
void tick();
void teardown();
void reset();

}  // namespace zk::music
