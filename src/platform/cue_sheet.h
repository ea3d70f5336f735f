// Disc images described by a cue sheet: the sheet's text read into the
// layout of a disc (its tracks in sectors, and where each stretch of the
// disc's sectors lies in the sheet's files). Sheets come from anywhere, so
// every number, name and position is checked against the limits of a disc
// and the sizes of the files that are there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zk::platform {

inline constexpr int32_t kCdSectorBytes = 2352;       // one sector of audio: 588 stereo 16-bit frames
inline constexpr int32_t kCdSectorFrames = 588;       // 44100 Hz frames in a sector
inline constexpr int32_t kCdSectorsPerSecond = 75;
inline constexpr int32_t kCdLeadIn = 150;             // sectors before sector 0 (the 2 s at 00:02:00)
inline constexpr int32_t kCdMaxSectors = 100 * 60 * 75;  // a disc ends before 100:00:00
inline constexpr int32_t kCdMaxTracks = 99;
inline constexpr int64_t kCueMaxBytes = 256 * 1024;   // larger sheets are refused unread

struct CdTrack {
  bool audio = true;
  int32_t start = 0;   // the sector of its index 1
  int32_t length = 0;  // sectors up to the next track's start or the end of the disc
};

// A stretch of the disc: `length` sectors from `start`, read from file
// `file` at byte `offset` (2352 bytes a sector), or silence when `file` is
// -1 (gaps that no file holds, data tracks).
struct CdExtent {
  int32_t start = 0;
  int32_t length = 0;
  int32_t file = -1;
  int64_t offset = 0;
  bool big_endian = false;  // samples stored high byte first
  int32_t stride = kCdSectorBytes;  // bytes a sector takes in the file (CD+G: 2448)
};

struct CueDisc {
  std::vector<std::string> files;  // paths as opened
  std::vector<CdTrack> tracks;     // track n is tracks[n - 1]
  std::vector<CdExtent> extents;   // in disc order, without holes
  int32_t sectors = 0;             // the end of the disc (lead-out)
};

enum class CueStatus { Ok, Invalid, MissingFile };

struct CueResult {
  CueStatus status = CueStatus::Invalid;
  CueDisc disc;
};

// Where the sectors of a file the sheet names lie: `bytes` of them from
// byte `offset` (0 for BINARY files; a WAVE file's data chunk). `bytes` is
// -1 when the file is not there, -2 when it is not a file of CD sound.
struct CueFile {
  int64_t bytes = -1;
  int64_t offset = 0;
};
using FileQuery = std::function<CueFile(const std::string& path, bool wave)>;

// Reads a sheet's text. Names of files are taken relative to `folder`
// (unless absolute; backslashes are folder separators).
CueResult parse_cue(std::string_view text, const std::string& folder, const FileQuery& files);

// The data chunk of a WAVE file of `size` bytes read through `read_at`
// (false when the bytes are not there): only 44100 Hz 16-bit stereo PCM
// is CD sound. A data chunk longer than the file ends with the file.
using ReadAt = std::function<bool(int64_t at, uint8_t* out, size_t count)>;
CueFile wave_data(const ReadAt& read_at, int64_t size);

// Reads the sheet at `path` (refused when over kCueMaxBytes) with the sizes
// of the files on disc.
CueResult load_cue(const std::string& path);

}  // namespace zk::platform
