// The mixer elements' rules over a device of the test's own (the step
// arithmetic, single- and multiple-select lists, failed reads), and the
// ALSA mixer over a control device of software controls that ALSA loads
// from the test's configuration file (tests/devices/alsa/test_ctl.c), so no
// sound card is needed.
#include "devices/mixer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "system/zirko_run.h"

namespace zk::mixer {
namespace {

namespace fs = std::filesystem;
using platform::MixerControl;
namespace ctl = platform::mixer_control;

// ---- A device of the test's own

struct FakeControl {
  MixerControl info;
  std::vector<int64_t> values;  // channel after channel, items of each
  // Stops reading only: set_values() still works, so a test can see what is written when the old
  // values are unknown.
  bool fail_read = false;
};

// Kept by the backend and not by the device, so the values and the count outlast any one FakeMixer
// and a test can change them behind the mixer's back.
struct FakeState {
  std::vector<FakeControl> controls;
  // Counts calls, not changes, so writing a value that is already there can be told from not
  // writing.
  int writes = 0;
};

// One destination without sources. A control's id is its index in the state; at() throws for any
// other id.
class FakeMixer : public platform::MixerDevice {
 public:
  explicit FakeMixer(FakeState& s) : s_(s) {}
  std::optional<platform::MixerLine> destination(int32_t d) override {
    if (d != 0) return std::nullopt;
    platform::MixerLine l;
    l.name = "Out";
    // The type that SelectionsThatFindNothing expects from line_type() when destination 0 is
    // selected.
    l.component_type = 4;
    l.channels = 2;
    l.controls = int32_t(s_.controls.size());
    return l;
  }
  std::optional<platform::MixerLine> source(int32_t, int32_t) override { return std::nullopt; }
  std::vector<MixerControl> controls(uint32_t) override {
    std::vector<MixerControl> out;
    for (const FakeControl& c : s_.controls) out.push_back(c.info);
    return out;
  }
  bool get_values(uint32_t id, int32_t channels, std::vector<int64_t>& values) override {
    const FakeControl& c = s_.controls.at(id);
    if (c.fail_read) return false;
    // The control must hold at least channels * items values. Source, read as one channel with 3
    // items, gives 3 values; Balance, read as two channels with 1 item, gives 2.
    values.assign(c.values.begin(), c.values.begin() + channels * c.info.items);
    return true;
  }
  bool get_item_names(uint32_t id, std::vector<std::string>& names) override {
    names.clear();
    // Items are named by position: A, B, C.
    for (int i = 0; i < s_.controls.at(id).info.items; ++i) names.push_back(std::string(1, char('A' + i)));
    return true;
  }
  bool set_values(uint32_t id, int32_t channels, std::span<const int64_t> values) override {
    FakeControl& c = s_.controls.at(id);
    ++s_.writes;
    const size_t per = size_t(c.info.items);
    // With one channel given, its items are repeated over every stored channel: a single 30 sent
    // to Balance becomes {30, 30}. Otherwise values must have an entry for each stored one.
    for (size_t i = 0; i < c.values.size(); ++i)
      c.values[i] = channels == 1 ? values[i % per] : values[i];
    return true;
  }

