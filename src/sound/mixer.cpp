/*
 * Mixes the playing sounds into blocks of stereo frames and keeps the output device supplied. play
 * puts a PCM sound into a slot (Mixed mode) or hands a compressed one to a stream decoder (Direct
 * mode), which has the output to itself apart from the mix sources. tick, called regularly,
 * refills each block that the device has played. All of it shares the one MixerState. Its written
 * count and the device's played() decide which blocks are free, so both must count from the same
 * opening.
 */
#include "sound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "interp/exec.h"
#include "platform/backend.h"

namespace zk::sound {

namespace {

AudioOutFactory g_factory = nullptr;

// Rounding to nearest with ties to even (the floating-point default), as
// one instruction where there is one.
inline int64_t round_i64(double x) {
#if defined(__SSE2__) && defined(__x86_64__)
  return _mm_cvtsd_si64(_mm_set_sd(x));
#else
  return std::llrint(x);
#endif
}
inline int32_t round_int(double x) { return int32_t(round_i64(x)); }

// Adds round(sample x gain) to an output sample, saturating at +-32767.
inline void add(int16_t& out, int32_t sample, double gain) {
  const int32_t v = out + round_int(double(sample) * gain);
  out = int16_t(v > 32767 ? 32767 : v < -32767 ? -32767 : v);
}

// Copied rather than read through a cast pointer, since the sound's bytes need not be aligned.
inline int32_t s16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Produces frames from `f` until the block is full or the slot's data
// ends (`ended`). Returns the next frame.
// x is a multiple of 2^-20 below 2^32.
inline bool dyadic(double x) {
  const double scaled = x * 1048576.0;
  return x >= 0 && x < 4294967296.0 && scaled == std::floor(scaled);
}

// The position is a fractional byte offset into the data, and each output frame moves it on by
// step bytes. The SSE2 part takes the frames whose samples are all there; the plain loop at the
// end takes an incomplete last frame and is the one that sets `ended`. Without SSE2 the plain loop
// does everything, with the same rounding.
template <int Bits, int Channels>
int run(Slot& s, int16_t* out, int f, bool& ended) {
  const uint8_t* d = s.data;
  const int64_t size = s.size;
  const double gl = s.left, gr = s.right, step = s.step;
  double pos = s.position;
  if (Bits == 16 && Channels == 1 && size < 2) {
    ended = true;
    return f;
  }
#if defined(__SSE2__)
  // The frames whose every sample is there, in two passes: the byte
  // offsets first, then both channels of a frame at once. The conversion
  // rounds to nearest with ties to even, as round_i64 does, and the
  // saturating add followed by the floor at -32767 limits the sum to
  // +-32767. The frames after them go through the loop below.
  {
    int32_t at[kBlockFrames];
    const int first = f;
    // The offset of a frame's first sample, and whether all its samples
    // are there.
    constexpr int64_t mask = Bits == 8 && Channels == 1 ? ~int64_t(0)
                             : Bits == 16 && Channels == 2 ? ~int64_t(3)
                                                           : ~int64_t(1);
    // The distance from a frame's first byte to its last. In 10 bytes of 16-bit stereo, the frame
    // at 4 ends at 7 and is whole; the one at 8 would end at 11, so it goes to the plain loop,
    // which plays its left sample alone.
    constexpr int64_t last = Bits == 8 && Channels == 1 ? 0 : Bits == 16 && Channels == 2 ? 3 : 1;
    auto whole = [size](int64_t o) { return o + last < size; };
    if (step < 1048576.0 && dyadic(step) && dyadic(pos)) {
      // Step and position are multiples of 2^-20 (every speed with a short
      // binary fraction, speed 1 among them): each sum of steps is exact,
      // so position + n x step is the very number that n additions give,
      // and the frames need not wait for each other. In units of 2^-20
      // bytes, rounded to nearest with ties to even.
      const int64_t p0 = int64_t(pos * 1048576.0), st = int64_t(step * 1048576.0);
      auto offset = [p0, st](int64_t n) {
        const int64_t q = p0 + n * st;
        // Adds just under a half, and one unit more when the whole part is odd: 1.5 goes up to 2
        // and 2.5 stays at 2. The mask then goes down to the frame's start.
        return ((q + 0x7FFFF + ((q >> 20) & 1)) >> 20) & mask;
      };
      int64_t count = kBlockFrames - first;
      // The step is not negative, so offsets never fall: when the block's last frame is whole, all
      // before it are too. Otherwise the frames are counted from the front.
      if (!whole(offset(count - 1))) {
        count = 0;
        while (count < kBlockFrames - first && whole(offset(count))) ++count;
      }
      for (int64_t n = 0; n < count; ++n) at[first + n] = int32_t(offset(n));
      f = first + int(count);
      pos += double(count) * step;
    } else {
      for (; f < kBlockFrames; ++f) {
        const int64_t o = round_i64(pos) & mask;
        if (!whole(o)) break;
        at[f] = int32_t(o);
        pos += step;
      }
    }
    const __m128d gains = _mm_set_pd(gr, gl);
    const __m128d left = _mm_set1_pd(gl), right = _mm_set1_pd(gr);
    const __m128i floor = _mm_set1_epi16(-32767);
    auto sample = [d](int32_t at, int c) {
      const uint8_t* p = d + at;
      if constexpr (Bits == 8) {
        return double((p[c] - 128) * 256);
      } else {
        return double(s16(p + 2 * c));
      }
    };
    int k = first;
    if constexpr (Bits == 8) {
      // The scaled samples from the slot's table, two frames a round.
      const uint32_t* t = s.scaled.data();
      auto pair = [t, d](int32_t o) {
        if constexpr (Channels == 1) {
          // An entry holds the left value in its low half and the right one in its high half. One
          // mono byte gives both; a stereo frame takes the left half from its first byte's entry
          // and the right half from its second's.
          return t[d[o]];
        } else {
          return (t[d[o]] & 0xFFFFu) | (t[d[o + 1]] & 0xFFFF0000u);
        }
      };
      for (; k + 1 < f; k += 2) {
        const __m128i two = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(pair(at[k]))),
                                               _mm_cvtsi32_si128(int32_t(pair(at[k + 1]))));
        const __m128i had = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + 2 * k));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * k), _mm_max_epi16(_mm_adds_epi16(had, two), floor));
      }
    }
    // Two frames a round: their four products as 32-bit values, left and
    // right of the first frame, then of the second.
    for (; k + 1 < f; k += 2) {
      __m128i four;
      if constexpr (Channels == 1) {
        const __m128d v = _mm_set_pd(sample(at[k + 1], 0), sample(at[k], 0));
        // The two samples are multiplied by the left gain, then by the right, and interleaved into
        // the output order: left, right, left, right.
        four = _mm_unpacklo_epi32(_mm_cvtpd_epi32(_mm_mul_pd(v, left)), _mm_cvtpd_epi32(_mm_mul_pd(v, right)));
      } else {
        const __m128d v0 = _mm_set_pd(sample(at[k], 1), sample(at[k], 0));
        const __m128d v1 = _mm_set_pd(sample(at[k + 1], 1), sample(at[k + 1], 0));
        four = _mm_unpacklo_epi64(_mm_cvtpd_epi32(_mm_mul_pd(v0, gains)), _mm_cvtpd_epi32(_mm_mul_pd(v1, gains)));
      }
      const __m128i had = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + 2 * k));
      const __m128i sum = _mm_max_epi16(_mm_adds_epi16(had, _mm_packs_epi32(four, four)), floor);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * k), sum);
    }
    // An odd last frame is read and written as four bytes, because eight could reach past the end
    // of the block.
    for (; k < f; ++k) {
      const __m128d v = _mm_set_pd(sample(at[k], Channels - 1), sample(at[k], 0));
      const __m128i scaled = _mm_cvtpd_epi32(_mm_mul_pd(v, gains));
      int32_t both;
      std::memcpy(&both, out + 2 * k, 4);
      const __m128i sum = _mm_max_epi16(_mm_adds_epi16(_mm_cvtsi32_si128(both), _mm_packs_epi32(scaled, scaled)), floor);
      both = _mm_cvtsi128_si32(sum);
      std::memcpy(out + 2 * k, &both, 4);
    }
  }
