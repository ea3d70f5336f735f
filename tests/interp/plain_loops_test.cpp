// Loops made only of arithmetic and list reads keep the loop service
// countdown in a register and look at the stop flags only after the timer
// check. When a message processed there ends the run, they must stop where
// the general loop stops: after the same rounds, with the condition run
// once more (its list read steps the index). A budget sends the same
// program down the general path, which the plain one is compared with.
// Loops of fused commands find their operands' slots once: a timer check
// that moves the number store, or takes the list records away, must not
// leave them writing where the slots were. Counting loops keep their
// counter in a register: a timer check that sets it, or a command that
// writes it, must be seen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/fuse_loops.h"
#include "image/loader.h"
#include "interp/control_flow.h"
#include "interp/stores.h"
#include "textformat/text_format.h"

namespace zk {
namespace {

std::vector<uint8_t> g_image;
int g_pumps = 0;
int g_quit_at_pump = 0;

// What the message processing of the timer check does besides the quit.
enum class Pump {
  Nothing,
  MoveNumbers,  // grows the number store (its buffer moves) and shrinks it back
  DropLists,    // removes every list record at the first check
  SetCounter,   // adds 1000 to the first global
};
Pump g_pump = Pump::Nothing;

enum class Form { General, Plain, Fused, Counting };

bool is_counting_loop(const void* routine) {
  for (const auto& [r, name] : fused_loop_names())
    if (r == routine) return name.find("counting") != std::string::npos;
  return false;
}

struct Outcome {
  double rounds;
  int32_t index;  // of the list the loop reads
  double last;    // the last global
  int pumps;
  uint32_t stop;
  Form form;  // what the loop compiled to
};

// Runs `source` (first global: the round counter; first list: the one the
// condition reads) with a timer message waiting at every loop service and
// the quit arriving with the given pump.
Outcome run_until_quit(const std::string& source, int quit_at_pump, int64_t budget, Pump pump) {
  g_image = image::assemble_text(source, "plain.zt", ".");
  image::load_image(g_image);
  compile_loaded_program();
  g_pumps = 0;
  g_quit_at_pump = quit_at_pump;
  g_pump = pump;
  interp::services.timer_pending = [] { return true; };
  interp::services.pump_nowait = [] {
    if (++g_pumps == g_quit_at_pump) interp::g.stop |= interp::kStopQuit;
    if (g_pump == Pump::MoveNumbers) {
      auto& n = stores().numbers;
      const int32_t len = n.length();
      n.push_copies(0, n.capacity() + 1);
      n.pop(n.length() - len);
    } else if (g_pump == Pump::DropLists) {
      stores().lists.pop(stores().lists.length());
    } else if (g_pump == Pump::SetCounter) {
      stores().numbers.set(0, stores().numbers.get(0) + 1000);
    }
  };
  Form form = Form::General;
  for (const ExecItem& it : interp::g.items) {
    const auto r = it.routine.own_cmd;
    if (r == interp::while_plain || r == interp::repeat_plain) form = Form::Plain;
    if (is_fused_loop(it.routine.raw)) form = is_counting_loop(it.routine.raw) ? Form::Counting : Form::Fused;
  }
  interp::g.budget = budget;
  interp::run_program();
  interp::g.budget = 0;
  const auto& n = stores().numbers;
  return Outcome{n.get(0), stores().lists.get(0).index, n.get(n.length() - 1), g_pumps, interp::g.stop, form};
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
    Form form;
    Pump pump = Pump::Nothing;
  };
  // A while of fused commands over list elements with steps and a local.
  const char* const fused_while =
      "real rounds\nlist cells size 5 step 2\n  real cell\nreal sum\nfunction main\n  body:\n    f\n"
      "function f\n  real t = 0.5\n  body:\n    while\n      while_cond\n        less\n"
      "          rounds\n          1E9\n      while_body\n        cell\n          add\n"
      "            cell\n            t\n        t\n          mul\n            t\n            1.5\n"
      "        sum\n          sub\n            sum\n            cell\n"
      "        rounds\n          add\n            rounds\n            1\n";
  // A repeat of fused commands, one setting the index from the list's own element.
  const char* const fused_repeat =
      "real rounds\nlist cells size 4 step 3\n  real cell = 1\nreal last\nfunction main\n  body:\n"
      "    repeat\n      repeat_num\n        1E9\n      while_body\n        cells.index\n"
      "          cell\n        cell\n          add\n            cell\n            rounds\n"
      "        rounds\n          add\n            rounds\n            1\n        last\n          cell\n";
  // Counting loops: from an index setting by the counter, down in a
  // function, and with a command that writes the counter too.
  const char* const counting_index =
      "real rounds\nlist cells size 5 step 2\n  real cell\nreal sum\nfunction main\n  body:\n    while\n"
      "      while_cond\n        less\n          rounds\n          1E9\n      while_body\n"
      "        cells.index\n          rounds\n        sum\n          add\n            sum\n"
      "            cell\n        rounds\n          add\n            rounds\n            1\n";
  const char* const counting_down =
      "real rounds\nlist cells size 3 step 1\n  real cell\nreal last\nfunction main\n  body:\n    f\n"
      "function f\n  real k = 1E9\n  body:\n    while\n      while_cond\n        greater\n"
      "          k\n          0.5\n      while_body\n        rounds\n          add\n"
      "            rounds\n            1\n        last\n          k\n        k\n          sub\n"
      "            k\n            0.25\n";
  const char* const counting_written =
      "real rounds\nlist cells size 4\n  real cell\nreal last\nfunction main\n  body:\n    while\n"
      "      while_cond\n        less_equal\n          rounds\n          1E9\n      while_body\n"
      "        cells.index\n          rounds\n        rounds\n          sub\n            rounds\n"
      "            1\n        cell\n          rounds\n        last\n          rounds\n"
      "        rounds\n          add\n            rounds\n            3\n";
  const Case cases[] = {
      {"while of fused commands", fused_while, Form::Counting},
      {"while of fused commands, the number store moving at each timer check", fused_while, Form::Counting,
       Pump::MoveNumbers},
      {"while of fused commands, its list records gone at the first timer check", fused_while, Form::Counting,
       Pump::DropLists},
      {"counting from an index setting", counting_index, Form::Counting},
      {"counting from an index setting, the timer check setting the counter", counting_index, Form::Counting,
       Pump::SetCounter},
      {"counting from an index setting, the number store moving", counting_index, Form::Counting,
       Pump::MoveNumbers},
      {"counting from an index setting, its list records gone", counting_index, Form::Counting, Pump::DropLists},
      {"counting down a local", counting_down, Form::Counting},
      {"counting down a local, the number store moving", counting_down, Form::Counting, Pump::MoveNumbers},
      {"counting, a command writing the counter", counting_written, Form::Counting},
      {"counting, a command writing the counter, the timer check setting it", counting_written,
       Form::Counting, Pump::SetCounter},
      {"repeat of fused commands", fused_repeat, Form::Fused},
      {"repeat of fused commands, the number store moving", fused_repeat, Form::Fused, Pump::MoveNumbers},
      {"repeat of fused commands, its list records gone", fused_repeat, Form::Fused, Pump::DropLists},
      {"while, its condition stepping a list",
       "real rounds\nlist cells size 7 step 1\n  real cell\nfunction main\n  body:\n    while\n"
       "      while_cond\n        less\n          cell\n          1\n      while_body\n"
       "        rounds\n          add\n            rounds\n            1\n", Form::Fused},
      {"while with two commands, one stepping the list",
       "real rounds\nlist cells size 5 step 2\n  real cell\nreal seen\nfunction main\n  body:\n"
       "    while\n      while_cond\n        less\n          rounds\n          1E9\n"
       "      while_body\n        rounds\n          add\n            rounds\n            1\n"
       "        seen\n          cell\n", Form::Fused},
      {"repeat",
       "real rounds\nlist cells size 3 step 1\n  real cell\nfunction main\n  body:\n    repeat\n"
       "      repeat_num\n        1E9\n      while_body\n        rounds\n          add\n"
       "            rounds\n            cell\n            1\n", Form::Plain},
      {"repeat ending in the round of the quit",
       "real rounds\nlist cells size 3 step 1\n  real cell\nfunction main\n  body:\n    repeat\n"
       "      repeat_num\n        100\n      while_body\n        rounds\n          add\n"
       "            rounds\n            cell\n            1\n", Form::Plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int quit_at : {1, 2, 3}) {
      SCOPED_TRACE(quit_at);
      const Outcome general = run_until_quit(c.source, quit_at, int64_t(1) << 40, c.pump);
      stores().free_all();
      interp::g.stop = 0;
      const Outcome plain = run_until_quit(c.source, quit_at, 0, c.pump);
      stores().free_all();
      interp::g.stop = 0;
      EXPECT_EQ(plain.form, c.form);
      EXPECT_EQ(plain.stop, general.stop);
      EXPECT_EQ(plain.rounds, general.rounds);
      EXPECT_EQ(plain.index, general.index);
      EXPECT_EQ(plain.last, general.last);
      EXPECT_EQ(plain.pumps, general.pumps);
      EXPECT_GT(general.rounds, 0);
    }
  }
}

}  // namespace
}  // namespace zk