 private:
  FakeState& s_;
};

class FakeBackend : public platform::HeadlessBackend {
 public:
  std::vector<platform::MixerDeviceInfo> mixer_devices() override { return {{"fake", "Fake", 1}}; }
  // A new device for each opening, all of them working on the same state.
  std::unique_ptr<platform::MixerDevice> open_mixer(const std::string&) override {
    return std::make_unique<FakeMixer>(state);
  }
  FakeState state;
};

// Leaves the id unset; the fixture numbers the controls once the list is complete.
FakeControl make(const char* name, uint32_t type, int64_t lo, int64_t hi, uint32_t steps,
                 std::vector<int64_t> values, int32_t items = 1, bool uniform = true) {
  FakeControl c;
  c.info.name = name;
  c.info.type = type;
  c.info.minimum = lo;
  c.info.maximum = hi;
  c.info.steps = steps;
  c.info.items = items;
  c.info.uniform = uniform;
  c.values = std::move(values);
  return c;
}

class MixerRules : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& c = fake_.state.controls;
    // The uniform controls hold the values of a single channel although the line has two, so they
    // may only be read as one channel. Balance is the one with a value per channel.
    c.push_back(make("Volume", ctl::kVolume, 0, 65535, 32, {0}));
    c.push_back(make("Mute", ctl::kMute, 0, 1, 0, {1}));
    c.push_back(make("Source", ctl::kMux, 0, 1, 0, {0, 1, 0}, 3));
    c.push_back(make("Mixer", ctl::kMixer, 0, 1, 0, {0, 0, 1}, 3));
    c.push_back(make("Balance", ctl::kVolume, 0, 100, 100, {10, 20}, 1, false));
    c.push_back(make("Flat", ctl::kVolume, 7, 7, 0, {7}));
    // The id has to equal the position, because FakeMixer looks controls up by it. The tests use
    // the same positions, from 0 for Volume to 5 for Flat.
    for (size_t i = 0; i < c.size(); ++i) c[i].info.id = uint32_t(i);
    platform::install_backend(&fake_);
  }
  void TearDown() override {
    // Must come before the backend is withdrawn, since an open FakeMixer refers to the state
    // inside fake_.
    reset();
    platform::install_backend(nullptr);
  }
  FakeState& st() { return fake_.state; }

  FakeBackend fake_;
};

TEST_F(MixerRules, VolumeMovesInWholeStepsOfTheControl) {
  // 0 ... 65535 in 32 steps: one step is 2047.96875.
  select_control(Text("Volume"));
  ASSERT_EQ(control_type(), ctl::kVolume);
  struct Case {
    double set;
    int64_t stored;
    bool written;
    double read;
  };
  // The rows run in order, each starting from what the one before stored. This is why the second
  // and third write nothing: step 16 is already set.
  const Case cases[] = {
      {0.5, 32768, true, 0.5},     // 16 steps: round(32767.5) = 32768
      {0.5, 32768, false, 0.5},    // the same step again writes nothing
      {0.51, 32768, false, 0.5},   // 16.32 steps is still step 16
      {0.53, 34815, true, 0.53125},  // 17 steps: round(34815.46875)
      {1.7, 65535, true, 1.0},     // limited to 1
      {-2, 0, true, 0.0},          // limited to 0
  };
  for (const Case& k : cases) {
    // The counter runs on over all rows, so each one looks at the difference only.
    const int before = st().writes;
    set_value(k.set);
    EXPECT_EQ(st().controls[0].values[0], k.stored) << k.set;
    EXPECT_EQ(st().writes - before, k.written ? 1 : 0) << k.set;
    EXPECT_DOUBLE_EQ(value(), k.read) << k.set;
  }
  // A value between steps reads as its nearest step.
  st().controls[0].values[0] = 3000;  // 1.46 steps
  EXPECT_DOUBLE_EQ(value(), 1 / 32.0);
}

TEST_F(MixerRules, BooleanControlsReadAnyNonZeroAsOne) {
  select_control(Text("Mute"));
  EXPECT_EQ(value(), 1);
  // Fractions are accepted: 0.4 is stored as 0, and 0.6 further down as 1.
  set_value(0.4);  // unmutes
  EXPECT_EQ(st().controls[1].values[0], 0);
  EXPECT_EQ(value(), 0);
  set_value(0.6);
  EXPECT_EQ(st().controls[1].values[0], 1);
  // A device may use another number than 1 for true; it must still read as 1.
  st().controls[1].values[0] = 255;
  EXPECT_EQ(value(), 1);
}

