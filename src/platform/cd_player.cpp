/*
 * Plays audio CD sectors into blocks of 22050 Hz sound and keeps the state of the play. Positions
 * are counted in stereo frames at 44100 Hz from sector 0, while disc times in milliseconds start a
 * lead-in earlier. mix takes two disc frames for each output frame, refilling a small buffer from
 * the drive through fill, then halves the rate and adds the result to the block. After a drive is
 * set, mode has to be asked or the door closed before anything plays, because that is where the
 * table of contents is read.
 */
#include "platform/cd_player.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zk::platform {

namespace {

constexpr int64_t kSectorFrames = kCdSectorFrames;
constexpr int64_t kLeadInFrames = int64_t(kCdLeadIn) * kSectorFrames;
constexpr int32_t kReadSectors = 27;  // read ahead: about a third of a second

// 441 frames are 10 ms. Both directions round down, so a round trip can lose a millisecond: 1 ms
// gives 44 frames, and 44 frames give 0 ms.
int32_t frames_to_ms(int64_t frames) { return int32_t(frames * 10 / 441); }
int64_t ms_to_frames(int64_t ms) { return ms * 441 / 10; }
int32_t sectors_to_ms(int64_t sectors) { return int32_t(sectors * 1000 / kCdSectorsPerSecond); }

// The low-pass filter in front of dropping every other frame: a windowed
// sinc cut off at a quarter of the input rate (11025 Hz).
constexpr int kTaps = 63;
const std::array<float, kTaps>& taps() {
  static const std::array<float, kTaps> h = [] {
    std::array<float, kTaps> t{};
    const double mid = (kTaps - 1) / 2.0;
    double sum = 0;
    for (int i = 0; i < kTaps; ++i) {
      const double x = i - mid;
      // At the middle tap the formula would divide 0 by 0, so its limit, 0.5, stands in.
      const double sinc = x == 0 ? 0.5 : std::sin(M_PI * 0.5 * x) / (M_PI * x);
      const double w = 0.42 - 0.5 * std::cos(2 * M_PI * i / (kTaps - 1)) + 0.08 * std::cos(4 * M_PI * i / (kTaps - 1));
      t[size_t(i)] = float(sinc * w);
      sum += sinc * w;
    }
    // Scaled so that the taps add up to 1, which keeps a steady level as it is.
    for (float& v : t) v = float(v / sum);
    return t;
  }();
  return h;
}

}  // namespace

// `in` holds 2 x count stereo frames. `history` carries the last 62 input frames over to the next
// call, so that the filter runs on across blocks; a history of another size, such as an empty one,
// is replaced by silence.
void halve_rate(const int16_t* in, int32_t count, std::vector<float>& history, float* out) {
  const size_t keep = size_t(kTaps - 1) * 2;  // stereo samples
  if (history.size() != keep) history.assign(keep, 0.0f);
  std::vector<float> buf(keep + size_t(count) * 4);
  std::copy(history.begin(), history.end(), buf.begin());
  for (size_t i = 0; i < size_t(count) * 4; ++i) buf[keep + i] = in[i];
  const std::array<float, kTaps>& h = taps();
  for (int32_t k = 0; k < count; ++k) {
    // Output frame k lines up with input frame 2k + 1, the newest it sees.
    const size_t newest = size_t(kTaps - 1) + size_t(2 * k + 1);
    float l = 0, r = 0;
    for (int j = 0; j < kTaps; ++j) {
      const size_t at = (newest - size_t(j)) * 2;
      l += h[size_t(j)] * buf[at];
      r += h[size_t(j)] * buf[at + 1];
    }
    out[2 * k] = l;
    out[2 * k + 1] = r;
  }
  // Taken from buf rather than `in`, so that a block shorter than 62 input frames keeps part of
  // the older history.
  std::copy(buf.end() - std::ptrdiff_t(keep), buf.end(), history.begin());
}

bool CdPlayer::open() {
  if (!drive_) drive_ = open_cd_drive();
  return drive_ != nullptr;
}

// With the buffer empty, mix has to call fill whatever buffer_start_ still says.
void CdPlayer::use_drive(std::unique_ptr<CdDrive> drive) {
  drive_ = std::move(drive);
  loaded_ = false;
  door_open_ = false;
  mode_ = Mode::NotReady;
  frame_ = end_ = 0;
  buffer_.clear();
  history_.clear();
}

bool CdPlayer::ready() const { return drive_ && !door_open_ && loaded_; }

