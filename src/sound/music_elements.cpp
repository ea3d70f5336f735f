// Music data elements: music read from and written to the program's files,
// and the comparison of music values.
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "compiler/routines.h"
#include "interp/exec.h"
#include "sound/midi_file.h"
#include "sound/music.h"
#include "sound/music_player.h"
#include "system/files.h"
#include "values/operand_blocks.h"
#include "values/same_object.h"

namespace zk {

namespace {

using interp::run_hold;

// Reads a MIDI or RIFF MIDI file at the read position. A file that is not
// one leaves the position where it was, sets the file error flag and gives
// the empty music.
void music_load_routine(void* holder) {
  Music& out = *static_cast<Music*>(holder);
  // Cleared first, so that each early return below leaves the empty music in the holder.
  out = Music();
  files::flush_write();
  if (!files::open_read()) return;
  files::FileState& fs = files::state();
  struct stat st;
  if (fstat(fs.read_fd, &st) != 0) {
    files::set_error();
    return;
  }
  const int64_t start = fs.read_pos;
  // At or past the end of the file this is zero or negative; the buffer then stays empty and
  // nothing is read.
  const int64_t left = std::min<int64_t>(int64_t(st.st_size) - start, sound::kMaxMusicBytes + 8);
  std::vector<uint8_t> bytes(left > 0 ? size_t(left) : 0);
  if (left > 0) files::read_block(bytes.data(), left);
  // The block read may run past the end of the piece, so the position goes back to the start. A
  // rejected file leaves it there; an accepted one moves it by the size of the piece alone: from
  // 100, with 5000 bytes read and a size of 3000, it ends at 3100.
  fs.read_pos = start;
  const int64_t size = sound::music_file_size(bytes);
  if (size <= 0) {
    files::set_error();
    return;
  }
  fs.read_pos = start + size;
  out = new_music(bytes.data(), int32_t(size));
}

void music_save_routine() {
  Music m;
  run_hold(&m);
  // Empty music writes nothing and does not touch the file.
  if (m->size > 0) files::write_block(m->data, m->size);
}

Music operand() {
  Music m;
  run_hold(&m);
  return m;
}

bool has_operand() { return interp::self().op1 != 0; }

void music_play_routine() { music::play(operand(), false); }
void music_loop_routine() { music::play(operand(), true); }
void music_stop_routine() { music::stop(); }
bool music_pause_routine() { return music::state().paused; }
// Without an operand the pause state flips; with one it is set to the operand's flag.
void music_pause_set_routine() {
  if (!has_operand()) {
    music::toggle_pause();
    return;
  }
  music::set_pause(interp::run_flag());
}
bool music_open_routine() { return music::state().open; }
// The player counts milliseconds and the program sees seconds: 1500 reads as 1.5.
long double music_position_routine() { return music::state().position / 1000.0L; }
// The reverse conversion: 2.5 seconds seeks to 2500, and seek limits the value to the length of
// the piece.
void music_position_set_routine() { music::seek(interp::to_int_operand(interp::run_num() * 1000)); }
long double music_length_routine() { return music::state().length / 1000.0L; }

using namespace routines;

const RoutineEntry kMusicPlayback[] = {
    command(code::music_play, music_play_routine),
    command(code::music_loop, music_loop_routine),
    command(code::music_stop, music_stop_routine),
    set_get(code::music_pause, music_pause_set_routine, music_pause_routine),
    flag(code::music_open, music_open_routine),
    set_get(code::music_position, music_position_set_routine, music_position_routine),
    number(code::music_length, music_length_routine),
};

// In set_get the setter comes before the getter, so assigning to the music element saves a piece
// to the file and reading the element loads one.
const RoutineEntry kMusicData[] = {
    set_get(code::music_load, Kind::Music, music_save_routine, music_load_routine),
    flag(code::equ_music, values::same_object_routine<Music>),
};

}  // namespace

std::span<const RoutineEntry> music_data_routines() { return kMusicData; }
std::span<const RoutineEntry> music_playback_routines() { return kMusicPlayback; }

}  // namespace zk
