// CD audio elements: every one brings the cached disc state up to date
// first (the queries report the defaults of a drive that is not ready when
// that fails), then reads it or drives the device.
#include "compiler/routines.h"
#include "interp/exec.h"
#include "sound/cd_audio.h"

namespace zk {

namespace {

using interp::run_flag;
using interp::run_num;
using interp::to_int_operand;

// An op1 of zero means that the element was written without its optional operand.
bool has_operand() { return interp::self().op1 != 0; }
// Scales seconds to milliseconds before converting to an integer, so that the fraction survives:
// 2.5 becomes 2500.
int32_t ms_operand() { return to_int_operand(run_num() * 1000); }
long double seconds(int32_t ms) { return ms / 1000.0L; }

// The result of refresh is not needed here, because a failed one still leaves values that can be
// reported.
const cd::CdState& fresh() {
  cd::refresh();
  return cd::state();
}

void cd_play_routine() {
  // Without an operand the disc plays from track 1. A number outside the disc's tracks is wrapped
  // by cd::play.
  const int32_t track = has_operand() ? to_int_operand(run_num()) : 1;
  cd::play(track);
}
void cd_stop_routine() { cd::stop(); }
void cd_pause_set_routine() {
  // Without an operand the pause is switched over; with one it is set to the flag, which changes
  // nothing when the disc is already in that state.
  if (!has_operand()) {
    cd::toggle_pause();
    return;
  }
  cd::set_pause(run_flag());
}
bool cd_pause_routine() { return fresh().paused; }
bool cd_playing_routine() { return fresh().playing; }
long double cd_length_routine() { return seconds(fresh().length); }
long double cd_tracks_routine() { return fresh().tracks; }
void cd_position_set_routine() { cd::set_position(ms_operand()); }
long double cd_position_routine() { return seconds(fresh().position); }
void cd_track_set_routine() { cd::set_track(to_int_operand(run_num())); }
long double cd_track_routine() { return fresh().track; }
long double cd_track_length_routine() { return seconds(fresh().track_length); }
void cd_track_position_set_routine() { cd::set_track_position(ms_operand()); }
long double cd_track_position_routine() { return seconds(fresh().track_position); }
void cd_eject_set_routine() {
  if (!has_operand()) {
    // The direction depends on the cached state alone, as no refresh comes first.
    cd::door_toggle();
    return;
  }
  cd::door(run_flag());
}
// True whenever no disc is known, so an empty drive or one that cannot be opened reads the same as
// an open door.
bool cd_eject_routine() { return !fresh().known; }

using namespace routines;

// Ties each element's code to its routines; where an element can be both set and read, the setter
// comes first.
const RoutineEntry kCd[] = {
    command(code::cd_play, cd_play_routine),
    command(code::cd_stop, cd_stop_routine),
    set_get(code::cd_pause, cd_pause_set_routine, cd_pause_routine),
    flag(code::cd_playing, cd_playing_routine),
    number(code::cd_length, cd_length_routine),
    number(code::cd_tracks, cd_tracks_routine),
    set_get(code::cd_position, cd_position_set_routine, cd_position_routine),
    set_get(code::cd_track, cd_track_set_routine, cd_track_routine),
    number(code::cd_track_length, cd_track_length_routine),
    set_get(code::cd_track_position, cd_track_position_set_routine, cd_track_position_routine),
    set_get(code::cd_eject, cd_eject_set_routine, cd_eject_routine),
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const RoutineEntry> cd_routines() { return kCd; }

}  // namespace zk
