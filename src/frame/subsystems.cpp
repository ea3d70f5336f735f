// The subsystem table. One row a subsystem, in tick order; under it the
// orders of the other phases. Rows of subsystems still to come stand here
// already, so that each fills its own row.
#include "frame/subsystems.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "d3/render.h"
#include "display/display.h"
#include "frame/run_loop.h"
#include "image/loader.h"
#include "platform/backend.h"
#include "pictures/sprites.h"
#include "pictures/font_cache.h"
#include "net/net_run.h"
#include "sound/sound_run.h"
#include "sound/music_player.h"
#include "sound/cd_audio.h"
#include "sound/music_synth.h"
#include "system/console.h"
#include "system/date_time.h"
#include "system/files.h"
#include "system/ini_registry_state.h"
#include "system/memory_blocks.h"
#include "system/dde.h"
#include "devices/joystick.h"
#include "devices/mixer.h"
#include "devices/serial.h"
#include "ui/input.h"
#include "ui/window_table.h"

namespace zk {

namespace {

// ---- The routine families of each row

constexpr RoutineTable kValueRoutines[] = {number_routines, logic_routines, text_routines};
constexpr RoutineTable kSystemRoutines[] = {return_code_routines, command_line_routines,
                                            program_routines, time_routines, language_routines,
                                            library_routines, memory_routines, dde_routines};
constexpr RoutineTable kSettingsRoutines[] = {ini_routines, registry_routines};
constexpr RoutineTable kFileRoutines[] = {file_routines, folder_routines};
constexpr RoutineTable kConsoleRoutines[] = {console_routines};
constexpr RoutineTable kDisplayRoutines[] = {main_window_routines, full_screen_routines};
constexpr RoutineTable kPictureRoutines[] = {picture_routines, map_routines, background_op_routines};
constexpr RoutineTable kDrawingRoutines[] = {drawing_routines, text_output_routines, printing_routines};
constexpr RoutineTable kSpriteRoutines[] = {sprite_routines};
constexpr RoutineTable kNetRoutines[] = {net_routines};
constexpr RoutineTable kUiRoutines[] = {input_routines, window_routines, dialog_routines};
constexpr RoutineTable kD3Routines[] = {d3_routines};
constexpr RoutineTable kDeviceRoutines[] = {serial_routines, joystick_routines};
constexpr RoutineTable kMixerRoutines[] = {mixer_routines};
constexpr RoutineTable kSoundRoutines[] = {sound_data_routines, sound_playback_routines};
constexpr RoutineTable kMusicRoutines[] = {music_data_routines, music_playback_routines};
constexpr RoutineTable kCdRoutines[] = {cd_routines};

// ---- The table, in tick order

const Subsystem kTable[] = {
    // Keyboard, mouse and window controls: the mouse position-valid flag at
    // ticks, the toggle keys before each pump, the mouse position when the
    // queue is empty, the main window's focus and input.
    {.name = "ui", .routines = kUiRoutines, .prepare = ui::prepare, .tick = ui::tick,
     .pump = ui::pump, .queue_empty = ui::queue_empty, .teardown = ui::teardown,
     .window_focus = ui::window_focus, .window_activated = ui::window_activated,
     // Entry 0 follows the main window into and out of full screen.
     .display_changed = +[] {
       if (ui::entry(0)) ui::attach_main_window();
     },
     .window_input = ui::window_input, .reset = ui::reset},
    // Joysticks (polled at ticks) and serial ports.
    {.name = "devices", .routines = kDeviceRoutines, .prepare = joystick::prepare,
     .tick = joystick::tick, .release = serial::close_all, .reset = +[] {
       serial::close_all();
       joystick::reset();
     }},
    // Sound data and the wave output: refilled at ticks, stopped at the end,
    // its device released after the timer.
    {.name = "sound", .routines = kSoundRoutines, .tick = sound::run_tick, .teardown = sound::teardown,
     .release = sound::release, .reset = sound::reset_state},
    // MIDI music. The synthesizer is installed at start-up and loaded at
    // the first play; the end of a piece comes as a notification to the
    // main window.
    {.name = "music", .routines = kMusicRoutines, .open = music::open, .tick = music::tick,
     .teardown = music::teardown, .release = music::release, .device_done = music::device_done,
     .reset = +[] {
       music::release();
       music::reset();
     }},
    // CD audio: the cached disc state advanced at ticks, the device closed
    // 30 ticks after the last look at it; the disc stops at the end.
    {.name = "cd", .routines = kCdRoutines, .tick = cd::tick, .teardown = cd::teardown, .reset = cd::reset},
    // The program's files: idle ones are closed at ticks, all at the end.
    {.name = "files", .routines = kFileRoutines, .tick = files::tick_files,
     .teardown = files::close_files, .reset = files::reset},
    // Network sessions: retry delays and session timers at ticks.
    {.name = "net", .routines = kNetRoutines, .tick = net::tick, .teardown = net::teardown,
     .exit = net::teardown, .reset = net::reset},
    // Moving and animated sprites (not while paused).
    {.name = "sprites", .routines = kSpriteRoutines, .open = sprites::open, .tick = sprites::tick,
     .ticks_while_paused = false, .reset = sprites::reset},
    // The main window, full screen and the painting of the scene; its tick
    // counts the display countdown down, its pump acts on Alt+Enter.
    {.name = "display", .routines = kDisplayRoutines, .open = display::open,
     .start = display::start, .prepare = display::prepare, .tick = display::tick,
     .pump = display::pump, .teardown = display::teardown, .title_translated = display::title_translated,
     .reset = display::reset},

    // Rows without a tick.
    // INI and registry defaults, made first at every run.
    {.name = "settings", .routines = kSettingsRoutines, .prepare = prepare_ini_registry_state,
     .reset = reset_ini_registry_state},
    // Console mode ends with the run.
    {.name = "console", .routines = kConsoleRoutines, .teardown = free_console,
     .reset = reset_console},
    // Fonts, brushes, the palette, drawing on the scene and printing.
    {.name = "drawing", .routines = kDrawingRoutines, .release = release_fonts,
     .reset = reset_drawing},
    // The sound card's volume controls.
    {.name = "mixer", .routines = kMixerRoutines, .teardown = mixer::close, .reset = mixer::reset},
    // 3D scenes: drawn while the program waits, stopped at the teardown.
    {.name = "d3", .routines = kD3Routines, .open = d3::open, .teardown = d3::teardown,
     .window_activated = d3::window_activated, .window_moved = d3::window_moved,
     .window_resized = d3::window_resized,
     .display_changed = d3::display_changed, .render = d3::render_entry, .reset = d3::reset},
    // Pictures, backgrounds and maps.
    {.name = "pictures", .routines = kPictureRoutines},
    // Numbers, logic and texts.
    {.name = "values", .routines = kValueRoutines},
    // Return code, command line, programs, date and time, language,
    // library calls and memory blocks.
    // The program's clocks start (by the virtual clock) at every run.
    {.name = "system", .routines = kSystemRoutines, .prepare = prepare_program_clocks,
     .reset = +[] {
       reset_library_state();
       dde::reset();
     }},
    // The loaded program, its exec array and its values (image, compiler,
    // interpreter and stores).
    {.name = "program", .reset = image::reset_program},
};

// ---- The orders of the other phases (rows not named follow in table order)

// Before the timer starts.
constexpr std::string_view kPrepareOrder[] = {"settings", "drawing", "net",     "devices",
                                              "sound",    "ui",      "display"};
// After the main function returned: the files first, so that what the
// program wrote is complete whatever else fails; the timer stops after.
constexpr std::string_view kTeardownOrder[] = {"files", "sound",   "music",   "net",
                                               "d3",    "console", "display", "mixer"};
// After the timer stopped.
constexpr std::string_view kReleaseOrder[] = {"drawing", "devices", "mixer"};
// The exit sequence, before memory is released.
constexpr std::string_view kExitOrder[] = {"drawing", "net"};

// The entry of a row that a phase runs.
using Entry = void (*)();
Entry entry(const Subsystem& s, Phase phase) {
  switch (phase) {
    case Phase::Prepare: return s.prepare;
    case Phase::Tick: return s.tick;
    case Phase::Pump: return s.pump;
    case Phase::QueueEmpty: return s.queue_empty;
    case Phase::Render: return s.render;
    case Phase::Teardown: return s.teardown;
    case Phase::Release: return s.release;
    case Phase::Exit: return s.exit;
  }
  return subsystem_defaults::nothing;
}

// The rows of a phase: the named ones first, then the others in table
// order; rows whose entry does nothing are left out.
std::vector<const Subsystem*> ordered(Phase phase, std::span<const std::string_view> names) {
  std::vector<const Subsystem*> rows;
  for (std::string_view n : names)
    if (const Subsystem* s = subsystem(n)) rows.push_back(s);
  for (const Subsystem& s : kTable)
    if (std::find(rows.begin(), rows.end(), &s) == rows.end()) rows.push_back(&s);
  std::erase_if(rows, [phase](const Subsystem* s) { return entry(*s, phase) == subsystem_defaults::nothing; });
  return rows;
}

constexpr size_t kPhases = size_t(Phase::Exit) + 1;

const std::array<std::vector<const Subsystem*>, kPhases>& orders() {
  static const std::array<std::vector<const Subsystem*>, kPhases> o = [] {
    std::array<std::vector<const Subsystem*>, kPhases> a;
    for (size_t p = 0; p < kPhases; ++p) {
      const Phase phase = Phase(p);
      std::span<const std::string_view> names;
      if (phase == Phase::Prepare) names = kPrepareOrder;
      if (phase == Phase::Teardown) names = kTeardownOrder;
      if (phase == Phase::Release) names = kReleaseOrder;
      if (phase == Phase::Exit) names = kExitOrder;
      a[p] = ordered(phase, names);
    }
    return a;
  }();
  return o;
}

}  // namespace

std::span<const Subsystem> subsystems() { return kTable; }

const Subsystem* subsystem(std::string_view name) {
  for (const Subsystem& s : kTable)
    if (name == s.name) return &s;
  return nullptr;
}

std::span<const Subsystem* const> in_order(Phase phase) { return orders()[size_t(phase)]; }

void run_phase(Phase phase) {
  for (const Subsystem* s : in_order(phase)) entry(*s, phase)();
}

void reset_runtime() {
  for (const Subsystem& s : kTable) s.reset();
  return_code() = 0;
  set_paused(false);
  platform::install_backend(nullptr);
}

}  // namespace zk