TEST_F(MixerRules, ASingleSelectListKeepsExactlyOneItem) {
  select_control(Text("Source"));
  EXPECT_EQ(item_list().view(), "A\r\nB\r\nC\r\n");
  select_item(Text("C"));
  // The device starts with B chosen, so C reads 0 until it is set.
  EXPECT_EQ(value(), 0);
  set_value(1);
  // Choosing C also cleared B: the whole list is written at once.
  EXPECT_EQ(st().controls[2].values, (std::vector<int64_t>{0, 0, 1}));
  const int writes = st().writes;
  set_value(0);  // switching the chosen item off does nothing
  select_item(Text("A"));
  // A is off already and 0.2 counts as off, so this too must write nothing.
  set_value(0.2);
  EXPECT_EQ(st().writes, writes);
  EXPECT_EQ(st().controls[2].values, (std::vector<int64_t>{0, 0, 1}));
  // An item name that is not there selects none: it reads 0, sets nothing.
  select_item(Text("Z"));
  EXPECT_EQ(value(), 0);
  set_value(1);
  EXPECT_EQ(st().writes, writes);
}

TEST_F(MixerRules, AMultipleSelectListSetsItemsOnTheirOwn) {
  select_control(Text("Mixer"));
  select_item(Text("A"));
  set_value(1);
  // C was on from the start and stays on, unlike in a single-select list.
  EXPECT_EQ(st().controls[3].values, (std::vector<int64_t>{1, 0, 1}));
  select_item(Text("C"));
  set_value(0);
  EXPECT_EQ(st().controls[3].values, (std::vector<int64_t>{1, 0, 0}));
}

TEST_F(MixerRules, ChannelsAreReadAndSetOneByOneOrAllAsOne) {
  select_control(Text("Balance"));
  EXPECT_EQ(channel_count(), 2);
  EXPECT_DOUBLE_EQ(value(), 0.1);  // channel 0
  select_channel(1);
  EXPECT_DOUBLE_EQ(value(), 0.2);
  set_value(0.5);
  // Both channels go to the device in one write, so channel 0 has to be sent back with the 10 it
  // had.
  EXPECT_EQ(st().controls[4].values, (std::vector<int64_t>{10, 50}));
  select_channel(2);  // not below the count: all channels as one
  set_value(0.3);
  EXPECT_EQ(st().controls[4].values, (std::vector<int64_t>{30, 30}));
}

TEST_F(MixerRules, FailedReadsAndEmptyRanges) {
  select_control(Text("Volume"));
  st().controls[0].values[0] = 32768;
  st().controls[0].fail_read = true;
  EXPECT_EQ(value(), 0);
  // Setting counts the old value as the largest int32: the write happens
  // even though the stored value is the one the control holds.
  set_value(0.5);
  // Had the read succeeded, 0.5 would be the step already held (32768) and nothing would be
  // written, as in the volume test.
  EXPECT_EQ(st().writes, 1);
  EXPECT_EQ(st().controls[0].values[0], 32768);
  // A list's chosen item is written with the others off; a control of two
  // channels gets the new value on both.
  select_control(Text("Source"));
  select_item(Text("A"));
  st().controls[2].fail_read = true;
  set_value(1);
  // B was the chosen item before. With the old list unknown, the write still leaves exactly one
  // item on.
  EXPECT_EQ(st().controls[2].values, (std::vector<int64_t>{1, 0, 0}));
  select_control(Text("Balance"));
  select_channel(1);
  st().controls[4].fail_read = true;
  set_value(0.5);
  // Only channel 1 is selected, but its neighbour's 10 could not be read and so is not kept; with
  // a working read the result would be {10, 50}.
  EXPECT_EQ(st().controls[4].values, (std::vector<int64_t>{50, 50}));
  select_channel(0);

  // Minimum = maximum: the range is one.
  select_control(Text("Flat"));
  EXPECT_EQ(value(), 0);
  set_value(1);
  // The value is minimum + 1 * range, so 7 + 1 = 8.
  EXPECT_EQ(st().controls[5].values[0], 8);
}