#endif
  for (; f < kBlockFrames; ++f) {
    const int64_t i = round_i64(pos);
    int16_t* o = out + 2 * f;
    if constexpr (Bits == 8 && Channels == 1) {
      if (i >= size) {
        ended = true;
        break;
      }
      const int32_t v = (d[i] - 128) * 256;
      add(o[0], v, gl);
      add(o[1], v, gr);
    } else if constexpr (Bits == 16 && Channels == 1) {
      // A position inside a sample falls back to its first byte: 3 becomes 2.
      const int64_t at = i & ~int64_t(1);
      if (at >= size - 1) {
        ended = true;
        break;
      }
      const int32_t v = s16(d + at);
      add(o[0], v, gl);
      add(o[1], v, gr);
    } else if constexpr (Bits == 8 && Channels == 2) {
      const int64_t l = i & ~int64_t(1), r = i | 1;
      if (l >= size && r >= size) {
        ended = true;
        break;
      }
      // The channels are checked one by one, since data of odd length has a left byte at its end
      // without a right one.
      if (l < size) add(o[0], (d[l] - 128) * 256, gl);
      if (r < size) add(o[1], (d[r] - 128) * 256, gr);
    } else {
      const int64_t at = i & ~int64_t(3);
      if (at >= size - 1) {
        ended = true;
        break;
      }
      add(o[0], s16(d + at), gl);
      if (at + 2 < size - 1) add(o[1], s16(d + at + 2), gr);
    }
    pos += step;
  }
  // When the data has ended, this is the first position that found no sample.
  s.position = pos;
  return f;
}

