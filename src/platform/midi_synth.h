// MIDI synthesis as the backend offers it: a synthesizer that plays one
// MIDI file image from memory with a General MIDI SoundFont and renders it,
// on the caller's thread and only when asked, into 22050 Hz stereo frames.
// Nothing in it runs on a clock of its own, so a run by the virtual clock
// renders the same frames as a real one.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zk::platform {

class MidiSynth {
 public:
  virtual ~MidiSynth() = default;
  // Takes a copy of a MIDI file image to play; false when the synthesizer
  // refuses it.
  virtual bool load(std::span<const uint8_t> file) = 0;
  // Silences every voice and makes the next render start at `tick` of the
  // file, with the programs and controllers of the events before it.
  virtual bool start_at(uint32_t tick) = 0;
  // Renders the next `count` frames and adds them, scaled to 16 bits and
  // limited to +-32767, into `frames` (left, right).
  virtual void render_add(int16_t* frames, int32_t count) = 0;
  // Silences every voice at once (the piece is stopped or closed).
  virtual void silence() = 0;
};

// The section and key of the settings store that name the SoundFont.
inline constexpr const char* kMusicSection = "music";
inline constexpr const char* kSoundFontKey = "SoundFont";

// The SoundFont to use: the settings store's [music] SoundFont when set,
// else the first of the General MIDI SoundFonts the system installs that
// exists; empty when there is none.
std::string soundfont_path();

// A FluidSynth synthesizer at 22050 Hz over the SoundFont at `soundfont`,
// the library loaded by name at the first call; null when the library or
// the SoundFont cannot be loaded.
std::unique_ptr<MidiSynth> open_fluid_synth(const std::string& soundfont);
// The same from the library file `library` (tests name one that is not
// there); the first library opened stays the only one of the process.
std::unique_ptr<MidiSynth> open_fluid_synth(const std::string& soundfont, const std::string& library);

}  // namespace zk::platform