TEST_F(MixerRules, SelectionsThatFindNothing) {
  select_control(Text("Nope"));
  // With no control found the type reads -1, while the channel count and the value read 0.
  EXPECT_EQ(control_type(), -1);
  EXPECT_EQ(channel_count(), 0);
  EXPECT_EQ(value(), 0);
  set_value(1);
  // Setting a value with no control selected must not reach the device.
  EXPECT_EQ(st().writes, 0);
  select_destination(Text("Nope"));
  EXPECT_EQ(line_type(), -1);
  EXPECT_EQ(control_list().view(), "");
  // A control by name selects destination 0 first.
  select_control(Text("Mute"));
  EXPECT_EQ(line_type(), 4);
  EXPECT_EQ(control_type(), ctl::kMute);
  select_control_type(ctl::kMux);
  EXPECT_EQ(control_type(), ctl::kMux);
  select_line_type(0x1005);  // no such line
  EXPECT_EQ(line_type(), -1);
  // A line type that is not found drops the selected control along with the line.
  EXPECT_EQ(control_type(), -1);
}

// ---- ALSA over the software controls

using ResetFn = void (*)();
using ValueFn = long (*)(const char*, int);

// Loads the control library by the same path that the configuration file names. The dynamic loader
// then keeps one copy for both, so the values raw() looks at are those ALSA works on.
class AlsaMixer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes that run at the same time out of each other's
    // directory.
    dir_ = fs::temp_directory_path() / ("zirko-alsa-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    lib_ = ::dlopen(ZK_TEST_ALSA_CTL, RTLD_NOW);
    ASSERT_NE(lib_, nullptr);
    reset_ = reinterpret_cast<ResetFn>(::dlsym(lib_, "zk_test_ctl_reset"));
    unplug_ = reinterpret_cast<ResetFn>(::dlsym(lib_, "zk_test_ctl_unplug"));
    value_ = reinterpret_cast<ValueFn>(::dlsym(lib_, "zk_test_ctl_value"));
    ASSERT_TRUE(reset_ && unplug_ && value_);
    // The library's values may outlast a test while it stays loaded. This also plugs the device
    // back in after the unplug test.
    reset_();
    use_config(true);
  }
  void TearDown() override {
    // The mixer is reset first, while the library with the device's callbacks and the
    // configuration are still there.
    reset();
    // TearDown also runs when an assertion in SetUp has failed, and then the handle may be null.
    if (lib_) ::dlclose(lib_);
    fs::remove_all(dir_);
  }

  // ALSA's whole configuration: the software controls as the default
  // control device, or nothing at all.
  void use_config(bool with_device) {
    const fs::path conf = dir_ / (with_device ? "alsa.conf" : "empty.conf");
    // Created in both cases: without a device, ALSA is pointed to a file that exists but defines
    // nothing.
    std::ofstream f(conf);
    if (with_device)
      f << "ctl_type.zktest { lib \"" << ZK_TEST_ALSA_CTL << "\" }\n"
        << "ctl.!default { type zktest }\n";
    // Closed before the path is handed over, so the text has left the stream's buffer when ALSA
    // reads the file.
    f.close();
    ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
  }
  // Written as a quoted shell assignment, for the program started in the last test.
  std::string config_env() const { return "ALSA_CONFIG_PATH='" + (dir_ / "alsa.conf").string() + "'"; }

  // Takes the full ALSA name and gives the control's own number, not the 0 ... 1 of the mixer
  // elements. A wrong name or channel gives -1000, which is outside every control's range.
  long raw(const char* name, int channel = 0) { return value_(name, channel); }

  fs::path dir_;
  void* lib_ = nullptr;
  ResetFn reset_ = nullptr;
  ResetFn unplug_ = nullptr;
  ValueFn value_ = nullptr;
};

