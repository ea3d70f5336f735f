// Every form of every element in the table can be compiled: a family
// registers a routine for it, or the kind compilers build it in place. The
// few that cannot yet are listed below with the reason; a program using one
// of them stops at compile time with a message naming the element.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/element_codes.h"
#include "compiler/element_table.h"
#include "compiler/routines.h"
#include "image/loader.h"
#include "interp/control_flow.h"
#include "interp/exec.h"
#include "program_fixture.h"

namespace zk {
namespace {

struct Exception {
  int32_t code;
  Kind kind;
  const char* reason;
};

// Element forms that have no routine, each with why.
const Exception kWithoutRoutine[] = {
    {code::color, Kind::Number, "where its colour number is stored in a program image is not known"},
};

constexpr Kind kSlotKinds[] = {Kind::Command, Kind::Number, Kind::Flag,  Kind::Text,
                               Kind::Picture, Kind::Background, Kind::Sound, Kind::Music,
                               Kind::Map,     Kind::Sprite};

std::string label(int32_t code, Kind k) {
  const ElementInfo* e = element_by_code(code);
  return std::to_string(code) + " " + (e && e->name ? e->name : "?") + " as " + kind_name(k);
}

bool excepted(int32_t code, Kind k) {
  for (const Exception& x : kWithoutRoutine)
    if (x.code == code && x.kind == k) return true;
  return false;
}

TEST(ElementRoutines, EveryFormHasARoutineOrIsAListedException) {
  std::vector<std::string> missing;
  for (const ElementInfo& e : all_elements()) {
    for (Kind k : kSlotKinds) {
      if (element_form(e, k) == nullptr) continue;
      if (find_routine(e.code, k) != nullptr || compiled_in_place(e.code, k)) continue;
      if (!excepted(e.code, k)) missing.push_back(label(e.code, k));
    }
  }
  std::string list;
  for (const std::string& m : missing) list += "\n  " + m;
  EXPECT_TRUE(missing.empty()) << missing.size() << " element forms without a routine:" << list;
}

// An exception is dropped as soon as its routine exists, and names a form
// the table has; each has its reason.
TEST(ElementRoutines, ExceptionsAreStillMissingAndNamedOnce) {
  std::set<std::pair<int32_t, Kind>> seen;
  for (const Exception& x : kWithoutRoutine) {
    SCOPED_TRACE(label(x.code, x.kind));
    const ElementInfo* e = element_by_code(x.code);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(element_form(*e, x.kind), nullptr) << "no such form";
    EXPECT_EQ(find_routine(x.code, x.kind), nullptr) << "has a routine now: drop the exception";
    EXPECT_FALSE(compiled_in_place(x.code, x.kind)) << "compiled in place: drop the exception";
    EXPECT_TRUE(x.reason != nullptr && x.reason[0] != '\0');
    EXPECT_TRUE(seen.insert({x.code, x.kind}).second) << "listed twice";
  }
}

// The codes the kind compilers build themselves: a registered routine for
// one of them would never be called.
TEST(ElementRoutines, CodesCompiledInPlaceRegisterNoRoutine) {
  for (const ElementInfo& e : all_elements())
    for (Kind k : kSlotKinds)
      if (compiled_in_place(e.code, k)) EXPECT_EQ(find_routine(e.code, k), nullptr) << label(e.code, k);
}

std::vector<uint8_t> g_image;

void load_and_compile(const test::Program& p) {
  g_image = p.image();
  image::load_image(g_image);
  compile_loaded_program();
}

// Some form without a routine, in a kind the test can place as a command's
// operand: a command itself, or a number assigned to a variable.
const Exception* first_missing(Kind k) {
  for (const Exception& x : kWithoutRoutine) {
    if (x.kind != k) continue;
    const ElementForm* f = element_form(*element_by_code(x.code), k);
    if (f && f->value == Kind::None) return &x;
  }
  return nullptr;
}

// A command deep inside a block (the then block of an if).
test::Program as_command(int32_t code) {
  return test::main_program({test::el(code::if_, {test::slot(code::then, {test::el(code)})})});
}
// A number operand of an operator in an assignment.
test::Program as_number(int32_t code) {
  auto p = test::main_program(
      {test::global(code::real, 1, {test::el(code::add, {test::num("1"), test::el(code)})})},
      {test::decl(code::real, image::kReal, 0)});
  p.reals = {0};
  return p;
}

TEST(ElementRoutines, AnElementWithoutARoutineStopsTheCompileNamingIt) {
  struct Case {
    int32_t code;
    Kind kind;
    test::Program program;
    std::string names;  // what the message must contain
  };
  std::vector<Case> cases;
  if (const Exception* x = first_missing(Kind::Command))
    cases.push_back({x->code, Kind::Command, as_command(x->code), element_by_code(x->code)->name});
  if (const Exception* x = first_missing(Kind::Number))
    cases.push_back({x->code, Kind::Number, as_number(x->code), element_by_code(x->code)->name});
  // Codes of the language without a row are refused in any kind.
  for (int32_t c : {831, 904, 929}) {
    ASSERT_TRUE(element_without_row(c));
    cases.push_back({c, Kind::Command, as_command(c), "code " + std::to_string(c)});
    cases.push_back({c, Kind::Number, as_number(c), "code " + std::to_string(c)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(label(c.code, c.kind));
    try {
      load_and_compile(c.program);
      ADD_FAILURE() << "compiled";
    } catch (const UnsupportedElement& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(e.kind(), c.kind);
      const std::string what = e.what();
      EXPECT_NE(what.find(c.names), std::string::npos) << what;
      EXPECT_NE(what.find(std::string(" as a ") + kind_name(c.kind)), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
}

// What the compiler cannot compile for want of something in the tree is
// still dropped without a word: a variable code that refers to nothing, an
// element in a kind it has no form in, an element missing its operand, a
// code no element has.
TEST(ElementRoutines, MalformedItemsAreStillDroppedSilently) {
  const std::vector<test::Node> malformed[] = {
      {test::el(code::real, {test::num("1")})},
      {test::el(code::text_const)},
      {test::el(code::add)},
      {test::el(code::not_)},
      {test::el(4999)},
  };
  for (const auto& body : malformed) {
    SCOPED_TRACE(body[0].code);
    EXPECT_NO_THROW(load_and_compile(test::main_program(body)));
    // The body compiled to a do-nothing block.
    const int32_t start = image::loaded_program().program.records[0].code_start;
    EXPECT_EQ(interp::g.items.at(size_t(start)).routine.own_cmd, interp::do_nothing);
  }
}

}  // namespace
}  // namespace zk
