/*
 * Writes go through replace_file, which resolves links, fills a temporary file beside the target,
 * flushes it and renames it into place, in that order. Reads go through read_whole_file, which
 * tells an absent file from one that cannot be read. same_file compares what two paths lead to,
 * not their spelling.
 */
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace zk {

namespace {

// write may take only part of the data, so this goes on from where it stopped. A signal just
// repeats the call; a result of 0 counts as failure, as looping on it might never end.
bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// Follows symbolic links so that the rename replaces the file they name,
// not the link. A missing file keeps its own name.
std::string resolved(const std::string& path) {
  char buf[PATH_MAX];
  std::string p = path;
  // readlink fails on anything that is not a link, which ends the walk. The limit stops links that
  // point at each other.
  for (int hops = 0; hops < 16; ++hops) {
    const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf - 1);
    if (n < 0) break;
    std::string target(buf, size_t(n));
    if (target.empty()) break;
    // A relative target is relative to the link's folder: /a/b pointing to c gives /a/c.
    if (target[0] != '/') {
      const size_t slash = p.rfind('/');
      target = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + target;
    }
    p = target;
  }
  return p;
}

}  // namespace

bool replace_file(const std::string& path, std::string_view data, void (*probe)(size_t)) {
  if (path.empty()) return false;
  const std::string target = resolved(path);
  // In the target's own folder, because rename cannot cross file systems.
  std::string tmp = target + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  struct stat st{};
  mode_t mode;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is put back at once. With 022 a new file
    // gets 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = ::fchmod(fd, mode) == 0;
  if (probe) {
    for (size_t i = 0; ok && i < data.size(); ++i) {
      probe(i);
      ok = write_all(fd, data.data() + i, 1);
    }
    if (ok) probe(data.size());
  } else {
    ok = ok && write_all(fd, data.data(), data.size());
  }
  // Without this flush the rename could reach the disk before the contents.
  ok = ok && ::fsync(fd) == 0;
  // close comes first in the expression so that it runs even after a failure.
  ok = ::close(fd) == 0 && ok;
  if (ok && probe) probe(data.size() + 1);
  if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder's entry.
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

FileRead read_whole_file(const std::string& path, std::string& out) {
  out.clear();
  if (path.empty()) return FileRead::Missing;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed;
  struct stat st{};
  // A folder can be opened for reading, so the kind of file is checked here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileRead::Failed;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      // Drops what was read before the error.
      out.clear();
      return FileRead::Failed;
    }
    if (n == 0) break;
    out.append(buf, size_t(n));
  }
  ::close(fd);
  return FileRead::Ok;
}

// Device and inode together identify a file. False when either path does not exist.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace zk
