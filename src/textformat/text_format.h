// The program text format: a readable, diff-friendly source form of a
// program image. assemble_* turns source into image bytes; disassemble()
// turns any valid image back into source such that assembling it gives the
// same bytes. The format itself is described in docs/text-format.md.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zk::image {

// A fault in a source text, located by file, line and column (1-based).
// what() is "file:line:column: message".
class SourceError : public std::runtime_error {
 public:
  SourceError(const std::string& file, int line, int column, const std::string& message)
      : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) +
                           ": " + message),
        file_(file), line_(line), column_(column), message_(message) {}
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  int column() const { return column_; }
  const std::string& message() const { return message_; }

 private:
  std::string file_;
  int line_, column_;
  std::string message_;
};

// Assembles source text. file_name is used in messages; data files named in
// the source are looked up relative to base_dir. Throws SourceError.
std::vector<uint8_t> assemble_text(std::string_view source, const std::string& file_name,
                                   const std::string& base_dir);

// Reads and assembles a source file; data files are relative to its folder.
// Throws SourceError (also for an unreadable source file, at line 0).
std::vector<uint8_t> assemble_file(const std::string& path);

// Writes an image as source text. Throws DamagedImage for an invalid image.
std::string disassemble(std::span<const uint8_t> image);

}  // namespace zk::image