TEST_F(AlsaMixer, ElementsBecomeLinesAndControls) {
  EXPECT_EQ(device_list().view(), "Test Mixer\r\n");
  EXPECT_EQ(destination_list().view(), "Master\r\nCapture\r\n");
  EXPECT_EQ(source_list().view(), "PCM\r\nCD\r\nMic\r\n");
  // Nothing has been selected yet: the first destination itself and its first control are the
  // starting point.
  EXPECT_EQ(line_type(), platform::mixer_line::kSpeakers);
  // Mute comes from the Master Playback Switch. Channel Mode has no direction in its name and is
  // listed with the playback destination.
  EXPECT_EQ(control_list().view(), "Volume\r\nMute\r\nChannel Mode\r\n");
  EXPECT_EQ(control_type(), ctl::kVolume);

  struct Case {
    const char* destination;
    const char* source;
    uint32_t type;
    const char* controls;
  };
  // An empty source stands for the destination itself. PCM has no switch among the software
  // controls and so no Mute. The recording lines have a Switch, which comes from the items of
  // Capture Source.
  const Case cases[] = {
      {"Master", "PCM", platform::mixer_line::kWaveOut, "Volume\r\n"},
      {"Master", "CD", platform::mixer_line::kCompactDisc, "Volume\r\nMute\r\n"},
      {"Master", "Mic", platform::mixer_line::kMicrophone, "Volume\r\nMute\r\n"},
      {"Capture", "", platform::mixer_line::kRecording,
       "Volume\r\nMute\r\nRecording Source\r\nInput Source\r\n"},
      {"Capture", "Line", platform::mixer_line::kLine, "Switch\r\n"},
      {"Capture", "CD", platform::mixer_line::kCompactDisc, "Switch\r\n"},
  };
  for (const Case& k : cases) {
    select_destination(Text(k.destination));
    // Looked up under the destination just chosen: CD exists under both and has different controls
    // in each.
    select_source(Text(k.source));
    EXPECT_EQ(line_type(), k.type) << k.destination << " " << k.source;
    EXPECT_EQ(control_list().view(), k.controls) << k.destination << " " << k.source;
  }
  select_destination(Text("Capture"));
  EXPECT_EQ(source_list().view(), "Line\r\nCD\r\nMic\r\n");
  // By component type: the first such line of all, the playback CD.
  select_line_type(platform::mixer_line::kCompactDisc);
  // The list of sources shows that the destination went back from Capture to Master too.
  EXPECT_EQ(source_list().view(), "PCM\r\nCD\r\nMic\r\n");
  EXPECT_EQ(control_list().view(), "Volume\r\nMute\r\n");
  select_source(Text("Nope"));  // the destination itself
  EXPECT_EQ(line_type(), platform::mixer_line::kSpeakers);
  select_device(Text("Nope"));  // device 0, already open
  EXPECT_EQ(line_type(), platform::mixer_line::kSpeakers);
}

TEST_F(AlsaMixer, VolumesAreSetInTheControlsOwnSteps) {
  select_control(Text("Volume"));  // Master, 0 ... 32, two channels
  EXPECT_EQ(channel_count(), 2);
  EXPECT_DOUBLE_EQ(value(), 20 / 32.0);
  set_value(0.5);  // channel 0 only
  // 0.5 * 32 = 16; the other channel keeps its 20.
  EXPECT_EQ(raw("Master Playback Volume", 0), 16);
  EXPECT_EQ(raw("Master Playback Volume", 1), 20);
  EXPECT_DOUBLE_EQ(value(), 0.5);
  select_channel(2);  // all channels as one: the louder one reads
  // The channels now hold 16 and 20, and the greater one is reported.
  EXPECT_DOUBLE_EQ(value(), 20 / 32.0);
  set_value(0.25);
  EXPECT_EQ(raw("Master Playback Volume", 0), 8);
  EXPECT_EQ(raw("Master Playback Volume", 1), 8);

  select_source(Text("PCM"));  // 0 ... 255
  select_control(Text("Volume"));
  select_channel(1);
  // The two PCM channels start at 200 and 100, so this also shows that the second one is read.
  EXPECT_DOUBLE_EQ(value(), 100 / 255.0);
  set_value(1);
  EXPECT_EQ(raw("PCM Playback Volume", 1), 255);
}

