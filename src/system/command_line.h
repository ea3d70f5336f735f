// The words of a command line as programs see them: words are separated by
// blanks and control characters outside double quotes, and quotes are
// removed afterwards, two adjacent quotes leaving one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zk {

// Word n (0 = the program) of `line`; empty when n is negative or past the
// last word.
std::string command_word(std::string_view line, int n);

// Every word of `line`, in order.
std::vector<std::string> command_words(std::string_view line);

}  // namespace zk
