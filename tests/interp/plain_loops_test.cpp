// Loops made only of arithmetic and list reads keep the loop service
// countdown in a register and look at the stop flags only after the timer
// check. When a message processed there ends the run, they must stop where
// the general loop stops: after the same rounds, with the condition run
// once more (its list read steps the index). A budget sends the same
// program down the general path, which the plain one is compared with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "image/loader.h"
#include "interp/control_flow.h"
#include "interp/stores.h"
#include "textformat/text_format.h"

namespace zk {
namespace {

std::vector<uint8_t> g_image;
int g_pumps = 0;
int g_quit_at_pump = 0;

struct Outcome {
  double rounds;
  int32_t index;  // of the list the loop reads
  int pumps;
  uint32_t stop;
  bool plain;  // the loop compiled to a plain routine
};

// Runs `source` (first global: the round counter; first list: the one the
// condition reads) with a timer message waiting at every loop service and
// the quit arriving with the given pump.
Outcome run_until_quit(const std::string& source, int quit_at_pump, int64_t budget) {
  g_image = image::assemble_text(source, "plain.zt", ".");
  image::load_image(g_image);
  compile_loaded_program();
  g_pumps = 0;
  g_quit_at_pump = quit_at_pump;
  interp::services.timer_pending = [] { return true; };
  interp::services.pump_nowait = [] {
    if (++g_pumps == g_quit_at_pump) interp::g.stop |= interp::kStopQuit;
  };
  bool plain = false;
  for (const ExecItem& it : interp::g.items) {
    plain = plain || it.routine.own_cmd == interp::while_plain || it.routine.own_cmd == interp::repeat_plain;
  }
  interp::g.budget = budget;
  interp::run_program();
  interp::g.budget = 0;
  return Outcome{stores().numbers.get(0), stores().lists.get(0).index, g_pumps, interp::g.stop, plain};
}

class PlainLoops : public ::testing::Test {
 protected:
  void TearDown() override {
    interp::g.stop = 0;
    interp::g.budget = 0;
    interp::services = interp::LoopServices{};
    stores().free_all();
  }
};

TEST_F(PlainLoops, StopAfterTheTimerCheckLikeTheGeneralLoop) {
  struct Case {
    const char* what;
    const char* source;
  };
  const Case cases[] = {
      {"while, its condition stepping a list",
       "real rounds\nlist cells size 7 step 1\n  real cell\nfunction main\n  body:\n    while\n"
       "      while_cond\n        less\n          cell\n          1\n      while_body\n"
       "        rounds\n          add\n            rounds\n            1\n"},
      {"while with two commands, one stepping the list",
       "real rounds\nlist cells size 5 step 2\n  real cell\nreal seen\nfunction main\n  body:\n"
       "    while\n      while_cond\n        less\n          rounds\n          1E9\n"
       "      while_body\n        rounds\n          add\n            rounds\n            1\n"
       "        seen\n          cell\n"},
      {"repeat",
       "real rounds\nlist cells size 3 step 1\n  real cell\nfunction main\n  body:\n    repeat\n"
       "      repeat_num\n        1E9\n      while_body\n        rounds\n          add\n"
       "            rounds\n            cell\n            1\n"},
      {"repeat ending in the round of the quit",
       "real rounds\nlist cells size 3 step 1\n  real cell\nfunction main\n  body:\n    repeat\n"
       "      repeat_num\n        100\n      while_body\n        rounds\n          add\n"
       "            rounds\n            cell\n            1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int quit_at : {1, 2, 3}) {
      SCOPED_TRACE(quit_at);
      const Outcome general = run_until_quit(c.source, quit_at, int64_t(1) << 40);
      stores().free_all();
      interp::g.stop = 0;
      const Outcome plain = run_until_quit(c.source, quit_at, 0);
      stores().free_all();
      interp::g.stop = 0;
      EXPECT_TRUE(plain.plain);
      EXPECT_EQ(plain.stop, general.stop);
      EXPECT_EQ(plain.rounds, general.rounds);
      EXPECT_EQ(plain.index, general.index);
      EXPECT_EQ(plain.pumps, general.pumps);
      EXPECT_GT(general.rounds, 0);
    }
  }
}

}  // namespace
}  // namespace zk
