// The mixer over ALSA's simple mixer elements. libasound is opened by name
// at the first call (a run that never touches the mixer never maps it) and
// its entry points are looked up into a table; without it there are no
// mixer devices.
//
// How ALSA's elements become lines and controls:
// - destination 0, the speakers: the "Master" element (else the first with
//   a playback volume) gives its "Volume" and "Mute"; every enumerated
//   element that is not a capture choice adds a single-select list of its
//   items. Its sources are the other elements with a playback volume or
//   switch, each with "Volume" and "Mute" (a switch without a volume is an
//   on/off "Switch").
// - destination 1, the recording (when anything records): the "Capture"
//   element's "Volume" and "Mute", a "Recording Source" list over the
//   sources with capture switches (single-select when ALSA makes them
//   exclusive), and the enumerated capture choices. Its sources are the
//   elements with a capture volume or switch.
// Volumes are ALSA's raw values (minimum ... maximum in whole steps); a
// switch that is on is a mute of 0.
#include "platform/mixer.h"

#include <alsa/asoundlib.h>
#include "platform/lazy_library.h"

#include <algorithm>
#include <cstdarg>
#include <cerrno>
#include <cstring>

namespace zk::platform {

namespace {

// ---- libasound, by name

#define ZK_ALSA_FUNCTIONS(X)                   \
  X(snd_lib_error_set_handler)                 \
  X(snd_card_next)                             \
  X(snd_ctl_open)                              \
  X(snd_ctl_close)                             \
  X(snd_ctl_type)                              \
  X(snd_ctl_card_info)                         \
  X(snd_ctl_card_info_malloc)                  \
  X(snd_ctl_card_info_free)                    \
  X(snd_ctl_card_info_get_name)                \
  X(snd_ctl_card_info_get_card)                \
  X(snd_mixer_open)                            \
  X(snd_mixer_close)                           \
  X(snd_mixer_attach)                          \
  X(snd_mixer_selem_register)                  \
  X(snd_mixer_load)                            \
  X(snd_mixer_get_hctl)                        \
  X(snd_hctl_nonblock)                         \
  X(snd_mixer_handle_events)                   \
  X(snd_mixer_first_elem)                      \
  X(snd_mixer_elem_set_callback)               \
  X(snd_mixer_elem_set_callback_private)       \
  X(snd_mixer_elem_get_callback_private)       \
  X(snd_mixer_elem_next)                       \
  X(snd_mixer_selem_get_name)                  \
  X(snd_mixer_selem_get_index)                 \
  X(snd_mixer_selem_has_playback_volume)       \
  X(snd_mixer_selem_has_playback_switch)       \
  X(snd_mixer_selem_has_capture_volume)        \
  X(snd_mixer_selem_has_capture_switch)        \
  X(snd_mixer_selem_has_playback_channel)      \
  X(snd_mixer_selem_has_capture_channel)       \
  X(snd_mixer_selem_has_playback_volume_joined) \
  X(snd_mixer_selem_has_capture_volume_joined) \
  X(snd_mixer_selem_has_playback_switch_joined) \
  X(snd_mixer_selem_has_capture_switch_joined) \
  X(snd_mixer_selem_has_capture_switch_exclusive) \
  X(snd_mixer_selem_get_playback_volume_range) \
  X(snd_mixer_selem_get_capture_volume_range)  \
  X(snd_mixer_selem_get_playback_volume)       \
  X(snd_mixer_selem_get_capture_volume)        \
  X(snd_mixer_selem_set_playback_volume)       \
  X(snd_mixer_selem_set_capture_volume)        \
  X(snd_mixer_selem_get_playback_switch)       \
  X(snd_mixer_selem_get_capture_switch)        \
  X(snd_mixer_selem_set_playback_switch)       \
  X(snd_mixer_selem_set_capture_switch)        \
  X(snd_mixer_selem_set_capture_switch_all)    \
  X(snd_mixer_selem_is_enumerated)             \
  X(snd_mixer_selem_is_enum_capture)           \
  X(snd_mixer_selem_get_enum_items)            \
  X(snd_mixer_selem_get_enum_item_name)        \
  X(snd_mixer_selem_get_enum_item)             \
  X(snd_mixer_selem_set_enum_item)

struct Alsa {
#define ZK_ALSA_MEMBER(f) decltype(&::f) f = nullptr;
  ZK_ALSA_FUNCTIONS(ZK_ALSA_MEMBER)
#undef ZK_ALSA_MEMBER
};

// ALSA reports its errors on stderr unless told otherwise; the runtime
// logs nothing.
extern "C" void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// The table, or null when libasound is not there or lacks an entry point.
const Alsa* alsa() {
  static const Alsa* const table = []() -> const Alsa* {
    LazyLibrary lib({"libasound.so.2"});
    if (!lib.loaded()) return nullptr;
    static Alsa a;
    bool complete = true;
#define ZK_ALSA_LOOKUP(f) complete = lib.bind(a.f, #f) && complete;
    ZK_ALSA_FUNCTIONS(ZK_ALSA_LOOKUP)
#undef ZK_ALSA_LOOKUP
    if (!complete) return nullptr;
    lib.keep();
    a.snd_lib_error_set_handler(quiet_alsa);
    return &a;
  }();
  return table;
}

// ---- The model of one device

enum class Dir { Playback, Capture };

enum class Kind {
  Volume,     // the element's volume of its direction
  Mute,       // its switch, inverted
  Switch,     // its switch
  EnumList,   // the items of an enumerated element
  SwitchList, // the capture switches of several elements, one item each
};

struct Control {
  MixerControl info;
  Kind kind = Kind::Volume;
  Dir dir = Dir::Playback;
  snd_mixer_elem_t* elem = nullptr;
  std::vector<snd_mixer_elem_t*> item_elems;  // SwitchList
  std::vector<std::string> item_names;
  bool exclusive = false;
  std::vector<snd_mixer_selem_channel_id_t> channels;  // present channels
};

struct Line {
  MixerLine info;
  std::vector<int32_t> controls;  // indices into the device's controls
  std::vector<int32_t> sources;   // a destination's source lines
};

std::string element_name(const Alsa& a, snd_mixer_elem_t* e) {
  std::string n = a.snd_mixer_selem_get_name(e);
  if (const unsigned i = a.snd_mixer_selem_get_index(e); i > 0) n += " " + std::to_string(i);
  return n;
}

bool contains(const std::string& name, const char* word) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return lower.find(word) != std::string::npos;
}

uint32_t source_type(const std::string& name) {
  using namespace mixer_line;
  struct Word {
    const char* word;
    uint32_t type;
  };
  static const Word kWords[] = {
      {"headphone", kUndefined}, {"speaker", kUndefined},
      {"pcm", kWaveOut},      {"wave", kWaveOut},       {"mic", kMicrophone},  {"line", kLine},
      {"cd", kCompactDisc},   {"synth", kSynthesizer},  {"midi", kSynthesizer}, {"fm", kSynthesizer},
      {"beep", kPcSpeaker},   {"pc speaker", kPcSpeaker}, {"phone", kTelephone}, {"aux", kAuxiliary},
      {"iec958", kDigital},   {"spdif", kDigital},      {"digital", kDigital}, {"video", kAnalog},
  };
  for (const Word& w : kWords)
    if (contains(name, w.word)) return w.type;
  return kUndefined;
}

class AlsaMixer final : public MixerDevice {
 public:
  AlsaMixer(const Alsa& a, snd_mixer_t* m) : a_(a), m_(m) { build(); }
  ~AlsaMixer() override { a_.snd_mixer_close(m_); }