int run_slot(Slot& s, int16_t* out, int f, bool& ended) {
  if (s.bits == 16) return s.channels == 2 ? run<16, 2>(s, out, f, ended) : run<16, 1>(s, out, f, ended);
  return s.channels == 2 ? run<8, 2>(s, out, f, ended) : run<8, 1>(s, out, f, ended);
}

// The size marks a slot as in use, so m.active goes down only for one that was, and freeing a slot
// twice does not miscount. The data pointer goes together with the sound it points into.
void free_slot(Slot& s) {
  MixerState& m = state();
  if (s.size > 0) --m.active;
  s.size = 0;
  s.data = nullptr;
  s.sound = Sound();
}

bool global_pause() { return interp::services.paused && interp::services.paused(); }

bool source_active(const MixSource& src) { return src.active && src.mix && src.active(); }

bool any_source_active() {
  for (const MixSource& src : state().sources)
    if (source_active(src)) return true;
  return false;
}

void mix_sources(int16_t* frames, int32_t count) {
  if (count <= 0) return;
  for (const MixSource& src : state().sources)
    if (source_active(src)) src.mix(frames, count);
}

// A block is free again when it was never written or when the device has played up to its last
// frame.
bool block_done(const MixerState& m, const Block& b) { return !b.written || m.device->played() >= b.end; }

bool all_done(const MixerState& m) {
  for (const Block& b : m.blocks) {
    if (!block_done(m, b)) return false;
  }
  return true;
}

void mark_all_done(MixerState& m) {
  for (Block& b : m.blocks) b.written = false;
}

void write_block(MixerState& m, Block& b, const int16_t* frames, int32_t count) {
  if (count > 0) m.device->write(frames, count);
  // An empty write still marks the block: it counts as done once everything written before it has
  // played.
  m.written += uint64_t(count > 0 ? count : 0);
  b.end = m.written;
  b.written = true;
}

bool open_output() {
  MixerState& m = state();
  // The device is made once and kept when the output closes, so a new factory has no effect until
  // the device is dropped.
  if (!m.device) m.device = g_factory ? g_factory() : platform::backend().make_audio_output();
  if (!m.device || !m.device->open()) return false;
  m.open = true;
  m.written = 0;
  m.held.clear();
  m.held_played = 0;
  mark_all_done(m);
  return true;
}

void close_output() {
  MixerState& m = state();
  if (!m.open) return;
  m.device->reset();
  m.device->close();
  m.open = false;
  mark_all_done(m);
}

// ---- Direct playback ----

const SoundData* direct_sound() { return state().last_played.get(); }

