#include "system/command_line.h"

namespace zk {

namespace {

// Bytes 1 to 32 separate words; bytes of 128 and above are word characters.
bool is_gap(unsigned char c) { return c >= 1 && c <= 32; }
bool ends_word(unsigned char c) { return c <= 32; }

// Finds the next word from `pos`: returns false past the last word.
bool next_word(std::string_view line, size_t& pos, std::string_view& word) {
  while (pos < line.size() && is_gap(static_cast<unsigned char>(line[pos]))) ++pos;
  // A zero byte ends the line as it ends the system's string.
  if (pos >= line.size() || line[pos] == '\0') return false;
  const size_t start = pos;
  bool quoted = false;
  while (pos < line.size()) {
    const unsigned char c = static_cast<unsigned char>(line[pos]);
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && ends_word(c)) {
      break;
    } else if (c == 0) {
      break;
    }
    ++pos;
  }
  word = line.substr(start, pos - start);
  return true;
}

// Deletes every double quote except that two adjacent ones leave one.
std::string unquote(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '"') {
      out += word[i];
    } else if (i + 1 < word.size() && word[i + 1] == '"') {
      out += '"';
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string command_word(std::string_view line, int n) {
  if (n < 0) return {};
  size_t pos = 0;
  std::string_view word;
  for (int i = 0; i <= n; ++i) {
    if (!next_word(line, pos, word)) return {};
  }
  return unquote(word);
}

std::vector<std::string> command_words(std::string_view line) {
  std::vector<std::string> words;
  size_t pos = 0;
  std::string_view word;
  while (next_word(line, pos, word)) words.push_back(unquote(word));
  return words;
}

}  // namespace zk
