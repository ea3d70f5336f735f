#include "sound/music_synth.h"

#include <algorithm>
#include <memory>
#include <span>

#include "frame/run_loop.h"
#include "platform/backend.h"
#include "sound/midi_file.h"
#include "sound/mixer.h"

namespace zk::music {

namespace {

struct SynthState {
  std::unique_ptr<platform::MidiSynth> synth;  // made at the first open, kept
  sound::MidiTiming timing;
  bool loaded = false;
  bool playing = false;
  int32_t start_ms = 0;  // where the rendering started
  int64_t frames = 0;    // rendered since
  int32_t held_ms = 0;   // where it is while not playing
  bool end_posted = false;
};
SynthState g;

// Where the piece is as it is heard: what is rendered, less what the output
// still has to play of it.
int32_t heard_ms() {
  const int64_t heard = std::max<int64_t>(0, g.frames - sound::queued_frames());
  return int32_t(std::min<int64_t>(int64_t(g.start_ms) + heard * 1000 / sound::kOutputRate, 0x7FFFFFFF));
}

int32_t position_ms() { return g.playing ? heard_ms() : g.held_ms; }

bool source_active() { return g.loaded && g.playing; }

// The end of the piece is told when it has been rendered, so that a piece
// played again from its start follows in the very next block; the output
// still plays what it holds of the end after the piece is closed.
int32_t rendered_ms() {
  return int32_t(std::min<int64_t>(int64_t(g.start_ms) + g.frames * 1000 / sound::kOutputRate, 0x7FFFFFFF));
}

void source_mix(int16_t* frames, int32_t count) {
  if (!source_active() || count <= 0) return;
  g.synth->render_add(frames, count);
  g.frames += count;
  if (!g.end_posted && rendered_ms() >= state().length) {
    g.end_posted = true;
    post_device_done(state().device, kDeviceDoneSuccessful);
  }
}

constexpr sound::MixSource kSource{source_active, source_mix};

bool synth_open(const uint8_t* data, int32_t size) {
  g.loaded = false;
  g.playing = false;
  if (!data || size <= 0) return false;
  if (!g.synth) g.synth = platform::backend().make_midi_synth();
  if (!g.synth) return false;
  const std::span<const uint8_t> file(data, size_t(size));
  const std::span<const uint8_t> midi = sound::midi_data(file);
  if (midi.empty() || !g.synth->load(midi)) return false;
  g.timing = sound::midi_timing(file);
  g.loaded = true;
  g.start_ms = 0;
  g.frames = 0;
  g.held_ms = 0;
  g.end_posted = false;
  return sound::add_mix_source(kSource);
}

void synth_close() {
  if (g.synth) g.synth->silence();
  g.loaded = false;
  g.playing = false;
  sound::remove_mix_source(kSource);
}

bool synth_play() {
  if (!g.loaded) return false;
  g.playing = true;
  // Nothing plays without an output; the player then waits its retry
  // delay, as for a device that cannot play.
  sound::source_started();
  if (!sound::state().open) g.playing = false;
  return g.playing;
}

void synth_pause() {
  if (g.playing) g.held_ms = heard_ms();
  g.playing = false;
}

void synth_seek(int32_t ms) {
  if (!g.loaded) return;
  ms = std::max(ms, 0);
  g.start_ms = g.held_ms = ms;
  g.frames = 0;
  g.end_posted = false;
  if (!g.synth->start_at(uint32_t(std::clamp<int64_t>(g.timing.tick_at(ms), 0, 0x7FFFFFFF)))) synth_close();
}

int32_t synth_position() { return g.loaded ? position_ms() : 0; }

constexpr Sequencer kSynthSequencer{synth_open, synth_close, synth_play, synth_pause, synth_seek, synth_position};

}  // namespace

const Sequencer& synth_sequencer() { return kSynthSequencer; }

void open() { set_sequencer(kSynthSequencer); }

void release() {
  synth_close();
  g = SynthState{};
}

}  // namespace zk::music
