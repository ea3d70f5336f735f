/*
 * Opens the source of audio CDs that the settings choose and reads its table of contents and
 * sectors. An image drive maps disc sectors onto the files of a cue sheet; a device drive goes
 * through function pointers bound from libcdio at run time. open_cd_drive wraps a device drive in
 * a read-ahead drive, whose thread fills a window of sectors that fetch copies from without
 * waiting for the hardware. load has to succeed before sectors can be read, since requests are
 * checked against the lead-out it found. In the read-ahead drive load, read and door first end the
 * thread, so that they have the inner drive to themselves.
 */
#include "platform/cd_drive.h"

#include "platform/lazy_library.h"
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/settings.h"

namespace zk::platform {

namespace {

// ---- Disc images

class ImageDrive final : public CdDrive {
 public:
  explicit ImageDrive(std::string cue) : cue_(std::move(cue)) {}
  ~ImageDrive() override { close_files(); }

  // Starts from nothing, so a sheet that no longer reads or a file that no longer opens leaves an
  // empty table and no open descriptors.
  bool load() override {
    close_files();
    tracks.clear();
    sectors = 0;
    CueResult r = load_cue(cue_);
    if (r.status != CueStatus::Ok) return false;
    // Descriptors go in the order of disc.files, because read_extent uses an extent's file number
    // as the index into fds_.
    for (const std::string& p : r.disc.files) {
      const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        close_files();
        return false;
      }
      fds_.push_back(fd);
    }
    disc_ = std::move(r.disc);
    tracks = disc_.tracks;
    sectors = disc_.sectors;
    return true;
  }

  bool read(int32_t sector, int32_t count, uint8_t* out) override {
    // Silence goes in first: it is the answer for a refused range, and what extents without a file
    // (number below 0) leave in place.
    std::memset(out, 0, size_t(count) * kCdSectorBytes);
    if (sector < 0 || count < 0 || sector > sectors - count) return false;
    bool ok = true;
    // Gives the first extent that starts after `sector`, so the one before it is where the read
    // begins; this needs the extents sorted by start. With extents starting at 0 and 100, 27
    // sectors from 90 take 10 from the first and 17 from the second.
    auto e = std::upper_bound(disc_.extents.begin(), disc_.extents.end(), sector,
                              [](int32_t s, const CdExtent& x) { return s < x.start; });
    if (e == disc_.extents.begin()) return false;
    --e;
    while (count > 0 && e != disc_.extents.end()) {
      const int32_t in = sector - e->start;
      const int32_t n = std::min(count, e->length - in);
      // The call stands before `&& ok`, so a failure in one extent does not keep the later ones
      // from being read.
      if (e->file >= 0) ok = read_extent(*e, in, n, out) && ok;
      out += size_t(n) * kCdSectorBytes;
      sector += n;
      count -= n;
      ++e;
    }
    return ok;
  }

  bool door(bool) override { return true; }

 private:
  bool read_extent(const CdExtent& e, int32_t in, int32_t n, uint8_t* out) {
    const int fd = fds_[size_t(e.file)];
    bool ok = true;
    // Sectors lying back to back go in one read; with another stride the bytes between them have
    // to be skipped, so they are read one by one.
    if (e.stride == kCdSectorBytes) {
      ok = read_at(fd, e.offset + int64_t(in) * kCdSectorBytes, out, size_t(n) * kCdSectorBytes);
    } else {
      for (int32_t i = 0; i < n; ++i)
        ok = read_at(fd, e.offset + int64_t(in + i) * e.stride, out + size_t(i) * kCdSectorBytes, kCdSectorBytes) && ok;
    }
    // The output is little-endian, so the bytes of a sample change places: 12 34 becomes 34 12.
    if (e.big_endian)
      for (size_t i = 0; i + 1 < size_t(n) * kCdSectorBytes; i += 2) std::swap(out[i], out[i + 1]);
    return ok;
  }

  // pread may give fewer bytes than asked for, so it is repeated from where it stopped.
  static bool read_at(int fd, int64_t at, uint8_t* out, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
      const ssize_t got = ::pread(fd, out + done, bytes - done, off_t(at + int64_t(done)));
      if (got <= 0) return false;  // a file cut short since the sheet was read: silence
      done += size_t(got);
    }
    return true;
  }

  void close_files() {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
  }

