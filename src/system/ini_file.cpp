/*
 * Keeps an INI file as a list of raw lines and changes only the lines an edit touches. Parsing
 * splits the bytes into lines and sets aside the line break style, the final break and the UTF-8
 * mark, which serialising puts back. Nothing is indexed: lookups and edits walk the lines and
 * classify them anew as headers or keys, so inserting or erasing a line leaves no other record to
 * update. The disk functions read the whole file on each call and work on a fresh object; a write
 * replaces the file only when the resulting text differs.
 */
#include "system/ini_file.h"

#include "platform/codepage.h"
#include "platform/file_replace.h"

namespace zk {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// What the system's strings can carry into one line: up to the first zero
// byte and never a line break, which would start a line of its own.
std::string_view one_line(std::string_view s) {
  // The explicit length 3 is needed because the set begins with a zero byte; built from the bare
  // literal, the view would be empty and nothing would be cut.
  const size_t end = s.find_first_of(std::string_view("\0\r\n", 3));
  return end == std::string_view::npos ? s : s.substr(0, end);
}

}  // namespace

IniFile IniFile::parse(std::string_view bytes, int code_page) {
  IniFile f(code_page);
  // Editors on this system may mark a file as UTF-8; the mark is kept but
  // must not hide the first section.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    f.bom_ = true;
    bytes.remove_prefix(3);
  }
  // The first line break decides the style for the whole file; text without one gets CR LF.
  const size_t first_break = bytes.find('\n');
  f.eol_ = first_break != std::string_view::npos && first_break > 0 && bytes[first_break - 1] == '\r'
               ? "\r\n"
               : first_break != std::string_view::npos ? "\n" : "\r\n";
  // Tells "a\nb" from "a\nb\n", which both give two lines. Empty input counts as ended, so the
  // first lines added to a new file get a final break.
  f.final_eol_ = bytes.empty() || bytes.back() == '\n';
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f.lines_.emplace_back(line);
    pos = end + 1;
  }
  return f;
}

std::string IniFile::serialise() const {
  std::string out = bom_ ? "\xEF\xBB\xBF" : "";
  for (size_t i = 0; i < lines_.size(); ++i) {
    out += lines_[i];
    if (i + 1 < lines_.size() || final_eol_) out += eol_;
  }
  return out;
}

// Compares byte by byte after lowering in the file's code page, so names of different length never
// match.
bool IniFile::same(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const uint8_t x = platform::to_lower_byte(uint8_t(a[i]), code_page_);
    const uint8_t y = platform::to_lower_byte(uint8_t(b[i]), code_page_);
    if (x != y) return false;
  }
  return true;
}

// Text behind the bracket is ignored and a missing bracket is tolerated: "[ Main ] x" and "[Main"
// both give "Main". "[]" is still a header, with an empty name, and so ends the section before it.
// The view points into the line passed in.
std::optional<std::string_view> IniFile::header_of(std::string_view line) {
  line = trim(line);
  if (line.empty() || line[0] != '[') return std::nullopt;
  line.remove_prefix(1);
  const size_t close = line.find(']');
  return trim(close == std::string_view::npos ? line : line.substr(0, close));
}

// The first equals sign ends the key: "a = b=c" gives "a". Comments, headers, lines without the
// sign and lines with nothing before it give no key, so edits pass over them.
std::optional<std::string_view> IniFile::key_of(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return std::nullopt;
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view key = trim(t.substr(0, eq));
  if (key.empty()) return std::nullopt;
  return key;
}

size_t IniFile::section_end(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && !header_of(lines_[i])) ++i;
  return i;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
  for (size_t h = 0; h < lines_.size(); ++h) {
    const auto name = header_of(lines_[h]);
    if (!name || !same(*name, section)) continue;
    const size_t end = section_end(h);
    for (size_t i = h + 1; i < end; ++i) {
      const auto k = key_of(lines_[i]);
      if (!k || !same(*k, key)) continue;
      const std::string_view line = lines_[i];
      // This finds the same equals sign as key_of, since only blanks were trimmed before it.
      std::string_view v = trim(line.substr(line.find('=') + 1));
      // The size test keeps a lone quote character from counting as both ends. Blanks inside the
      // quotes survive, as trimming came first.
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      return std::string(v);
    }
    return std::nullopt;  // only the first section of a name counts
  }
  return std::nullopt;
}

std::vector<std::string> IniFile::section_names() const {
  std::vector<std::string> names;
  for (const std::string& l : lines_) {
    if (const auto name = header_of(l)) names.emplace_back(*name);
  }
  return names;
}

std::vector<std::string> IniFile::key_names(std::string_view section) const {
  std::vector<std::string> names;
  for (size_t h = 0; h < lines_.size(); ++h) {
    const auto name = header_of(lines_[h]);
    if (!name || !same(*name, section)) continue;
    const size_t end = section_end(h);
    for (size_t i = h + 1; i < end; ++i) {
      if (const auto k = key_of(lines_[i])) names.emplace_back(*k);
    }
    break;
  }
  return names;
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
  section = one_line(section);
  key = one_line(key);
  value = one_line(value);
  for (size_t h = 0; h < lines_.size(); ++h) {
    const auto name = header_of(lines_[h]);
    if (!name || !same(*name, section)) continue;
    const size_t end = section_end(h);
    size_t last_key = h;
    for (size_t i = h + 1; i < end; ++i) {
      const auto k = key_of(lines_[i]);
      if (!k) continue;
      last_key = i;
      if (same(*k, key)) {
        // Keeps the key's spelling from the file, but not blanks around it or quotes. The new text
        // is complete before the assignment overwrites the bytes k points to.
        lines_[i] = std::string(*k) + "=" + std::string(value);
        return;
      }
    }
    // Behind the section's last key, so that blank lines and comments that
    // separate it from the next section stay where they are.
    if (last_key + 1 == lines_.size()) final_eol_ = true;
    // In a section without keys last_key is still the header, so the entry goes directly below it.
    lines_.insert(lines_.begin() + std::ptrdiff_t(last_key + 1),
                  std::string(key) + "=" + std::string(value));
    return;
  }
  // Sets the new section off with one blank line, unless the file is empty or already ends in one.
  if (!lines_.empty() && !trim(lines_.back()).empty()) lines_.emplace_back();
  lines_.push_back("[" + std::string(section) + "]");
  lines_.push_back(std::string(key) + "=" + std::string(value));
  final_eol_ = true;
}

