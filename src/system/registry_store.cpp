/*
 * Keeps registry keys and their values in memory and turns them into settings-file text and back.
 * Keys sit in a map ordered by root number and case-folded path, so lookup, creation and writing
 * all go through the same id. parse() sorts the file's lines into keys and foreign lines, and
 * serialise() writes both back, foreign lines first. update_registry() ties them together: it
 * takes a lock, reads, parses, lets the caller change the store, then replaces the file.
 * load_registry() only reads and takes no lock.
 */
#include "system/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <vector>

#include "platform/icu.h"
#include "platform/settings.h"
#include "platform/file_replace.h"

namespace zk {

namespace {

const char* const kRootNames[kRegistryRoots] = {
    "classes_root", "current_user", "local_machine", "users",
    "performance_data", "current_config", "dyn_data"};

std::string fold(std::string_view s) {
  return platform::fold_case_utf8(s);
}

// The parts of a key path joined by single backslashes: empty parts (a
// leading, trailing or doubled separator) do not count.
std::string normal_path(std::string_view key) {
  // An empty part has end equal to pos and is skipped, so "\A\\B\" comes out as "A\B" and a key of
  // separators alone as the empty path, which stands for the root itself.
  std::string out;
  size_t pos = 0;
  while (pos <= key.size()) {
    size_t end = key.find('\\', pos);
    if (end == std::string_view::npos) end = key.size();
    if (end > pos) {
      if (!out.empty()) out += '\\';
      out.append(key.substr(pos, end - pos));
    }
    pos = end + 1;
  }
  return out;
}

// The file escapes "%", the given specials and control characters as %XX.
std::string escape(std::string_view s, std::string_view specials) {
  // "%" is escaped in every field, which is what lets unescape() reverse the result: "a%" becomes
  // "a%25". The loop takes bytes as unsigned, so UTF-8 bytes from 128 up are not mistaken for
  // control characters and pass unchanged.
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (c < 32 || c == 127 || c == '%' || specials.find(char(c)) != std::string_view::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A "%" that is not followed by two hex digits stays as plain text, so "50%" reads as "50%"
    // while "%3D" reads as "=".
    if (s[i] == '%' && i + 2 < s.size() + 0 && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
      out += char(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A value name as the file writes it: "@" for the unnamed value; a first
// character that would read as a comment, a header or "@" is escaped.
std::string name_field(const std::string& name) {
  // parse() trims the name and splits the line at the first "=", so "=" is escaped throughout and
  // blanks at either end: "a=b " is written as a%3Db%20. A value really named "@" becomes %40 and
  // stays distinct from the unnamed one.
  if (name.empty()) return "@";
  if (name.size() == 1) return escape(name, "=#[@; \t");
  return escape(name.substr(0, 1), "=#[@; \t") + escape(name.substr(1, name.size() - 2), "=") +
         escape(name.substr(name.size() - 1), "= \t");
}

}  // namespace

const char* registry_root_name(int root) {
  // The null result doubles as the range test: create_key() and has_key() use it to refuse a root
  // outside 0..6.
  return root >= 0 && root < kRegistryRoots ? kRootNames[root] : nullptr;
}

std::string RegistryStore::key_id(int root, std::string_view key) {
  // Two spellings of one key get the same id, since separators are normalised before folding. The
  // root number in front keeps equal paths under different roots apart.
  return std::to_string(root) + '\\' + fold(normal_path(key));
}

RegistryStore::Key* RegistryStore::find(int root, std::string_view key) {
  // The pointer returned leads into a std::map node, so it stays valid while other keys are added;
  // parse() relies on this for its current section.
  const auto it = keys_.find(key_id(root, key));
  return it == keys_.end() ? nullptr : &it->second;
}

const RegistryStore::Key* RegistryStore::find(int root, std::string_view key) const {
  const auto it = keys_.find(key_id(root, key));
  return it == keys_.end() ? nullptr : &it->second;
}

bool RegistryStore::has_key(int root, std::string_view key) const {
  return registry_root_name(root) && find(root, key);
}

const RegistryValue* RegistryStore::value(int root, std::string_view key, std::string_view name) const {
  // Null means either a missing key or a missing name. The pointer leads into the store, so it
  // must not be used after the value is removed or the store is gone.
  const Key* k = find(root, key);
  if (!k) return nullptr;
  const auto it = k->values.find(fold(name));
  return it == k->values.end() ? nullptr : &it->second.value;
}

bool RegistryStore::create_key(int root, std::string_view key) {
  if (!registry_root_name(root)) return false;
  // Each prefix of the path gets its own entry: "A\B" creates "A" and then "A\B". An empty path
  // creates the entry of the root itself.
  const std::string path = normal_path(key);
  size_t pos = 0;
  for (;;) {
    const size_t end = path.find('\\', pos);
    const std::string part = path.substr(0, end);
    Key& k = keys_[key_id(root, part)];
    // The path is set only on a new entry, so a later call with other letter case keeps the first
    // spelling.
    if (k.path.empty() && !part.empty()) k.path = part;
    k.root = root;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return true;
}

bool RegistryStore::set(int root, std::string_view key, std::string_view name, RegistryValue v) {
  if (!create_key(root, key)) return false;
  // find() cannot return null here, because create_key() has just made the entry under the same
  // id.
  Key& k = *find(root, key);
  Entry& e = k.values[fold(name)];
  if (e.name.empty()) e.name = std::string(name);
  e.value = std::move(v);
  return true;
}

void RegistryStore::remove_value(int root, std::string_view key, std::string_view name) {
  // A missing key or name is no error. The key itself stays, even when its last value goes.
  if (Key* k = find(root, key)) k->values.erase(fold(name));
}

namespace {

bool is_runtime_key(int root, const std::string& path) {
  return root == kLocalMachine && fold(path) == fold(kRuntimeKey);
}

// The root of a section header's text ("current_user\\Software"), or -1.
int root_of_header(std::string_view inner, std::string_view& path) {
  // Root names are compared exactly, unlike key paths. `path` is set only on a match, is still
  // escaped, and is a view into the caller's text.
  const size_t sep = inner.find('\\');
  const std::string_view root_name = inner.substr(0, sep);
  for (int r = 0; r < kRegistryRoots; ++r) {
    if (root_name != kRootNames[r]) continue;
    path = sep == std::string_view::npos ? std::string_view() : inner.substr(sep + 1);
    return r;
  }
  return -1;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The settings store's form of a value: plain text, numbers in decimal.
std::string plain_value(const RegistryValue& v) {
  // The plain form has no escapes, so a text is cut at its first line break and loses outer blanks
  // to stay on one line.
  if (v.is_number) return std::to_string(v.number);
  std::string t = v.text.substr(0, v.text.find_first_of("\r\n"));
  return std::string(trim_blanks(t));
}

std::optional<uint32_t> plain_number(std::string_view v) {
  // The whole text must be a number within 32 bits. "0x1F" gives 31, while "-1", "12a", "0x" and
  // 4294967296 give no number and are then kept as text.
  int base = 10;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    v.remove_prefix(2);
    base = 16;
  }
  uint32_t n = 0;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), n, base);
  if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size()) return std::nullopt;
  return n;
}

}  // namespace

// One section per key: "[root\\path]", then one line per value: the name
// ("@" for the unnamed value), "=", and either a quoted string or a signed
// decimal number. The runtime's key is the "[machine]" section instead.
std::string RegistryStore::serialise() const {
  std::string out;
  // Blank lines at the end of the foreign lines are left out, because a separator is written
  // before the next section anyway and would otherwise pile up with each rewrite.
  size_t other = other_lines_.size();
  while (other > 0 && trim_blanks(other_lines_[other - 1]).empty()) --other;
  for (size_t i = 0; i < other; ++i) out += other_lines_[i] + '\n';
  for (const auto& [id, k] : keys_) {
    const bool runtime = is_runtime_key(k.root, k.path);
    // Keys that only lead to others are implied by them.
    if (k.values.empty() && !runtime) {
      // If the next entry in id order begins with this id and a backslash, it lies below this key,
      // and create_key() will make this one again when that header is read. An empty key without
      // such a neighbour gets a bare header, or it would be lost.
      const std::string prefix = id + '\\';
      const auto next = keys_.upper_bound(id);
      if (next != keys_.end() && next->first.compare(0, prefix.size(), prefix) == 0) continue;
    }
    if (runtime && k.values.empty()) continue;
    if (!out.empty()) out += '\n';
    if (runtime) {
      out += std::string("[") + platform::kMachineSection + "]\n";
      for (const auto& [folded, e] : k.values) {
        out += std::string(trim_blanks(e.name.substr(0, e.name.find_first_of("=\r\n")))) + '=' +
               plain_value(e.value) + '\n';
      }
      continue;
    }
    out += '[';
    out += kRootNames[k.root];
    // Brackets are escaped so that they cannot be taken for the header's own; backslashes stay, as
    // they separate the parts.
    if (!k.path.empty()) out += '\\' + escape(k.path, "[]");
    out += "]\n";
    for (const auto& [folded, e] : k.values) {
      out += name_field(e.name);
      out += '=';
      if (e.value.is_number) {
        // Numbers from 2147483648 up come out negative: 4294967295 is written as -1, which parse()
        // turns back into the same 32 bits.
        out += std::to_string(int32_t(e.value.number));
      } else {
        out += '"' + escape(e.value.text, "\"") + '"';
      }
      out += '\n';
    }
  }
  return out;
}

RegistryStore RegistryStore::parse(std::string_view text) {
  RegistryStore s;
  enum { Other, Registry, Runtime, Skip } mode = Other;
  Key* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view t = trim_blanks(line);
    if (!t.empty() && t.front() == '[') {
      std::string_view path;
      // A line that begins with "[" and ends with "]" has at least two characters, so size() - 2
      // cannot wrap; a lone "[" fails the test and is skipped as damaged.
      const int root = t.back() == ']' ? root_of_header(t.substr(1, t.size() - 2), path) : -1;
      if (root >= 0) {
        mode = Registry;
        const std::string p = unescape(path);
        s.create_key(root, p);
        // A section that occurs twice leads to the same key, so its values are merged.
        current = s.find(root, p);
        continue;
      }
      if (t == std::string("[") + platform::kMachineSection + "]") {
        mode = Runtime;
        s.create_key(kLocalMachine, kRuntimeKey);
        current = s.find(kLocalMachine, kRuntimeKey);
        continue;
      }
      // A header that looks like a key but is damaged is dropped with its lines.
      mode = t.back() == ']' ? Other : Skip;
    }
    // A foreign header falls through to here and is kept with its lines, inner blanks included;
    // only a trailing carriage return is gone.
    if (mode == Other) {
      s.other_lines_.emplace_back(line);
      continue;
    }
    // Comments and blank lines inside a key's section are not stored, so the next rewrite leaves
    // them out.
    if (mode == Skip || t.empty() || t[0] == '#' || t[0] == ';') continue;
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    const std::string_view raw_name = trim_blanks(t.substr(0, eq));
    const std::string_view raw = trim_blanks(t.substr(eq + 1));
    std::string name;
    RegistryValue v;
    if (mode == Runtime) {
      name = std::string(raw_name);
      // Without quotes the type follows from the look of the value: 42 and 0x2A both become the
      // number 42, anything else is text.
      if (const std::optional<uint32_t> n = plain_number(raw)) {
        v.is_number = true;
        v.number = *n;
      } else {
        v.text = std::string(raw);
      }
    } else {
      // The "@" test looks at the raw field before unescaping, so %40 still names a value called
      // "@".
      name = raw_name == "@" ? std::string() : unescape(raw_name);
      if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
        v.text = unescape(raw.substr(1, raw.size() - 2));
      } else {
        int64_t n = 0;
        const auto r = std::from_chars(raw.data(), raw.data() + raw.size(), n);
        // Both signed and unsigned spellings of 32 bits are accepted, so -1 and 4294967295 give
        // the same number; a line with anything else is dropped.
        if (r.ec != std::errc() || r.ptr != raw.data() + raw.size() || n < INT32_MIN || n > UINT32_MAX) continue;
        v.is_number = true;
        v.number = uint32_t(n);
      }
    }
    // `current` is set whenever the mode becomes Registry or Runtime, so it is not null here. For
    // a repeated name the last line wins, spelling included.
    Entry& e = current->values[fold(name)];
    e.name = name;
    e.value = std::move(v);
  }
  return s;
}

std::string registry_path() { return platform::settings_path(); }

RegistryStore load_registry() {
  std::string text;
  // Every result but Ok gives an empty store, so a caller cannot tell a missing file from an
  // unreadable one; update_registry() does make that difference.
  if (read_whole_file(registry_path(), text) != FileRead::Ok) return {};
  return RegistryStore::parse(text);
}

namespace {

bool make_folders(const std::string& path) {
  // Each prefix ending before a "/" is tried in turn, "/a" and then "/a/b". mkdir errors are
  // ignored because existing folders report one too; the final access check decides.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    (void)::mkdir(path.substr(0, i).c_str(), 0700);
  }
  return ::access(path.c_str(), W_OK) == 0;
}

}  // namespace

bool update_registry(const std::function<bool(RegistryStore&)>& change) {
  const std::string path = registry_path();
  if (path.empty() || !make_folders(platform::settings_folder())) return false;
  // Runs of several programs change the store one after the other.
  const int lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // The lock is on a file of its own because the store's file gets replaced, and a lock on the old
  // file would not hold back a program that opens the new one. Reading must come after it, or
  // another program's change could be overwritten.
  if (lock >= 0) (void)::flock(lock, LOCK_EX);
  std::string text;
  const FileRead r = read_whole_file(path, text);
  // A file that exists but cannot be read stops the change here; going on with empty text would
  // replace its contents. Other results count as a store to start from.
  bool ok = r != FileRead::Failed;
  if (ok) {
    RegistryStore s = RegistryStore::parse(text);
    // When `change` returns false nothing is written and the result is still true.
    if (change(s)) ok = replace_file(path, s.serialise());
  }
  // Closing releases the lock, so it has to wait until the file is replaced.
  if (lock >= 0) ::close(lock);
  return ok;
}

}  // namespace zk
