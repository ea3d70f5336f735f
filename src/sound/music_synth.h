// The music player's sequencer over the backend's MIDI synthesizer: the
// piece is rendered into the sound output as one of the mixer's sources,
// so that it is mixed with the sounds and captured with them. Where it is
// comes from the frames rendered and the file's own tempo map; when that
// reaches the piece's length, the end is posted to the main window as the
// completion notification of the player's device.
#pragma once

#include "sound/music_player.h"

namespace zk::music {

// The sequencer itself (the music row's open entry installs it).
const Sequencer& synth_sequencer();
void open();
// The synthesizer goes (after the timer stopped, and for tests).
void release();

}  // namespace zk::music
