/*
 * Keeps one cached picture of the disc and turns commands into calls on the CD player. Each play,
 * seek, stop or pause command first calls refresh, which asks the device only when the cache has
 * run out, and gives up when no disc is ready. It then drives the device and makes the cache
 * stale, so that the next refresh sees the result. Between refreshes tick counts the cache down
 * and moves the positions on by itself. All of it works on the single Runtime that rt() returns.
 */
#include "sound/cd_audio.h"

#include <algorithm>
#include <limits>

#include "platform/cd_player.h"
#include "sound/mixer.h"

namespace zk::cd {

namespace {

using platform::CdPlayer;

struct Runtime {
  CdState s;
  bool moved = false;  // a command has moved the play since the last refresh
};

Runtime& rt() {
  static Runtime r;
  return r;
}

CdPlayer& device() { return platform::cd_player(); }

void defaults(CdState& s) {
  s.start = kDefaultStart;
  s.length = kDefaultLength;
  s.tracks = 1;
  s.track = 1;
  s.track_length = kDefaultLength;
}

void clear_positions(CdState& s) {
  s.position = 0;
  s.track_position = 0;
  s.playing = false;
  s.paused = false;
}

bool device_active() { return device().streaming(); }
void device_mix(int16_t* frames, int32_t count) { device().mix(frames, count); }

// The mixer takes the device's sound (adding it again replaces it) and
// opens its output when the disc starts playing.
void started() {
  sound::add_mix_source({device_active, device_mix});
  sound::source_started();
}

// A failed open is not tried again until tick has counted open_retry down to zero, 54 ticks later.
bool open_device() {
  CdState& s = rt().s;
  if (s.device) return true;
  if (s.open_retry > 0) return false;
  if (!device().open()) {
    s.open_retry = kOpenRetryTicks;
    return false;
  }
  s.device = true;
  return true;
}

// Only the state forgets the device: nothing is sent to the player, so a playing disc goes on.
// With known cleared, the next refresh reads the disc's data again.
void close_device() {
  CdState& s = rt().s;
  s.device = false;
  s.known = false;
}

int32_t limit_time(int32_t ms) { return std::min(ms, kMaxTime); }

bool run_refresh() {
  CdState& s = rt().s;
  const int32_t previous_track_position = s.track_position;
  if (!s.known) defaults(s);
  // Cleared before the device is tried, so that a failed refresh leaves a stopped disc at position
  // 0.
  clear_positions(s);
  if (!open_device()) return false;
  CdPlayer& d = device();
  s.cache = kCacheTicks;
  s.position = std::max(0, d.position_ms() - s.start);
  switch (d.mode()) {
    case CdPlayer::Mode::NotReady:
    case CdPlayer::Mode::Open:
      defaults(s);
      clear_positions(s);
      s.known = false;
      return false;
    case CdPlayer::Mode::Playing: s.playing = true; break;
    case CdPlayer::Mode::Paused: s.paused = true; break;
    // A disc that neither plays nor pauses but stands more than 800 ms in counts as paused, so
    // toggle_pause resumes it.
    default: s.paused = s.position > 800; break;
  }
  if (!s.known) {
    s.known = true;
    const int32_t start = d.media_start_ms();
    if (start > 0) {
      const int32_t new_start = limit_time(start);
      // The position was taken against the old start and is moved to the new one: 5000 ms on the
      // device with start 2000 gave 3000, and with a new start of 150 it becomes 4850.
      s.position = std::max(0, s.position + s.start - new_start);
      s.start = new_start;
    }
    if (const int32_t len = d.length_ms(); len > 0) s.length = limit_time(len);
    if (const int32_t n = d.track_count(); n > 0) s.tracks = n >= 1000 ? 999 : n;
    // No track has number 0, so the comparison below always finds a new track and asks for its
    // length.
    s.track = 0;
  }
  const uint32_t t = d.position_tmsf();
  // The packed time holds the track in its lowest byte, then minutes, seconds and frames.
  const int32_t minutes = int32_t(t >> 8 & 0xFF), seconds = int32_t(t >> 16 & 0xFF), frames = int32_t(t >> 24);
  // A second has 75 frames; adding 37 rounds to the nearest millisecond, so 2 frames give 2037 /
  // 75 = 27.
  s.track_position = std::max(0, (frames * 1000 + 37) / 75 + seconds * 1000 + minutes * 60000);
  int32_t h = int32_t(t & 0xFF);
  if (h == 0 || h > s.tracks) h = 1;
  // A drive that names the next track while its position still counts in
  // the one before keeps the track it was in; not when a command has just
  // moved the play, where the new track is the real one.
  const bool moved = rt().moved;
  rt().moved = false;
  // With track 3 lasting 200000 ms, a drive that says track 4 at 199000 ms is early: the position
  // is within 10 seconds of the end and has not fallen back by 4 seconds or more.
  const bool early = !moved && h == s.track + 1 && h > 1 && s.track_position > 5000 &&
                     s.track_position > s.track_length - 10000 && s.track_position > previous_track_position - 4000;
  if (h != s.track && !early) {
    s.track = h;
    if (const int32_t len = d.track_length_ms(h); len > 0) s.track_length = len;
  }
  s.track_length = std::min(s.track_length, s.length);
  s.track_position = std::min(s.track_position, s.track_length);
  s.position = std::min(s.position, s.length);
  return true;
}

// Every command ends with the cache stale, so that the next element asks
// the device.
void done() { rt().s.cache = 0; }
// The same after a command that moved the play.
void moved() {
  rt().moved = true;
  done();
}

}  // namespace

const CdState& state() { return rt().s; }

bool refresh() {
  CdState& s = rt().s;
  // While the cache lasts, a failed refresh is repeated as a failure too.
  if (s.cache > 0) return s.last_refresh;
  s.last_refresh = run_refresh();
  return s.last_refresh;
}

int32_t wrap_track(int32_t track, int32_t tracks) {
  if (tracks <= 0) return track;
  // Counts from zero for the remainder and lifts a negative one: of 12 tracks, 13 becomes 1 and 0
  // becomes 12. The 64-bit step keeps the subtraction from overflowing.
  const int64_t m = (int64_t(track) - 1) % tracks;
  return int32_t((m < 0 ? m + tracks : m) + 1);
}

void play(int32_t track) {
  if (!refresh()) return;
  const CdState& s = rt().s;
  if (device().play_track(wrap_track(track, s.tracks), 0)) started();
  moved();
}

void set_track(int32_t track) {
  if (!refresh()) return;
  const CdState& s = rt().s;
  const int32_t t = wrap_track(track, s.tracks);
  if (s.playing) {
    if (device().play_track(t, 0)) started();
  } else {
    device().seek_track(t, 0);
  }
  moved();
}

void stop() {
  if (!refresh()) return;
  const CdState& s = rt().s;
  if (s.playing || s.paused) {
    device().stop();
    device().seek_ms(s.start);
  }
  moved();
}

void toggle_pause() {
  if (!refresh()) return;
  const CdState& s = rt().s;
  if (s.playing) {
    device().pause();
  } else if (s.paused) {
    if (device().resume()) started();
  }
  // Not moved(): a pause leaves the play where it was, so the check for an early track number must
  // still apply.
  done();
}

void set_pause(bool on) {
  if (!refresh()) return;
  if (on != rt().s.paused) toggle_pause();
  done();
}

void set_position(int32_t ms) {
  if (!refresh()) return;
  const CdState& s = rt().s;
  int64_t p = ms;
  // Positions wrap round the disc: with a length of 3600000, -1000 becomes 3599000. The device
  // counts from before the media start, so the start is added afterwards.
  if (s.length > 0) {
    p %= s.length;
    if (p < 0) p += s.length;
  }
  const int32_t target = int32_t(std::clamp<int64_t>(p + s.start, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
  if (s.playing) {
    if (device().play_ms(target)) started();
  } else {
    device().seek_ms(target);
  }
  moved();
}

void set_track_position(int32_t ms) {
  if (!refresh()) return;
  const CdState& s = rt().s;
  const int32_t p = std::clamp(ms, 0, std::max(0, s.track_length - 1));
  // Rounds to the nearest of 75 frames a second, as 3/40 of the milliseconds: 61020 gives 1
  // minute, 1 second and 2 frames, so 61026 ms. At 999 ms the result is 75 frames, which carries
  // into a full second below.
  const int32_t minutes = p / 60000, seconds = p / 1000 % 60, frames = (p % 1000 * 3 + 20) / 40;
  const int32_t in_track = minutes * 60000 + seconds * 1000 + frames * 1000 / 75;
  if (s.playing) {
    if (device().play_track(s.track, in_track)) started();
  } else {
    device().seek_track(s.track, in_track);
  }
  moved();
}

void door(bool open) {
  // Needs the device but no refresh, since the door must also work with no disc ready.
  if (!open_device()) return;
  device().door(open);
  done();
}

void door_toggle() { door(rt().s.known); }

void tick() {
  CdState& s = rt().s;
  // Both counters stop at the lowest value instead of overflowing in a long run.
  if (s.open_retry > std::numeric_limits<int32_t>::min()) --s.open_retry;
  if (s.cache > std::numeric_limits<int32_t>::min()) --s.cache;
  if (s.cache == kCloseAfter && s.device) close_device();
  // After a refresh sets the cache to 18, the ticks that leave it at 17 down to 2 advance the
  // positions, 16 steps of 55 ms; then they wait for the device's own figures.
  if (s.device && s.playing && s.cache > 1) {
    s.position = std::min(s.position + kTickMs, s.length);
    s.track_position = std::min(s.track_position + kTickMs, s.track_length);
  }
}

void teardown() {
  CdPlayer& d = device();
  if (d.streaming()) d.stop();
}

void reset() {
  rt() = Runtime{};
  platform::reset_cd_player();
}

}  // namespace zk::cd
