// Conversions of sounds. Each works on a holder: it first decompresses the
// sound, leaves a sound that stays compressed unchanged, and otherwise puts
// a new record into the holder (the old one is released).
#pragma once

#include "sound/sound.h"

namespace zk::sound {

// Compressed to 16-bit PCM at the stream's rate and channels; unchanged
// when the codecs cannot decode it.
void decompress(Sound& s);

void to_8bit(Sound& s);
void to_16bit(Sound& s);
void to_stereo(Sound& s);
void to_mono(Sound& s);
// Samples in reverse order (so a stereo sound also swaps its channels).
void reverse(Sound& s);
// Faster (x > 1) or slower by ratio x with linear interpolation; a negative
// x reverses the sound first.
void change_speed(Sound& s, double x);
// To rate r by a speed change, without changing the pitch.
void resample(Sound& s, double r);
// b appended to a, after bringing both to the same bits, channels and rate.
void concatenate(Sound& a, Sound b);
// A sine tone of whole periods at 22050 Hz, 16-bit mono.
Sound tone(double frequency, double seconds);

// Seconds of the sound's data (for compressed sounds from its format).
double length_seconds(const SoundData* s);

}  // namespace zk::sound
