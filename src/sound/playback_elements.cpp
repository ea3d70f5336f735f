// Sound playback elements: play, stop, pause, position, the playing
// queries and the sound channel number.
#include "compiler/routines.h"
#include "interp/exec.h"
#include "sound/capture.h"
#include "sound/mixer.h"

namespace zk {

namespace {

using interp::run_flag;
using interp::run_hold;
using interp::run_num;
using interp::to_int_operand;

// The stop, playing and pause elements take an optional operand; a zero `op1` means it was left
// out and selects their form without one.
bool has_operand() { return interp::self().op1 != 0; }

// Each operand is read in a statement of its own, because the reads must follow the element's
// operand order and C++ leaves the order of a call's arguments open.
void sound_play_routine() {
  Sound s;
  run_hold(&s);
  const double volume = double(run_num());
  const double balance = double(run_num());
  const double speed = double(run_num());
  const int32_t loops = to_int_operand(run_num());
  const bool restart = run_flag();
  sound::play(s, volume, balance, speed, loops, restart);
}

// Without an operand every sound is stopped, with one only the sound it gives.
void sound_stop_routine() {
  if (!has_operand()) {
    sound::stop_all();
    return;
  }
  Sound s;
  run_hold(&s);
  sound::stop(s);
}

bool sound_playing_routine() {
  if (!has_operand()) return sound::playing_any();
  Sound s;
  run_hold(&s);
  return sound::playing(s);
}

long double sound_position_routine() { return sound::position(); }
void sound_position_set_routine() { sound::set_position(double(run_num())); }

bool sound_pause_routine() { return sound::state().paused; }
// Without an operand the pause state is toggled: while paused, this asks for `set_pause(false)`.
// With one, the flag sets it outright.
void sound_pause_set_routine() {
  if (!has_operand()) {
    sound::set_pause(!sound::state().paused);
    return;
  }
  sound::set_pause(run_flag());
}

long double sound_channel_routine() { return sound::state().channel; }
// The number goes straight into the mixer's state, the same field that `sound_channel_routine`
// reads back.
void sound_channel_set_routine() { sound::state().channel = to_int_operand(run_num()); }

using namespace routines;

const RoutineEntry kPlayback[] = {
    command(code::sound_play, sound_play_routine),
    command(code::sound_stop, sound_stop_routine),
    flag(code::sound_playing, sound_playing_routine),
    set_get(code::sound_position, sound_position_set_routine, sound_position_routine),
    set_get(code::sound_pause, sound_pause_set_routine, sound_pause_routine),
    set_get(code::sound_channel, sound_channel_set_routine, sound_channel_routine),
};

}  // namespace

std::span<const RoutineEntry> sound_playback_routines() { return kPlayback; }

}  // namespace zk