bool open_direct() {
  MixerState& m = state();
  const SoundData* s = direct_sound();
  const int32_t head = std::clamp(s->header_length, 0, s->size);
  // The decoder is given only the header here; the data follows piece by piece in write_direct. It
  // is opened before the output, so a format without a decoder never opens the device.
  m.decoder = platform::open_stream_decoder(std::span<const uint8_t>(s->data, size_t(head)));
  m.pending.clear();
  m.pending_pos = 0;
  if (!m.decoder) return false;
  if (!open_output()) {
    m.decoder.reset();
    return false;
  }
  return true;
}

// Decoded frames, made stereo, to the device's rate by linear
// interpolation; what is left over waits for the next piece.
void convert_for_device(MixerState& m, const std::vector<int16_t>& decoded) {
  const int32_t channels = m.decoder->channels() == 1 ? 1 : 2;
  const int32_t rate = m.decoder->rate() > 0 ? m.decoder->rate() : kOutputRate;
  const size_t frames = decoded.size() / size_t(channels);
  for (size_t i = 0; i < frames; ++i) {
    const int16_t l = decoded[i * channels];
    m.pending.push_back(l);
    m.pending.push_back(channels == 2 ? decoded[i * 2 + 1] : l);
  }
  m.converted.clear();
  const int64_t have = int64_t(m.pending.size() / 2);
  // At equal rates the frames pass through whole and nothing stays behind.
  if (rate == kOutputRate) {
    m.converted.swap(m.pending);
    m.pending.clear();
    return;
  }
  const double step = double(rate) / kOutputRate;
  double pos = m.pending_pos;
  for (;;) {
    const int64_t k = int64_t(pos);
    // Interpolation needs the following frame as well, so the last one waits for the next piece.
    if (k + 1 >= have) break;
    const double frac = pos - double(k);
    for (int c = 0; c < 2; ++c) {
      const int32_t a = m.pending[size_t(2 * k + c)], b = m.pending[size_t(2 * (k + 1) + c)];
      m.converted.push_back(int16_t(round_int(a + (b - a) * frac)));
    }
    pos += step;
  }
  // Drops the source frames that were passed and keeps the rest of the position. At 88200 Hz the
  // step is 4: six frames give output at 0 and 4, the position ends at 8, all six go, and
  // pending_pos 2 skips two frames of the next piece.
  const int64_t used = std::min<int64_t>(int64_t(pos), have);
  m.pending.erase(m.pending.begin(), m.pending.begin() + 2 * used);
  m.pending_pos = pos - double(used);
}

void write_direct(MixerState& m, Block& b, int64_t length) {
  const SoundData* s = direct_sound();
  std::vector<int16_t> decoded;
  m.decoder->feed(std::span<const uint8_t>(s->data + m.data_at, size_t(length)), decoded);
  convert_for_device(m, decoded);
  // The other sources are added over the decoded sound, for exactly as many frames as it gave.
  mix_sources(m.converted.data(), int32_t(m.converted.size() / 2));
  write_block(m, b, m.converted.data(), int32_t(m.converted.size() / 2));
}

void rewind_direct(MixerState& m) {
  const SoundData* s = direct_sound();
  m.data_at = s->header_length;
  m.remaining = std::max<int64_t>(0, int64_t(s->size) - s->header_length);
  m.time_offset = 0;
}

void tick_direct(MixerState& m) {
  if (!m.open) return;
  // The data running out is not the end: the blocks already written must be played before the
  // output closes.
  if (m.remaining <= 0 && m.loops <= 0 && all_done(m)) {
    stop_all();
    return;
  }
  for (int k = kBlocks - 1; k >= 0 && (m.remaining > 0 || m.loops > 0); --k) {
    Block& b = m.blocks[size_t(k)];
    if (!block_done(m, b)) continue;
    const int64_t length = std::min<int64_t>(m.remaining, m.block_size);
    write_direct(m, b, length);
    m.data_at += length;
    m.remaining -= length;
    if (m.remaining <= 0) {
      // loops counts the rounds including the current one. With 2, the first end of the data
      // leaves 1 and rewinds; the second leaves 0 and the feeding stops.
      --m.loops;
      if (m.loops > 0) rewind_direct(m);
    }
  }
}

