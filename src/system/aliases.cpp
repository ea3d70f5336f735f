/*
 * Looks up and edits file display names in a folder's ALIASES.INI. Both public functions split the
 * program path, find the INI beside the file, read it into a list of lines and walk that list
 * while tracking whether the current line lies in the wanted language section. alias_of tries one
 * section per language until a value turns up; store_alias changes the list and writes the whole
 * file back. Nothing is cached between calls, and the code page and languages come from shared
 * state.
 */
#include "system/aliases.h"

#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frame/language.h"
#include "platform/codepage.h"
#include "platform/win_paths.h"
#include "system/files.h"
#include "values/text_state.h"

namespace zk::files {

namespace {

// Limit in bytes, used twice: longer alias values are cut to it, and an INI whose absolute UTF-8
// path is longer counts as having no path.
constexpr size_t kMaxValue = 1023;

// Strips bytes 0 to 32 at both ends. The unsigned casts keep bytes of 128 and above, which would
// be negative in a signed char, from counting as blanks.
std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && uint8_t(s[a]) <= 32) ++a;
  while (b > a && uint8_t(s[b - 1]) <= 32) --b;
  return std::string(s.substr(a, b - a));
}

// Keys and sections compare as the profile functions do: ignoring case in
// the program's code page.
bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const int cp = text_state().code_page;
  for (size_t i = 0; i < a.size(); ++i) {
    if (platform::to_lower_byte(uint8_t(a[i]), cp) != platform::to_lower_byte(uint8_t(b[i]), cp)) return false;
  }
  return true;
}

// Splits at line feeds and drops one carriage return before each, so both line ending styles read
// alike. `exists` is false when the file cannot be opened, which tells that case from an empty
// file.
std::vector<std::string> read_lines(const std::string& path, bool& exists) {
  std::ifstream in(path, std::ios::binary);
  exists = bool(in);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The trimmed name of a section header, or nothing for other lines. Text after the first closing
// bracket is ignored: "[ LANGID 9 ] x" gives "LANGID 9".
std::optional<std::string> section_of(std::string_view line) {
  const std::string t = trim(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  const size_t close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  return trim(std::string_view(t).substr(1, close - 1));
}

// The key of a "key=value" line, or nothing.
std::optional<std::string> key_of(std::string_view line, std::string* value = nullptr) {
  // The first equals sign divides the line, so a value may hold more of them: "a.txt = b=c" gives
  // the key "a.txt" and the value "b=c".
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  if (value) *value = trim(line.substr(eq + 1));
  return trim(line.substr(0, eq));
}

std::string section_name(int row) { return "LANGID " + std::to_string(language_row(row).id); }

struct Split {
  std::string folder;  // with its separator
  std::string file;
};

// Cuts after the last slash or backslash; a colon counts only when there is neither, so "C:a.txt"
// gives "C:" and "a.txt". The separator stays with the folder because ini_path appends the INI
// name directly.
Split split(std::string_view name) {
  size_t cut = name.find_last_of("\\/");
  if (cut == std::string_view::npos) cut = name.find_last_of(':');
  if (cut == std::string_view::npos) return {"", std::string(name)};
  return {std::string(name.substr(0, cut + 1)), std::string(name.substr(cut + 1))};
}

// The Linux path of the folder's ALIASES.INI, or nothing.
std::optional<std::string> ini_path(const std::string& folder) {
  const Text ini(folder + "ALIASES.INI");
  const std::optional<std::string> abs =
      platform::absolute_path(platform::to_utf8(ini.view(), text_state().code_page));
  if (!abs || abs->size() > kMaxValue) return std::nullopt;
  return platform::linux_path(*abs);
}

}  // namespace

Text alias_of(const Text& name) {
  const Split parts = split(name.view());
  std::string result = parts.file;
  // The fallback name loses only its last extension: "a.tar.gz" becomes "a.tar".
  if (const size_t dot = result.find_last_of('.'); dot != std::string::npos) result.resize(dot);

  const std::optional<std::string> path = ini_path(parts.folder);
  if (!path) return Text(result);
  bool exists = false;
  const std::vector<std::string> lines = read_lines(*path, exists);
  if (!exists) return Text(result);

  // Searches from the top and through repeated sections of the same name. An entry with an empty
  // value ends the search of this language, and the loop below then moves on to the next one.
  auto lookup = [&](int row) -> std::optional<std::string> {
    const std::string wanted = section_name(row);
    bool inside = false;
    for (const std::string& line : lines) {
      if (const std::optional<std::string> sec = section_of(line)) {
        inside = same(*sec, wanted);
        continue;
      }
      std::string value;
      if (inside) {
        if (const std::optional<std::string> k = key_of(line, &value); k && same(*k, parts.file)) {
          // The profile functions take the first entry of a key.
          if (value.size() > kMaxValue) value.resize(kMaxValue);
          return value;
        }
      }
    }
    return std::nullopt;
  };

  const LanguageState& lang = language_state();
  // The first three rows may coincide, which only repeats a search; the loop after them adds each
  // remaining row once.
  std::vector<int> order = {lang.current_index, lang.startup_index, kEnglishIndex};
  for (int i = 0; i < kLanguageCount; ++i) {
    if (i != order[0] && i != order[1] && i != order[2]) order.push_back(i);
  }
  for (const int row : order) {
    // A language index outside the table must not reach language_row through section_name.
    if (row < 0 || row >= kLanguageCount) continue;
    const std::optional<std::string> v = lookup(row);
    if (v && !v->empty()) return Text(*v);
  }
  return Text(result);
}

bool store_alias(const Text& name, const Text& alias) {
  const Split parts = split(name.view());
  const std::optional<std::string> path = ini_path(parts.folder);
  // A name ending in a separator has no file part and so no key to store.
  if (!path || parts.file.empty()) return false;
  bool exists = false;
  std::vector<std::string> lines = read_lines(*path, exists);

  const std::string wanted = section_name(language_state().current_index);
  const std::string entry = parts.file + "=" + std::string(alias.view());
  bool inside = false, found_section = false, done = false;
  // Within the section this moves to just after its last line that is not blank, so blank lines
  // before the next header stay below a new entry. With the header at index 0, an entry at 1 and a
  // blank at 2, the new line goes in at 2.
  size_t insert_at = lines.size();
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    if (const std::optional<std::string> sec = section_of(lines[i])) {
      if (inside) break;  // end of our section: the key was not in it
      inside = same(*sec, wanted);
      if (inside) {
        found_section = true;
        insert_at = i + 1;
      }
      continue;
    }
    if (!inside) continue;
    if (const std::optional<std::string> k = key_of(lines[i]); k && same(*k, parts.file)) {
      if (alias.empty()) {
        // Erasing shifts the later indices, which does no harm as `done` ends the loop before
        // another line is read.
        lines.erase(lines.begin() + ptrdiff_t(i));
      } else {
        lines[i] = entry;
      }
      done = true;
    } else if (!trim(lines[i]).empty()) {
      insert_at = i + 1;
    }
  }
  if (!done) {
    // Returns before the write, so removing an absent entry neither creates nor touches the file.
    if (alias.empty()) return true;  // nothing to remove
    if (found_section) {
      lines.insert(lines.begin() + ptrdiff_t(insert_at), entry);
    } else {
      lines.push_back("[" + wanted + "]");
      lines.push_back(entry);
    }
  }

  // Replaced as a whole, so a failed write leaves the old names in place.
  std::string text;
  // Every line gets CR LF, whatever ended it when it was read.
  for (const std::string& l : lines) text += l + "\r\n";
  return replace_file(*path, text);
}

}  // namespace zk::files