TEST_F(AlsaMixer, MuteIsASwitchTurnedRound) {
  select_control(Text("Mute"));
  EXPECT_EQ(value(), 0);  // the master's switch is on
  set_value(1);           // channel 0
  // A mute of 1 is a switch of 0. Only the selected channel's switch may change.
  EXPECT_EQ(raw("Master Playback Switch", 0), 0);
  EXPECT_EQ(raw("Master Playback Switch", 1), 1);
  EXPECT_EQ(value(), 1);
  select_channel(2);  // all as one: muted only when both are
  // Channel 0 is muted and channel 1 is not, so together they do not count as muted.
  EXPECT_EQ(value(), 0);
  set_value(1);
  EXPECT_EQ(raw("Master Playback Switch", 1), 0);
  EXPECT_EQ(value(), 1);
  set_value(0.4);
  // 0.4 counts as not muted, which turns both switches on again.
  EXPECT_EQ(raw("Master Playback Switch", 0), 1);
  EXPECT_EQ(raw("Master Playback Switch", 1), 1);
  select_source(Text("CD"));
  select_control(Text("Mute"));
  EXPECT_EQ(value(), 1);  // the CD's switch is off
}

TEST_F(AlsaMixer, ChoosingARecordingSourceClearsTheOthers) {
  select_destination(Text("Capture"));
  select_control(Text("Recording Source"));
  EXPECT_EQ(control_type(), ctl::kMux);
  EXPECT_EQ(item_list().view(), "Line\r\nCD\r\nMic\r\n");
  // Gives one digit each for Line, CD and Mic. It moves the item selection and leaves it on Mic,
  // so an item has to be selected again before the next set_value().
  const auto selected = [&] {
    std::string s;
    for (const char* item : {"Line", "CD", "Mic"}) {
      select_item(Text(item));
      s += value() == 1 ? '1' : '0';
    }
    return s;
  };
  EXPECT_EQ(selected(), "001");  // the device starts on Mic
  select_item(Text("CD"));
  set_value(1);
  // The position in the device's own list, Mic, CD, Line, whose order differs from that of
  // item_list().
  EXPECT_EQ(raw("Capture Source"), 1);
  EXPECT_EQ(selected(), "010");
  select_item(Text("CD"));
  set_value(0);  // the chosen one stays
  EXPECT_EQ(selected(), "010");

  // The device's own recording choice, and a list of the device's own on
  // the playback side: their item names are ALSA's.
  select_control(Text("Input Source"));
  EXPECT_EQ(control_type(), ctl::kMux);
  EXPECT_EQ(item_list().view(), "Front Mic\r\nRear Mic\r\nLine\r\n");
  select_item(Text("Rear Mic"));
  // Input Source starts at position 1 of its list, which is Rear Mic.
  EXPECT_EQ(value(), 1);
  select_item(Text("Line"));
  EXPECT_EQ(value(), 0);
  set_value(1);
  EXPECT_EQ(raw("Input Source"), 2);
  select_item(Text("Rear Mic"));
  // Choosing Line has switched the former choice off.
  EXPECT_EQ(value(), 0);
  select_destination(Text("Master"));
  select_control(Text("Channel Mode"));
  EXPECT_EQ(item_list().view(), "2ch\r\n4ch\r\n6ch\r\n");
  select_item(Text("6ch"));
  set_value(1);
  EXPECT_EQ(raw("Channel Mode"), 2);
}

