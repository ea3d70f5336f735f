// Calls of number parameters write their frame in one step and run the
// body in place. Everything a program can see must be as after the general
// call of a frame of numbers and flags: each program here runs once as
// compiled and once with those calls given the general routine back, and
// the two runs must leave the same globals, list indices, stop flags,
// depth count and budget. The programs reach what no program test needs
// to: the depth limit inside the call (with the number store growing
// under the frames), a return and a break inside the body, a parameter
// that is itself such a call or a list element that steps its list, a
// budget running out inside the calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/exec_listing.h"
#include "image/loader.h"
#include "interp/control_flow.h"
#include "interp/stores.h"
#include "interp/variables.h"
#include "textformat/text_format.h"

namespace zk {
namespace {

// Recursion into the depth limit with two number locals, a parameter given
// by a list element, by a fused operator and by another such call, a
// return in the body, a command call whose body breaks, a body of one
// command, and a recursion of two parameters, the second reading the
// first of the caller's frame.
const char* const kProgram =
    "real out = 0\n"
    "real calls = 0\n"
    "real back = 0\n"
    "real nested = 0\n"
    "real tallied = 0\n"
    "real halved = 0\n"
    "real paired = 0\n"
    "list cells size 3 step 1\n"
    "  real cell = 2\n"
    "function main\n"
    "  body:\n"
    "    out\n"
    "      down\n"
    "        n\n"
    "          300\n"
    "    back\n"
    "      add\n"
    "        down\n"
    "          n\n"
    "            cell\n"
    "        down\n"
    "          n\n"
    "            cell\n"
    "    nested\n"
    "      down\n"
    "        n\n"
    "          down\n"
    "            n\n"
    "              5\n"
    "    tally\n"
    "      n\n"
    "        sub\n"
    "          out\n"
    "          1\n"
    "    tally\n"
    "      n\n"
    "        1\n"
    "    paired\n"
    "      pair\n"
    "        n\n"
    "          250\n"
    "        m\n"
    "          1\n"
    "    halved\n"
    "      half\n"
    "        n\n"
    "          add\n"
    "            out\n"
    "            1\n"
    "function down\n"
    "  iparam\n"
    "    real n = 0\n"
    "  oparam\n"
    "    real r\n"
    "  real a = 3\n"
    "  real b = 4\n"
    "  body:\n"
    "    calls\n"
    "      add\n"
    "        calls\n"
    "        1\n"
    "    if\n"
    "      if_cond\n"
    "        greater\n"
    "          n\n"
    "          0\n"
    "      then\n"
    "        r\n"
    "          add\n"
    "            down\n"
    "              n\n"
    "                sub\n"
    "                  n\n"
    "                  1\n"
    "            a\n"
    "      else\n"
    "        r\n"
    "          b\n"
    "        return\n"
    "    r\n"
    "      add\n"
    "        r\n"
    "        0.5\n"
    "function pair\n"
    "  iparam\n"
    "    real n\n"
    "    real m = 9\n"
    "  oparam\n"
    "    real r\n"
    "  real w = 2\n"
    "  body:\n"
    "    if\n"
    "      if_cond\n"
    "        greater\n"
    "          n\n"
    "          0\n"
    "      then\n"
    "        r\n"
    "          add\n"
    "            pair\n"
    "              n\n"
    "                sub\n"
    "                  n\n"
    "                  1\n"
    "              m\n"
    "                add\n"
    "                  m\n"
    "                  n\n"
    "            w\n"
    "      else\n"
    "        r\n"
    "          m\n"
    "function half\n"
    "  iparam\n"
    "    real n\n"
    "  oparam\n"
    "    real r\n"
    "  body:\n"
    "    r\n"
    "      mul\n"
    "        n\n"
    "        0.5\n"
    "function tally\n"
    "  iparam\n"
    "    real n\n"
    "  real unused = 7\n"
    "  body:\n"
    "    tallied\n"
    "      add\n"
    "        tallied\n"
    "        n\n"
    "    if\n"
    "      if_cond\n"
    "        greater\n"
    "          n\n"
    "          2\n"
    "      then\n"
    "        break\n"
    "    tallied\n"
    "      add\n"
    "        tallied\n"
    "        1000\n";

std::vector<uint8_t> g_image;

struct Outcome {
  std::vector<double> numbers;
  int32_t list_index;
  uint32_t stop;
  int depth;
  int64_t budget;
  bool operator==(const Outcome&) const = default;
};

bool is_number_parameters_call(const ExecItem& it) {
  const std::string name = routine_name(it.routine.raw);
  return name.find("(one number parameter") != std::string::npos ||
         name.find("(number parameters)") != std::string::npos;
}

// Compiles the program, gives the calls of one number parameter the
// general routine when `general`, and runs it with `budget`.
Outcome run(const std::string& source, bool general, int64_t budget) {
  g_image = image::assemble_text(source, "calls.zt", ".");
  image::load_image(g_image);
  compile_loaded_program();
  const auto* num = interp::variable_routines(Kind::Number);
  if (general) {
    for (ExecItem& it : interp::g.items) {
      if (!is_number_parameters_call(it)) continue;
      const bool command = routine_name(it.routine.raw).rfind("call_command", 0) == 0;
      it.routine.raw = command ? routine_ptr(interp::call_command_plain) : num->call_value_plain;
    }
  }
  interp::g.stop = 0;
  interp::g.budget = budget;
  interp::run_program();
  Outcome o;
  for (int32_t i = 0; i < stores().numbers.length(); ++i) o.numbers.push_back(stores().numbers.get(i));
  o.list_index = stores().lists.get(0).index;
  o.stop = interp::g.stop;
  o.depth = interp::call_depth;
  o.budget = interp::g.budget;
  return o;
}

class NumberCalls : public ::testing::Test {
 protected:
  void TearDown() override {
    interp::g.stop = 0;
    interp::g.budget = 0;
    interp::call_depth = interp::kCallDepthLimit;
    stores().free_all();
  }
};

TEST_F(NumberCalls, CompiledForEachKindOfParameter) {
  g_image = image::assemble_text(kProgram, "calls.zt", ".");
  image::load_image(g_image);
  compile_loaded_program();
  std::vector<std::string> names;
  for (const ExecItem& it : interp::g.items) {
    if (is_number_parameters_call(it)) names.push_back(routine_name(it.routine.raw));
  }
  const char* const wanted[] = {
      "call_value (number) (one number parameter: const)",
      "call_value (number) (one number parameter: global_list)",
      "call_value (number) (one number parameter: fused sub (local, const))",
      "call_value (number) (one number parameter)",  // its parameter is another call
      "call_command (one number parameter: fused sub (global, const))",
      "call_command (one number parameter: const)",
      "call_value (number) (one number parameter: fused add (global, const))",
      "call_value (number) (number parameters)",
  };
  for (const char* w : wanted) {
    EXPECT_NE(std::find(names.begin(), names.end(), w), names.end()) << w;
  }
}

TEST_F(NumberCalls, LeaveWhatTheGeneralCallLeaves) {
  const Outcome general = run(kProgram, true, 0);
  // The depth limit stopped the recursion: 199 bodies of `down` below main,
  // each adding 3.5 to the result of the one below.
  ASSERT_FALSE(general.numbers.empty());
  EXPECT_EQ(general.numbers[0], 199 * 3.5);
  EXPECT_EQ(general.numbers[5], (199 * 3.5 + 1) * 0.5);
  // 199 bodies of `pair`, each adding 2.
  EXPECT_EQ(general.numbers[6], 199 * 2);
  EXPECT_EQ(general.depth, interp::kCallDepthLimit);
  EXPECT_EQ(general.stop, 0u);
  const Outcome fast = run(kProgram, false, 0);
  EXPECT_EQ(fast, general);
}

TEST_F(NumberCalls, BudgetRunningOutInsideTheCalls) {
  // Budgets that end the run in the first recursion, in the calls with a
  // stepped list element, in the nested call and in the command calls.
  for (const int64_t budget : {1, 2, 57, 200, 202, 250, 400, 1000, 1240, 1245, 1250, 1260, 5000}) {
    SCOPED_TRACE(budget);
    const Outcome general = run(kProgram, true, budget);
    const Outcome fast = run(kProgram, false, budget);
    EXPECT_EQ(fast, general);
  }
}

TEST_F(NumberCalls, OtherFramesKeepTheirRoutines) {
  // A flag in the frame, a parameter left to its declared value before one
  // that is given, a text local, a local list: none of these has the frame
  // the calls of number parameters write; two parameters given have it.
  const char* const source =
      "real out = 0\n"
      "function main\n"
      "  body:\n"
      "    out\n"
      "      with_flag\n"
      "        n\n"
      "          1\n"
      "    out\n"
      "      two\n"
      "        n\n"
      "          1\n"
      "        m\n"
      "          2\n"
      "    out\n"
      "      two\n"
      "        m\n"
      "          2\n"
      "    out\n"
      "      with_text\n"
      "        n\n"
      "          1\n"
      "    out\n"
      "      with_list\n"
      "        n\n"
      "          1\n"
      "function with_flag\n"
      "  iparam\n"
      "    real n\n"
      "  oparam\n"
      "    real r\n"
      "  bool seen = true\n"
      "  body:\n"
      "    r\n"
      "      n\n"
      "function two\n"
      "  iparam\n"
      "    real n = 5\n"
      "    real m\n"
      "  oparam\n"
      "    real r\n"
      "  body:\n"
      "    r\n"
      "      n\n"
      "function with_text\n"
      "  iparam\n"
      "    real n\n"
      "  oparam\n"
      "    real r\n"
      "  text t = \"x\"\n"
      "  body:\n"
      "    r\n"
      "      n\n"
      "function with_list\n"
      "  iparam\n"
      "    real n\n"
      "  oparam\n"
      "    real r\n"
      "  list cells size 2\n"
      "    real cell = 1\n"
      "  body:\n"
      "    r\n"
      "      n\n";
  g_image = image::assemble_text(source, "frames.zt", ".");
  image::load_image(g_image);
  compile_loaded_program();
  std::vector<std::string> calls;
  for (const ExecItem& it : interp::g.items) {
    const std::string name = routine_name(it.routine.raw);
    if (name.rfind("call_value", 0) == 0) calls.push_back(name);
  }
  const std::vector<std::string> wanted = {
      "call_value (number) (numbers and flags)",  // with_flag
      "call_value (number) (number parameters)",  // two, both given
      "call_value (number) (numbers and flags)",  // two, n left out
      "call_value (number)",                      // with_text
      "call_value (number)",                      // with_list
  };
  EXPECT_EQ(calls, wanted);
}

}  // namespace
}  // namespace zk