void play_direct(const Sound& s, int32_t loops) {
  MixerState& m = state();
  // After a failed open, compressed sounds are ignored until tick has counted the wait down.
  if (m.retry >= 1) return;
  m.mode = Mode::Direct;
  m.last_played = s;
  const SoundData* r = s.get();
  const uint8_t* h = r->data;
  // These formats carry their figures in the header, lowest byte first: the byte rate at 8 and the
  // block size at 12, which is why it must have at least 16 bytes.
  if (r->format >= 80 && r->format <= 95 && r->header_length >= 16) {
    m.block_align = h[12] | (h[13] << 8);
    m.bytes_per_second = int32_t(uint32_t(h[8] | (h[9] << 8) | (h[10] << 16)) | (uint32_t(h[11]) << 24));
  } else {
    m.block_align = 1024;
    m.bytes_per_second = int32_t(int64_t(r->channels) * r->rate / 2);
  }
  // Both are divisors later on, so neither may be zero or negative.
  m.bytes_per_second = std::max(m.bytes_per_second, 2);
  m.block_align = std::max(m.block_align, 2);
  // At least 16384 bytes, rounded up to whole blocks of the format: with blocks of 1000 that is 17
  // of them, 17000 bytes.
  m.block_size = (16384 + m.block_align - 1) / m.block_align * m.block_align;
  if (!open_direct()) {
    m.retry = kRetryTicks;
    return;
  }
  m.loops = loops;
  rewind_direct(m);
  // With no data after the header, looping would only write empty blocks.
  if (m.remaining == 0) m.loops = 0;
}

// ---- Mixed playback ----

void tick_mixed(MixerState& m) {
  if (!m.open) return;
  if (m.active == 0 && !any_source_active()) {
    // The output closes only after the blocks still queued have been heard.
    if (all_done(m)) stop_all();
    return;
  }
  // The global pause holds the slots; the other sources play on.
  const bool silent = global_pause();
  for (Block& b : m.blocks) {
    if (m.active == 0 && !any_source_active()) break;
    if (!block_done(m, b)) continue;
    b.frames.fill(0);
    if (!silent) {
      int32_t seen = 0;
      // A copy, because free_slot lowers m.active during the loop, which would then stop before
      // the last slots in use.
      const int32_t active = m.active;
      for (Slot& s : m.slots) {
        if (seen == active) break;
        if (s.size <= 0) continue;
        ++seen;
        // A slot that ends within the block has already added its last frames, so freeing it here
        // loses nothing.
        if (!mix_slot(s, b.frames.data())) free_slot(s);
      }
    }
    mix_sources(b.frames.data(), kBlockFrames);
    write_block(m, b, b.frames.data(), kBlockFrames);
  }
}

// While the sound pause holds the slots (or the compressed sound) and
// another source plays, the blocks carry that source alone.
void tick_held(MixerState& m) {
  for (Block& b : m.blocks) {
    if (!any_source_active()) break;
    if (!block_done(m, b)) continue;
    b.frames.fill(0);
    mix_sources(b.frames.data(), kBlockFrames);
    const uint64_t from = m.written;
    write_block(m, b, b.frames.data(), kBlockFrames);
    // Only Direct mode works out its position from the device's count, so only there must the
    // foreign blocks be noted. Blocks that follow each other directly grow one span instead of
    // adding another.
    if (m.mode != Mode::Direct) continue;
    if (!m.held.empty() && m.held.back().second == from) {
      m.held.back().second = m.written;
    } else {
      m.held.emplace_back(from, m.written);
    }
  }
}

// Frames of the compressed sound that the device has played: what it
// played, less what it played of the blocks written while the sound stood.
uint64_t direct_frames_played(MixerState& m) {
  const uint64_t played = m.device->played();
  uint64_t held = m.held_played;
  size_t done = 0;
  for (const auto& [from, to] : m.held) {
    // With a span from 1000 to 2000, 1500 frames played mean 1000 of the sound, and 2500 mean
    // 1500. A span fully played moves into held_played and is erased; spans are in order of
    // writing, so the finished ones come first.
    if (to <= played) {
      m.held_played += to - from;
      held += to - from;
      ++done;
    } else if (from < played) {
      held += played - from;
    }
  }
  m.held.erase(m.held.begin(), m.held.begin() + std::ptrdiff_t(done));
  return played > held ? played - held : 0;
}

