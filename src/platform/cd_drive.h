// Where audio CDs come from: a disc image (a cue sheet with its files)
// named in the settings store, or else the machine's first CD drive,
// reached through libcdio, which is loaded by name the first time a drive
// is looked for. A drive gives its table of contents and raw audio sectors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/cue_sheet.h"

namespace zk::platform {

// The settings store's keys (section "machine"): the cue sheet of a disc
// image played instead of a drive, and the drive's device when it is not
// the first one.
inline constexpr const char* kCdImageKey = "CdImage";
inline constexpr const char* kCdDriveKey = "CdDrive";

enum class CdRead { Ok, Failed, Pending };

class CdDrive {
 public:
  virtual ~CdDrive() = default;
  // Looks at the disc (again): true when one is there and its table of
  // contents was read into `tracks` and `sectors`.
  virtual bool load() = 0;
  // `count` sectors of 2352 bytes (44100 Hz 16-bit stereo, little-endian)
  // from `sector` into `out`; false when they cannot be read (`out` is then
  // silence).
  virtual bool read(int32_t sector, int32_t count, uint8_t* out) = 0;
  // Opens or closes the door; false when the drive cannot.
  virtual bool door(bool open) = 0;
  // True when the disc may have changed since the last load.
  virtual bool changed() { return false; }
  // What the player reads with: as `read`, but a drive that reads ahead in
  // the background says Pending (leaving `out` as it was) while the
  // sectors are still on their way.
  virtual CdRead fetch(int32_t sector, int32_t count, uint8_t* out) {
    return read(sector, count, out) ? CdRead::Ok : CdRead::Failed;
  }

  std::vector<CdTrack> tracks;
  int32_t sectors = 0;  // the lead-out
};

// The drive the settings choose, or null when there is none: no image named
// and no drive found (or libcdio not installed).
std::unique_ptr<CdDrive> open_cd_drive();

// The drive with its sectors read ahead of the play on a thread of its own,
// so that the runtime never waits for it (a drive takes seconds to spin up
// and reads audio at a few times the speed it plays). Sectors it cannot
// read play as silence.
std::unique_ptr<CdDrive> read_ahead(std::unique_ptr<CdDrive> inner);

// Tests put their own drives in place of the settings' choice (null: the
// settings again).
using CdDriveFactory = std::unique_ptr<CdDrive> (*)();
void set_cd_drive_factory(CdDriveFactory factory);

// A drive over a disc image's cue sheet (exposed for tests). Its disc is
// there while the sheet reads and its files are there.
std::unique_ptr<CdDrive> open_image_drive(const std::string& cue_path);

}  // namespace zk::platform