// Reads the disc's table of contents when there was none or the disc may
// have changed: the play starts over at the first track, stopped.
void CdPlayer::reload() {
  if (!drive_ || door_open_) return;
  if (loaded_ && !drive_->changed()) return;
  // While loading fails loaded_ stays false, so the next call tries again.
  loaded_ = drive_->load() && !drive_->tracks.empty();
  mode_ = loaded_ ? Mode::Stopped : Mode::NotReady;
  buffer_.clear();
  history_.clear();
  frame_ = loaded_ ? int64_t(drive_->tracks[0].start) * kSectorFrames : 0;
}

// Asking for the mode is also what notices a changed disc, so it can end a play and move the
// position.
CdPlayer::Mode CdPlayer::mode() {
  if (!drive_) return Mode::NotReady;
  if (door_open_) return Mode::Open;
  reload();
  return loaded_ ? mode_ : Mode::NotReady;
}

int32_t CdPlayer::position_ms() {
  if (!ready()) return 0;
  return frames_to_ms(frame_ + kLeadInFrames);
}

uint32_t CdPlayer::position_tmsf() {
  if (!ready()) return tmsf(1, 0, 0, 0);
  const std::vector<CdTrack>& t = drive_->tracks;
  const int64_t sector = frame_ / kSectorFrames;
  // Finds the last track that starts at or before the sector. A place 4600 sectors into it, at 75
  // a second, is 1 minute, 1 second and 25 sectors.
  size_t i = 0;
  while (i + 1 < t.size() && t[i + 1].start <= sector) ++i;
  const int64_t in = std::max<int64_t>(0, sector - t[i].start);
  return tmsf(int32_t(i + 1), int32_t(in / (60 * kCdSectorsPerSecond)), int32_t(in / kCdSectorsPerSecond % 60),
              int32_t(in % kCdSectorsPerSecond));
}

int32_t CdPlayer::media_start_ms() {
  if (!ready()) return 0;
  return sectors_to_ms(int64_t(drive_->tracks[0].start) + kCdLeadIn);
}

int32_t CdPlayer::length_ms() {
  if (!ready()) return 0;
  return sectors_to_ms(int64_t(drive_->sectors) - drive_->tracks[0].start);
}

int32_t CdPlayer::track_count() { return ready() ? int32_t(drive_->tracks.size()) : 0; }

// `track` counts from 1 by place in the table, whatever number the disc gives its first track.
int32_t CdPlayer::track_length_ms(int32_t track) {
  if (!ready() || track < 1 || size_t(track) > drive_->tracks.size()) return 0;
  return sectors_to_ms(drive_->tracks[size_t(track) - 1].length);
}

namespace {

// The frame of a time from 00:00:00, or -1 outside the disc.
int64_t frame_of_ms(const CdDrive& d, int32_t ms) {
  const int64_t f = ms_to_frames(ms) - kLeadInFrames;
  if (f < int64_t(d.tracks[0].start) * kSectorFrames || f >= int64_t(d.sectors) * kSectorFrames) return -1;
  return f;
}

int64_t frame_of_track(const CdDrive& d, int32_t track, int32_t ms) {
  if (track < 1 || size_t(track) > d.tracks.size() || ms < 0) return -1;
  // The time may run past the end of the track into the following ones; only the lead-out bounds
  // it.
  const int64_t f = int64_t(d.tracks[size_t(track) - 1].start) * kSectorFrames + ms_to_frames(ms);
  return f < int64_t(d.sectors) * kSectorFrames ? f : -1;
}

}  // namespace

bool CdPlayer::play_ms(int32_t ms) {
  if (!ready()) return false;
  const int64_t f = frame_of_ms(*drive_, ms);
  if (f < 0) return false;
  frame_ = f;
  // Samples of the old place would otherwise run into the first output frames. buffer_ can stay,
  // since mix checks whether it holds frame_.
  history_.clear();
  return resume();
}

bool CdPlayer::play_track(int32_t track, int32_t ms) {
  if (!ready()) return false;
  const int64_t f = frame_of_track(*drive_, track, ms);
  if (f < 0) return false;
  frame_ = f;
  history_.clear();
  return resume();
}

bool CdPlayer::seek_ms(int32_t ms) {
  if (!ready()) return false;
  const int64_t f = frame_of_ms(*drive_, ms);
  if (f < 0) return false;
  frame_ = f;
  history_.clear();
  mode_ = Mode::Stopped;
  return true;
}

