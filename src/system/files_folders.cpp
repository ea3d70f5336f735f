// The folder, disk, attribute and time elements, and the file operations
// on whole files: create, delete, exists, copy, move, the file list and the
// display names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "compiler/routines.h"
#include "platform/codepage.h"
#include "platform/file_system.h"
#include "platform/win_paths.h"
#include "system/aliases.h"
#include "system/files.h"
#include "values/number_rules.h"
#include "values/text_state.h"
#include "values/text_operands.h"

namespace zk {

namespace {

using files::close_files;
using files::set_error;
using files::state;
using interp::run_flag;
using interp::run_hold;
using interp::run_num;

std::string utf8_of(const Text& t) { return platform::to_utf8(t.view(), text_state().code_page); }

// Sets the error flag and returns false, so an operation can report and leave in one statement.
bool fail() {
  set_error();
  return false;
}

bool is_sep(char c) { return c == '\\' || c == '/'; }

bool is_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates a Linux folder and every missing folder above it; true when the
// folder exists afterwards.
bool make_folder_chain(const std::string& path) {
  if (is_folder(path)) return true;
  // Starts at 1 to pass over the leading slash and runs up to the size so that the full path is
  // made too: "/a/b" creates "/a" at i = 2 and "/a/b" at i = 4.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string prefix = path.substr(0, i);
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  // mkdir also reports EEXIST when a plain file has the name, so the final check makes sure that a
  // folder is there.
  return is_folder(path);
}

// ---- Files and folders

bool folder_create(Text name) {
  close_files();
  std::string n = utf8_of(name);
  while (!n.empty() && is_sep(n.back())) n.pop_back();
  // A name made only of separators is empty by now and fails like an invalid one.
  const std::optional<std::string> path =
      n.empty() || !platform::valid_windows_path(n) ? std::nullopt : platform::linux_path(n);
  if (!path || !make_folder_chain(*path)) return fail();
  return true;
}

bool file_create(Text name) {
  close_files();
  // A trailing separator names a folder, which this operation does not create.
  if (name.empty() || is_sep(char(name.last_char()))) return fail();
  if (files::null_device(name)) return true;  // nothing to create
  const std::optional<std::string> path = files::host_path(name);
  if (!path) return fail();
  int fd = files::read_only_file(*path) ? -1 : open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 && errno == ENOENT) {
    const size_t slash = path->find_last_of('/');
    // Missing folders are created and the open is tried once more. A slash at position 0 means the
    // file lies directly in the root, so there is no folder to make.
    if (slash != std::string::npos && slash > 0 && make_folder_chain(path->substr(0, slash))) {
      fd = open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
  }
  if (fd < 0) {
    // An existing file that cannot be opened still counts as created.
    struct stat st;
    // A read-only file gets here without being opened and keeps its contents. A folder with the
    // name does not count.
    if (stat(path->c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return true;
    return fail();
  }
  if (close(fd) != 0) return fail();
  return true;
}

bool file_delete(Text name) {
  close_files();
  const std::optional<std::string> path = files::host_path(name);
  if (!path || files::read_only_file(*path)) return fail();
  // unlink refuses a folder, so rmdir is tried next; that removes a folder only when it is empty.
  if (unlink(path->c_str()) == 0 || rmdir(path->c_str()) == 0) return true;
  return fail();
}

bool has_wildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The entries of a Linux folder whose names match `pattern`, sorted so that
// lists come out the same on every file system.
std::vector<std::string> matching(const std::string& folder, const std::string& pattern, bool root) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  // A folder that cannot be opened gives an empty list and leaves the error flag alone.
  if (!d) return names;
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    // A drive's root has no "." and ".." entries on Windows.
    if (root && (n == "." || n == "..")) continue;
    if (platform::name_matches(pattern, n)) names.push_back(n);
  }
  closedir(d);
  // Puts "." first and ".." second; the other names follow in byte order, so upper-case ASCII
  // letters come before lower-case ones.
  auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
  std::sort(names.begin(), names.end(), [&rank](const std::string& a, const std::string& b) {
    return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
  });
  return names;
}

// A name split for a directory scan: the folder to read, already as a Linux path, and the last
// component to match in it.
struct Search {
  std::string folder;   // Linux folder
  std::string pattern;  // last component
  bool root = false;
};

std::optional<Search> search_of(const std::string& name) {
  const std::optional<std::string> abs = platform::absolute_path(name);
  if (!abs) return std::nullopt;
  const size_t cut = abs->find_last_of('\\');
  Search s;
  s.pattern = abs->substr(cut + 1);
  // The separator stays with the folder: "C:\docs\*.txt" gives "C:\docs\" and the pattern "*.txt".
  // A drive's root therefore has exactly three characters, as in "C:\", which is what the root
  // test relies on.
  const std::string folder = abs->substr(0, cut + 1);
  s.root = folder.size() == 3;
  const std::optional<std::string> lin = platform::linux_path(folder);
  if (!lin || s.pattern.empty()) return std::nullopt;
  s.folder = *lin;
  return s;
}

bool file_exists(const Text& name) {
  const std::string n = utf8_of(name);
  if (n.size() == 2 && n[1] == ':') {
    // Clearing bit 0x20 turns a lower-case letter into its capital, so 'c' becomes 'C' and index
    // 2. The range test must come before the index is used, since other characters would point
    // outside the drive table.
    const char c = char(n[0] & ~0x20);
    return c >= 'A' && c <= 'Z' && !platform::drives()[size_t(c - 'A')].empty();
  }
  // A drive's root counts as existing when its volume can be queried.
  if (n.size() == 3 && n[1] == ':' && is_sep(n[2])) {
    const std::optional<std::string> lin = platform::linux_path(n);
    return lin && platform::volume_info(*lin).has_value();
  }
  // A search for a name that ends in a separator finds nothing, also when
  // the folder exists.
  if (!n.empty() && is_sep(n.back())) return false;
  const std::optional<Search> s = search_of(n);
  if (!s) return false;
  // Only a name with wildcards needs the folder scan. A plain name is looked up directly with
  // lstat, so a symbolic link counts as existing even when its target is missing.
  if (has_wildcards(s->pattern)) return !matching(s->folder, s->pattern, s->root).empty();
  const std::optional<std::string> lin = platform::linux_path(n);
  struct stat st;
  return lin && lstat(lin->c_str(), &st) == 0;
}

// Copies the file at `from` to the new file `to`; a failed copy leaves no
// partial file behind.
bool copy_file(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (in >= 0) close(in);
    return false;
  }
  // O_EXCL makes the open fail when the target exists, so a copy does not overwrite a file. It
  // also means that the unlink after a failure removes only a file created here.
  const int outfd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  if (outfd < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    // A negative count is a read error and spoils the copy, while 0 is the normal end; both leave
    // the loop.
    if (n < 0) ok = false;
    if (n <= 0) break;
    // write may take fewer bytes than offered, so the rest of the piece is offered again from
    // where it stopped.
    for (ssize_t done = 0; done < n && ok;) {
      const ssize_t w = write(outfd, buf.data() + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  if (ok) {
    // The times are set after the last write, because writing would change the modification time
    // again. A failure here does not fail the copy.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(outfd, times);
  }
  // close stands first so that it runs even when ok is already false; the other way round, the
  // descriptor would stay open after a failed copy.
  ok = (close(outfd) == 0) && ok;
  close(in);
  if (!ok) unlink(to.c_str());
  return ok;
}

// The two files of a copy or move: both files closed, both positions 0.
bool both_paths(std::string& from, std::string& to) {
  // Closing writes out pending bytes, so the operation works on the complete files.
  close_files();
  state().read_pos = state().write_pos = 0;
  const std::optional<std::string> f = files::host_path(state().read_name);
  const std::optional<std::string> t = files::host_path(state().write_name);
  if (!f || !t) return false;
  from = *f;
  to = *t;
  return true;
}

bool file_copy() {
  std::string from, to;
  if (!both_paths(from, to) || !copy_file(from, to)) return fail();
  return true;
}

bool file_move() {
  std::string from, to;
  if (!both_paths(from, to)) return fail();
  struct stat a, b;
  if (lstat(from.c_str(), &a) != 0) return fail();
  if (lstat(to.c_str(), &b) == 0) {
    // The target found case-insensitively is the source itself: a change
    // of case only, to the name as the program wrote it.
    if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return fail();
    const std::string given = utf8_of(state().write_name);
    // The host path may carry the name as found on disk, so the last component is taken from the
    // program's own text. The colon is included because "C:name" has no slash before the name.
    const size_t cut = given.find_last_of("\\/:");
    to = to.substr(0, to.find_last_of('/') + 1) + given.substr(cut == std::string::npos ? 0 : cut + 1);
    return rename(from.c_str(), to.c_str()) == 0 || fail();
  }
  // RENAME_NOREPLACE lets the system refuse a target that appeared after the lstat above, which a
  // plain rename would replace.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // When this plain rename fails, it leaves its own errno, so an EXDEV from it still leads to the
  // copy below.
  if (errno == EINVAL && rename(from.c_str(), to.c_str()) == 0) return true;  // no-replace not supported
  // Across file systems a file is copied and the original deleted.
  if (errno == EXDEV && !S_ISDIR(a.st_mode) && copy_file(from, to)) {
    if (unlink(from.c_str()) == 0) return true;
    // The original could not be deleted, so the copy is removed again and the failed move leaves
    // one file, not two.
    unlink(to.c_str());
  }
  return fail();
}

void file_list(void* holder) {
  Text mask;
  // The mask operand is optional. Without one the mask stays empty and becomes "*.*" below.
  if (interp::self().op1 != 0) run_hold(&mask);
  mask = files::trimmed(mask);
  std::string m = mask.empty() ? std::string("*.*") : utf8_of(mask);
  Text result;
  size_t start = 0;
  // The comparison includes m.size(), and the last piece sets start to one past it, which ends the
  // loop. For "*.txt;*.doc" the pieces start at 0 and 6, and start is then 12 with a size of 11.
  while (start <= m.size()) {
    size_t end = m.find(';', start);
    if (end == std::string::npos) end = m.size();
    const std::string piece = std::string(files::trimmed(Text(m.substr(start, end - start))).view());
    start = end + 1;
    if (piece.empty()) continue;
    const std::optional<Search> s = search_of(piece);
    if (!s) continue;
    // Each piece is sorted by itself and its names are appended in turn, so a file that matches
    // two pieces is listed twice.
    for (const std::string& n : matching(s->folder, s->pattern, s->root)) {
      result.append(files::program_name(n));
      result.append(crlf_text());
    }
  }
  values::text_result(holder) = std::move(result);
}

void get_alias(void* holder) {
  if (state().read_name.empty()) {
    set_error();
    values::text_result(holder).clear();
    return;
  }
  values::text_result(holder) = files::alias_of(state().read_name);
}

void set_alias() {
  const Text alias = files::trimmed(values::run_text());
  // An empty write name stops the test before store_alias is called.
  if (state().write_name.empty() || !files::store_alias(state().write_name, alias)) set_error();
}

void set_folder() {
  const Text name = values::run_text();
  if (!platform::set_current_folder(utf8_of(name))) set_error();
}

void get_folder(void* holder) { values::text_result(holder) = files::program_name(platform::current_folder()); }

// ---- Disks: the volume of the current folder

std::optional<platform::VolumeInfo> current_volume() {
  const std::optional<std::string> lin = platform::linux_path(platform::current_folder());
  std::optional<platform::VolumeInfo> v = lin ? platform::volume_info(*lin) : std::nullopt;
  // The flag is set here, so the callers only have to choose their fallback of 0 or an empty text.
  if (!v) set_error();
  return v;
}

long double disk_size() {
  const auto v = current_volume();
  return v ? static_cast<long double>(v->total_bytes) : 0;
}
long double disk_free() {
  const auto v = current_volume();
  return v ? static_cast<long double>(v->free_bytes) : 0;
}
long double disk_serial() {
  const auto v = current_volume();
  return v ? v->serial : 0;
}
// Asks for the volume itself and does not go through current_volume(), because a missing volume is
// an answer here, type 1, and not an error.
long double disk_type() {
  const std::optional<std::string> lin = platform::linux_path(platform::current_folder());
  const std::optional<platform::VolumeInfo> v = lin ? platform::volume_info(*lin) : std::nullopt;
  return v ? v->type : 1;  // no root folder
}
void get_disk_label(void* holder) {
  const auto v = current_volume();
  values::text_result(holder) = v ? files::program_name(v->label) : Text();
}
void set_disk_label() {
  const Text label = values::run_text();
  const std::optional<std::string> lin = platform::linux_path(platform::current_folder());
  if (!lin || !platform::set_volume_label(*lin, utf8_of(label))) set_error();
}

// ---- Attributes: read from the read file, changed on the write file

template <uint32_t Bit>
bool get_attr() {
  // Both files are closed first, so pending bytes are written before the attributes are read.
  close_files();
  const std::optional<std::string> path = files::host_path(state().read_name);
  const std::optional<uint32_t> a = path ? platform::file_attributes(*path) : std::nullopt;
  if (!a) return fail();
  return (*a & Bit) != 0;
}

template <uint32_t Bit>
void set_attr() {
  // The operand is evaluated before the files are closed, since evaluating it may use them and
  // open them again.
  const bool on = run_flag();
  close_files();
  const std::optional<std::string> path = files::host_path(state().write_name);
  const std::optional<uint32_t> a = path ? platform::file_attributes(*path) : std::nullopt;
  if (!a) {
    set_error();
    return;
  }
  // With attributes 0x20 and Bit 0x01, switching on gives 0x21, while switching off leaves 0x20
  // and ends at the next test.
  const uint32_t want = on ? (*a | Bit) : (*a & ~Bit);
  if (want == *a) return;  // already so: nothing to change, nothing failed
  // The folder and compressed bits can be read but are not passed on to be set, so they are masked
  // out.
  if (!platform::set_file_attributes(*path, want & ~(platform::kAttrFolder | platform::kAttrCompressed))) set_error();
}

// ---- Times: read from the read file, set on the write file

template <platform::FileTime Which>
long double get_time() {
  // Bytes still in the write buffer would change the modification time later, so they are written
  // before the time is read.
  close_files();
  const std::optional<std::string> path = files::host_path(state().read_name);
  const std::optional<double> t = path ? platform::file_time(*path, Which) : std::nullopt;
  if (!t) {
    set_error();
    return 0;
  }
  return *t;
}

template <platform::FileTime Which>
void set_time() {
  const double date = static_cast<double>(run_num());
  // The files must be closed before the time is set; a later flush of pending bytes would replace
  // a modification time set here.
  close_files();
  const std::optional<std::string> path = files::host_path(state().write_name);
  if (!path) {
    set_error();
    return;
  }
  // The write file is created when missing, as every opening of it does.
  const int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  // The descriptor is needed only to create the file. A failed open is not reported by itself, as
  // it also happens for a folder; whether set_file_time succeeds decides.
  if (fd >= 0) close(fd);
  if (!platform::set_file_time(*path, Which, date)) set_error();
}

// ---- Command and flag forms of the operations on names

template <bool (*Op)(Text)>
bool name_flag() {
  // The operation is a template argument, so each one gets its own plain function for the table.
  // Names are trimmed here, before the operation sees them.
  return Op(files::trimmed(values::run_text()));
}
template <bool (*Op)(Text)>
void name_cmd() {
  // The result is dropped because the operation has already set the error flag when it failed.
  Op(files::trimmed(values::run_text()));
}
// file_exists takes its name by reference, so it does not fit the template's parameter type and
// has its own wrapper.
bool exists_flag() { return file_exists(files::trimmed(values::run_text())); }
void copy_cmd() { file_copy(); }
void move_cmd() { file_move(); }

using platform::FileTime;

using namespace routines;

// Operations with both a command and a flag entry do the same work; only the flag form hands the
// result to the program. The folder, temporary, compressed and offline attributes have only a flag
// entry, so they can be read but not set.
const RoutineEntry kFolders[] = {
    command(code::file_create, name_cmd<file_create>),
    flag(code::file_create, name_flag<file_create>),
    command(code::folder_create, name_cmd<folder_create>),
    flag(code::folder_create, name_flag<folder_create>),
    command(code::file_delete, name_cmd<file_delete>),
    flag(code::file_delete, name_flag<file_delete>),
    flag(code::file_exists, exists_flag),
    set_get(code::folder, Kind::Text, set_folder, get_folder),
    number(code::disk_size, disk_size),
    number(code::disk_free, disk_free),
    set_get(code::disk_label, Kind::Text, set_disk_label, get_disk_label),
    number(code::disk_serial, disk_serial),
    number(code::disk_type, disk_type),
    command(code::file_copy, copy_cmd),
    flag(code::file_copy, file_copy),
    command(code::file_move, move_cmd),
    flag(code::file_move, file_move),
    text(code::file_list, file_list),
    set_get(code::file_alias, Kind::Text, set_alias, get_alias),

    set_get(code::attr_readonly, set_attr<platform::kAttrReadOnly>, get_attr<platform::kAttrReadOnly>),
    set_get(code::attr_hidden, set_attr<platform::kAttrHidden>, get_attr<platform::kAttrHidden>),
    set_get(code::attr_system, set_attr<platform::kAttrSystem>, get_attr<platform::kAttrSystem>),
    flag(code::attr_folder, get_attr<platform::kAttrFolder>),
    set_get(code::attr_archive, set_attr<platform::kAttrArchive>, get_attr<platform::kAttrArchive>),
    flag(code::attr_temporary, get_attr<platform::kAttrTemporary>),
    flag(code::attr_compressed, get_attr<platform::kAttrCompressed>),
    flag(code::attr_offline, get_attr<platform::kAttrOffline>),

    set_get(code::file_created, set_time<FileTime::Created>, get_time<FileTime::Created>),
    set_get(code::file_accessed, set_time<FileTime::Accessed>, get_time<FileTime::Accessed>),
    set_get(code::file_modified, set_time<FileTime::Modified>, get_time<FileTime::Modified>),
};

}  // namespace

std::span<const RoutineEntry> folder_routines() { return kFolders; }

}  // namespace zk
