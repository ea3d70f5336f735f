// The Windows-style file system that programs see: drive letters mapped to
// Linux folders, backslash paths, a current folder, and names that match
// case-insensitively the way programs made on Windows expect. Every path
// here is UTF-8; callers convert program texts from their code page first.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zk::platform {

// The settings store section of the drive table: keys are drive letters
// ("C"), values the Linux folder of the drive; an empty value removes a
// drive from the table.
inline constexpr const char* kDrivesSection = "drives";

// The default folder of drive C: inside the user's data folder
// ($XDG_DATA_HOME/zirko/drive_c, else $HOME/.local/share/zirko/drive_c).
std::string default_c_folder();

// Drive table, index 0 = A: .. 25 = Z:; an empty entry is no drive.
using DriveTable = std::array<std::string, 26>;
// The table the settings give: Z: = "/", C: = default_c_folder(), then
// the entries of the settings store. The folder of C: is created when
// missing.
DriveTable configured_drives();
// The table in use: configured_drives(), read once.
const DriveTable& drives();
// Replaces the table and resets the current folder to the Linux current
// folder (tests, and the start of a run).
void set_drives(const DriveTable& table);

// The current folder in Windows form ("Z:\home\user"). At first use it is
// the process's current folder shown under the drive that holds it.
const std::string& current_folder();
// Makes `path` the current folder (also the process's current folder).
// False when it does not name an existing folder.
bool set_current_folder(std::string_view path);

// `path` made absolute against the current folder and normalised: one
// backslash between components, no "." or "..", an upper-case drive letter.
// "/" counts as a separator. Nothing for an unknown drive, a UNC path or an
// empty path.
std::optional<std::string> absolute_path(std::string_view path);

// The Linux path of a Windows path. Each component that does not exist with
// its exact case is looked up case-insensitively in its folder; components
// found nowhere are kept as given, so the result also names files to be
// created. Nothing when absolute_path() gives nothing.
std::optional<std::string> linux_path(std::string_view path);

// The Windows form of an absolute Linux path: under Z: when Z: holds it,
// else under the drive with the longest matching folder. Nothing when no
// drive holds it.
std::optional<std::string> windows_path(std::string_view linux);

// Whether a Windows path can name a file: it holds none of < > " | ? *,
// and a colon only after a drive letter at its start.
bool valid_windows_path(std::string_view path);
// Whether a Windows path names the null device: its last component is NUL
// in any case, also with an extension ("nul.txt") or spaces before the dot,
// in any folder.
bool is_null_device(std::string_view path);

// Whether two names are equal ignoring case (full Unicode case folding).
bool names_equal(std::string_view a, std::string_view b);
// Directory-search matching: '*' any run of characters, '?' one
// character, case-insensitive; a pattern ending in ".*" also matches a name
// without a dot ("*.*" matches every name), and one ending in a dot matches
// the names without a dot ("*." the names without an extension).
bool name_matches(std::string_view pattern, std::string_view name);

}  // namespace zk::platform
