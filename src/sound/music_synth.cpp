#include "sound/music_synth.h"

#include <algorithm>
#include <cstdlib>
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
  // Frames still to render of the voices' release after a piece that
  // played to its end was closed: the last notes fade as the instrument
  // lets them, instead of stopping in the middle of their release.
  int32_t tail = 0;
};
SynthState g;

// Where the piece is as it is heard: what is rendered, less what the output
// still has to play of it.
int32_t heard_ms() {
  const int64_t heard = std::max<int64_t>(0, g.frames - sound::queued_frames());
  return int32_t(std::min<int64_t>(int64_t(g.start_ms) + heard * 1000 / sound::kOutputRate, 0x7FFFFFFF));
}

int32_t position_ms() { return g.playing ? heard_ms() : g.held_ms; }

bool source_active() { return (g.loaded && g.playing) || g.tail > 0; }

// At most this much of a release is rendered after the end.
constexpr int32_t kTailFrames = 2 * sound::kOutputRate;
// A release ends earlier once the voices give a block this quiet.
constexpr int kTailQuiet = 8;

// Renders the next frames of the release: into a block of its own first,
// to see when the voices have gone quiet.
void tail_mix(int16_t* frames, int32_t count) {
  static int16_t block[2 * 1024];
  while (count > 0 && g.tail > 0) {
    const int32_t n = std::min({count, g.tail, int32_t(sizeof block / sizeof block[0] / 2)});
    std::fill_n(block, 2 * n, int16_t(0));
    g.synth->render_add(block, n);
    int loudest = 0;
    for (int32_t i = 0; i < 2 * n; ++i) {
      loudest = std::max(loudest, std::abs(int(block[i])));
      frames[i] = int16_t(std::clamp(int(frames[i]) + int(block[i]), -32767, 32767));
    }
    frames += 2 * n;
    count -= n;
    g.tail -= n;
    if (loudest < kTailQuiet) g.tail = 0;
  }
  if (g.tail == 0) g.synth->silence();
}

// The end of the piece is told when it has been rendered, so that a piece
// played again from its start follows in the very next block; the output
// still plays what it holds of the end after the piece is closed.
int32_t rendered_ms() {
  return int32_t(std::min<int64_t>(int64_t(g.start_ms) + g.frames * 1000 / sound::kOutputRate, 0x7FFFFFFF));
}

void source_mix(int16_t* frames, int32_t count) {
  if (!source_active() || count <= 0) return;
  if (!(g.loaded && g.playing)) {
    tail_mix(frames, count);
    return;
  }
  g.synth->render_add(frames, count);
  g.frames += count;
  if (!g.end_posted && rendered_ms() >= state().length) {
    g.end_posted = true;
    post_device_done(state().device, kDeviceDoneSuccessful);
  }
}

constexpr sound::MixSource kSource{source_active, source_mix};

// Ends a release still sounding: a new piece starts in silence.
void end_tail() {
  if (g.tail > 0 && g.synth) g.synth->silence();
  g.tail = 0;
}

bool synth_open(const uint8_t* data, int32_t size) {
  end_tail();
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
  // A piece that played to its end lets its last notes fade; any other
  // close silences it at once.
  const bool fade = g.loaded && g.end_posted && g.synth && sound::state().open;
  g.loaded = false;
  g.playing = false;
  if (fade) {
    g.tail = kTailFrames;
    return;
  }
  end_tail();
  if (g.synth) g.synth->silence();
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
  g.end_posted = false;  // no release is rendered after the run
  synth_close();
  g = SynthState{};
}

}  // namespace zk::music
