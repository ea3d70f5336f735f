// The run budget: bounded runs of untrusted programs end like a closed
// window once their blocks and loop rounds are spent, and an unbounded run
// is not cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "image/loader.h"
#include "textformat/text_format.h"
#include "interp/control_flow.h"
#include "interp/stores.h"

namespace zk {
namespace {

std::vector<uint8_t> g_image;

// Loads and compiles `source`, runs it with `budget` and gives the first
// global number.
double run_with_budget(const std::string& source, int64_t budget) {
  g_image = image::assemble_text(source, "budget.zt", ".");
  image::load_image(g_image);
  compile_loaded_program();
  interp::g.stop = 0;
  interp::g.budget = budget;
  interp::run_program();
  interp::g.budget = 0;
  return stores().numbers.get(0);
}

class ExecBudget : public ::testing::Test {
 protected:
  void TearDown() override {
    interp::g.stop = 0;
    interp::g.budget = 0;
    stores().free_all();
  }
};

TEST_F(ExecBudget, EndsProgramsThatWouldNotEnd) {
  struct Case {
    const char* what;
    const char* source;
  };
  const Case cases[] = {
      {"an endless loop",
       "real n\nfunction main\n  body:\n    while\n      while_cond\n        true\n"
       "      while_body\n        n\n          add\n            n\n            1\n"},
      {"an endless loop with an empty body inside a counting one",
       "real n\nfunction main\n  body:\n    repeat\n      repeat_num\n        1E9\n"
       "      while_body\n        n\n          add\n            n\n            1\n"
       "        while\n          while_cond\n            true\n"},
      {"a function calling itself twice per call",
       "real n\nfunction f\n  body:\n    n\n      add\n        n\n        1\n    f\n    f\n"
       "function main\n  body:\n    f\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double n = run_with_budget(c.source, 1000);
    EXPECT_GT(n, 0);
    EXPECT_LE(n, 1000);
    EXPECT_TRUE(interp::g.stop & interp::kStopQuit);
    stores().free_all();
  }
}

TEST_F(ExecBudget, UnspentOrAbsentBudgetLetsTheProgramFinish) {
  const char* source =
      "real n\nfunction main\n  body:\n    repeat\n      repeat_num\n        5000\n"
      "      while_body\n        n\n          add\n            n\n            1\n";
  for (int64_t budget : {int64_t(0), int64_t(1000000)}) {
    SCOPED_TRACE(budget);
    EXPECT_EQ(run_with_budget(source, budget), 5000);
    EXPECT_FALSE(interp::g.stop & interp::kStopQuit);
    stores().free_all();
  }
}

}  // namespace
}  // namespace zk
