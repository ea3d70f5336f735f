// The lexical layer of the program text format, shared by the assembler and
// the disassembler: lines with their indentation tree, tokens, string
// escapes and hex literals, in both directions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "textformat/text_format.h"

namespace zk::image::text {

struct Token {
  enum Kind { Word, String } kind = Word;
  // For a string: the characters glued to its opening quote ("cs:" for a
  // language variant, "name=" for an attribute, "@" for a use, "x" for a
  // hex literal); empty for a word or a plain string.
  std::string prefix;
  // A word's characters, or a string's body between the quotes with its
  // escapes not yet resolved (they depend on the code page).
  std::string text;
  int line = 0, col = 0;

  bool is_word(std::string_view w) const { return kind == Word && text == w; }
  bool is_plain_string() const { return kind == String && prefix.empty(); }
  bool is_hex() const { return kind == String && prefix == "x"; }
};

// The deepest nesting of lines (and so of items) that the format takes:
// far beyond any real program, and shallow enough for the recursive walks.
inline constexpr size_t kMaxDepth = 2000;

struct Line {
  int line = 0, col = 0;  // position of the first token
  int indent = 0;
  std::vector<Token> tokens;
  std::vector<Line> children;
};

// Splits source into lines of tokens and nests them by indentation.
// Throws SourceError for tabs in indentation, unterminated strings, bad
// escapes and inconsistent indentation.
std::vector<Line> parse_lines(std::string_view source, const std::string& file);

// Resolves a string token's body to bytes. Characters are UTF-8 and are
// converted to code page `cp` (cp < 0: kept as UTF-8 bytes); escapes give
// raw bytes. Throws SourceError for a character the code page cannot show.
std::string string_bytes(const Token& t, int cp, const std::string& file);

// The bytes of a hex literal x"..." (spaces allowed between byte pairs).
std::vector<uint8_t> hex_bytes(const Token& t, const std::string& file);

// Writes bytes as a quoted string that string_bytes() reads back to the same
// bytes under the same code page.
std::string quote(std::string_view bytes, int cp);

// Writes bytes as a hex literal x"..." (pairs separated by spaces in groups).
std::string hex_literal(std::span<const uint8_t> bytes);

// True for [A-Za-z_][A-Za-z0-9_]*.
bool is_identifier(std::string_view s);

}  // namespace zk::image::text

namespace zk::image::text {

// Words with a meaning of their own after an item's head (attributes,
// list settings, flag values): a declared name that is one of them must be
// written quoted.
bool is_reserved_word(std::string_view w);

// The store buffer whose record a declaration of this function code holds
// its initial value in (REAL for numbers, TEXT for texts, ...), or -1.
int pool_buffer_of_code(int32_t code);

}  // namespace zk::image::text