// A sound is found by the identity of its record together with the current channel, so the same
// sound can play once on each channel. The search stops when all slots in use have been seen.
Slot* instance_of(const SoundData* record) {
  MixerState& m = state();
  int32_t seen = 0;
  for (Slot& s : m.slots) {
    if (seen == m.active) break;
    if (s.size <= 0) continue;
    ++seen;
    if (s.sound.get() == record && s.channel == m.channel) return &s;
  }
  return nullptr;
}

int32_t bytes_per_second(const SoundData* s) { return s->channels * (s->bits / 8) * s->rate; }

double limited(double x, double lo, double hi, double if_nan) {
  // std::clamp would let a NaN through, since every comparison with it is false.
  if (std::isnan(x)) return if_nan;
  return std::clamp(x, lo, hi);
}

}  // namespace

void set_audio_out_factory(AudioOutFactory factory) { g_factory = factory; }

namespace {
bool g_state_made = false;
}  // namespace

MixerState& state() {
  static MixerState m;
  // Set by the first call, so that stop_all, shutdown and remove_mix_source can return without
  // making the state.
  g_state_made = true;
  return m;
}

void set_gains(Slot& s, double left, double right) {
  s.left = left;
  s.right = right;
  // Only 8-bit sounds use the table, so s.bits must be set before this is called. For byte 192 and
  // a left gain of 0.5 the low half is 64 x 256 x 0.5 = 8192.
  if (s.bits != 8) return;
  for (int b = 0; b < 256; ++b) {
    const double v = double((b - 128) * 256);
    s.scaled[size_t(b)] = uint32_t(uint16_t(round_int(v * left))) | (uint32_t(uint16_t(round_int(v * right))) << 16);
  }
}

bool mix_slot(Slot& s, int16_t* frames) {
  int f = 0;
  for (;;) {
    const bool from_start = s.position == 0;
    bool ended = false;
    const int next = run_slot(s, frames, f, ended);
    // A position at or past the end also counts as ended when the block filled up at the same
    // moment, so the loop count drops now and not in the next block.
    if (!ended && round_i64(s.position) < s.size) return true;  // the block is full
    // The data ended. A sound that cannot give one frame from its start
    // would loop in place; it ends at once.
    if (from_start && next == f) return false;
    f = next;
    if (--s.loops <= 0) return false;
    s.position = 0;
    if (f >= kBlockFrames) return true;
  }
}

void play(const Sound& sound, double volume, double balance, double speed, int32_t loops, bool restart) {
  MixerState& m = state();
  const SoundData* r = sound.get();
  if (r->size <= 0) return;
  // A count outside 1 to 100000, zero included, means an endless loop.
  if (loops < 1 || loops > 100000) loops = kEndless;
  const bool compressed = !is_pcm(r);
  // A compressed sound does not share the output with slots, so going into or out of Direct mode
  // ends whatever plays.
  if (m.mode == Mode::Direct || compressed) stop_all();
  if (compressed) {
    play_direct(sound, loops);
    return;
  }
  m.mode = Mode::Mixed;
  m.last_played = sound;
  // Playing a sound lifts the pause; otherwise the new sound would wait in its slot.
  if (m.paused) {
    if (m.device_paused) m.device->pause(false);
    m.paused = m.device_paused = false;
  }
  const double b = limited(balance, -1, 1, 0);
  const double v = limited(std::fabs(volume), 0, 1, 0);
  // Balance lowers the side it moves away from and leaves the other at full volume: 0.5 gives left
  // half and right full, -0.25 gives right three quarters.
  const double left = v * (b > 0 ? 1 - b : 1);
  const double right = v * (b > 0 ? 1 : 1 + b);
  // Bytes of the sound for each output frame: 16-bit stereo at 44100 Hz has 176400 bytes a second,
  // which over 22050 gives a step of 8.
  double step = limited(std::fabs(speed), 0, std::numeric_limits<double>::infinity(), 0) * bytes_per_second(r) /
                kOutputRate;
  // Catches the NaN of an infinite speed times a zero byte rate; the limit below turns an infinite
  // step into one that passes the whole sound at once.
  if (!(step >= 0)) step = 0;
  step = std::min(step, double(r->size));

  // The same sound on the same channel is adjusted in place and not played twice; without restart
  // it goes on from where it is.
  if (Slot* s = instance_of(r)) {
    if (restart) s->position = 0;
    set_gains(*s, left, right);
    s->step = step;
    s->loops = loops;
    return;
  }
  Slot* chosen = nullptr;
  for (Slot& s : m.slots) {
    if (s.size <= 0) {
      chosen = &s;
      break;
    }
  }
  if (!chosen) {
    // All in use: the instance with the fewest bytes left makes way.
    int64_t fewest = std::numeric_limits<int64_t>::max();
    for (Slot& s : m.slots) {
      const int64_t left_bytes = s.size - round_i64(s.position);
      if (left_bytes < fewest) {
        fewest = left_bytes;
        chosen = &s;
      }
    }
  } else {
    // Only a free slot raises the count. An instance that makes way was counted already.
    ++m.active;
  }
  Slot& s = *chosen;
  s.size = r->size;
  s.data = r->data;
  s.left = left;
  s.right = right;
  s.position = 0;
  s.step = step;
  s.loops = loops;
  s.sound = sound;
  s.channel = m.channel;
  s.bits = r->bits == 16 ? 16 : 8;
  s.channels = r->channels == 2 ? 2 : 1;
  // Has to follow the assignment of s.bits, which decides whether the table is filled.
  set_gains(s, left, right);
  if (!m.open && m.retry < 1 && !open_output()) m.retry = kRetryTicks;
  // Without an output nothing plays: the instance is not kept.
  if (!m.open) free_slot(s);
}

