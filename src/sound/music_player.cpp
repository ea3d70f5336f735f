/*
 * Plays one piece at a time through a replaceable set of sequencer functions, with all progress
 * kept in g_state. play opens a piece in the paused state and lets toggle_pause start it. tick
 * then follows the position, retries a failed start and detects the end, which closes the piece
 * or, when looping, starts it again from 0.
 */
#include "sound/music_player.h"

#include <algorithm>

#include "frame/run_loop.h"
#include "sound/midi_file.h"

namespace zk::music {

namespace {

bool no_open(const uint8_t*, int32_t) { return false; }
void no_op() {}
bool no_play() { return false; }
void no_seek(int32_t) {}
int32_t no_position() { return 0; }
constexpr Sequencer kNone{no_open, no_op, no_play, no_op, no_seek, no_position};

Sequencer g_seq = kNone;
PlayerState g_state;
int32_t g_last_device = 0;

void close_piece() {
  PlayerState& s = g_state;
  const bool was_open = s.open;
  s.open = false;
  s.retry = -1;
  s.device = 0;
  // The position is cleared only when a piece was open, so one set by seek beforehand survives
  // into the next play.
  if (was_open) {
    g_seq.pause();
    g_seq.close();
    s.length = kClosedLength;
    s.position = 0;
  }
}

void end_handling() {
  PlayerState& s = g_state;
  s.stall = kStallTicks;
  s.retry = -1;
  if (!s.open || !s.loop) {
    close_piece();
    return;
  }
  // Marked paused so that toggle_pause flips it back and starts the sequencer.
  s.paused = true;
  g_seq.seek(0);
  s.position = 0;
  toggle_pause();
}

}  // namespace

void set_sequencer(const Sequencer& q) {
  g_seq = kNone;
  if (q.open) g_seq.open = q.open;
  if (q.close) g_seq.close = q.close;
  if (q.play) g_seq.play = q.play;
  if (q.pause) g_seq.pause = q.pause;
  if (q.seek) g_seq.seek = q.seek;
  if (q.position) g_seq.position = q.position;
}

const PlayerState& state() { return g_state; }

void play(const Music& m, bool loop) {
  PlayerState& s = g_state;
  // While a retry is counting down, new requests are ignored.
  if (s.retry >= 0) return;
  close_piece();
  if (m->size <= 0 || !g_seq.open(m->data, m->size)) {
    s.retry = kRetryTicks;
    return;
  }
  // The length comes from the file's own tempo map.
  const double ms = sound::midi_timing(std::span<const uint8_t>(m->data, size_t(m->size))).length_ms;
  // At least 1, so that length - 1 is never negative as a limit for the position.
  s.length = int32_t(std::clamp(ms, 1.0, double(kClosedLength)));
  s.open = true;
  // A new id for every open, so that a notification of a piece closed
  // since is not taken for this one's.
  g_last_device = g_last_device % 0x7FFFFFFF + 1;
  // Ids run from 1 to 0x7FFFFFFF and wrap to 1, leaving 0 for no piece.
  s.device = g_last_device;
  const bool was_paused = s.paused;
  s.paused = true;
  s.loop = loop;
  s.stall = kStallTicks;
  if (s.position > 0) {
    s.position = std::min(s.position, s.length - 1);
    g_seq.seek(s.position);
  }
  if (!was_paused) toggle_pause();
}

void stop() {
  close_piece();
  g_state.paused = false;
}

void toggle_pause() {
  PlayerState& s = g_state;
  s.stall = kStallTicks;
  s.paused = !s.paused;
  if (!s.open) return;
  s.retry = -1;
  if (s.paused) {
    g_seq.pause();
  } else if (!g_seq.play()) {
    s.paused = true;
    s.retry = kRetryTicks;
  }
}

void set_pause(bool on) {
  if (on != g_state.paused) toggle_pause();
  // Cancels a pending retry even when the state did not change, so that tick does not resume the
  // music.
  if (g_state.open) g_state.retry = -1;
}

void seek(int32_t ms) {
  PlayerState& s = g_state;
  s.position = std::clamp(ms, 0, s.length - 1);
  s.stall = kStallTicks;
  if (!s.open) return;
  if (s.paused) {
    g_seq.seek(s.position);
  } else {
    g_seq.pause();
    g_seq.seek(s.position);
    if (!g_seq.play()) {
      s.paused = true;
      s.retry = kRetryTicks;
    }
  }
}

void ended() {
  if (g_state.end) {
    end_handling();
    return;
  }
  g_state.end = true;
}

void device_done(int32_t device, int32_t code) {
  // The first notice only sets a flag, which the next tick handles.
  if (g_state.open && device == g_state.device && code == kDeviceDoneSuccessful) ended();
}

void tick() {
  PlayerState& s = g_state;
  if (s.retry >= 0) --s.retry;
  if (s.end) {
    s.end = false;
    end_handling();
  }
  if (s.open) {
    const int32_t pos = std::clamp(g_seq.position(), 0, s.length);
    // Only an unchanged position in the last 20 ms counts as a stall: with length 1000, resting at
    // 985 counts down, resting at 970 does not.
    if (s.paused || pos < s.length - 20 || pos != s.position) {
      s.position = pos;
      s.stall = kStallTicks;
    } else if (--s.stall < 0) {
      end_handling();
    }
  }
  if (s.retry == 0 && s.paused) toggle_pause();
}

void teardown() { close_piece(); }

void reset() {
  // The sequencer is dropped without being paused or closed; teardown does that.
  g_seq = kNone;
  g_state = PlayerState{};
  g_last_device = 0;
}

}  // namespace zk::music
