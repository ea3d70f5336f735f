// The MIDI synthesizer over FluidSynth. The library is opened by name at the
// first synthesizer and its entry points are looked up into a table, so a
// run that plays no music never maps it. FluidSynth's player is driven by
// the frames rendered ("sample" timing), never by a clock or a thread of
// its own, and the output is taken as floating point and scaled here, so
// the frames depend on nothing but the file and the SoundFont.
#include "platform/lazy_library.h"
#include <fluidsynth.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/midi_synth.h"
#include "platform/settings.h"

namespace zk::platform {

namespace {

constexpr const char* kLibrary = "libfluidsynth.so.3";

// The General MIDI SoundFonts of the system's packages, the smaller first.
constexpr const char* kInstalledSoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
};

struct Fluid {
  decltype(&fluid_set_log_function) set_log_function;
  decltype(&new_fluid_settings) new_settings;
  decltype(&delete_fluid_settings) delete_settings;
  decltype(&fluid_settings_setnum) setnum;
  decltype(&fluid_settings_setint) setint;
  decltype(&fluid_settings_setstr) setstr;
  decltype(&new_fluid_synth) new_synth;
  decltype(&delete_fluid_synth) delete_synth;
  decltype(&fluid_synth_sfload) sfload;
  decltype(&fluid_synth_all_sounds_off) all_sounds_off;
  decltype(&fluid_synth_write_float) write_float;
  decltype(&new_fluid_player) new_player;
  decltype(&delete_fluid_player) delete_player;
  decltype(&fluid_player_add_mem) add_mem;
  decltype(&fluid_player_play) play;
  decltype(&fluid_player_seek) seek;
};

// The table of the library `name`, opened once and kept; null when the
// library or one of its entry points is missing.
const Fluid* fluid_library(const std::string& name) {
  static std::mutex lock;
  static std::string loaded_name;
  static Fluid loaded{};
  std::lock_guard<std::mutex> guard(lock);
  if (!loaded_name.empty()) return loaded_name == name ? &loaded : nullptr;
  LazyLibrary lib({name.c_str()});
  if (!lib.loaded()) return nullptr;
  Fluid f{};
  const bool all = lib.bind(f.set_log_function, "fluid_set_log_function") &&
                   lib.bind(f.new_settings, "new_fluid_settings") &&
                   lib.bind(f.delete_settings, "delete_fluid_settings") &&
                   lib.bind(f.setnum, "fluid_settings_setnum") && lib.bind(f.setint, "fluid_settings_setint") &&
                   lib.bind(f.setstr, "fluid_settings_setstr") && lib.bind(f.new_synth, "new_fluid_synth") &&
                   lib.bind(f.delete_synth, "delete_fluid_synth") && lib.bind(f.sfload, "fluid_synth_sfload") &&
                   lib.bind(f.all_sounds_off, "fluid_synth_all_sounds_off") &&
                   lib.bind(f.write_float, "fluid_synth_write_float") &&
                   lib.bind(f.new_player, "new_fluid_player") && lib.bind(f.delete_player, "delete_fluid_player") &&
                   lib.bind(f.add_mem, "fluid_player_add_mem") && lib.bind(f.play, "fluid_player_play") &&
                   lib.bind(f.seek, "fluid_player_seek");
  if (!all) return nullptr;
  lib.keep();
  // The runtime writes nothing to the terminal of its own accord.
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) f.set_log_function(level, nullptr, nullptr);
  loaded = f;
  loaded_name = name;  // kept loaded for the rest of the process
  return &loaded;
}