void stop(const Sound& s) {
  MixerState& m = state();
  if (m.mode == Mode::Direct) {
    // Direct mode holds a single sound, so a request to stop a different one is ignored.
    if (m.last_played == s) stop_all();
    return;
  }
  if (Slot* slot = instance_of(s.get())) free_slot(*slot);
}

void stop_all() {
  // A run that never played has nothing to stop (and the slots, a megabyte,
  // are not made just to be cleared).
  if (!g_state_made) return;
  MixerState& m = state();
  // The output goes first, so the device drops what it has queued before the sounds are released.
  close_output();
  for (Slot& s : m.slots) {
    s.size = 0;
    s.data = nullptr;
    s.sound = Sound();
  }
  m.active = 0;
  m.last_played = Sound();
  m.remaining = 0;
  m.loops = 0;
  m.paused = m.device_paused = false;
  m.decoder.reset();
  m.pending.clear();
}

void set_pause(bool on) {
  MixerState& m = state();
  if (!m.open || on == m.paused) return;
  m.paused = on;
  // The device itself stands still only when no other source needs it. Otherwise it runs on, and
  // tick_held fills the blocks with those sources alone.
  if (on && !any_source_active()) {
    m.device->pause(true);
    m.device_paused = true;
  } else if (!on && m.device_paused) {
    m.device->pause(false);
    m.device_paused = false;
  }
}

double position() {
  MixerState& m = state();
  if (m.mode == Mode::Direct) {
    if (!m.open) return 0;
    // The device counts from its last opening, and a jump reopens it, so the place jumped to is
    // added as time_offset.
    return double(direct_frames_played(m)) / kOutputRate + m.time_offset;
  }
  const SoundData* r = m.last_played.get();
  const Slot* s = instance_of(r);
  const int32_t bps = bytes_per_second(r);
  if (!s || bps <= 0) return 0;
  return double(std::clamp<int64_t>(round_i64(s->position), 0, s->size)) / bps;
}

