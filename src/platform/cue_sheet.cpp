/*
 * Turns the text of a cue sheet into a disc layout in two passes. read_sheet checks the grammar,
 * order and number ranges and fills File, Track and Index records, whose times are still relative
 * to their own file. parse_cue then asks a FileQuery callback where the sectors of each file lie,
 * converts those times to byte positions and lays the pieces end to end on the disc. load_cue
 * supplies the text and a callback that uses the real file system, with wave_data finding the
 * sound inside WAVE files. Any broken rule ends the parse early, so a disc may be partly filled
 * unless the status is Ok.
 */
#include "platform/cue_sheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <optional>

namespace zk::platform {

namespace {

// One INDEX line. Index 0 marks a gap recorded in the file, index 1 the point where the track
// proper starts.
struct Index {
  int32_t number = 0;
  int32_t time = 0;  // sectors from the start of its file
};

// One TRACK with the lines under it. pregap and postgap are silent sectors that take no room in
// the file; the has_ flags refuse a second such line even when the first gave 00:00:00.
struct Track {
  int32_t number = 0;
  bool audio = true;
  int32_t stride = kCdSectorBytes;  // bytes a sector takes in the file
  int32_t pregap = 0, postgap = 0;
  bool has_pregap = false, has_postgap = false;
  std::vector<Index> indices;
};

// One FILE line with its tracks in sheet order. wave is passed to the file query, so that the
// sectors are looked for in the data chunk and not from byte 0.
struct File {
  std::string path;
  std::string fallback;  // the name without its folders, beside the sheet
  bool big_endian = false;
  bool wave = false;
  int32_t last_time = 0;  // of its last index
  std::vector<Track> tracks;
};

// Keywords and types match in any case. The lambda takes unsigned char because toupper is
// undefined for negative values, which a plain char above 0x7F may be.
std::string upper(std::string_view s) {
  std::string u(s);
  std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return u;
}

// Splits a line into words; a word in double quotes may hold spaces. False
// on an unterminated quote.
bool split(std::string_view line, std::vector<std::string>& words) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    const unsigned char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    // A quote counts only at the start of a word; inside a bare word it is an ordinary character.
    // The closing quote ends the word even without a space, so "a"b gives the two words a and b.
    // Empty quotes give an empty word.
    if (c == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string_view::npos) return false;
      words.emplace_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    words.emplace_back(line.substr(i, end - i));
    i = end;
  }
  return true;
}

// Digits only: no sign, no blanks. Callers pass max_digits of 2, which limits v to 99 before it is
// compared with max, so the sum cannot overflow.
std::optional<int32_t> small_number(std::string_view s, size_t max_digits, int32_t max) {
  if (s.empty() || s.size() > max_digits) return std::nullopt;
  int32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v > max) return std::nullopt;
  return v;
}

