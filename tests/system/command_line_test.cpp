#include "system/command_line.h"

#include <gtest/gtest.h>

namespace zk {
namespace {

TEST(CommandWords, QuotesGroupAndAreRemoved) {
  const std::string line = "prog.exe a \"b c\" d\"\"e";
  const struct {
    int n;
    const char* word;
  } cases[] = {{0, "prog.exe"}, {1, "a"}, {2, "b c"}, {3, "d\"e"}, {4, ""}, {-1, ""}, {100, ""}};
  for (const auto& c : cases) EXPECT_EQ(command_word(line, c.n), c.word) << c.n;
}

TEST(CommandWords, SeparatorsAndHighBytes) {
  // Tabs and control characters separate; bytes of 128 and above belong
  // to words; a zero byte ends the line.
  const std::string line = std::string("  \tone\x01two \xE9t\xE9  \"a\tb\"x", 22) + std::string(1, '\0') + " hidden";
  EXPECT_EQ(command_words(line), (std::vector<std::string>{"one", "two", "\xE9t\xE9", "a\tbx"}));
  EXPECT_EQ(command_word("\"unclosed quote here", 0), "unclosed quote here");
  EXPECT_EQ(command_word("", 0), "");
  EXPECT_EQ(command_word("   ", 0), "");
}

}  // namespace
}  // namespace zk
