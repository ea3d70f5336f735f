/*
 * Keeps small text settings in memory as sections of keys and moves them to and from an ini-style
 * file. load reads the file and hands the text to parse; serialise turns the maps back into text,
 * which save writes out. Changes made by set and remove reach the disk only through save. Comment
 * lines are not stored, so loading and saving a file drops them.
 */
#include "platform/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace zk::platform {

namespace {

// An unset variable and an empty one look the same to the callers.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// Creates every missing folder of `path`.
bool make_folders(const std::string& path) {
  if (path.empty()) return false;
  // Starts at 1 so that the leading '/' of an absolute path does not yield an empty name. "/a/b"
  // makes "/a", then "/a/b".
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also what mkdir gives for a plain file of that name, so the end result is checked to
  // be a folder.
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a failure, since retrying it could loop forever.
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

std::string settings_folder() {
  if (std::string d = env("ZIRKO_CONFIG_HOME"); !d.empty()) return d;
  // A relative XDG_CONFIG_HOME is ignored and HOME is tried instead.
  if (std::string x = env("XDG_CONFIG_HOME"); !x.empty() && x[0] == '/') return x + "/zirko";
  if (std::string h = env("HOME"); !h.empty()) return h + "/.config/zirko";
  return {};
}

std::string settings_path() {
  const std::string folder = settings_folder();
  return folder.empty() ? std::string() : folder + "/settings.ini";
}

// Keys ahead of the first header go into the section with the empty name. A section that appears
// twice is merged, and the last value of a repeated key wins.
Settings Settings::parse(const std::string& text) {
  Settings s;
  std::string section;
  const std::string_view all(text);
  size_t at = 0;
  // Lines end at '\n'; a last line without one counts.
  while (at < all.size()) {
    const size_t nl = all.find('\n', at);
    const size_t end = nl == std::string_view::npos ? all.size() : nl;
    const std::string_view line = trim(all.substr(at, end - at));
    at = nl == std::string_view::npos ? all.size() : nl + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      // A header without its closing bracket is skipped, and the section before it stays in force.
      if (line.back() == ']') section = std::string(trim(line.substr(1, line.size() - 2)));
      continue;
    }
    // Only the first '=' splits the line: "a=b=c" gives key "a" and value "b=c".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    if (key.empty()) continue;
    s.sections_[section][std::string(key)] = std::string(trim(line.substr(eq + 1)));
  }
  return s;
}

Settings Settings::load(const std::string& path) {
  if (path.empty()) return {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  // Read to the end in steps, whatever size the file claims.
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the loop as the end of the file does, and the text read so far is parsed.
    if (n <= 0) break;
    text.append(buf, size_t(n));
  }
  ::close(fd);
  return parse(text);
}

std::optional<std::string> Settings::get(const std::string& section, const std::string& key) const {
  const auto s = sections_.find(section);
  if (s == sections_.end()) return std::nullopt;
  const auto k = s->second.find(key);
  if (k == s->second.end()) return std::nullopt;
  return k->second;
}

std::optional<uint32_t> Settings::get_u32(const std::string& section, const std::string& key) const {
  const std::optional<std::string> v = get(section, key);
  if (!v || v->empty()) return std::nullopt;
  const char* first = v->data();
  const char* last = first + v->size();
  int base = 10;
  // "0x409" is read in base 16 and gives 1033. A bare "0x" stays in base 10, stops at the 'x' and
  // gives nothing.
  if (v->size() > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
    first += 2;
    base = 16;
  }
  uint32_t n = 0;
  const auto r = std::from_chars(first, last, n, base);
  // The whole value must be used up and fit 32 bits: "12a" and "4294967296" both give nothing.
  if (r.ec != std::errc() || r.ptr != last) return std::nullopt;
  return n;
}

void Settings::set(const std::string& section, const std::string& key, const std::string& value) {
  sections_[section][key] = value;
}

void Settings::remove(const std::string& section, const std::string& key) {
  const auto s = sections_.find(section);
  if (s == sections_.end()) return;
  s->second.erase(key);
  // An emptied section goes too, so no bare header is left behind.
  if (s->second.empty()) sections_.erase(s);
}

std::string Settings::serialise() const {
  std::string out;
  // The maps are sorted, so equal stores give equal text whatever order the keys were set in.
  for (const auto& [name, keys] : sections_) {
    if (keys.empty()) continue;
    if (!out.empty()) out += '\n';
    out += '[' + name + "]\n";
    for (const auto& [k, v] : keys) out += k + '=' + v + '\n';
  }
  return out;
}

bool Settings::save(const std::string& path) const {
  const size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos) return false;
  if (slash > 0 && !make_folders(path.substr(0, slash))) return false;
  // The temporary file sits in the target's folder because rename cannot cross file systems.
  std::string tmp = path + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  // The data must be on disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  const bool written = write_all(fd, serialise()) && ::fsync(fd) == 0;
  // Closed in a statement of its own, so that a failed write does not leak the descriptor.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace zk::platform
