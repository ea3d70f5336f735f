/*
 * Translates between drive-letter paths and Linux paths, and matches names without regard to case.
 * A single process-wide state holds the drive table and the current folder; it fills itself on
 * first use unless set_drives() has supplied a table before. Windows paths go through
 * absolute_path(), which settles drive, current folder and dots, and linux_path() then walks the
 * result on disk, component by component. windows_path() goes the other way by folder prefix
 * alone, without touching the disk.
 */
#include "platform/win_paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/icu.h"
#include "platform/settings.h"
#include "platform/system_paths.h"

namespace zk::platform {

namespace {

// An unset variable and an empty one give the same result.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// mkdir -p of a Linux folder; errors are left to whoever uses the folder.
void make_folders(const std::string& path) {
  // Starting at 1 skips the root slash: "/a/b" makes "/a", then "/a/b". The size test comes first
  // so that the end of the string also counts as a folder.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
  }
}

// A lone "/" survives, since the prefix tests and joins below treat it as a special case.
std::string without_trailing_slash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

struct PathState {
  DriveTable table;
  std::string current;  // Windows form
  // While false, loaded() still has to read the settings.
  bool loaded = false;
};

PathState& state() {
  static PathState s;
  return s;
}

}  // namespace

DriveTable configured_drives() {
  DriveTable t;
  t[25].assign(1, '/');  // (a plain "/" trips a false -Wrestrict of GCC 12)
  t[2] = default_c_folder();
  const Settings settings = Settings::load(settings_path());
  for (int i = 0; i < 26; ++i) {
    const std::string key(1, char('A' + i));
    std::optional<std::string> v = settings.get(kDrivesSection, key);
    // The key "C" wins over "C:"; the second spelling is tried only when the first is absent.
    if (!v) v = settings.get(kDrivesSection, key + ":");
    if (!v) continue;
    // Only absolute folders make sense; a relative one would move with the
    // process's current folder.
    if (v->empty()) {
      t[size_t(i)].clear();
    } else if ((*v)[0] == '/') {
      // A value that is neither empty nor absolute leaves the drive's earlier entry, such as the
      // default for C:, in place.
      t[size_t(i)] = without_trailing_slash(*v);
    }
  }
  // Programs take a C: drive for granted, so its folder is made on first use.
  if (!t[2].empty()) make_folders(t[2]);
  return t;
}