bool CdPlayer::seek_track(int32_t track, int32_t ms) {
  if (!ready()) return false;
  const int64_t f = frame_of_track(*drive_, track, ms);
  if (f < 0) return false;
  frame_ = f;
  history_.clear();
  mode_ = Mode::Stopped;
  return true;
}

bool CdPlayer::pause() {
  if (!ready()) return false;
  // A pause while stopped succeeds and changes nothing.
  if (mode_ == Mode::Playing) mode_ = Mode::Paused;
  return true;
}

bool CdPlayer::resume() {
  if (!ready()) return false;
  // The play runs on through the following tracks to the lead-out. It starts from frame_, which
  // pause and stop leave where it was.
  end_ = int64_t(drive_->sectors) * kSectorFrames;
  if (frame_ >= end_) return false;
  mode_ = Mode::Playing;
  return true;
}

bool CdPlayer::stop() {
  if (!ready()) return false;
  mode_ = Mode::Stopped;
  return true;
}

bool CdPlayer::door(bool open) {
  if (!drive_) return false;
  if (!drive_->door(open)) return false;
  // Has to be set before reload, which does nothing while the door counts as open. Closing
  // succeeds even when no disc is found.
  door_open_ = open;
  loaded_ = false;
  buffer_.clear();
  history_.clear();
  mode_ = open ? Mode::Open : Mode::NotReady;
  if (!open) reload();
  return true;
}

// Reads from the start of the sector that holds frame_, so buffer_start_ can lie before it. Failed
// means here that no sectors are left, not that a read went wrong.
CdRead CdPlayer::fill() {
  const int64_t sector = frame_ / kSectorFrames;
  const int64_t left = int64_t(drive_->sectors) - sector;
  if (left <= 0) return CdRead::Failed;
  const int32_t n = int32_t(std::min<int64_t>(kReadSectors, left));
  std::vector<uint8_t> raw(size_t(n) * kCdSectorBytes);
  // A sector that cannot be read plays as silence; the play goes on.
  if (drive_->fetch(int32_t(sector), n, raw.data()) == CdRead::Pending) return CdRead::Pending;
  buffer_.resize(raw.size() / 2);
  for (size_t i = 0; i < buffer_.size(); ++i) buffer_[i] = int16_t(uint16_t(raw[2 * i] | raw[2 * i + 1] << 8));
  buffer_start_ = sector * kSectorFrames;
  return CdRead::Ok;
}

void CdPlayer::mix(int16_t* frames, int32_t count) {
  if (count <= 0 || mode_ != Mode::Playing || !drive_) return;
  // Starts as zeros, so frames the loop does not reach are silence.
  std::vector<int16_t> in(size_t(count) * 4, 0);
  const int64_t want = int64_t(count) * 2;
  int64_t got = 0;
  while (got < want) {
    if (frame_ >= end_) {
      mode_ = Mode::Stopped;
      break;
    }
    const int64_t buffered_end = buffer_start_ + int64_t(buffer_.size() / 2);
    if (frame_ < buffer_start_ || frame_ >= buffered_end) {
      const CdRead r = fill();
      if (r == CdRead::Pending) break;  // the drive is not there yet: silence, and the disc waits
      if (r == CdRead::Failed) {
        mode_ = Mode::Stopped;
        break;
      }
      continue;
    }
    // The checks above leave each of the three at 1 or more, so the loop moves on.
    const int64_t n = std::min({want - got, buffered_end - frame_, end_ - frame_});
    std::copy_n(buffer_.begin() + std::ptrdiff_t((frame_ - buffer_start_) * 2), size_t(n) * 2,
                in.begin() + std::ptrdiff_t(got * 2));
    got += n;
    frame_ += n;
  }
  std::vector<float> out(size_t(count) * 2);
  // Runs also when the play stopped partway through the block, so that what was read before is
  // still heard.
  halve_rate(in.data(), count, history_, out.data());
  for (size_t i = 0; i < out.size(); ++i) {
    // Added to what the block already holds, in a wider type, so that loud sounds are clamped
    // instead of wrapping.
    const long v = long(frames[i]) + std::lround(out[i]);
    frames[i] = int16_t(std::clamp(v, -32767L, 32767L));
  }
}

CdPlayer& cd_player() {
  static CdPlayer p;
  return p;
}

// Dropping the drive also ends a read-ahead thread it may have; with the factory gone, the next
// open follows the settings.
void reset_cd_player() {
  cd_player().use_drive(nullptr);
  set_cd_drive_factory(nullptr);
}

}  // namespace zk::platform