bool is_file(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class FluidSynth final : public MidiSynth {
 public:
  FluidSynth(const Fluid& f, fluid_settings_t* settings, fluid_synth_t* synth)
      : f_(f), settings_(settings), synth_(synth) {}
  ~FluidSynth() override {
    if (player_) f_.delete_player(player_);
    f_.delete_synth(synth_);
    f_.delete_settings(settings_);
  }

  bool load(std::span<const uint8_t> file) override {
    if (file.empty()) return false;
    file_.assign(file.begin(), file.end());
    return start_at(0);
  }

  bool start_at(uint32_t tick) override {
    if (file_.empty()) return false;
    f_.all_sounds_off(synth_, -1);
    if (player_) f_.delete_player(player_);
    player_ = f_.new_player(synth_);
    if (!player_) return false;
    if (f_.add_mem(player_, file_.data(), file_.size()) != FLUID_OK || f_.play(player_) != FLUID_OK) {
      f_.delete_player(player_);
      player_ = nullptr;
      return false;
    }
    if (tick > 0) {
      // The player reads the file in its first round; only then does it
      // take a position. What that round renders is dropped.
      std::array<float, 64> l{}, r{};
      f_.write_float(synth_, int(l.size()), l.data(), 0, 1, r.data(), 0, 1);
      if (f_.seek(player_, int(std::min<uint32_t>(tick, 0x7FFFFFFF))) != FLUID_OK) return false;
    }
    return true;
  }

  void render_add(int16_t* frames, int32_t count) override {
    while (count > 0) {
      const int n = int(std::min<int32_t>(count, kChunk));
      std::fill_n(left_.begin(), n, 0.0f);
      std::fill_n(right_.begin(), n, 0.0f);
      f_.write_float(synth_, n, left_.data(), 0, 1, right_.data(), 0, 1);
      for (int i = 0; i < n; ++i) {
        add(frames[2 * i], left_[size_t(i)]);
        add(frames[2 * i + 1], right_[size_t(i)]);
      }
      frames += 2 * n;
      count -= n;
    }
  }

  void silence() override { f_.all_sounds_off(synth_, -1); }

 private:
  static constexpr int32_t kChunk = 1024;

  static void add(int16_t& out, float v) {
    const float scaled = std::isfinite(v) ? v * 32767.0f : 0.0f;
    const long sum = long(out) + std::lrint(std::clamp(scaled, -65534.0f, 65534.0f));
    out = int16_t(std::clamp(sum, -32767L, 32767L));
  }

  const Fluid& f_;
  fluid_settings_t* settings_;
  fluid_synth_t* synth_;
  fluid_player_t* player_ = nullptr;
  std::vector<uint8_t> file_;
  std::array<float, kChunk> left_{}, right_{};
};

}  // namespace

std::string soundfont_path() {
  const Settings s = Settings::load(settings_path());
  if (auto v = s.get(kMusicSection, kSoundFontKey); v && !v->empty()) return *v;
  for (const char* p : kInstalledSoundFonts)
    if (is_file(p)) return p;
  return std::string();
}

std::unique_ptr<MidiSynth> open_fluid_synth(const std::string& soundfont, const std::string& library) {
  if (!is_file(soundfont)) return nullptr;
  const Fluid* f = fluid_library(library);
  if (!f) return nullptr;
  fluid_settings_t* settings = f->new_settings();
  if (!settings) return nullptr;
  f->setnum(settings, "synth.sample-rate", 22050.0);
  f->setnum(settings, "synth.gain", 0.5);
  f->setint(settings, "synth.cpu-cores", 1);
  f->setint(settings, "synth.threadsafe-api", 0);
  f->setint(settings, "synth.lock-memory", 0);
  f->setstr(settings, "player.timing-source", "sample");
  fluid_synth_t* synth = f->new_synth(settings);
  if (!synth) {
    f->delete_settings(settings);
    return nullptr;
  }
  if (f->sfload(synth, soundfont.c_str(), 1) == FLUID_FAILED) {
    f->delete_synth(synth);
    f->delete_settings(settings);
    return nullptr;
  }
  return std::make_unique<FluidSynth>(*f, settings, synth);
}

std::unique_ptr<MidiSynth> open_fluid_synth(const std::string& soundfont) {
  return open_fluid_synth(soundfont, kLibrary);
}

}  // namespace zk::platform
