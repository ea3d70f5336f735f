// The backend: everything the runtime asks of the platform it runs on, in
// one interface. Its methods come in groups (window and event loop, system
// icons and cursors, and one group per device family); `has` tells whether
// a group reaches a real desktop or device. The headless backend implements
// every group without one (in-memory window, virtual or real timer, no
// system images); the desktop backend (src/platform/qt) replaces the groups
// it provides and keeps the headless answers for the others.
//
// Exactly one backend is installed at a time: the headless one unless the
// entry point (or a test) installs another.
//
// Adding a group: declare its methods here under its marked place (pure
// virtual), implement them in HeadlessBackend (headless_backend.cpp), add
// its Group value, and override them in the real backend that provides it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/audio_output.h"
#include "platform/controls.h"
#include "platform/event_loop.h"
#include "platform/joystick.h"
#include "platform/mixer.h"
#include "platform/midi_synth.h"
#include "platform/render3d.h"
#include "platform/net_session.h"
#include "platform/printing.h"
#include "platform/window.h"

namespace zk::platform {

// The two planes of a 32 x 32 cursor, rows top first, 4 bytes a row, the
// leftmost pixel in the most significant bit, and its hot spot.
struct CursorImage {
  uint8_t and_plane[128];
  uint8_t xor_plane[128];
  int hot_x;
  int hot_y;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // The method groups, for the capability query.
  enum class Group {
    Window,        // main window and event loop on a desktop
    Controls,      // widgets of window controls, standard dialogs
    SystemImages,  // icons and cursors made from pictures
    Audio,         // wave output
    Midi,          // MIDI output
    Cd,            // audio CD playing
    Joystick,
    Mixer,         // the sound card's volume controls
    Serial,        // serial ports
    Sockets,       // network sockets
    Context3d,     // 3D rendering contexts
    Printing,      // printers and the print dialog
  };
  // True when the group reaches a real desktop or device; false when it
  // gives the headless answers.
  virtual bool has(Group group) const = 0;
  virtual const char* name() const = 0;

  // ---- Window and event loop
  // A new main window, not yet created (MainWindow::create makes it).
  virtual std::unique_ptr<MainWindow> make_main_window() = 0;
  // The event source of a run; with virtual_time the clock advances by
  // ticks only.
  virtual std::unique_ptr<EventLoop> make_event_loop(bool virtual_time) = 0;
  // Switches the keyboard to the layout of a language (a Windows language
  // id); a platform without per-window layouts does nothing.
  virtual void activate_keyboard_layout(uint32_t language_id) = 0;
  // At the very end of the process: gives the foreground back to the window
  // the runtime is to restore it to.
  virtual void restore_foreground() = 0;
  // Keeps the desktop's screen saver from starting (true) or lets it start
  // again (false). A desktop that cannot be asked is left as it is.
  virtual void inhibit_screen_saver(bool on) = 0;

  // ---- System icons and cursors
  // From the icon file of a picture and its pixels as 32 x 32 0xAARRGGBB
  // values, rows top first; 0 or 1 when that fails.
  virtual uintptr_t make_icon(std::span<const uint8_t> icon_file, const uint32_t* argb) = 0;
  virtual uintptr_t make_cursor(const CursorImage& cursor) = 0;
  virtual uintptr_t arrow_cursor() = 0;
  // Frees what make_icon and make_cursor made (0 for none).
  virtual void release_images(uintptr_t icon, uintptr_t cursor) = 0;
  // Hides (show false) or shows (true) the mouse cursor over all of the
  // runtime's windows. The calls nest as a count that starts at 0, one down
  // for a hide and one up for a show: the cursor is visible while the count
  // is 0 or more. Gives the new count.
  virtual int show_cursor(bool show) = 0;

  // ---- Window controls and standard dialogs
  // The view of the window table's windows and controls over the main
  // window (null: there is none, the window table alone holds the state).
  virtual std::unique_ptr<ControlView> make_control_view(MainWindow* main) = 0;
  // Modal dialogs over the window `owner` of the view (0: the main
  // window). The message box gives the pressed button (1 OK, 2 Cancel, 3
  // Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No), 0 when it cannot be shown. The
  // text dialog gives 1 for OK (answer filled), 0 for Cancel, -1 when it
  // cannot be opened. The file dialog gives the chosen Linux path, empty
  // when cancelled or when it cannot be shown.
  virtual int message_box(const MessageBoxRequest& request, int owner) = 0;
  virtual int text_dialog(TextDialogRequest& request, int owner) = 0;
  virtual std::string file_dialog(const FileDialogRequest& request, int owner) = 0;
  // The find dialog of rich edit fields, modeless over the window `owner`:
  // it stays open while the program runs. Its find button closes it and
  // calls `found` with the text and options; closing it otherwise calls
  // `closed`. False when it cannot be opened. One at a time; closing it
  // from the runtime calls neither.
  virtual bool open_find_dialog(const FindRequest& request, int owner, const FindEvents& events) = 0;
  virtual void close_find_dialog() = 0;

  // ---- Audio output (wave playing)
  // A device for a stream of 22050 Hz 16-bit stereo frames, not yet open;
  // null when the platform has no audio output.
  virtual std::unique_ptr<AudioOutput> make_audio_output() = 0;

