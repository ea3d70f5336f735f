/*
 * Maps Windows notions of files and volumes onto Linux calls. Attributes are put together from
 * three sources, the permission bits, the name and an extended attribute, and file_attributes also
 * gives set_file_attributes the old state, so that only what differs is written. File times pass
 * through the two date conversions, which apply the local offset valid at the instant concerned.
 * The volume functions query the mounted file system, with the list of labelled block devices as a
 * second source for the label.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

namespace zk::platform {

namespace {

constexpr const char* kAttrName = "user.zirko.attributes";
// The bits kept in the extended attribute.
constexpr uint32_t kStoredBits = kAttrHidden | kAttrSystem | kAttrArchive;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr double kEpochShift = 11644473600.0;

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool dot_name(const std::string& path) {
  const std::string b = base_name(path);
  return !b.empty() && b[0] == '.' && b != "." && b != "..";
}

// The attribute holds the bits as decimal text: hidden and archive, 2 + 32, are stored as 34.
// Nothing when it is absent, empty, too long for the buffer or does not start with a number. Other
// bits are masked off.
std::optional<uint32_t> stored_bits(const std::string& path) {
  char buf[32];
  const ssize_t n = lgetxattr(path.c_str(), kAttrName, buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  // The value comes without a terminator, which strtoul needs; the read left one byte free for it.
  buf[n] = 0;
  char* end = nullptr;
  const unsigned long v = std::strtoul(buf, &end, 10);
  if (end == buf) return std::nullopt;
  return uint32_t(v) & kStoredBits;
}

// Seconds east of UTC at instant t, with summer time included; 0 when the time cannot be
// converted.
int64_t gmt_offset(time_t t) {
  tm parts{};
  if (localtime_r(&t, &parts) == nullptr) return 0;
  return parts.tm_gmtoff;
}

}  // namespace

// Example: a file of mode 0444 without stored bits gives read-only and archive, 1 + 32 = 33; if
// its name begins with a dot, hidden makes it 35.
std::optional<uint32_t> file_attributes(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  uint32_t a = 0;
  const bool folder = S_ISDIR(st.st_mode);
  if (folder) a |= kAttrFolder;
  if (!(st.st_mode & S_IWUSR)) a |= kAttrReadOnly;
  if (const std::optional<uint32_t> s = stored_bits(path)) {
    a |= *s;
  } else if (!folder) {
    // Only when nothing is stored: a stored 0 means that a program cleared the archive bit, and it
    // stays cleared.
    a |= kAttrArchive;
  }
  if (dot_name(path)) a |= kAttrHidden;
  return a;
}

bool set_file_attributes(const std::string& path, uint32_t attributes) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  const std::optional<uint32_t> old = file_attributes(path);
  if (!old) return false;
  if (dot_name(path) && !(attributes & kAttrHidden)) return false;

  const uint32_t want = attributes & kStoredBits;
  // Written only on a change, so that read-only can still be set on file systems without extended
  // attributes.
  if (want != (*old & kStoredBits)) {
    const std::string v = std::to_string(want);
    if (setxattr(path.c_str(), kAttrName, v.data(), v.size(), 0) != 0) return false;
  }
  const bool read_only = attributes & kAttrReadOnly;
  if (read_only != bool(*old & kAttrReadOnly)) {
    mode_t mode = st.st_mode & 07777;
    if (read_only) {
      // Takes write permission from everyone: 0644 becomes 0444.
      mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    } else {
      // Write permission as a new file would get it.
      const mode_t mask = umask(0);
      umask(mask);
      // With umask 022 this adds 0200, so 0444 becomes 0644. The owner's bit is added whatever the
      // umask, because file_attributes judges read-only by it.
      mode |= mode_t(0222 & ~mask) | S_IWUSR;
    }
    if (chmod(path.c_str(), mode) != 0) return false;
  }
  return true;
}

double local_date_of_unix(int64_t seconds, int64_t nanoseconds) {
  // Instant 0 in a zone one hour east of UTC gives 11644473600 + 3600 = 11644477200.
  return double(seconds + gmt_offset(time_t(seconds))) + kEpochShift + double(nanoseconds) / 1e9;
}

double unix_of_local_date(double local_date) {
  const double local = local_date - kEpochShift;
  // The offset depends on the instant it is applied to; two rounds settle
  // it except inside the hour a clock change skips or repeats.
  const double whole = std::floor(local);
  // Written so that NaN fails it too; such values come back unconverted, because casting them to
  // time_t would be undefined.
  if (!(whole > -1e15 && whole < 1e15)) return local;
  time_t guess = time_t(whole) - time_t(gmt_offset(time_t(whole)));
  // Suppose the offset goes from 1 to 2 hours at instant T, and the local time is that of T - 30
  // min, so whole is T + 30 min. The first round uses 2 hours and gives T - 90 min; the offset
  // there is 1 hour, so this round gives T - 30 min.
  guess = time_t(whole) - time_t(gmt_offset(guess));
  return double(guess) + (local - whole);
}

std::optional<double> file_time(const std::string& path, FileTime which) {
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return std::nullopt;
  const statx_timestamp* t = &sx.stx_mtime;
  if (which == FileTime::Accessed) t = &sx.stx_atime;
  // The mask tells whether the file system filled in the birth time; if not, t stays at the
  // modification time.
  if (which == FileTime::Created && (sx.stx_mask & STATX_BTIME)) t = &sx.stx_btime;
  return local_date_of_unix(t->tv_sec, t->tv_nsec);
}

bool set_file_time(const std::string& path, FileTime which, double local_date) {
  if (which == FileTime::Created) return false;
  const double u = unix_of_local_date(local_date);
  if (!(u > -1e15 && u < 1e15)) return false;
  // floor keeps the fraction positive before 1970 too: -0.25 becomes second -1 and 750000000 ns.
  const double whole = std::floor(u);
  timespec times[2];
  // Leaves the time that was not asked for as it is. Element 0 is the access time, element 1 the
  // modification time.
  times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
  timespec& t = times[which == FileTime::Accessed ? 0 : 1];
  t.tv_sec = time_t(whole);
  t.tv_nsec = long(std::min(999999999.0, (u - whole) * 1e9));
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool set_volume_label(const std::string& folder, const std::string& label) {
  // One byte of the zeroed buffer has to remain as the terminator.
  if (label.size() >= FSLABEL_MAX) return false;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[FSLABEL_MAX] = {};
  std::memcpy(buf, label.data(), label.size());
  const bool ok = ioctl(fd, FS_IOC_SETFSLABEL, buf) == 0;
  close(fd);
  return ok;
}

std::optional<VolumeInfo> volume_info(const std::string& folder) {
  struct statfs fs;
  if (statfs(folder.c_str(), &fs) != 0) return std::nullopt;
  VolumeInfo v;
  // Block counts are in units of f_frsize; f_bsize stands in when that is 0.
  v.total_bytes = uint64_t(fs.f_blocks) * uint64_t(fs.f_frsize ? fs.f_frsize : fs.f_bsize);
  v.free_bytes = uint64_t(fs.f_bfree) * uint64_t(fs.f_frsize ? fs.f_frsize : fs.f_bsize);
  int fsid[2];
  static_assert(sizeof fsid == sizeof fs.f_fsid);
  std::memcpy(fsid, &fs.f_fsid, sizeof fsid);
  // Folds the file system's 64-bit id into 32 bits. If that gives 0, the device number is used
  // instead.
  v.serial = uint32_t(fsid[0]) ^ uint32_t(fsid[1]);
  if (v.serial == 0) {
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) v.serial = uint32_t(st.st_dev) ^ uint32_t(uint64_t(st.st_dev) >> 32);
  }
  switch (uint64_t(fs.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
      v.type = 4;
      break;
    case ISOFS_SUPER_MAGIC:
      v.type = 5;
      break;
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
      v.type = 6;
      break;
    default:
      v.type = 3;
  }

  // The label: asked of the file system itself where it answers, else
  // found among the labelled block devices.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    char label[FSLABEL_MAX + 1] = {};
    // The length is bounded in case the label fills its field without a terminator.
    if (ioctl(fd, FS_IOC_GETFSLABEL, label) == 0) v.label = std::string(label, strnlen(label, FSLABEL_MAX));
    close(fd);
  }
  struct stat here;
  if (v.label.empty() && stat(folder.c_str(), &here) == 0) {
    if (DIR* d = opendir("/dev/disk/by-label")) {
      while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        struct stat dev;
        const std::string link = std::string("/dev/disk/by-label/") + e->d_name;
        // Each entry is a link to a block device. The right one is the device whose own number
        // equals the device number of the folder's file system.
        if (stat(link.c_str(), &dev) != 0 || !S_ISBLK(dev.st_mode) || dev.st_rdev != here.st_dev) continue;
        // udev writes unusual bytes as \xHH.
        std::string name;
        for (const char* p = e->d_name; *p; ++p) {
          if (p[0] == '\\' && p[1] == 'x' && std::isxdigit(uint8_t(p[2])) && std::isxdigit(uint8_t(p[3]))) {
            name.push_back(char(std::strtoul(std::string(p + 2, 2).c_str(), nullptr, 16)));
            // Together with the loop's own step this passes all four characters, so My\x20Disk
            // becomes My Disk.
            p += 3;
          } else {
            name.push_back(*p);
          }
        }
        v.label = name;
        break;
      }
      closedir(d);
    }
  }
  return v;
}

}  // namespace zk::platform
