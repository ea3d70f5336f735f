#include "compiler/exec_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "compiler/compiler.h"
#include "image/loader.h"
#include "interp/exec.h"
#include "textformat/text_format.h"

namespace zk {
namespace {

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

void compile_source(const std::string& src) {
  static std::vector<uint8_t> image;  // the loaded program points into it
  image = image::assemble_text(src, "listing.zt", ".");
  image::load_image(image);
  compile_loaded_program();
}

// The listing names each item's routine, prints constants as numbers and
// skips with their targets, and marks where the main function starts.
TEST(ExecListing, NamesRoutinesOperandsAndSkipTargets) {
  compile_source(
      "real x = 1\n"
      "function main\n"
      "  body:\n"
      "    x\n"
      "      add\n"
      "        x\n"
      "        2.5\n"
      "    while\n"
      "      while_cond\n"
      "        less\n"
      "          x\n"
      "          10\n"
      "      while_body\n"
      "        x\n"
      "          1\n");
  const std::vector<std::string> l = lines_of(list_exec(interp::g.items, interp::g.main_start));
  ASSERT_EQ(l.size(), interp::g.items.size() + 1);
  EXPECT_EQ(l[0], std::to_string(interp::g.items.size()) + " exec items; the main function starts at " +
                      std::to_string(interp::g.main_start));
  struct Want {
    size_t item;
    const char* text;
  };
  const Want wants[] = {
      {0, "block_several"},
      {1, "assign global = add (global, const)"},
      {2, "fused add (global, const)"},
      {3, "read_global (number)"},
      {4, "number_constant"},
      {4, " 2.5"},
      {5, "while "},
      {6, "fused less (global, const)"},
      {8, " 10  skip +1 -> 9"},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.text);
    ASSERT_LT(w.item + 1, l.size());
    EXPECT_NE(l[w.item + 1].find(w.text), std::string::npos) << l[w.item + 1];
  }
  // Every skip is printed with the index it leads to.
  for (size_t i = 0; i < interp::g.items.size(); ++i) {
    const int32_t skip = interp::g.items[i].skip;
    const std::string& line = l[i + 1];
    if (skip == 0) {
      EXPECT_EQ(line.find("skip"), std::string::npos) << line;
    } else {
      EXPECT_NE(line.find("-> " + std::to_string(int64_t(i) + skip)), std::string::npos) << line;
    }
  }
  const std::string& main_line = l[size_t(interp::g.main_start) + 1];
  EXPECT_EQ(main_line.find(std::to_string(interp::g.main_start) + ">"), main_line.find_first_not_of(' '));
}

// The number functions, mod, pow and the bit operations over single items,
// and over another own routine, become own routines that read their
// operands in place; an assignment of an operator over any operands runs it
// in place.
TEST(ExecListing, NumberFunctionsAndTheirAssignmentsFuse) {
  compile_source(
      "real x = 1\n"
      "list l size 2 index 0 step 1\n"
      "  real e = 3\n"
      "function main\n"
      "  real v = 2\n"
      "  body:\n"
      "    x\n"
      "      add\n"
      "        x\n"
      "        sin\n"
      "          x\n"
      "        mod\n"
      "          e\n"
      "          7\n"
      "    e\n"
      "      mul\n"
      "        sqrt\n"
      "          v\n"
      "        abs\n"
      "          add\n"
      "            v\n"
      "            1\n"
      "    v\n"
      "      pow\n"
      "        sqr\n"
      "          2\n"
      "        v\n"
      "        e\n"
      "    x\n"
      "      bit_xor\n"
      "        x\n"
      "        bit_not\n"
      "          2\n");
  const std::string listing = list_exec(interp::g.items, interp::g.main_start);
  for (const char* want : {"assign global = add (number, first global)", "fused sin (global)", "fused mod (global_list, const)",
                           "assign global_list = mul (number, two operands)", "fused sqrt (local)",
                           "abs (number, own operand)", "pow (number, own)", "fused sqr (const)",
                           "bit_xor (number, own)", "fused bit_not (const)"}) {
    EXPECT_NE(listing.find(want), std::string::npos) << want << " in\n" << listing;
  }
}

// Whatever the compiler emits for the whole-program tests, the listing can
// name: a routine that no table names would show as "?".
TEST(ExecListing, EveryRoutineOfTheProgramTestsHasAName) {
  int programs = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(ZK_SOURCE_DIR) + "/tests/programs")) {
    if (entry.path().extension() != ".zt") continue;
    SCOPED_TRACE(entry.path().filename().string());
    static std::vector<uint8_t> image;
    try {
      image = image::assemble_file(entry.path().string());
    } catch (const image::SourceError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    image::load_image(image);
    try {
      compile_loaded_program();
    } catch (const UnsupportedElement& e) {
      // Only a program written to show that stop may use such an element.
      EXPECT_EQ(entry.path().stem(), "unsupported_element") << e.what();
      continue;
    }
    ++programs;
    for (size_t i = 0; i < interp::g.items.size(); ++i)
      EXPECT_NE(routine_name(interp::g.items[i].routine.raw), "?") << "item " << i;
  }
  EXPECT_GT(programs, 0);
}

}  // namespace
}  // namespace zk