  int32_t destination_count() const { return int32_t(destinations_.size()); }

  std::optional<MixerLine> destination(int32_t d) override {
    if (d < 0 || d >= destination_count()) return std::nullopt;
    return lines_[size_t(destinations_[size_t(d)])].info;
  }
  std::optional<MixerLine> source(int32_t d, int32_t s) override {
    if (d < 0 || d >= destination_count()) return std::nullopt;
    const Line& dst = lines_[size_t(destinations_[size_t(d)])];
    if (s < 0 || s >= int32_t(dst.sources.size())) return std::nullopt;
    return lines_[size_t(dst.sources[size_t(s)])].info;
  }
  std::vector<MixerControl> controls(uint32_t line_id) override {
    std::vector<MixerControl> out;
    if (line_id >= lines_.size()) return out;
    for (int32_t c : lines_[line_id].controls) out.push_back(controls_[size_t(c)].info);
    return out;
  }

  bool get_values(uint32_t id, int32_t channels, std::vector<int64_t>& values) override {
    if (id >= controls_.size() || !refresh()) return false;
    const Control& c = controls_[id];
    values.clear();
    if (c.kind == Kind::EnumList || c.kind == Kind::SwitchList) {
      for (int32_t ch = 0; ch < channels; ++ch)
        for (int32_t i = 0; i < c.info.items; ++i) values.push_back(item_selected(c, i) ? 1 : 0);
      return true;
    }
    if (channels == 1) {
      // All channels as one: the loudest volume; muted only when every
      // channel is; switched on when any is.
      int64_t v = c.kind == Kind::Mute ? 1 : c.info.minimum;
      for (auto ch : c.channels) {
        const int64_t x = read(c, ch);
        v = c.kind == Kind::Mute ? std::min(v, x) : std::max(v, x);
      }
      values.push_back(v);
      return true;
    }
    for (int32_t i = 0; i < channels; ++i) {
      if (size_t(i) >= c.channels.size()) return false;
      values.push_back(read(c, c.channels[size_t(i)]));
    }
    return true;
  }