  std::string cue_;
  CueDisc disc_;
  std::vector<int> fds_;
};

// ---- Reading ahead

class ReadAheadDrive final : public CdDrive {
 public:
  explicit ReadAheadDrive(std::unique_ptr<CdDrive> inner) : inner_(std::move(inner)) {}
  // Destroying a std::thread that was not joined ends the program, and the worker uses the other
  // members, so it has to finish first.
  ~ReadAheadDrive() override { stop(); }

  // The worker must be gone before the inner drive loads: it reads `sectors` without a lock, and
  // its window belongs to the old disc. The table is copied because callers look at the fields of
  // this object, not at the inner drive's.
  bool load() override {
    stop();
    const bool ok = inner_->load();
    tracks = inner_->tracks;
    sectors = inner_->sectors;
    return ok;
  }

  bool read(int32_t sector, int32_t count, uint8_t* out) override {
    stop();
    return inner_->read(sector, count, out);
  }

  bool door(bool open) override {
    stop();
    return inner_->door(open);
  }

  // Asked while a read is under way, the answer waits for the next time.
  bool changed() override {
    // The worker holds io_ for the length of a read; trying the lock instead of waiting for it
    // keeps the caller from stalling on the drive.
    std::unique_lock<std::mutex> io(io_, std::try_to_lock);
    return io.owns_lock() && inner_->changed();
  }

  // Copies from the window when the whole request lies in it; otherwise tells the worker where to
  // read and returns at once. With 27 sectors cached from 100, a fetch of 27 at 100 is Ok and
  // moves want_ to 127, while one of 27 at 110 is Pending, although part of it is there.
  CdRead fetch(int32_t sector, int32_t count, uint8_t* out) override {
    if (count <= 0 || sector < 0 || sector > sectors - count) return CdRead::Failed;
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    std::lock_guard<std::mutex> lock(m_);
    const int64_t have = int64_t(have_.size() / kCdSectorBytes);
    if (sector >= have_start_ && int64_t(sector) + count <= have_start_ + have) {
      std::memcpy(out, have_.data() + size_t(sector - have_start_) * kCdSectorBytes, size_t(count) * kCdSectorBytes);
      want_ = sector + count;
      cv_.notify_all();
      return CdRead::Ok;
    }
    want_ = sector;
    cv_.notify_all();
    return CdRead::Pending;
  }

 private:
  // A fetch of more than this many sectors would stay Pending, since the window grows no further.
  static constexpr int32_t kAhead = 150;  // sectors: two seconds
  static constexpr int32_t kChunk = 27;

  // Each round fits the window to want_, then reads one chunk to follow it. m_ is released during
  // the read, so that fetch can go on copying meanwhile.
  void run() {
    std::vector<uint8_t> chunk(size_t(kChunk) * kCdSectorBytes);
    std::unique_lock<std::mutex> lock(m_);
    while (!quit_) {
      int32_t have = int32_t(have_.size() / kCdSectorBytes);
      // A want_ exactly at the end of the window is no new place: the next branch empties the
      // window and the reading carries on from there.
      if (want_ >= 0 && (want_ < have_start_ || want_ > have_start_ + have)) {
        have_start_ = want_;  // a new place: start over there
        have_.clear();
        have = 0;
      } else if (want_ > have_start_) {
        have_.erase(have_.begin(), have_.begin() + std::ptrdiff_t(want_ - have_start_) * kCdSectorBytes);
        have -= want_ - have_start_;
        have_start_ = want_;
      }
      const int32_t next = have_start_ + have;
      // A chunk stops at the lead-out and at the window's limit: with 135 sectors cached n is at
      // most 15, with 150 it is 0 and the worker sleeps until fetch or stop wakes it.
      const int32_t n = std::min({kChunk, sectors - next, kAhead - have});
      if (want_ < 0 || n <= 0) {
        cv_.wait(lock);
        continue;
      }
      lock.unlock();
      {
        std::lock_guard<std::mutex> io(io_);
        inner_->read(next, n, chunk.data());  // what fails is silence
      }
      lock.lock();
      // want_ may have moved during the read. The chunk is kept only if it still continues a
      // window that want_ lies in; otherwise it is dropped and the next round starts over at
      // want_.
      if (have_start_ + int32_t(have_.size() / kCdSectorBytes) == next && want_ >= have_start_ && want_ <= next)
        have_.insert(have_.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(n) * kCdSectorBytes);
    }
  }