  // ---- Printing
  // Prints the job's picture as one page: asks the user for the printer
  // (unless print_file() names a PDF to write instead), places the picture
  // on the device's printable area and prints it. False when nothing was
  // printed (no printer, the user cancelled, the file cannot be written).
  virtual bool print_page(const PrintJob& job) = 0;
  // What the screen shows in the rectangle (x, y, w, h) of screen pixels, as
  // 24-bit RGB rows top first into rgb (w x h x 3 bytes, black when the
  // call comes); parts beyond the screen, or all of it on a platform that
  // cannot read the screen, stay black.
  virtual void grab_screen(int x, int y, int w, int h, uint8_t* rgb) = 0;

  // ---- MIDI synthesis
  // A synthesizer that renders MIDI files into frames for the mixer (see
  // platform/midi_synth.h), over the SoundFont the settings store names;
  // null when the platform has none (music then cannot be opened).
  virtual std::unique_ptr<MidiSynth> make_midi_synth() = 0;

  // ---- CD audio: its group goes here.

  // ---- Joystick
  // The state of joystick `index` (0 ... 3): its axes' ranges, their
  // positions and the button bits; false when there is no such joystick or
  // it cannot be read.
  virtual bool read_joystick(int index, JoystickState& state) = 0;

  // ---- Mixer (volume controls)
  // The mixer devices, and one of them opened by its id (null: it cannot
  // be opened). Both backends give the real ALSA mixers.
  virtual std::vector<MixerDeviceInfo> mixer_devices() = 0;
  virtual std::unique_ptr<MixerDevice> open_mixer(const std::string& id) = 0;

  // ---- Serial ports: its group goes here.

  // ---- Network sockets
  // The network needs no desktop: every backend gives the real sockets.
  // The peer session service of network games over UDP, sending only where
  // `config` says (null when the transport cannot start).
  virtual std::unique_ptr<net::SessionService> make_session_service(const net::NetConfig& config) = 0;
  // This machine's host name, and the first IPv4 address the resolver
  // gives for a name as dotted text.
  virtual std::optional<std::string> host_name() = 0;
  virtual std::optional<std::string> resolve_ipv4(const std::string& name) = 0;

  // ---- 3D contexts
  // Starts a 3D render back-end of `type` and device kind that draws into
  // an offscreen image of width x height; null when it cannot start.
  virtual std::unique_ptr<Render3d> open_render_3d(int type, int device_kind, int width, int height) = 0;
};

// Every group without a desktop or device.
class HeadlessBackend : public Backend {
 public:
  bool has(Group group) const override { return group == Group::Sockets || group == Group::Mixer; }
  const char* name() const override { return "headless"; }

  std::unique_ptr<MainWindow> make_main_window() override;
  std::unique_ptr<EventLoop> make_event_loop(bool virtual_time) override;
  void activate_keyboard_layout(uint32_t) override {}
  void restore_foreground() override {}
  // Only noted, for tests: there is no desktop to ask.
  void inhibit_screen_saver(bool on) override { screen_saver_inhibited_ = on; }
  bool screen_saver_inhibited() const { return screen_saver_inhibited_; }

  uintptr_t make_icon(std::span<const uint8_t>, const uint32_t*) override { return 0; }
  uintptr_t make_cursor(const CursorImage&) override { return 0; }
  uintptr_t arrow_cursor() override { return 0; }
  void release_images(uintptr_t, uintptr_t) override {}
  // Headless there is no cursor to see: the count is kept, so that tests
  // can tell whether it would be visible.
  int show_cursor(bool show) override { return cursor_count_ += show ? 1 : -1; }
  int cursor_count() const { return cursor_count_; }

  std::unique_ptr<ControlView> make_control_view(MainWindow*) override { return nullptr; }
  int message_box(const MessageBoxRequest&, int) override { return 0; }
  int text_dialog(TextDialogRequest&, int) override { return -1; }
  std::string file_dialog(const FileDialogRequest&, int) override { return std::string(); }
  bool open_find_dialog(const FindRequest&, int, const FindEvents&) override { return false; }
  void close_find_dialog() override {}

  // OpenGL through EGL without a window: the same on a desktop.
  std::unique_ptr<Render3d> open_render_3d(int type, int device_kind, int width, int height) override {
    return open_gl_render(type, device_kind, width, height);
  }
  std::unique_ptr<net::SessionService> make_session_service(const net::NetConfig& config) override;
  std::optional<std::string> host_name() override;
  std::optional<std::string> resolve_ipv4(const std::string& name) override;
  std::unique_ptr<AudioOutput> make_audio_output() override { return nullptr; }
  // No joysticks without a desktop library.
  bool read_joystick(int, JoystickState&) override { return false; }
  std::vector<MixerDeviceInfo> mixer_devices() override { return alsa_mixer_devices(); }
  std::unique_ptr<MixerDevice> open_mixer(const std::string& id) override { return open_alsa_mixer(id); }
  // FluidSynth, the same with or without a desktop.
  std::unique_ptr<MidiSynth> make_midi_synth() override;

  // Only to the file of print_file(): there is no printer.
  bool print_page(const PrintJob& job) override;
  // There is no screen: everything stays black.
  void grab_screen(int, int, int, int, uint8_t*) override {}

 private:
  int cursor_count_ = 0;
  bool screen_saver_inhibited_ = false;
};

// The installed backend.
Backend& backend();
// Installs `b` (null: the headless backend). The backend must outlive its
// use; the entry point installs one before start-up, tests their own.
void install_backend(Backend* b);

}  // namespace zk::platform