  bool get_item_names(uint32_t id, std::vector<std::string>& names) override {
    if (id >= controls_.size() || !refresh()) return false;
    names = controls_[id].item_names;
    return true;
  }

  bool set_values(uint32_t id, int32_t channels, std::span<const int64_t> values) override {
    if (id >= controls_.size() || channels < 1 || !refresh()) return false;
    const Control& c = controls_[id];
    if (c.kind == Kind::EnumList || c.kind == Kind::SwitchList) {
      if (values.size() < size_t(c.info.items)) return false;
      return set_items(c, values.first(size_t(c.info.items)));
    }
    if (values.size() < size_t(channels)) return false;
    if (channels == 1) {
      bool ok = true;
      for (auto ch : c.channels) ok = write(c, ch, values[0]) && ok;
      return ok;
    }
    bool ok = true;
    for (int32_t i = 0; i < channels && size_t(i) < c.channels.size(); ++i)
      ok = write(c, c.channels[size_t(i)], values[size_t(i)]) && ok;
    return ok;
  }

 private:
  // Takes the changes made since the last look (by other programs, and
  // those that ALSA derives from our own writes, such as the other
  // switches of an exclusive group). The device is non-blocking, so this
  // only reads what is there. False once the device is gone (a card
  // unplugged): its elements are then freed, and nothing touches them
  // again.
  bool refresh() {
    if (lost_) return false;
    const int r = a_.snd_mixer_handle_events(m_);
    if (r < 0 && r != -EAGAIN) lost_ = true;
    return !lost_;
  }

  // ALSA tells every element that is removed.
  static int element_event(snd_mixer_elem_t* e, unsigned int mask) {
    if (mask == SND_CTL_EVENT_MASK_REMOVE) {
      const Alsa* a = alsa();
      if (a) static_cast<AlsaMixer*>(a->snd_mixer_elem_get_callback_private(e))->lost_ = true;
    }
    return 0;
  }

  int64_t read(const Control& c, snd_mixer_selem_channel_id_t ch) {
    long v = 0;
    int sw = 0;
    const bool play = c.dir == Dir::Playback;
    switch (c.kind) {
      case Kind::Volume:
        if ((play ? a_.snd_mixer_selem_get_playback_volume : a_.snd_mixer_selem_get_capture_volume)(c.elem, ch, &v) < 0)
          return c.info.minimum;
        return v;
      case Kind::Mute:
      case Kind::Switch:
        if ((play ? a_.snd_mixer_selem_get_playback_switch : a_.snd_mixer_selem_get_capture_switch)(c.elem, ch, &sw) < 0)
          return 0;
        return c.kind == Kind::Mute ? (sw ? 0 : 1) : (sw ? 1 : 0);
      default: return 0;
    }
  }

  bool write(const Control& c, snd_mixer_selem_channel_id_t ch, int64_t value) {
    const bool play = c.dir == Dir::Playback;
    switch (c.kind) {
      case Kind::Volume: {
        const long v = long(std::clamp(value, c.info.minimum, c.info.maximum));
        return (play ? a_.snd_mixer_selem_set_playback_volume : a_.snd_mixer_selem_set_capture_volume)(c.elem, ch, v) >= 0;
      }
      case Kind::Mute:
      case Kind::Switch: {
        const int on = c.kind == Kind::Mute ? (value == 0) : (value != 0);
        return (play ? a_.snd_mixer_selem_set_playback_switch : a_.snd_mixer_selem_set_capture_switch)(c.elem, ch, on) >= 0;
      }
      default: return false;
    }
  }