void IniFile::remove_key(std::string_view section, std::string_view key) {
  for (size_t h = 0; h < lines_.size(); ++h) {
    const auto name = header_of(lines_[h]);
    if (!name || !same(*name, section)) continue;
    // The section's end is computed anew on each pass because every erase moves it up; i stays put
    // then, as the next line has moved into its place.
    for (size_t i = h + 1; i < section_end(h);) {
      const auto k = key_of(lines_[i]);
      if (k && same(*k, key)) {
        lines_.erase(lines_.begin() + std::ptrdiff_t(i));
      } else {
        ++i;
      }
    }
  }
}

void IniFile::remove_section(std::string_view section) {
  // After an erase h is not advanced, so a section of the same name directly behind is removed
  // too.
  for (size_t h = 0; h < lines_.size();) {
    const auto name = header_of(lines_[h]);
    if (name && same(*name, section)) {
      const size_t end = section_end(h);
      lines_.erase(lines_.begin() + std::ptrdiff_t(h), lines_.begin() + std::ptrdiff_t(end));
      // The blank lines that set off the last section go with it.
      if (h == lines_.size()) {
        while (!lines_.empty() && trim(lines_.back()).empty()) lines_.pop_back();
        h = lines_.size();
      }
    } else {
      ++h;
    }
  }
}

namespace {

// Names as the reader's buffer holds them: each with a zero byte, two zero
// bytes at the end, the last name cut when the buffer is full.
std::string name_list(const std::vector<std::string>& names) {
  constexpr size_t kRoom = kIniValueMax - 1;  // characters before the two final zeros
  std::string out;
  size_t used = 0;
  for (const std::string& n : names) {
    const std::string_view name = one_line(n);
    // A name costs its length plus one zero byte in the reader's buffer, though CR LF is appended
    // here. With kRoom at 4094, a first name of 4094 characters fits whole and one of 5000 is cut
    // to 4094.
    if (used + name.size() + 1 <= kRoom + 1) {
      out += name;
      out += "\r\n";
      used += name.size() + 1;
      continue;
    }
    // used can reach 4095, one more than kRoom, and the unsigned subtraction would then wrap.
    const size_t fit = used < kRoom ? kRoom - used : 0;
    if (fit > 0) {
      out += name.substr(0, fit);
      out += "\r\n";
    }
    break;
  }
  return out;
}

}  // namespace

std::string ini_read(const std::string& path, std::string_view section, std::string_view key,
                     std::string_view fallback, int code_page) {
  std::string bytes;
  const bool readable = read_whole_file(path, bytes) == FileRead::Ok;
  const IniFile f = IniFile::parse(bytes, code_page);
  // An empty section is tested first, so the key is then ignored. Neither list uses the fallback.
  if (section.empty()) return name_list(f.section_names());
  if (key.empty()) return name_list(f.key_names(section));
  std::optional<std::string> v = readable ? f.value(section, key) : std::nullopt;
  std::string r = v ? std::move(*v) : std::string(fallback);
  // The zero byte cut comes before the length limit, and both apply to the fallback as well.
  r = std::string(std::string_view(r).substr(0, r.find('\0')));
  if (r.size() > kIniValueMax) r.resize(kIniValueMax);
  return r;
}

bool ini_storable(std::string_view section, std::string_view key, std::optional<std::string_view> value) {
  const std::string_view line_breaks("\0\r\n", 3);
  return section.find_first_of(line_breaks) == std::string_view::npos &&
         section.find(']') == std::string_view::npos && key.find_first_of(line_breaks) == std::string_view::npos &&
         key.find('=') == std::string_view::npos &&
         (!value || value->find_first_of(line_breaks) == std::string_view::npos);
}

bool ini_write(const std::string& path, std::string_view section, std::string_view key,
               std::optional<std::string_view> value, int code_page) {
  // Must come before set, which would silently shorten such texts at the break instead of refusing
  // them.
  if (!ini_storable(section, key, value)) return false;
  std::string bytes;
  const FileRead r = read_whole_file(path, bytes);
  // A file that exists but cannot be read is never replaced by a new one.
  if (r == FileRead::Failed) return false;
  const bool exists = r == FileRead::Ok;
  IniFile f = IniFile::parse(bytes, code_page);
  // An empty key deletes the section even when a value is given. Deleting from a file that does
  // not exist succeeds without creating it.
  if (key.empty()) {
    if (!exists) return true;
    f.remove_section(section);
  } else if (!value) {
    if (!exists) return true;
    f.remove_key(section, key);
  } else {
    f.set(section, key, *value);
  }
  const std::string out = f.serialise();
  if (exists && out == bytes) return true;
  return replace_file(path, out);
}

}  // namespace zk
