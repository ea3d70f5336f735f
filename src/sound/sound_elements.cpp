// Sound data elements: sounds read from and written to the program's
// files, the conversions, tones, and the format numbers of a sound.
#include <sys/stat.h>

#include <vector>

#include "compiler/routines.h"
#include "interp/exec.h"
#include "sound/sound_convert.h"
#include "sound/sound_file.h"
#include "system/files.h"
#include "values/operand_blocks.h"
#include "values/same_object.h"

namespace zk {

namespace {

using interp::run_hold;
using interp::run_num;

// The holder passed to these routines is the `Sound` that takes the element's result.
Sound& result(void* holder) { return *static_cast<Sound*>(holder); }

// Reads from the current position to the end of the file, then moves the position past what the
// sound took up. From position 100, a WAV whose RIFF size is 1036 leaves it at 1144. When the
// bytes are no readable sound, the error is set and the holder is left alone.
void sound_load_routine(void* holder) {
  files::flush_write();
  if (!files::open_read()) return;
  files::FileState& fs = files::state();
  struct stat st;
  if (fstat(fs.read_fd, &st) != 0) {
    files::set_error();
    return;
  }
  const int64_t start = fs.read_pos;
  const int64_t left = int64_t(st.st_size) - start;
  // At or past the end the buffer stays empty; `read_sound_file` refuses it, so that case ends in
  // the error too.
  std::vector<uint8_t> bytes(left > 0 ? size_t(left) : 0);
  if (left > 0) files::read_block(bytes.data(), left);
  // The block read may have gone far beyond the sound, so the position returns to the start and a
  // failed parse consumes nothing.
  fs.read_pos = start;
  Sound s;
  int64_t used = 0;
  if (!sound::read_sound_file(bytes, s, used)) {
    files::set_error();
    return;
  }
  fs.read_pos = start + used;
  result(holder) = s;
}

// Writes a complete WAV image at the write position, whatever the sound's format; compressed data
// is not decoded first.
void sound_save_routine() {
  Sound s;
  run_hold(&s);
  const std::vector<uint8_t> bytes = sound::write_wav(s.get());
  files::write_block(bytes.data(), int64_t(bytes.size()));
}

// The operand is read straight into the result holder and converted there. A conversion that
// cannot decode its sound therefore returns it unchanged.
template <void (*Convert)(Sound&)>
void convert_routine(void* holder) {
  Sound& s = result(holder);
  run_hold(&s);
  Convert(s);
}

template <int Rate>
void rate_routine(void* holder) {
  Sound& s = result(holder);
  run_hold(&s);
  sound::resample(s, Rate);
}

void sound_add_routine(void* holder) {
  Sound& s = result(holder);
  // The number of further operands is taken before the first operand is run.
  const int32_t n = values::further_operands();
  run_hold(&s);
  for (int32_t i = 0; i < n; ++i) {
    // A fresh holder for each operand releases the previous sound at the end of its turn. Every
    // append builds a new record, and a sound that cannot be decoded adds nothing.
    Sound next;
    run_hold(&next);
    sound::concatenate(s, next);
  }
}

void sound_speed_routine(void* holder) {
  Sound& s = result(holder);
  run_hold(&s);
  // The ratio is run after the sound, in operand order.
  sound::change_speed(s, double(run_num()));
}

void sound_tone_routine(void* holder) {
  // Two statements, so that frequency is read before duration.
  const double f = double(run_num());
  const double t = double(run_num());
  result(holder) = sound::tone(f, t);
}

// Returns the sound by value: the temporary keeps its reference until the caller's whole
// expression is done, so the fields and the pointer given to `length_seconds` stay valid.
Sound operand() {
  Sound s;
  run_hold(&s);
  return s;
}

long double sound_bits_routine() { return operand()->bits; }
long double sound_rate_routine() { return operand()->rate; }
bool sound_stereo_routine() { return operand()->channels == 2; }
long double sound_length_routine() { return sound::length_seconds(operand().get()); }

using namespace routines;

// Load and save share one code: the first routine stores a sound, the second yields one.
const RoutineEntry kSoundData[] = {
    set_get(code::sound_load, Kind::Sound, sound_save_routine, sound_load_routine),
    routines::sound(code::sound_to_8bit, convert_routine<sound::to_8bit>),
    routines::sound(code::sound_to_16bit, convert_routine<sound::to_16bit>),
    routines::sound(code::sound_to_stereo, convert_routine<sound::to_stereo>),
    routines::sound(code::sound_to_mono, convert_routine<sound::to_mono>),
    routines::sound(code::sound_rate_11025, rate_routine<11025>),
    routines::sound(code::sound_rate_22050, rate_routine<22050>),
    routines::sound(code::sound_rate_44100, rate_routine<44100>),
    routines::sound(code::sound_add, sound_add_routine),
    routines::sound(code::sound_speed, sound_speed_routine),
    routines::sound(code::sound_tone, sound_tone_routine),
    routines::sound(code::sound_decompress, convert_routine<sound::decompress>),
    number(code::sound_bits, sound_bits_routine),
    number(code::sound_rate, sound_rate_routine),
    flag(code::sound_stereo, sound_stereo_routine),
    number(code::sound_length, sound_length_routine),
    flag(code::equ_sound, values::same_object_routine<Sound>),
};

}  // namespace

std::span<const RoutineEntry> sound_data_routines() { return kSoundData; }

}  // namespace zk