  bool item_selected(const Control& c, int32_t item) {
    if (c.kind == Kind::EnumList) {
      unsigned idx = 0;
      return a_.snd_mixer_selem_get_enum_item(c.elem, SND_MIXER_SCHN_FRONT_LEFT, &idx) >= 0 && idx == unsigned(item);
    }
    int sw = 0;
    return a_.snd_mixer_selem_get_capture_switch(c.item_elems[size_t(item)], SND_MIXER_SCHN_FRONT_LEFT, &sw) >= 0 &&
           sw != 0;
  }

  bool set_items(const Control& c, std::span<const int64_t> items) {
    if (c.kind == Kind::EnumList) {
      // An enumerated element holds one item: the first one set.
      const auto it = std::find_if(items.begin(), items.end(), [](int64_t v) { return v != 0; });
      if (it == items.end()) return true;
      const unsigned idx = unsigned(it - items.begin());
      if (a_.snd_mixer_selem_set_enum_item(c.elem, SND_MIXER_SCHN_FRONT_LEFT, idx) < 0) return false;
      for (int ch = 1; ch <= SND_MIXER_SCHN_LAST; ++ch)
        if (a_.snd_mixer_selem_set_enum_item(c.elem, snd_mixer_selem_channel_id_t(ch), idx) < 0) break;
      return true;
    }
    bool ok = true;
    // Switching one on first: in an exclusive group that switches the
    // others off, and switching off the chosen one does nothing.
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] != 0) ok = a_.snd_mixer_selem_set_capture_switch_all(c.item_elems[i], 1) >= 0 && ok;
    if (!c.exclusive)
      for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == 0) ok = a_.snd_mixer_selem_set_capture_switch_all(c.item_elems[i], 0) >= 0 && ok;
    return ok;
  }

  std::vector<snd_mixer_selem_channel_id_t> channels_of(snd_mixer_elem_t* e, Dir dir) {
    std::vector<snd_mixer_selem_channel_id_t> out;
    for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch) {
      const auto id = snd_mixer_selem_channel_id_t(ch);
      if ((dir == Dir::Playback ? a_.snd_mixer_selem_has_playback_channel : a_.snd_mixer_selem_has_capture_channel)(e, id))
        out.push_back(id);
    }
    if (out.empty()) out.push_back(SND_MIXER_SCHN_FRONT_LEFT);
    return out;
  }

  int32_t add_control(Line& line, Control c) {
    c.info.id = uint32_t(controls_.size());
    controls_.push_back(std::move(c));
    line.controls.push_back(int32_t(controls_.size() - 1));
    line.info.controls = int32_t(line.controls.size());
    return int32_t(controls_.size() - 1);
  }

  // The volume and switch controls of an element in one direction.
  void add_element_controls(Line& line, snd_mixer_elem_t* e, Dir dir) {
    const bool play = dir == Dir::Playback;
    const auto chans = channels_of(e, dir);
    const bool has_volume =
        play ? a_.snd_mixer_selem_has_playback_volume(e) : a_.snd_mixer_selem_has_capture_volume(e);
    const bool has_switch =
        play ? a_.snd_mixer_selem_has_playback_switch(e) : a_.snd_mixer_selem_has_capture_switch(e);
    if (has_volume) {
      Control c;
      c.kind = Kind::Volume;
      c.dir = dir;
      c.elem = e;
      c.channels = chans;
      long lo = 0, hi = 0;
      (play ? a_.snd_mixer_selem_get_playback_volume_range : a_.snd_mixer_selem_get_capture_volume_range)(e, &lo, &hi);
      c.info.name = "Volume";
      c.info.type = mixer_control::kVolume;
      c.info.minimum = lo;
      c.info.maximum = hi;
      c.info.steps = hi > lo ? uint32_t(hi - lo) : 0;
      c.info.uniform = chans.size() == 1 || (play ? a_.snd_mixer_selem_has_playback_volume_joined(e)
                                                  : a_.snd_mixer_selem_has_capture_volume_joined(e));
      add_control(line, std::move(c));
    }
    if (has_switch) {
      Control c;
      c.kind = has_volume ? Kind::Mute : Kind::Switch;
      c.dir = dir;
      c.elem = e;
      c.channels = chans;
      c.info.name = has_volume ? "Mute" : "Switch";
      c.info.type = has_volume ? mixer_control::kMute : mixer_control::kOnOff;
      c.info.minimum = 0;
      c.info.maximum = 1;
      c.info.uniform = chans.size() == 1 || (play ? a_.snd_mixer_selem_has_playback_switch_joined(e)
                                                  : a_.snd_mixer_selem_has_capture_switch_joined(e));
      add_control(line, std::move(c));
    }
  }

  void add_enum_control(Line& line, snd_mixer_elem_t* e) {
    Control c;
    c.kind = Kind::EnumList;
    c.elem = e;
    c.channels = {SND_MIXER_SCHN_FRONT_LEFT};
    const int n = a_.snd_mixer_selem_get_enum_items(e);
    for (int i = 0; i < n; ++i) {
      char name[64] = {};
      if (a_.snd_mixer_selem_get_enum_item_name(e, unsigned(i), sizeof name - 1, name) < 0) name[0] = 0;
      c.item_names.emplace_back(name);
    }
    if (c.item_names.empty()) return;
    c.info.name = element_name(a_, e);
    c.info.type = mixer_control::kMux;
    c.info.items = int32_t(c.item_names.size());
    c.info.minimum = 0;
    c.info.maximum = 1;
    add_control(line, std::move(c));
  }

  int32_t add_line(const std::string& name, uint32_t type, int32_t channels) {
    Line l;
    l.info.name = name;
    l.info.line_id = uint32_t(lines_.size());
    l.info.component_type = type;
    l.info.channels = std::max(channels, 1);
    lines_.push_back(std::move(l));
    return int32_t(lines_.size() - 1);
  }

  void build() {
    std::vector<snd_mixer_elem_t*> elems;
    for (auto* e = a_.snd_mixer_first_elem(m_); e; e = a_.snd_mixer_elem_next(e)) {
      elems.push_back(e);
      a_.snd_mixer_elem_set_callback_private(e, this);
      a_.snd_mixer_elem_set_callback(e, element_event);
    }
    auto plays = [&](snd_mixer_elem_t* e) {
      return a_.snd_mixer_selem_has_playback_volume(e) || a_.snd_mixer_selem_has_playback_switch(e);
    };
    auto records = [&](snd_mixer_elem_t* e) {
      return a_.snd_mixer_selem_has_capture_volume(e) || a_.snd_mixer_selem_has_capture_switch(e);
    };
    auto is_enum = [&](snd_mixer_elem_t* e) { return a_.snd_mixer_selem_is_enumerated(e) != 0; };
    auto named = [&](const char* n) -> snd_mixer_elem_t* {
      for (auto* e : elems)
        if (element_name(a_, e) == n) return e;
      return nullptr;
    };

    // The speakers.
    snd_mixer_elem_t* master = named("Master");
    if (!master || !plays(master)) {
      master = nullptr;
      for (auto* e : elems)
        if (a_.snd_mixer_selem_has_playback_volume(e)) {
          master = e;
          break;
        }
    }
    const int32_t play =
        add_line(master ? element_name(a_, master) : "Playback", mixer_line::kSpeakers,
                 master ? int32_t(channels_of(master, Dir::Playback).size()) : 2);
    destinations_.push_back(play);
    if (master) add_element_controls(lines_[size_t(play)], master, Dir::Playback);
    for (auto* e : elems)
      if (is_enum(e) && !a_.snd_mixer_selem_is_enum_capture(e)) add_enum_control(lines_[size_t(play)], e);

    // The recording.
    snd_mixer_elem_t* capture = named("Capture");
    if (capture && !records(capture)) capture = nullptr;
    bool any_recording = false;
    for (auto* e : elems) any_recording = any_recording || records(e) || (is_enum(e) && a_.snd_mixer_selem_is_enum_capture(e));
    int32_t rec = -1;
    if (any_recording) {
      rec = add_line("Capture", mixer_line::kRecording,
                     capture ? int32_t(channels_of(capture, Dir::Capture).size()) : 2);
      destinations_.push_back(rec);
      if (capture) add_element_controls(lines_[size_t(rec)], capture, Dir::Capture);
      Control choice;
      choice.kind = Kind::SwitchList;
      choice.exclusive = true;
      choice.channels = {SND_MIXER_SCHN_FRONT_LEFT};
      for (auto* e : elems)
        if (e != capture && a_.snd_mixer_selem_has_capture_switch(e)) {
          choice.item_elems.push_back(e);
          choice.item_names.push_back(element_name(a_, e));
          choice.exclusive = choice.exclusive && a_.snd_mixer_selem_has_capture_switch_exclusive(e);
        }
      if (!choice.item_elems.empty()) {
        choice.info.name = "Recording Source";
        choice.info.type = choice.exclusive ? mixer_control::kMux : mixer_control::kMixer;
        choice.info.items = int32_t(choice.item_elems.size());
        choice.info.minimum = 0;
        choice.info.maximum = 1;
        add_control(lines_[size_t(rec)], std::move(choice));
      }
      for (auto* e : elems)
        if (is_enum(e) && a_.snd_mixer_selem_is_enum_capture(e)) add_enum_control(lines_[size_t(rec)], e);
    }

    // The sources, destination after destination.
    for (auto* e : elems) {
      if (e == master || !plays(e)) continue;
      const std::string name = element_name(a_, e);
      const int32_t l = add_line(name, source_type(name), int32_t(channels_of(e, Dir::Playback).size()));
      add_element_controls(lines_[size_t(l)], e, Dir::Playback);
      lines_[size_t(play)].sources.push_back(l);
    }
    if (rec >= 0)
      for (auto* e : elems) {
        if (e == capture || !records(e)) continue;
        const std::string name = element_name(a_, e);
        const int32_t l = add_line(name, source_type(name), int32_t(channels_of(e, Dir::Capture).size()));
        add_element_controls(lines_[size_t(l)], e, Dir::Capture);
        lines_[size_t(rec)].sources.push_back(l);
      }
    for (int32_t d : destinations_) lines_[size_t(d)].info.connections = int32_t(lines_[size_t(d)].sources.size());
  }

  const Alsa& a_;
  snd_mixer_t* m_;
  bool lost_ = false;
  std::vector<Line> lines_;
  std::vector<Control> controls_;
  std::vector<int32_t> destinations_;
};