  // Ends the worker and forgets its sectors. The join waits for a read under way, so this can take
  // as long as the drive does. The worker is gone after it, which is why the fields are reset
  // without the lock; quit_ goes back to false so that the next fetch can start a new worker.
  void stop() {
    if (worker_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(m_);
        quit_ = true;
        cv_.notify_all();
      }
      worker_.join();
    }
    quit_ = false;
    want_ = -1;
    have_start_ = 0;
    have_.clear();
  }

  std::unique_ptr<CdDrive> inner_;
  std::mutex io_;  // one call into the inner drive at a time
  std::mutex m_;   // what follows
  std::condition_variable cv_;
  std::thread worker_;
  bool quit_ = false;
  int32_t want_ = -1;  // the next sector the player asks for
  int32_t have_start_ = 0;
  std::vector<uint8_t> have_;  // sectors read from have_start_ on
};

// ---- Drives through libcdio

using CdIo = void;
constexpr int kDriverDevice = 11;        // any hardware driver
constexpr uint8_t kInvalidTrack = 0xFF;
constexpr uint8_t kLeadoutTrack = 0xAA;
constexpr int kFormatAudio = 0;

struct Cdio {
  char** (*get_devices)(int driver);
  void (*free_device_list)(char** list);
  CdIo* (*open)(const char* source, int driver);
  void (*destroy)(CdIo* cd);
  uint8_t (*first_track)(const CdIo* cd);
  uint8_t (*num_tracks)(const CdIo* cd);
  int32_t (*track_lsn)(const CdIo* cd, uint8_t track);
  int (*track_format)(const CdIo* cd, uint8_t track);
  int (*read_audio)(const CdIo* cd, void* out, int32_t lsn, uint32_t count);
  int (*eject)(CdIo** cd);
  int (*close_tray)(const char* drive, int* driver);
  int (*media_changed)(CdIo* cd);
  void* (*set_log_handler)(void (*handler)(int level, const char* message));
};

void quiet(int, const char*) {}

// The library's entry points, looked up the first time a drive is looked
// for; null when the library or one of them is missing.
const Cdio* cdio() {
  // The lambda runs once and its result stays, null included: a library missing at the first call
  // is not looked for again.
  static const Cdio* table = []() -> const Cdio* {
    LazyLibrary lib({"libcdio.so.19", "libcdio.so"});
    if (!lib.loaded()) return nullptr;
    static Cdio t;
    const bool all = lib.bind(t.get_devices, "cdio_get_devices") &&
                     lib.bind(t.free_device_list, "cdio_free_device_list") && lib.bind(t.open, "cdio_open") &&
                     lib.bind(t.destroy, "cdio_destroy") && lib.bind(t.first_track, "cdio_get_first_track_num") &&
                     lib.bind(t.num_tracks, "cdio_get_num_tracks") && lib.bind(t.track_lsn, "cdio_get_track_lsn") &&
                     lib.bind(t.track_format, "cdio_get_track_format") &&
                     lib.bind(t.read_audio, "cdio_read_audio_sectors") && lib.bind(t.eject, "cdio_eject_media") &&
                     lib.bind(t.close_tray, "cdio_close_tray") &&
                     lib.bind(t.media_changed, "cdio_get_media_changed") &&
                     lib.bind(t.set_log_handler, "cdio_log_set_handler");
    if (!all) return nullptr;
    // The pointers in t are used long after `lib` goes out of scope, hence this call before
    // returning.
    lib.keep();
    t.set_log_handler(quiet);  // the runtime prints nothing of its own accord
    return &t;
  }();
  return table;
}

class DeviceDrive final : public CdDrive {
 public:
  DeviceDrive(const Cdio& lib, std::string device) : lib_(lib), device_(std::move(device)) {}
  ~DeviceDrive() override { drop(); }

