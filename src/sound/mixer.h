// Sound playback: up to 1024 instances of PCM sounds mixed into three
// blocks of 4096 frames of 22050 Hz 16-bit stereo, each instance with its
// own gains, speed and loop count; or one compressed sound played alone,
// decoded block by block as it streams to the device. The runtime tick
// refills the blocks that the device has finished with.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/audio_codec.h"
#include "sound/audio_out.h"
#include "sound/sound.h"

namespace zk::sound {

inline constexpr int kSlots = 1024;
inline constexpr int kBlocks = 3;
inline constexpr int kBlockFrames = 4096;  // 16384 bytes
inline constexpr int32_t kEndless = 0x40000000;
inline constexpr int32_t kRetryTicks = 36;

struct Slot {
  int32_t size = 0;  // > 0 while in use
  const uint8_t* data = nullptr;
  double left = 0, right = 0;
  double position = 0;  // bytes into the data
  double step = 0;      // bytes per output frame
  int32_t loops = 0;
  Sound sound;
  int32_t channel = 0;
  int16_t bits = 16, channels = 1;
  // 8-bit sounds: for each byte value its scaled samples, left in the low
  // and right in the high half (set by set_gains).
  std::array<uint32_t, 256> scaled{};
};

// Sets a slot's gains and, for 8-bit sounds, its table of scaled samples.
void set_gains(Slot& s, double left, double right);

struct Block {
  std::array<int16_t, 2 * kBlockFrames> frames{};
  bool written = false;
  uint64_t end = 0;  // device frames written when this block was
};

// Another source mixed into every output block after the sound slots
// (music and CD audio), also while the sound pause or the Pause key holds
// the slots. `active` says whether it still has something to
// play: while one does the output stays open (it is opened again when a
// sound closed it) and its blocks are refilled. `mix` adds `count` frames
// into `frames` and limits each sample to +-32767. Sources are told apart
// by their mix function.
struct MixSource {
  bool (*active)() = nullptr;
  void (*mix)(int16_t* frames, int32_t count) = nullptr;
};
inline constexpr int kMixSources = 4;

enum class Mode { Mixed, Direct };

struct MixerState {
  Mode mode = Mode::Mixed;
  std::array<Slot, kSlots> slots;
  int32_t active = 0;
  std::array<Block, kBlocks> blocks;
  Sound last_played;
  int32_t channel = 0;
  // The sound pause (sound_pause): the slots and a compressed sound stand.
  // With no other source playing the device itself is paused, so the
  // sound stops at once; while another source plays (music, CD audio) the
  // device goes on and the blocks hold that source alone.
  bool paused = false;
  bool device_paused = false;
  int32_t retry = 0;
  bool open = false;
  std::unique_ptr<AudioOut> device;
  uint64_t written = 0;  // frames written since the device was opened
  // Direct playback.
  int64_t data_at = 0;  // offset of the next byte into the sound's data
  int64_t remaining = 0;
  int32_t block_size = 0;
  int32_t block_align = 0;
  int32_t bytes_per_second = 0;
  int32_t loops = 0;
  double time_offset = 0;
  std::unique_ptr<platform::StreamDecoder> decoder;
  // Direct playback's conversion to the device's format.
  std::vector<int16_t> pending;  // decoded frames not yet converted
  double pending_pos = 0;        // source frame of the next output frame
  std::vector<int16_t> converted;
  // Device frames [first, second) written while a compressed sound stood
  // paused: they are not part of its time.
  std::vector<std::pair<uint64_t, uint64_t>> held;
  uint64_t held_played = 0;  // frames of ranges already dropped from `held`
  std::array<MixSource, kMixSources> sources{};
};

MixerState& state();

// sound_play: volume 0..1, balance -1..1, speed (sign ignored), loops 1..
// 100000 (others endless), restart an instance already playing.
void play(const Sound& s, double volume, double balance, double speed, int32_t loops, bool restart);
// Stops the sound's instance on the current channel number.
void stop(const Sound& s);
// Ends every instance, closes the output and clears the state.
void stop_all();
// The sound pause: holds the slots and the compressed sound; the other
// sources play on.
void set_pause(bool on);
double position();
void set_position(double seconds);
bool playing(const Sound& s);
bool playing_any();

// The runtime tick.
void tick();
// The end of the run: stops everything and lets the device go.
void shutdown();

// Adds a source mixed into the output (one with the same mix function is
// replaced); false when null or when every place is taken. The sources
// stay until removed or until reset().
bool add_mix_source(MixSource source);
void remove_mix_source(MixSource source);
// The only other source: replaces every source with this one (null
// functions remove them all).
void set_mix_source(MixSource source);
// Frames written to the output that it has not played yet (0 while it is
// closed): how far what a source renders now is ahead of what is heard.
int64_t queued_frames();
// Opens the output for the sources if the mixer is not playing (a source
// that just started calls it, so that its first block is not a tick late).
void source_started();

// Mixes one slot into a block of kBlockFrames frames; false when its sound
// has ended (the caller frees the slot). For the tick and the benchmarks.
bool mix_slot(Slot& slot, int16_t* frames);

// Back to the state at start, without a device (tests).
void reset();

}  // namespace zk::sound
