// The sound card's volume controls as the mixer elements see them: devices,
// each with destination lines (where sound goes: the speakers, the
// recording) and the source lines feeding each destination; every line has
// controls (volume, mute, a choice among items), whose values are read and
// written as integers between the control's minimum and maximum, one per
// channel and item.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zk::platform {

// Component types of lines.
namespace mixer_line {
inline constexpr uint32_t kSpeakers = 4;      // the playback destination
inline constexpr uint32_t kRecording = 7;     // the capture destination
inline constexpr uint32_t kSourceFirst = 0x1000;
inline constexpr uint32_t kUndefined = 0x1000;
inline constexpr uint32_t kDigital = 0x1001;
inline constexpr uint32_t kLine = 0x1002;
inline constexpr uint32_t kMicrophone = 0x1003;
inline constexpr uint32_t kSynthesizer = 0x1004;
inline constexpr uint32_t kCompactDisc = 0x1005;
inline constexpr uint32_t kTelephone = 0x1006;
inline constexpr uint32_t kPcSpeaker = 0x1007;
inline constexpr uint32_t kWaveOut = 0x1008;
inline constexpr uint32_t kAuxiliary = 0x1009;
inline constexpr uint32_t kAnalog = 0x100A;
}  // namespace mixer_line

// Control types: the class in bits 28-31, the unit in bits 16-23.
namespace mixer_control {
inline constexpr uint32_t kOnOff = 0x20010001;   // boolean switch
inline constexpr uint32_t kMute = 0x20010002;    // boolean, 1 = muted
inline constexpr uint32_t kVolume = 0x50030001;  // fader, unsigned
inline constexpr uint32_t kMux = 0x70010001;     // list, exactly one item selected
inline constexpr uint32_t kMixer = 0x71010001;   // list, any items selected
inline constexpr uint32_t kUnitMask = 0x00FF0000;
inline constexpr uint32_t kUnitBoolean = 0x00010000;
inline constexpr uint32_t kListFirst = 0x70000000;  // single-select list class
inline constexpr uint32_t kListLast = 0x70FFFFFF;
}  // namespace mixer_control

struct MixerDeviceInfo {
  std::string id;    // how the platform opens it
  std::string name;
  int32_t destinations = 0;
};

struct MixerLine {
  std::string name;
  uint32_t line_id = 0;
  uint32_t component_type = 0;
  int32_t channels = 1;
  int32_t connections = 0;  // a destination's sources
  int32_t controls = 0;
};

struct MixerControl {
  std::string name;
  uint32_t id = 0;
  uint32_t type = 0;
  uint32_t steps = 0;
  bool uniform = true;  // one value for all channels
  int32_t items = 1;    // > 1: a control of several items
  int64_t minimum = 0;
  int64_t maximum = 0;
};

// One open mixer device.
class MixerDevice {
 public:
  virtual ~MixerDevice() = default;
  virtual std::optional<MixerLine> destination(int32_t d) = 0;
  virtual std::optional<MixerLine> source(int32_t d, int32_t s) = 0;
  // Every control of the line; empty when there are none or it is unknown.
  virtual std::vector<MixerControl> controls(uint32_t line_id) = 0;
  // The control's values for `channels` channels (1: all channels as one),
  // each channel's items in turn; false when they cannot be read.
  virtual bool get_values(uint32_t control_id, int32_t channels, std::vector<int64_t>& values) = 0;
  virtual bool get_item_names(uint32_t control_id, std::vector<std::string>& names) = 0;
  virtual bool set_values(uint32_t control_id, int32_t channels, std::span<const int64_t> values) = 0;
};

// The ALSA mixers (libasound, loaded at the first call): the default
// control device, then every card's that the default is not.
std::vector<MixerDeviceInfo> alsa_mixer_devices();
std::unique_ptr<MixerDevice> open_alsa_mixer(const std::string& id);

}  // namespace zk::platform