  // Opens a handle if there is none and builds the table from the track starts. A table that makes
  // no sense drops the handle, so that the next load opens a new one.
  bool load() override {
    tracks.clear();
    sectors = 0;
    if (!cd_) cd_ = lib_.open(device_.c_str(), kDriverDevice);
    if (!cd_) return false;
    lib_.media_changed(cd_);  // from now on it tells of the next change
    const uint8_t first = lib_.first_track(cd_);
    const uint8_t n = lib_.num_tracks(cd_);
    // The limit is on the number of the last track, not on the count: first 5 and n 12 end at 16.
    if (n == kInvalidTrack || n == 0 || first == kInvalidTrack || int(first) + n - 1 > kCdMaxTracks) {
      drop();
      return false;
    }
    for (int i = 0; i < n; ++i) {
      CdTrack t;
      t.start = lib_.track_lsn(cd_, uint8_t(first + i));
      t.audio = lib_.track_format(cd_, uint8_t(first + i)) == kFormatAudio;
      tracks.push_back(t);
    }
    const int32_t end = lib_.track_lsn(cd_, kLeadoutTrack);
    // A track runs to the start of the next, the last one to the lead-out: starts 0 and 15000 with
    // the lead-out at 33000 give lengths 15000 and 18000. Starts out of order show as a length
    // below 1, and the disc is refused.
    for (size_t i = 0; i < tracks.size(); ++i) {
      const int32_t next = i + 1 < tracks.size() ? tracks[i + 1].start : end;
      tracks[i].length = next - tracks[i].start;
      if (tracks[i].start < 0 || tracks[i].length < 1 || next > kCdMaxSectors) {
        tracks.clear();
        drop();
        return false;
      }
    }
    sectors = end;
    return true;
  }

  bool read(int32_t sector, int32_t count, uint8_t* out) override {
    if (!cd_ || count <= 0 || sector < 0 || sector > sectors - count ||
        lib_.read_audio(cd_, out, sector, uint32_t(count)) != 0) {
      // A negative count would turn into a huge size_t, so it counts as 0 here.
      std::memset(out, 0, size_t(count > 0 ? count : 0) * kCdSectorBytes);
      return false;
    }
    return true;
  }

  bool door(bool open) override {
    if (open) {
      if (!cd_) cd_ = lib_.open(device_.c_str(), kDriverDevice);
      if (!cd_) return false;
      const bool ok = lib_.eject(&cd_) == 0;  // frees the handle when it worked
      if (ok) cd_ = nullptr;
      return ok;
    }
    // The tray is closed by device name, without a handle; the next load opens a new one.
    drop();
    int driver = kDriverDevice;
    return lib_.close_tray(device_.c_str(), &driver) == 0;
  }

  // Without a handle the answer is true, so that the player tries to load again. Only 1 means a
  // change; other results, errors among them, count as none.
  bool changed() override { return !cd_ || lib_.media_changed(cd_) == 1; }

 private:
  void drop() {
    if (cd_) lib_.destroy(cd_);
    cd_ = nullptr;
  }

  const Cdio& lib_;
  std::string device_;
  CdIo* cd_ = nullptr;
};

}  // namespace

// Gives a drive whether or not the sheet exists; that shows when load runs.
std::unique_ptr<CdDrive> open_image_drive(const std::string& cue_path) {
  return std::make_unique<ImageDrive>(cue_path);
}

namespace {
CdDriveFactory drive_factory = nullptr;
}

void set_cd_drive_factory(CdDriveFactory factory) { drive_factory = factory; }

// A factory comes before the settings, a named image before a drive, and a named device before the
// first one found. A named image is taken even if it will not load, and libcdio is then not looked
// for.
std::unique_ptr<CdDrive> open_cd_drive() {
  if (drive_factory) return drive_factory();
  const Settings settings = Settings::load(settings_path());
  if (auto image = settings.get(kMachineSection, kCdImageKey); image && !image->empty())
    return open_image_drive(*image);
  const Cdio* lib = cdio();
  if (!lib) return nullptr;
  std::string device;
  if (auto named = settings.get(kMachineSection, kCdDriveKey); named && !named->empty()) {
    device = *named;
  } else {
    char** list = lib->get_devices(kDriverDevice);
    if (list && list[0]) device = list[0];
    if (list) lib->free_device_list(list);
  }
  if (device.empty()) return nullptr;
  // Only a device is read ahead here; an image drive answers fetch straight from its files.
  return read_ahead(std::make_unique<DeviceDrive>(*lib, device));
}

std::unique_ptr<CdDrive> read_ahead(std::unique_ptr<CdDrive> inner) {
  return std::make_unique<ReadAheadDrive>(std::move(inner));
}

}  // namespace zk::platform