// "mm:ss:ff" in sectors: minutes 0..99, seconds 0..59, frames 0..74.
std::optional<int32_t> msf(std::string_view s) {
  const size_t a = s.find(':');
  if (a == std::string_view::npos) return std::nullopt;
  const size_t b = s.find(':', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  const auto m = small_number(s.substr(0, a), 2, 99);
  const auto sec = small_number(s.substr(a + 1, b - a - 1), 2, 59);
  const auto f = small_number(s.substr(b + 1), 2, 74);
  if (!m || !sec || !f) return std::nullopt;
  // For example 01:02:03 is (1 * 60 + 2) * 75 + 3 = 4653 sectors. The largest value, 99:59:74, is
  // 449999, one below kCdMaxSectors.
  return (*m * 60 + *sec) * kCdSectorsPerSecond + *f;
}

// With folder /cds, disc\a.bin becomes /cds/disc/a.bin. Backslashes are replaced first, so a name
// that starts with one counts as absolute.
std::string resolve(std::string name, const std::string& folder) {
  std::replace(name.begin(), name.end(), '\\', '/');
  if (!name.empty() && name[0] == '/') return name;
  return folder.empty() ? name : folder + "/" + name;
}

// A second place to look when a sheet has folders from another machine: C:\rips\a.bin in folder
// /cds gives /cds/a.bin. Empty when the name has no folder part, since resolve has already given
// that same path.
std::string base_name(std::string name, const std::string& folder) {
  std::replace(name.begin(), name.end(), '\\', '/');
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return std::string();
  name = name.substr(slash + 1);
  if (name.empty()) return std::string();
  return folder.empty() ? name : folder + "/" + name;
}

// The sheet's lines into files, tracks and indices, with every rule of
// order and range that needs no file sizes.
bool read_sheet(std::string_view text, const std::string& folder, std::vector<File>& files) {
  if (text.size() > size_t(kCueMaxBytes)) return false;
  // A UTF-8 byte order mark would otherwise become part of the first keyword.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (text.find('\0') != std::string_view::npos) return false;
  std::vector<std::string> w;
  int32_t last_track = 0;
  while (!text.empty()) {
    // Either character ends a line, so CR LF gives an extra empty line, which is skipped below as
    // having no words.
    size_t eol = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (!split(line, w)) return false;
    if (w.empty()) continue;
    const std::string key = upper(w[0]);
    // The track that INDEX, PREGAP and the like belong to. It is null right after a FILE line, so
    // an INDEX there is refused. It is looked up again for each line because push_back may move
    // the tracks.
    Track* track = files.empty() || files.back().tracks.empty() ? nullptr : &files.back().tracks.back();
    if (key == "FILE") {
      if (w.size() != 3 || w[1].empty()) return false;
      if (track && track->indices.empty()) return false;  // the previous track never began
      if (!files.empty() && files.back().tracks.empty()) return false;
      const std::string type = upper(w[2]);
      File f;
      if (type == "MOTOROLA") {
        f.big_endian = true;
      } else if (type == "WAVE") {
        f.wave = true;
      } else if (type != "BINARY") {
        return false;  // AIFF, MP3: not sectors of CD sound
      }
      f.path = resolve(w[1], folder);
      f.fallback = base_name(w[1], folder);
      files.push_back(std::move(f));
    } else if (key == "TRACK") {
      if (files.empty() || w.size() != 3) return false;
      if (track && track->indices.empty()) return false;
      const auto n = small_number(w[1], 2, kCdMaxTracks);
      // Track numbers start at 1 and rise by one across all files of the sheet, so a track's
      // number is also its place in the finished disc.
      if (!n || *n != last_track + 1) return false;
      last_track = *n;
      Track t;
      t.number = *n;
      const std::string type = upper(w[2]);
      if (type == "AUDIO") {
        t.audio = true;
      } else if (type == "CDG") {
        t.audio = true;
        t.stride = 2448;  // audio with its subcode after each sector
      } else if (type == "MODE1/2048") {
        t.audio = false;
        t.stride = 2048;
      } else if (type == "MODE1/2352" || type == "MODE2/2352" || type == "CDI/2352") {
        // These types keep the default stride of 2352, the full raw sector.
        t.audio = false;
      } else if (type == "MODE2/2336" || type == "CDI/2336") {
        t.audio = false;
        t.stride = 2336;
      } else {
        return false;
      }
      files.back().tracks.push_back(t);
    } else if (key == "INDEX") {
      if (!track || w.size() != 3) return false;
      const auto n = small_number(w[1], 2, 99);
      const auto at = msf(w[2]);
      if (!n || !at) return false;
      // The first index is 0 or 1 and each later one is one higher: 0, 1, 2 and 1, 2 pass, while 2
      // or 0, 2 do not.
      if (track->indices.empty() ? *n > 1 : *n != track->indices.back().number + 1) return false;
      // Times never go back within a file.
      File& f = files.back();
      if (*at < f.last_time) return false;
      f.last_time = *at;
      track->indices.push_back({*n, *at});
    } else if (key == "PREGAP") {
      // A pregap has to come before the track's first INDEX, a postgap after at least one.
      if (!track || w.size() != 2 || track->has_pregap || !track->indices.empty()) return false;
      const auto at = msf(w[1]);
      if (!at) return false;
      track->pregap = *at;
      track->has_pregap = true;
    } else if (key == "POSTGAP") {
      if (!track || w.size() != 2 || track->has_postgap || track->indices.empty()) return false;
      const auto at = msf(w[1]);
      if (!at) return false;
      track->postgap = *at;
      track->has_postgap = true;
    } else if (key == "FLAGS" || key == "ISRC") {
      if (!track) return false;
    }
    // REM, CATALOG, TITLE, PERFORMER, SONGWRITER, CDTEXTFILE and the
    // like say nothing about where the sound is.
  }
  if (files.empty() || files.back().tracks.empty()) return false;
  const Track& last = files.back().tracks.back();
  if (last.indices.empty()) return false;
  // A track with only an index 0 has passed so far, but it has no start, so the sheet is refused.
  for (const File& f : files)
    for (const Track& t : f.tracks)
      if (std::none_of(t.indices.begin(), t.indices.end(), [](const Index& i) { return i.number == 1; }))
        return false;
  return true;
}

// The time of index 1. read_sheet has made sure that there is one, so the 0 at the end is not
// reached for its tracks.
int32_t index_one(const Track& t) {
  for (const Index& i : t.indices)
    if (i.number == 1) return i.time;
  return 0;
}

// Reads n bytes, at most 4, as a little-endian number, starting at the highest byte: 44 AC 00 00
// gives 0xAC44, or 44100.
uint32_t le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

}  // namespace

