#include "compiler/compiler.h"

#include <gtest/gtest.h>

#include "frame/run_loop.h"
#include "interp/control_flow.h"
#include "interp/stores.h"
#include "platform/large_stack.h"
#include "program_fixture.h"

namespace zk {
namespace {

using test::decl;
using test::el;
using test::global;
using test::local;
using test::num;
using test::slot;

std::vector<uint8_t> g_image;

void load_and_compile(const test::Program& p) {
  g_image = p.image();
  image::load_image(g_image);
  compile_loaded_program();
}

void run(const test::Program& p) {
  load_and_compile(p);
  RunOptions o;
  o.virtual_time = true;
  run_program(o);
}

const ExecItem& at(int32_t i) { return interp::g.items.at(size_t(i)); }

TEST(Compiler, CommandBlockSkipsLeadToTheEndOfTheBlock) {
  // Three commands of 2, 1 and 3 exec items.
  auto p = test::main_program({global(43, 1, {num("1")}), el(9), global(43, 1, {el(40, {num("5")})})},
                              {decl(43, image::kReal, 0)});
  p.reals = {0};
  load_and_compile(p);
  const int32_t h = image::loaded_program().program.records[0].code_start;
  ASSERT_EQ(h, 0);
  EXPECT_EQ(at(h).routine.own_cmd, interp::block_several);
  EXPECT_EQ(at(h).op1, 2);
  EXPECT_EQ(at(h + 1).skip, 6);
  EXPECT_EQ(at(h + 3).skip, 4);
  EXPECT_EQ(at(h + 4).skip, 3);
  EXPECT_EQ(interp::g.main_start, 7);
}

TEST(Compiler, IfLaysOutConditionThenAndElse) {
  auto block = std::vector<test::Node>{global(43, 1, {num("1")}), el(9),
                                       global(43, 1, {el(40, {num("5")})})};
  auto p = test::main_program(
      {el(2, {slot(3, {el(38, {el(65)})}), slot(4, block)})}, {decl(43, image::kReal, 0)});
  p.reals = {0};
  load_and_compile(p);
  // body header (single command), if, two condition items, then-block of 7, else do-nothing.
  EXPECT_EQ(at(0).routine.own_cmd, interp::block_single);
  EXPECT_EQ(at(1).routine.own_cmd, interp::if_routine);
  EXPECT_EQ(at(4).skip, 7);
  EXPECT_EQ(at(11).routine.own_cmd, interp::do_nothing);
  EXPECT_EQ(at(11).skip, 1);
}

TEST(Compiler, SwitchedOffAndMissingPartsCompileToDefaults) {
  // A block whose only command is switched off, and a `while` without a
  // condition: the body never runs.
  test::Node off = global(43, 1, {num("7")});
  off.flags = 0x10;
  auto p = test::main_program({el(2, {slot(4, {off})}),
                               el(6, {slot(8, {global(43, 1, {num("9")})})})},
                              {decl(43, image::kReal, 0)});
  p.reals = {3};
  run(p);
  EXPECT_EQ(stores().numbers.get(0), 3.0);
}

TEST(Compiler, CallWithArgumentAndResult) {
  // f(n) = n * 2 called as a number with n = 21.
  test::Program p;
  p.global = {decl(47, image::kLocal, 0), decl(47, image::kLocal, 3), decl(43, image::kReal, 0)};
  p.local = {decl(47, image::kProgram, 0, {el(53), el(54)}),
             decl(47, image::kProgram, 7,
                  {el(53, {decl(43, image::kReal, 1)}), el(54, {decl(43, image::kReal, 2)})})};
  // PROGRAM 0..6: the main body; PROGRAM 7: f's body.
  p.program = {el(47, {global(43, 2, {global(47, 1, {local(43, 5, {num("21")})})})}),
               el(47, {local(43, 7, {el(41, {local(43, 5), num("2")})})})};
  p.reals = {0, 1, 0};
  run(p);
  EXPECT_EQ(stores().numbers.get(0), 42.0);
  // The frame is gone again: only the globals and the two constants' slots remain.
  EXPECT_EQ(stores().numbers.length(), 3);
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

// `not` applied `depth` times to false, as the condition of an `if` that
// sets the number variable.
test::Program nested_condition(int depth) {
  test::Node cond = el(66);
  for (int i = 0; i < depth; ++i) {
    test::Node n = el(38);
    n.kids.push_back(std::move(cond));
    cond = std::move(n);
  }
  auto p = test::main_program({el(2, {slot(3, {cond}), slot(4, {global(43, 1, {num("1")})})})},
                              {decl(43, image::kReal, 0)});
  p.reals = {0};
  return p;
}

// Compiling and running recurse once per level of nesting; start-up runs
// them on the large stack, and so do these tests.
void run_deep(const test::Program& p) {
  platform::run_on_large_stack([&] { run(p); });
}

TEST(Compiler, NestingToTheLoadersLimitCompilesAndRuns) {
  // not^depth (false): false for an even depth, so the `if` does not set
  // the variable; a dropped condition would take its default, true. The
  // deepest `not` stands at depth + 2 (under the body, `if` and its slot)
  // and has a child, so it may stand at most at the limit - 1.
  const struct {
    int depth;
    double set;
  } cases[] = {{10, 0}, {300, 0}, {301, 1}, {5000, 0}, {image::kMaxNesting - 4, 0},
               {image::kMaxNesting - 3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    run_deep(nested_condition(c.depth));
    EXPECT_EQ(stores().numbers.get(0), c.set);
  }
}

TEST(Compiler, NestingPastTheLoadersLimitIsADamagedImage) {
  const test::Program p = nested_condition(int(image::kMaxNesting) - 2);
  const std::vector<uint8_t> bytes = p.image();
  try {
    image::load_image(bytes);
    ADD_FAILURE() << "loaded";
  } catch (const image::DamagedImage& e) {
    EXPECT_STREQ(e.what(), "PROGRAM items nested deeper than 10000 levels");
  }
}

// The deepest recursion a program can ask for: a function whose own call
// stands at the bottom of an expression nested almost to the loader's
// limit, active 199 times at once (the call depth limit; main is the
// 200th). r = f() where f's result v = 1 + (1 + ... (1 + f())).
TEST(Compiler, DeepNestingInsideTheDeepestRecursionRuns) {
  constexpr int kAdds = int(image::kMaxNesting) - 10;
  test::Node value = global(47, 1);  // the call of f as a number
  for (int i = 0; i < kAdds; ++i) {
    test::Node add = el(39, {num("1")});
    add.kids.push_back(std::move(value));
    value = std::move(add);
  }
  test::Program p;
  p.global = {decl(47, image::kLocal, 0), decl(47, image::kLocal, 3), decl(43, image::kReal, 0)};
  p.local = {decl(47, image::kProgram, 0, {el(53), el(54)}),
             decl(47, image::kProgram, 3, {el(53), el(54, {decl(43, image::kReal, 1)})})};
  p.program = {el(47, {global(43, 2, {global(47, 1)})}), el(47, {local(43, 6, {std::move(value)})})};
  p.reals = {0, 0};
  run_deep(p);
  // The 200th body does not run: its call gives v's initial value, 0.
  EXPECT_EQ(stores().numbers.get(0), 199.0 * kAdds);
}

}  // namespace
}  // namespace zk