namespace {

// Needs the table in place and the loaded flag set, because windows_path() goes through loaded()
// itself.
void reset_current() {
  PathState& s = state();
  const std::string cwd = current_directory();
  std::optional<std::string> w = cwd.empty() ? std::nullopt : windows_path(cwd);
  if (!w) {
    // The process runs outside every drive: start at the first drive's root.
    for (int i = 0; i < 26 && !w; ++i) {
      if (!s.table[size_t(i)].empty()) w = std::string(1, char('A' + i)) + ":\\";
    }
  }
  // Stays empty when the table has no drive at all; absolute_path() then refuses paths without a
  // drive letter.
  s.current = w.value_or("");
}

PathState& loaded() {
  PathState& s = state();
  if (!s.loaded) {
    // Set before the work below: reset_current() calls windows_path(), which comes back here and
    // would otherwise recurse without end.
    s.loaded = true;
    s.table = configured_drives();
    reset_current();
  }
  return s;
}

// Folds case, then joins surrogate pairs into whole code points, so that '?' in glob() stands for
// one character even outside the basic plane. U16_NEXT moves i forward itself.
std::u32string folded(std::string_view utf8) {
  const std::u16string u = fold_case(utf8);
  std::u32string out;
  out.reserve(u.size());
  for (size_t i = 0; i < u.size();) {
    UChar32 c;
    U16_NEXT(u.data(), i, u.size(), c);
    out.push_back(char32_t(c));
  }
  return out;
}

// Greedy match that remembers only the last star. On a mismatch the star takes one more character
// and matching resumes after it: "*ab" against "aab" fails at the second "a", sets mark to 1 and
// then matches "ab".
bool glob(const std::u32string& p, const std::u32string& n) {
  size_t pi = 0, ni = 0, star = std::u32string::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == U'*') {
      star = pi++;
      mark = ni;
    } else if (star != std::u32string::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  return pi == p.size();
}

int drive_index(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

bool is_sep(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string default_c_folder() {
  std::string base = env("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored like an unset one. Without HOME as well, the result is
  // empty, which means no default C: drive.
  if (base.empty() || base[0] != '/') {
    const std::string home = env("HOME");
    if (home.empty()) return {};
    base = home + "/.local/share";
  }
  return without_trailing_slash(base) + "/zirko/drive_c";
}

const DriveTable& drives() { return loaded().table; }

void set_drives(const DriveTable& table) {
  PathState& s = state();
  // Marks the state as loaded so that a later first use does not replace this table with the
  // settings.
  s.loaded = true;
  s.table = table;
  for (std::string& f : s.table) {
    // windows_path() compares folders as prefixes followed by a slash, so a trailing slash here
    // would break the match.
    if (!f.empty()) f = without_trailing_slash(f);
  }
  reset_current();
}

const std::string& current_folder() { return loaded().current; }

bool set_current_folder(std::string_view path) {
  const std::optional<std::string> abs = absolute_path(path);
  if (!abs) return false;
  const std::optional<std::string> lin = linux_path(*abs);
  struct stat st;
  if (!lin || stat(lin->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // The stored folder changes only after chdir() succeeds, so a failure leaves both current
  // folders as they were.
  if (chdir(lin->c_str()) != 0) return false;
  loaded().current = *abs;
  return true;
}

// With "C:\a\b" current, "..\x" gives "C:\a\x", "C:x" gives "C:\a\b\x", "\x" gives "C:\x", and
// "D:x" gives "D:\x" if D: exists.
std::optional<std::string> absolute_path(std::string_view path) {
  const PathState& s = loaded();
  if (path.empty()) return std::nullopt;
  if (path.size() >= 2 && is_sep(path[0]) && is_sep(path[1])) return std::nullopt;  // UNC

  int drive = -1;
  std::string_view rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    drive = drive_index(path[0]);
    if (drive < 0) return std::nullopt;
    rest = path.substr(2);
  }
  const int current_drive = s.current.empty() ? -1 : drive_index(s.current[0]);
  if (drive < 0) drive = current_drive;
  if (drive < 0 || s.table[size_t(drive)].empty()) return std::nullopt;

  std::vector<std::string> parts;
  auto add = [&parts](std::string_view p) {
    size_t i = 0;
    while (i <= p.size()) {
      size_t j = i;
      while (j < p.size() && !is_sep(p[j])) ++j;
      const std::string_view c = p.substr(i, j - i);
      if (c == "..") {
        // At the root ".." has nothing to remove, so a path cannot climb above its drive.
        if (!parts.empty()) parts.pop_back();
      } else if (!c.empty() && c != ".") {
        parts.emplace_back(c);
      }
      i = j + 1;
    }
  };
  // A path without a root starts at the current folder when that is on the
  // same drive, else at the drive's root.
  if ((rest.empty() || !is_sep(rest[0])) && drive == current_drive) add(std::string_view(s.current).substr(2));
  add(rest);

  std::string out(1, char('A' + drive));
  out += ":\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  return out;
}

std::optional<std::string> linux_path(std::string_view path) {
  const std::optional<std::string> abs = absolute_path(path);
  if (!abs) return std::nullopt;
  std::string out = loaded().table[size_t(drive_index((*abs)[0]))];
  bool lookup = true;  // false once a folder on the way does not exist
  // Skips the "C:\" that absolute_path() always puts in front.
  size_t i = 3;
  while (i < abs->size()) {
    size_t j = abs->find('\\', i);
    if (j == std::string::npos) j = abs->size();
    const std::string comp = abs->substr(i, j - i);
    i = j + 1;
    std::string next = out == "/" ? "/" + comp : out + "/" + comp;
    struct stat st;
    // lstat() lets a symbolic link count as present even when its target is missing. An exact name
    // wins before the folder is searched.
    if (lookup && lstat(next.c_str(), &st) != 0) {
      // If the search finds nothing, later components are appended unchecked, as their parent does
      // not exist.
      lookup = false;
      if (DIR* d = opendir(out.c_str())) {
        while (const dirent* e = readdir(d)) {
          if (names_equal(e->d_name, comp)) {
            next = out == "/" ? std::string("/") + e->d_name : out + "/" + e->d_name;
            lookup = true;
            break;
          }
        }
        closedir(d);
      }
    }
    out = std::move(next);
  }
  return out;
}

std::optional<std::string> windows_path(std::string_view linux) {
  const DriveTable& t = loaded().table;
  const std::string p = without_trailing_slash(std::string(linux));
  if (p.empty() || p[0] != '/') return std::nullopt;
  auto holds = [&p](const std::string& folder) {
    if (folder.empty()) return false;
    if (folder == "/") return true;
    // The character after the prefix must be a slash or the end, so "/home/u" does not hold
    // "/home/user".
    return p.compare(0, folder.size(), folder) == 0 && (p.size() == folder.size() || p[folder.size()] == '/');
  };
  int best = holds(t[25]) ? 25 : -1;
  if (best < 0) {
    for (int i = 0; i < 26; ++i) {
      // The strict comparison gives a tie to the lower drive letter.
      if (holds(t[size_t(i)]) && (best < 0 || t[size_t(i)].size() > t[size_t(best)].size())) best = i;
    }
  }
  if (best < 0) return std::nullopt;
  const std::string& folder = t[size_t(best)];
  // The minimum covers a path equal to the drive's folder: for "/data" it is 5 rather than 6,
  // where substr() would throw, and the result is the bare root.
  std::string rest = folder == "/" ? p.substr(1) : p.substr(std::min(p.size(), folder.size() + 1));
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  return std::string(1, char('A' + best)) + ":\\" + rest;
}

bool valid_windows_path(std::string_view path) {
  for (size_t i = 0; i < path.size(); ++i) {
    switch (path[i]) {
      case '<': case '>': case '"': case '|': case '?': case '*':
        return false;
      case ':':
        if (i != 1 || !std::isalpha(static_cast<unsigned char>(path[0]))) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

bool is_null_device(std::string_view path) {
  // The colon counts as a separator too, so "C:nul" is recognised. "C:\tmp\NUL .txt" is cut to
  // "NUL .txt", then "NUL ", then "NUL".
  const size_t cut = path.find_last_of("\\/:");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name.size() == 3 && (name[0] | 0x20) == 'n' && (name[1] | 0x20) == 'u' && (name[2] | 0x20) == 'l';
}

bool names_equal(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return folded(a) == folded(b);
}

bool name_matches(std::string_view pattern, std::string_view name) {
  const std::u32string p = folded(pattern);
  const std::u32string n = folded(name);
  if (glob(p, n)) return true;
  // "x.*" also matches "x": Windows searches treat a missing extension as
  // an empty one.
  if (p.size() >= 2 && p[p.size() - 2] == U'.' && p.back() == U'*' && n.find(U'.') == std::u32string::npos) {
    // "*.*" against "readme" fails above for want of a dot, then matches here as "*".
    return glob(p.substr(0, p.size() - 2), n);
  }
  // "x." matches "x" and "*." every name without an extension.
  if (!p.empty() && p.back() == U'.' && n.find(U'.') == std::u32string::npos) {
    return glob(p.substr(0, p.size() - 1), n);
  }
  return false;
}

}  // namespace zk::platform