// Walks the RIFF chunks from byte 12 until it meets the data chunk. The fmt chunk has to come
// first, because cd_sound is still false without it. Each failure, a failed read included, gives
// -2, so parse_cue reports an invalid sheet and not a missing file.
CueFile wave_data(const ReadAt& read_at, int64_t size) {
  const CueFile bad{-2, 0};
  uint8_t h[40];
  if (size < 12 || !read_at(0, h, 12) || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0)
    return bad;
  bool cd_sound = false;
  int64_t at = 12;
  // The limit on chunks bounds the work on a file made of a great many tiny ones. The size test
  // leaves room for a whole chunk header, so body is never past the end of the file.
  for (int chunks = 0; chunks < 1000 && at + 8 <= size; ++chunks) {
    if (!read_at(at, h, 8)) return bad;
    const int64_t length = le(h + 4, 4);
    const int64_t body = at + 8;
    if (std::memcmp(h, "fmt ", 4) == 0) {
      if (length < 16 || body + 16 > size || !read_at(body, h, 16)) return bad;
      uint16_t tag = uint16_t(le(h, 2));
      if (tag == 0xFFFE) {  // the format's extensible form: its sub-format says
        uint8_t sub[2];
        // The sub-format starts at byte 24 of the chunk body, and its first two bytes hold the
        // same kind of tag as the plain form.
        if (length < 40 || body + 26 > size || !read_at(body + 24, sub, 2)) return bad;
        tag = uint16_t(le(sub, 2));
      }
      // PCM, two channels, 44100 Hz, 4 bytes a frame and 16 bits a sample; all five have to agree.
      cd_sound = tag == 1 && le(h + 2, 2) == 2 && le(h + 4, 4) == 44100 && le(h + 12, 2) == 4 && le(h + 14, 2) == 16;
    } else if (std::memcmp(h, "data", 4) == 0) {
      if (!cd_sound) return bad;
      return {std::min(length, size - body), body};
    }
    // Chunks are padded to an even length: a body of 5 bytes is followed by one pad byte, so the
    // next header is at body + 6.
    at = body + length + (length & 1);
  }
  return bad;
}