void set_position(double x) {
  MixerState& m = state();
  if (m.paused) return;
  // Written this way round so that a NaN becomes 0 as well.
  if (!(x > 0)) x = 0;
  const SoundData* r = m.last_played.get();
  if (m.mode == Mode::Direct) {
    if (r->format != 2 && r->format != kFormatMpegLayer3) return;
    const int64_t data = std::max<int64_t>(0, int64_t(r->size) - r->header_length);
    const double c = std::min(x, double(data) / m.bytes_per_second);
    int64_t offset = std::llrint(m.bytes_per_second * c + m.block_align / 2);
    // Goes to the nearest block start, since decoding has to begin at one. With 16000 bytes a
    // second and blocks of 1000, 1.28 seconds is 20480, plus 500 and cut down to 20000, so
    // time_offset becomes 1.25.
    offset = std::clamp<int64_t>(offset / m.block_align * m.block_align, 0, data);
    m.data_at = r->header_length + offset;
    m.remaining = data - offset;
    m.time_offset = double(offset) / m.bytes_per_second;
    // Closing and opening again drops the queued frames of the old place and starts a fresh
    // decoder with the header.
    close_output();
    if (!open_direct()) m.retry = kRetryTicks;
    return;
  }
  Slot* s = instance_of(r);
  const int32_t bps = bytes_per_second(r);
  if (!s || bps <= 0) return;
  const double c = std::min(x, double(s->size) / bps);
  const int64_t frame = frame_bytes(r);
  const int64_t at = std::min<int64_t>(s->size, std::llrint(bps * c));
  // Cut down to a whole frame, so that the channels do not change places: byte 10 with frames of 4
  // becomes 8.
  s->position = double(at / frame * frame);
}

bool playing(const Sound& s) {
  MixerState& m = state();
  if (m.mode == Mode::Direct) return m.open && m.last_played == s;
  return instance_of(s.get()) != nullptr;
}

bool playing_any() {
  const MixerState& m = state();
  return m.open || m.active > 0;
}

void tick() {
  MixerState& m = state();
  if (m.retry > std::numeric_limits<int32_t>::min()) --m.retry;
  // The device's clock moves first, so that the checks for played blocks below see this tick.
  if (m.open) m.device->tick();
  if (m.paused) {
    // Another source has started while the device stood: the device plays
    // again (what it held of the sounds first), the blocks carry the source.
    if (m.device_paused) {
      if (!any_source_active()) return;
      m.device->pause(false);
      m.device_paused = false;
    }
    tick_held(m);
    return;
  }
  // A source still playing after a sound closed the output.
  if (!m.open && m.retry < 1 && any_source_active()) {
    // The output opens in Mixed mode, because the compressed sound that closed it is gone and only
    // the blocks can carry the source.
    m.mode = Mode::Mixed;
    if (!open_output()) m.retry = kRetryTicks;
  }
  if (m.mode == Mode::Direct) {
    tick_direct(m);
  } else {
    tick_mixed(m);
  }
}

void shutdown() {
  if (!g_state_made) return;
  stop_all();
  state().device.reset();
}

bool add_mix_source(MixSource source) {
  if (!source.active || !source.mix) return false;
  MixerState& m = state();
  MixSource* free_place = nullptr;
  for (MixSource& src : m.sources) {
    // The mix function identifies a source. All places are searched before a free one is taken, so
    // a source that is already there is replaced and not mixed twice.
    if (src.mix == source.mix) {
      src = source;
      return true;
    }
    if (!src.mix && !free_place) free_place = &src;
  }
  // False tells the caller that every place is taken and the source will not be heard.
  if (!free_place) return false;
  *free_place = source;
  return true;
}

void remove_mix_source(MixSource source) {
  // Before the first sound nothing was added: the 1 MB of slots stays
  // untouched.
  if (!g_state_made) return;
  for (MixSource& src : state().sources)
    if (src.mix && src.mix == source.mix) src = MixSource{};
}

void set_mix_source(MixSource source) {
  state().sources.fill(MixSource{});
  add_mix_source(source);
}

int64_t queued_frames() {
  MixerState& m = state();
  if (!m.open || !m.device) return 0;
  const uint64_t played = m.device->played();
  // Frames written but not yet played; 0 when the device has caught up or the output is closed.
  return played >= m.written ? 0 : int64_t(m.written - played);
}

void source_started() {
  MixerState& m = state();
  // Opens the output at once instead of at the next tick. In Direct mode nothing happens here: the
  // sound's own blocks carry the source, and tick opens the output again once it has closed.
  if (m.mode == Mode::Mixed && !m.open && m.retry < 1 && !open_output()) m.retry = kRetryTicks;
}

void reset() {
  stop_all();
  MixerState& m = state();
  // Dropped, not just closed, so that the next opening asks the factory again.
  m.device.reset();
  m.mode = Mode::Mixed;
  m.retry = 0;
  m.channel = 0;
  m.sources.fill(MixSource{});
}

}  // namespace zk::sound
