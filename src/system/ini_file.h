// INI files as programs keep their settings in them: "[section]" headers
// and "key=value" lines. Names compare without regard to case; everything
// the program does not change (comments, blank lines, other lines, the
// line endings) stays as it was when the file is written back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

class IniFile {
 public:
  // `code_page` decides which bytes are letters of which case.
  explicit IniFile(int code_page = 1252) : code_page_(code_page) {}
  static IniFile parse(std::string_view bytes, int code_page);

  std::string serialise() const;

  // The value of `key` in the first section named `section`, its blanks
  // trimmed and one pair of enclosing quotes removed; nothing when missing.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  // The names of all sections, and of the keys of the first section named
  // `section` (empty when there is none), in file order.
  std::vector<std::string> section_names() const;
  std::vector<std::string> key_names(std::string_view section) const;

  // Stores the value under the key, replacing the key's first line or
  // adding one at the end of the section; a missing section is added at
  // the end of the file.
  void set(std::string_view section, std::string_view key, std::string_view value);
  // Deletes every line of the key in every section of that name.
  void remove_key(std::string_view section, std::string_view key);
  // Deletes every section of that name with all its lines.
  void remove_section(std::string_view section);

 private:
  bool same(std::string_view a, std::string_view b) const;
  // The section a line opens, or nothing.
  static std::optional<std::string_view> header_of(std::string_view line);
  // The key of a key line, or nothing.
  static std::optional<std::string_view> key_of(std::string_view line);
  // Index of the line behind the section opened at `header` (the next
  // header or the end).
  size_t section_end(size_t header) const;

  int code_page_;
  std::vector<std::string> lines_;
  std::string eol_ = "\r\n";
  bool final_eol_ = true;  // the last line ends with a line break
  bool bom_ = false;       // the file starts with a UTF-8 byte order mark
};

// The profile-string reader and writer over an INI file on disk. Empty
// section or key names stand for absent ones, as the elements pass them.
inline constexpr size_t kIniValueMax = 4095;

// With section and key: the key's value (cut at a zero byte and to 4095
// characters), else `fallback`. With the section empty: every section's
// name; with the key empty: every key's name of the section; each name is
// followed by CR LF, as many as fit the reader's 4096-byte buffer.
std::string ini_read(const std::string& path, std::string_view section, std::string_view key,
                     std::string_view fallback, int code_page);

// Whether the file can hold the value under the key in the section so that
// reading gives it back: no line break or zero byte in any of them, no ]
// in the section name, no = in the key.
bool ini_storable(std::string_view section, std::string_view key, std::optional<std::string_view> value);

// Without a key the section is deleted; without a value (nullopt) the key.
// A failing write leaves the file as it was; false then, also for what the
// file cannot hold (ini_storable).
bool ini_write(const std::string& path, std::string_view section, std::string_view key,
               std::optional<std::string_view> value, int code_page);

}  // namespace zk
