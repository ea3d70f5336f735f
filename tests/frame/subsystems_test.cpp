#include "frame/subsystems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <string>

#include "compiler/element_codes.h"
#include "compiler/element_table.h"
#include "compiler/routines.h"

namespace zk {
namespace {

// Every family of routines that routines.h declares.
const std::pair<const char*, RoutineTable> kFamilies[] = {
    {"number", number_routines},       {"logic", logic_routines},
    {"text", text_routines},           {"return_code", return_code_routines},
    {"console", console_routines},     {"command_line", command_line_routines},
    {"program", program_routines},     {"ini", ini_routines},
    {"registry", registry_routines},   {"time", time_routines},
    {"language", language_routines},   {"file", file_routines},
    {"library", library_routines},     {"memory", memory_routines},
    {"dde", dde_routines},             {"serial", serial_routines},
    {"folder", folder_routines},       {"main_window", main_window_routines},
    {"full_screen", full_screen_routines},
    {"picture", picture_routines},     {"map", map_routines},
    {"background_op", background_op_routines}, {"drawing", drawing_routines},
    {"text_output", text_output_routines}, {"printing", printing_routines},
    {"input", input_routines},         {"window", window_routines},
    {"sprite", sprite_routines},
    {"d3", d3_routines},
    {"net", net_routines},
    {"sound_data", sound_data_routines},
    {"sound_playback", sound_playback_routines},
    {"music_data", music_data_routines},
    {"music_playback", music_playback_routines},
    {"cd", cd_routines},
    {"dialog", dialog_routines},
    {"joystick", joystick_routines},
    {"mixer", mixer_routines},
};

TEST(SubsystemTable, EveryFamilyIsListedInExactlyOneRow) {
  std::map<RoutineTable, int> rows_of;
  for (const Subsystem& s : subsystems())
    for (RoutineTable f : s.routines) ++rows_of[f];
  for (const auto& [name, family] : kFamilies) EXPECT_EQ(rows_of[family], 1) << name;
  EXPECT_EQ(rows_of.size(), std::size(kFamilies)) << "a row lists a family routines.h does not declare";
}

// Each registered routine stands for a code of the element table in a kind
// in which one of its forms is valid, and the compiler's lookup finds that
// very routine: no two registrations of one code and kind.
TEST(SubsystemTable, EveryRegisteredRoutineHasAFormAndIsTheOneFound) {
  std::set<std::pair<int32_t, Kind>> seen;
  for (const Subsystem& s : subsystems()) {
    for (RoutineTable family : s.routines) {
      for (const RoutineEntry& e : family()) {
        SCOPED_TRACE(std::string(s.name) + " code " + std::to_string(e.code));
        const ElementInfo* info = element_by_code(e.code);
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(e.command != nullptr || e.value_kind != Kind::None) << "registers nothing";
        for (Kind k : {Kind::Command, e.value_kind}) {
          if (k == Kind::None || (k == Kind::Command && !e.command)) continue;
          SCOPED_TRACE(kind_name(k));
          EXPECT_NE(element_form(*info, k), nullptr) << info->name << " has no form of this kind";
          EXPECT_TRUE(seen.insert({e.code, k}).second) << info->name << " is registered twice";
          EXPECT_EQ(find_routine(e.code, k), e.routine_for(k));
        }
      }
    }
  }
  EXPECT_FALSE(seen.empty());
}

// Codes and kinds nobody registered: below every code, past the highest
// registered one, and the kinds a registered code has no routine of.
TEST(SubsystemTable, LookupsOfUnregisteredCodesFindNothing) {
  int32_t top = 0;
  for (const Subsystem& s : subsystems())
    for (RoutineTable family : s.routines)
      for (const RoutineEntry& e : family()) top = std::max(top, e.code);
  for (int32_t code : {-1, INT32_MIN, top + 1, 0x10000, INT32_MAX})
    for (Kind k : {Kind::Command, Kind::Number, Kind::Flag, Kind::Text})
      EXPECT_EQ(find_routine(code, k), nullptr) << code << " " << kind_name(k);
  // `add` is a number only.
  EXPECT_NE(find_routine(code::add, Kind::Number), nullptr);
  for (Kind k : {Kind::Command, Kind::Flag, Kind::Text, Kind::None})
    EXPECT_EQ(find_routine(code::add, k), nullptr) << kind_name(k);
}

TEST(SubsystemTable, RowsAreNamedOnceAndEveryPhaseRunsEachRowAtMostOnce) {
  std::set<std::string> names;
  for (const Subsystem& s : subsystems()) {
    EXPECT_TRUE(names.insert(s.name).second) << s.name;
    EXPECT_EQ(subsystem(s.name), &s);
  }
  EXPECT_EQ(subsystem("no such subsystem"), nullptr);
  // The places newcomers fill stand in the table already.
  for (const char* n : {"sprites", "drawing", "ui", "sound", "music", "devices", "net", "d3"})
    EXPECT_NE(subsystem(n), nullptr) << n;
  for (Phase p : {Phase::Prepare, Phase::Tick, Phase::Pump, Phase::QueueEmpty, Phase::Render,
                  Phase::Teardown, Phase::Release, Phase::Exit}) {
    std::set<const Subsystem*> once;
    for (const Subsystem* s : in_order(p)) EXPECT_TRUE(once.insert(s).second) << s->name;
  }
}

// The run's observable order: the settings are made before the first
// picture; at ticks the files are looked at before the display counts
// down; at the end the files are closed first, then console mode ends,
// then the main window closes.
TEST(SubsystemTable, PhasesKeepTheRunsOrder) {
  auto position = [](Phase p, const char* name) {
    const auto rows = in_order(p);
    for (size_t i = 0; i < rows.size(); ++i)
      if (std::string(rows[i]->name) == name) return int(i);
    return -1;
  };
  EXPECT_EQ(position(Phase::Prepare, "settings"), 0);
  EXPECT_GT(position(Phase::Prepare, "display"), position(Phase::Prepare, "settings"));
  EXPECT_GE(position(Phase::Tick, "files"), 0);
  EXPECT_GT(position(Phase::Tick, "display"), position(Phase::Tick, "files"));
  EXPECT_EQ(position(Phase::Tick, "display") + 1, int(in_order(Phase::Tick).size()));
  EXPECT_EQ(position(Phase::Teardown, "files"), 0);
  EXPECT_GT(position(Phase::Teardown, "console"), position(Phase::Teardown, "files"));
  EXPECT_GT(position(Phase::Teardown, "display"), position(Phase::Teardown, "console"));
  // A row whose entry does nothing is not run in that phase.
  EXPECT_EQ(position(Phase::Tick, "values"), -1);
  EXPECT_EQ(position(Phase::Teardown, "values"), -1);
}

// Each name of code:: is the code of the table's row of that name, and
// every row has a name there.
TEST(ElementCodes, EveryNameIsItsRowsCode) {
  struct Named {
    const char* ident;
    const char* name;
    int32_t code;
  };
#define ZK_NAMED(ident, name, code) Named{#ident, name, code},
  const Named names[] = {ZK_ELEMENT_CODES(ZK_NAMED)};
#undef ZK_NAMED
  std::set<int32_t> codes;
  for (const Named& n : names) {
    SCOPED_TRACE(n.ident);
    const ElementInfo* e = element_by_name(n.name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, n.code);
    codes.insert(n.code);
  }
  for (const ElementInfo& e : all_elements()) EXPECT_EQ(codes.count(e.code), 1u) << e.name;
  EXPECT_EQ(code::box_fill, element_by_name("box_fill")->code);
}

}  // namespace
}  // namespace zk