TEST_F(AlsaMixer, AnUnpluggedDeviceReadsZeroAndTakesNothing) {
  select_control(Text("Volume"));
  EXPECT_DOUBLE_EQ(value(), 20 / 32.0);
  unplug_();  // ALSA removes its elements at the next look
  // The removal is noticed by a plain reading; no selection has to be made again first.
  EXPECT_EQ(value(), 0);
  set_value(1);
  // The value set after the unplugging never arrived: the library still holds 20.
  EXPECT_EQ(raw("Master Playback Volume", 0), 20);
  select_source(Text("PCM"));
  // The lines and controls stay listed and can be selected; only their values are gone.
  EXPECT_EQ(control_list().view(), "Volume\r\n");
  EXPECT_EQ(value(), 0);
  select_destination(Text("Capture"));
  select_control(Text("Recording Source"));
  EXPECT_EQ(value(), 0);
  set_value(1);
  EXPECT_EQ(raw("Capture Source"), 0);
}

TEST_F(AlsaMixer, WithoutDevicesEveryElementIsNeutral) {
  // Changed before the first mixer element is used, so none of them has looked at the
  // configuration with the device.
  use_config(false);
  EXPECT_EQ(device_list().view(), "");
  EXPECT_EQ(destination_list().view(), "");
  select_control(Text("Volume"));
  set_value(1);
  EXPECT_EQ(value(), 0);
  EXPECT_EQ(line_type(), -1);
  EXPECT_EQ(control_type(), -1);
  EXPECT_EQ(channel_count(), 0);
  // The library is still loaded here, but without a configured device the earlier set_value(1) had
  // nowhere to go.
  EXPECT_EQ(raw("Master Playback Volume", 0), 20);
}

TEST_F(AlsaMixer, AProgramSetsAndReadsTheMixer) {
  test::ZirkoRun zirko("mixer");
  int status = -1;
  // With an argument an element selects or sets, without one it reads. Channel 9 is not below the
  // count of 2 and so means all channels. 0.75 is 24 of the master's 32 steps and reads back
  // exactly. The variables start at -1 or empty, so one that is never assigned fails its check.
  const std::string out = zirko.run("mixer.zt",
                                    "languages: en=9:1252\n"
                                    "text devices = \"\"\n"
                                    "real volume = -1\n"
                                    "real channels = -1\n"
                                    "real muted = -1\n"
                                    "text items = \"\"\n"
                                    "real cd = -1\n"
                                    "function main\n"
                                    "  body:\n"
                                    "    devices\n"
                                    "      mix_device\n"
                                    "    mix_control\n"
                                    "      \"Volume\"\n"
                                    "    mix_channel\n"
                                    "      9\n"
                                    "    mix_value\n"
                                    "      0.75\n"
                                    "    volume\n"
                                    "      mix_value\n"
                                    "    channels\n"
                                    "      mix_channel\n"
                                    "    mix_control\n"
                                    "      \"Mute\"\n"
                                    "    mix_value\n"
                                    "      1\n"
                                    "    muted\n"
                                    "      mix_value\n"
                                    "    mix_dst\n"
                                    "      \"Capture\"\n"
                                    "    mix_control_type\n"
                                    "      1879113729\n"
                                    "    items\n"
                                    "      mix_item\n"
                                    "    mix_item\n"
                                    "      \"CD\"\n"
                                    "    mix_value\n"
                                    "      1\n"
                                    "    cd\n"
                                    "      mix_value\n",
                                    config_env(), "", &status);
  EXPECT_EQ(status, 0) << out;
  // The program prints texts with their line ends escaped, so backslashes are searched for here
  // and not real line breaks.
  EXPECT_NE(out.find("devices = \"Test Mixer\\r\\n\""), std::string::npos) << out;
  EXPECT_NE(out.find("volume = 0.75"), std::string::npos) << out;
  EXPECT_NE(out.find("channels = 2"), std::string::npos) << out;
  EXPECT_NE(out.find("muted = 1"), std::string::npos) << out;
  // These are the items of Recording Source, so the selection by type found that list in the
  // Capture destination.
  EXPECT_NE(out.find("items = \"Line\\r\\nCD\\r\\nMic\\r\\n\""), std::string::npos) << out;
  EXPECT_NE(out.find("cd = 1"), std::string::npos) << out;
}

}  // namespace
}  // namespace zk::mixer