// The simple mixer over the control device `id`, or null.
snd_mixer_t* open_simple_mixer(const Alsa& a, const std::string& id) {
  snd_mixer_t* m = nullptr;
  if (a.snd_mixer_open(&m, 0) < 0) return nullptr;
  snd_hctl_t* hctl = nullptr;
  if (a.snd_mixer_attach(m, id.c_str()) < 0 || a.snd_mixer_get_hctl(m, id.c_str(), &hctl) < 0 ||
      a.snd_hctl_nonblock(hctl, 1) < 0 || a.snd_mixer_selem_register(m, nullptr, nullptr) < 0 ||
      a.snd_mixer_load(m) < 0) {
    a.snd_mixer_close(m);
    return nullptr;
  }
  return m;
}

// The card's name of a control device, and its card number when it is a
// card's own (hw) device, else -1; false when it does not open.
bool card_of(const Alsa& a, const std::string& id, std::string& name, int& hw_card) {
  snd_ctl_t* ctl = nullptr;
  if (a.snd_ctl_open(&ctl, id.c_str(), 0) < 0) return false;
  snd_ctl_card_info_t* info = nullptr;
  name.clear();
  hw_card = -1;
  if (a.snd_ctl_card_info_malloc(&info) >= 0) {
    if (a.snd_ctl_card_info(ctl, info) >= 0) {
      name = a.snd_ctl_card_info_get_name(info);
      if (a.snd_ctl_type(ctl) == SND_CTL_TYPE_HW) hw_card = a.snd_ctl_card_info_get_card(info);
    }
    a.snd_ctl_card_info_free(info);
  }
  a.snd_ctl_close(ctl);
  return true;
}

}  // namespace

std::vector<MixerDeviceInfo> alsa_mixer_devices() {
  std::vector<MixerDeviceInfo> out;
  const Alsa* a = alsa();
  if (!a) return out;
  auto add = [&](const std::string& id, const std::string& name) {
    snd_mixer_t* m = open_simple_mixer(*a, id);
    if (!m) return;
    AlsaMixer mixer(*a, m);
    out.push_back({id, name.empty() ? id : name, mixer.destination_count()});
  };
  std::string name;
  int default_card = -1;
  if (card_of(*a, "default", name, default_card)) add("default", name);
  for (int card = -1; a->snd_card_next(&card) >= 0 && card >= 0;) {
    if (card == default_card) continue;
    const std::string id = "hw:" + std::to_string(card);
    int hw = -1;
    if (card_of(*a, id, name, hw)) add(id, name);
  }
  return out;
}

std::unique_ptr<MixerDevice> open_alsa_mixer(const std::string& id) {
  const Alsa* a = alsa();
  if (!a) return nullptr;
  snd_mixer_t* m = open_simple_mixer(*a, id);
  if (!m) return nullptr;
  return std::make_unique<AlsaMixer>(*a, m);
}

}  // namespace zk::platform