// Goes through the files in order, with disc as the running end of what is laid down. The status
// stays Invalid until the last check has passed, so each plain return of r refuses the sheet.
CueResult parse_cue(std::string_view text, const std::string& folder, const FileQuery& file_query) {
  CueResult r;
  std::vector<File> files;
  if (!read_sheet(text, folder, files)) return r;
  CueDisc& d = r.disc;
  int64_t disc = 0;  // the next sector of the disc
  // Appends a stretch at the current end of the disc and moves that end, which keeps extents in
  // order and without holes. Empty stretches are dropped. The casts fit because a single stretch
  // is at most kCdMaxSectors long and the total is checked after each track.
  auto add = [&](int64_t length, int32_t file, int64_t offset, bool big_endian, int32_t stride) {
    if (length <= 0) return;
    CdExtent e;
    e.start = int32_t(disc);
    e.length = int32_t(length);
    e.file = file;
    e.offset = offset;
    e.big_endian = big_endian;
    e.stride = stride;
    d.extents.push_back(e);
    disc += length;
  };
  for (const File& f : files) {
    std::string path = f.path;
    CueFile where = file_query(path, f.wave);
    // Only an absent file is looked for beside the sheet; one that is there but holds no CD sound
    // refuses the sheet.
    if (where.bytes == -1 && !f.fallback.empty()) {
      path = f.fallback;
      where = file_query(path, f.wave);
    }
    if (where.bytes == -1) {
      r.status = CueStatus::MissingFile;
      return r;
    }
    if (where.bytes < 0 || where.offset < 0) return r;
    const int64_t bytes = where.bytes, base = where.offset;
    const int32_t file_no = int32_t(d.files.size());
    d.files.push_back(path);
    // Each track's stretch of the file runs from its first index to the
    // next track's; what lies before the first track's is read with that
    // track's sector size.
    const size_t n = f.tracks.size();
    // from holds each track's first sector in the file, byte the matching position counted from
    // base. They are kept apart because sectors differ in size: a MODE1/2048 track at sector 0
    // followed by audio at sector 1000 puts the audio at byte 2048000, not 2352000.
    std::vector<int64_t> from(n), byte(n);
    for (size_t i = 0; i < n; ++i) {
      from[i] = f.tracks[i].indices.front().time;
      byte[i] = i == 0 ? from[0] * f.tracks[0].stride
                       : byte[i - 1] + (from[i] - from[i - 1]) * f.tracks[i - 1].stride;
      if (byte[i] > bytes) return r;
    }
    // The last track runs to the end of the file, and a partial sector there is dropped. byte[n -
    // 1] is no larger than bytes, as checked above, so the count cannot be negative.
    const int64_t end = from[n - 1] + (bytes - byte[n - 1]) / f.tracks[n - 1].stride;
    if (end > kCdMaxSectors) return r;
    const Track& first = f.tracks[0];
    add(from[0], first.audio ? file_no : -1, base, f.big_endian, first.stride);
    for (size_t i = 0; i < n; ++i) {
      const Track& t = f.tracks[i];
      add(t.pregap, -1, 0, false, kCdSectorBytes);
      // Taken after the pregap is added, as the pregap shifts the track on the disc but not in the
      // file. With data_start 1000, first index at 1000 and index 1 at 1150, the track starts at
      // disc sector 1150.
      const int64_t data_start = disc;
      const int64_t to = i + 1 < n ? from[i + 1] : end;
      const int64_t one = index_one(t);
      if (one >= to) return r;  // no sector of the track is in the file
      CdTrack ct;
      ct.audio = t.audio;
      // Clamped so that the value fits; a disc that reaches the limit here is refused at the end
      // of this pass.
      ct.start = int32_t(std::min<int64_t>(data_start + one - from[i], kCdMaxSectors));
      d.tracks.push_back(ct);
      // Data tracks keep their length on the disc but play as silence, hence file -1.
      add(to - from[i], t.audio ? file_no : -1, base + byte[i], f.big_endian, t.stride);
      add(t.postgap, -1, 0, false, kCdSectorBytes);
      if (disc > kCdMaxSectors) return r;
    }
  }
  d.sectors = int32_t(disc);
  // Lengths need the next track's start, so they wait until all files are laid down. A track
  // therefore includes the gap before the next one: starts 0 and 1150 on a disc of 5000 sectors
  // give lengths 1150 and 3850.
  for (size_t i = 0; i < d.tracks.size(); ++i) {
    const int32_t next = i + 1 < d.tracks.size() ? d.tracks[i + 1].start : d.sectors;
    d.tracks[i].length = next - d.tracks[i].start;
    if (d.tracks[i].length < 1) return r;
  }
  r.status = CueStatus::Ok;
  return r;
}

CueResult load_cue(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {CueStatus::MissingFile, {}};
  // A default CueResult has status Invalid, so a sheet that is too large counts as a bad one, not
  // a missing one.
  if (st.st_size > kCueMaxBytes) return {};
  std::ifstream in(path, std::ios::binary);
  std::string text(size_t(st.st_size), '\0');
  if (!in.read(text.data(), std::streamsize(text.size()))) return {CueStatus::MissingFile, {}};
  const size_t slash = path.rfind('/');
  // A bare file name gives ".", and a sheet in the root folder keeps its "/" instead of an empty
  // folder.
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  return parse_cue(text, folder, [](const std::string& p, bool wave) -> CueFile {
    struct stat fs;
    if (stat(p.c_str(), &fs) != 0 || !S_ISREG(fs.st_mode)) return {};
    // Raw files are sectors from the first byte to the last, so their size is enough and they are
    // not opened here.
    if (!wave) return {int64_t(fs.st_size), 0};
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    // A short pread counts as a failed read, so wave_data never looks at bytes that were not
    // filled. The lambda borrows fd, which stays open until wave_data has returned.
    const CueFile where = wave_data(
        [fd](int64_t at, uint8_t* out, size_t count) { return ::pread(fd, out, count, off_t(at)) == ssize_t(count); },
        int64_t(fs.st_size));
    ::close(fd);
    return where;
  });
}

}  // namespace zk::platform
