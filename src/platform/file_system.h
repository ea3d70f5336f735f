// What programs ask of files and volumes beyond reading and writing:
// Windows attribute bits, file times as date numbers, and the size, free
// space, label, serial and type of the volume that holds a folder. All
// paths are Linux paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zk::platform {

inline constexpr uint32_t kAttrReadOnly = 1;
inline constexpr uint32_t kAttrHidden = 2;
inline constexpr uint32_t kAttrSystem = 4;
inline constexpr uint32_t kAttrFolder = 16;
inline constexpr uint32_t kAttrArchive = 32;
inline constexpr uint32_t kAttrTemporary = 256;
inline constexpr uint32_t kAttrCompressed = 2048;
inline constexpr uint32_t kAttrOffline = 4096;

// The attributes of a file or folder. Read-only comes from the owner's
// write permission, hidden from a name beginning with "."; hidden, system
// and archive set by a program are kept in the extended attribute
// "user.zirko.attributes". Without it a file has the archive bit, as a new
// file on Windows does. Nothing when the entry cannot be read.
std::optional<uint32_t> file_attributes(const std::string& path);
// Stores read-only (as permission bits), hidden, system and archive. False
// when the system refuses, or when a hidden name would have to lose its
// dot, or the bits need an extended attribute the file system lacks.
bool set_file_attributes(const std::string& path, uint32_t attributes);

enum class FileTime { Created, Accessed, Modified };
// A file time as a date number: seconds since 1601-01-01 00:00 local time.
// The creation time is the birth time where the file system reports one,
// else the last write time. Nothing when the file cannot be read.
std::optional<double> file_time(const std::string& path, FileTime which);
// Sets one time of a file from a local date number. The creation time
// cannot be set on Linux: false.
bool set_file_time(const std::string& path, FileTime which, double local_date);

// Seconds since 1970 UTC <-> local date numbers.
double local_date_of_unix(int64_t seconds, int64_t nanoseconds);
// The UTC instant of a local date number, as seconds since 1970.
double unix_of_local_date(double local_date);

struct VolumeInfo {
  uint64_t total_bytes = 0;
  uint64_t free_bytes = 0;  // all free bytes, also those kept for the superuser
  uint32_t serial = 0;
  std::string label;  // UTF-8; empty when the volume has none
  int type = 0;       // 0 undetermined, 2 removable, 3 fixed, 4 network, 5 CD-ROM, 6 RAM disk
};
// The volume that holds `folder`; nothing when it cannot be queried.
std::optional<VolumeInfo> volume_info(const std::string& folder);
// Gives the volume that holds `folder` a new label (UTF-8). Only file
// systems that take a label while mounted, and only with the right to do
// so: false otherwise.
bool set_volume_label(const std::string& folder, const std::string& label);

}  // namespace zk::platform
