/*
 * Turns compressed audio, described by a WAVE format block, into interleaved signed 16-bit
 * samples, either in one call with a byte limit or through a decoder fed piece by piece. The
 * format's leading tag picks the path: the two MPEG tags go to mpg123 and other non-PCM tags go to
 * libsndfile. Since libsndfile wants a file, that path builds a RIFF header in memory and serves
 * it with the stream bytes through read and seek callbacks. Both libraries are bound at first use,
 * and without the needed one the entry points return false or null.
 */
#include "platform/audio_codec.h"

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "platform/lazy_library.h"

namespace zk::platform {

namespace {

// The codecs are loaded at the first sound that needs them.
struct Mpg123 {
  decltype(&::mpg123_init) mpg123_init;
  decltype(&::mpg123_new) mpg123_new;
  decltype(&::mpg123_param) mpg123_param;
  decltype(&::mpg123_format_none) mpg123_format_none;
  decltype(&::mpg123_rates) mpg123_rates;
  decltype(&::mpg123_format) mpg123_format;
  decltype(&::mpg123_open_feed) mpg123_open_feed;
  decltype(&::mpg123_delete) mpg123_delete;
  decltype(&::mpg123_feed) mpg123_feed;
  decltype(&::mpg123_read) mpg123_read;
  decltype(&::mpg123_getformat) mpg123_getformat;
};

const Mpg123* mpg123() {
  static const Mpg123* table = bind_library<Mpg123>({"libmpg123.so.0"}, [](LazyLibrary& lib, Mpg123& t) {
    const bool ok = ZK_BIND(lib, t, mpg123_init) && ZK_BIND(lib, t, mpg123_new) && ZK_BIND(lib, t, mpg123_param) &&
                    ZK_BIND(lib, t, mpg123_format_none) && ZK_BIND(lib, t, mpg123_rates) &&
                    ZK_BIND(lib, t, mpg123_format) && ZK_BIND(lib, t, mpg123_open_feed) &&
                    ZK_BIND(lib, t, mpg123_delete) && ZK_BIND(lib, t, mpg123_feed) && ZK_BIND(lib, t, mpg123_read) &&
                    ZK_BIND(lib, t, mpg123_getformat);
    // Reached only when every entry point was found, and before the table is handed out, so no
    // handle is created ahead of the library's own initialisation.
    if (ok) t.mpg123_init();
    return ok;
  });
  return table;
}

struct Sndfile {
  decltype(&::sf_open_virtual) sf_open_virtual;
  decltype(&::sf_readf_short) sf_readf_short;
  decltype(&::sf_close) sf_close;
};

const Sndfile* sndfile() {
  static const Sndfile* table = bind_library<Sndfile>({"libsndfile.so.1"}, [](LazyLibrary& lib, Sndfile& t) {
    return ZK_BIND(lib, t, sf_open_virtual) && ZK_BIND(lib, t, sf_readf_short) && ZK_BIND(lib, t, sf_close);
  });
  return table;
}

constexpr uint16_t kTagMpeg = 80;
constexpr uint16_t kTagMpegLayer3 = 85;
constexpr uint16_t kTagPcm = 1;

// Reads a little-endian 16-bit value, or 0 when it would run past the end. Bytes 0x55 0x00 give
// 85, the Layer 3 tag.
uint16_t u16(std::span<const uint8_t> b, size_t at) {
  return at + 2 <= b.size() ? uint16_t(b[at] | (b[at + 1] << 8)) : 0;
}

bool is_mpeg(std::span<const uint8_t> format) {
  const uint16_t tag = u16(format, 0);
  return tag == kTagMpeg || tag == kTagMpegLayer3;
}

// ---- MPEG audio ----

class MpegDecoder final : public StreamDecoder {
 public:
  MpegDecoder() : m_(mpg123()) {
    if (!m_) return;
    int err = 0;
    mh_ = m_->mpg123_new(nullptr, &err);
    if (!mh_) return;
    m_->mpg123_param(mh_, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clears mpg123's accepted output formats, then allows only signed 16-bit at each rate it
    // supports. feed() depends on this when it counts two bytes per sample.
    m_->mpg123_format_none(mh_);
    const long* rates = nullptr;
    size_t count = 0;
    m_->mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) m_->mpg123_format(mh_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (m_->mpg123_open_feed(mh_) != MPG123_OK) {
      m_->mpg123_delete(mh_);
      mh_ = nullptr;
    }
  }
  ~MpegDecoder() override {
    if (mh_) m_->mpg123_delete(mh_);
  }
  // A null handle stands for each way construction can fail: no library, no handle, or a feed that
  // did not open. Callers check this before using the decoder.
  bool ok() const { return mh_ != nullptr; }

  void feed(std::span<const uint8_t> bytes, std::vector<int16_t>& out) override {
    if (!mh_ || failed_) return;
    if (!bytes.empty() && m_->mpg123_feed(mh_, bytes.data(), bytes.size()) != MPG123_OK) {
      failed_ = true;
      return;
    }
    unsigned char buffer[32768];
    // One fed piece can hold many frames, so reading goes on until mpg123 asks for more input.
    // Samples are appended, and those written before a failure stay in the output.
    for (;;) {
      size_t done = 0;
      const int ret = m_->mpg123_read(mh_, buffer, sizeof buffer, &done);
      if (ret == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0, encoding = 0;
        m_->mpg123_getformat(mh_, &rate, &channels, &encoding);
        // A rate of 0 means that no format has been seen yet. A repeated report of the same format
        // passes, so only a real change ends the stream.
        if (rate_ != 0 && (rate != rate_ || channels != channels_)) {
          failed_ = true;  // a stream that changes format midway ends there
          return;
        }
        rate_ = int32_t(rate);
        channels_ = channels;
      }
      if (done > 0) {
        const size_t at = out.size();
        out.resize(at + done / 2);
        std::memcpy(out.data() + at, buffer, done / 2 * 2);
      }
      if (ret == MPG123_NEED_MORE || ret == MPG123_DONE) return;
      // A damaged frame: mpg123 looks for the next one, but not forever.
      if (ret != MPG123_OK && ret != MPG123_NEW_FORMAT && ++errors_ > 64) {
        failed_ = true;
        return;
      }
    }
  }
  int32_t rate() const override { return rate_; }
  int32_t channels() const override { return channels_; }

 private:
  const Mpg123* m_;
  mpg123_handle* mh_ = nullptr;
  int32_t rate_ = 0;
  int32_t channels_ = 0;
  int errors_ = 0;
  bool failed_ = false;
};

// ---- WAV codecs through a WAV file in memory ----

// The file: a RIFF header made here, then the caller's stream bytes.
struct MemoryWav {
  std::vector<uint8_t> head;
  std::span<const uint8_t> body;
  sf_count_t pos = 0;
  sf_count_t length() const { return sf_count_t(head.size() + body.size()); }
};

sf_count_t vio_length(void* user) { return static_cast<MemoryWav*>(user)->length(); }
sf_count_t vio_seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryWav*>(user);
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to += f->pos;
  if (whence == SEEK_END) to += f->length();
  // Clamping keeps the position within 0 and the length, which vio_read relies on when it forms
  // its pointers.
  f->pos = std::clamp<sf_count_t>(to, 0, f->length());
  return f->pos;
}
sf_count_t vio_read(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryWav*>(user);
  auto* out = static_cast<uint8_t*>(ptr);
  sf_count_t done = 0;
  // A read may cross from header to body, so it copies in up to two steps. With a 46-byte header,
  // position 40 and a count of 20, it takes 6 bytes from the header and 14 from the body.
  while (done < count && f->pos < f->length()) {
    const sf_count_t head = sf_count_t(f->head.size());
    const uint8_t* src;
    sf_count_t avail;
    if (f->pos < head) {
      src = f->head.data() + f->pos;
      avail = head - f->pos;
    } else {
      src = f->body.data() + (f->pos - head);
      avail = f->length() - f->pos;
    }
    const sf_count_t n = std::min(avail, count - done);
    std::memcpy(out + done, src, size_t(n));
    done += n;
    f->pos += n;
  }
  return done;
}
sf_count_t vio_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t vio_tell(void* user) { return static_cast<MemoryWav*>(user)->pos; }

void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void put_tag(std::vector<uint8_t>& v, const char* t) { v.insert(v.end(), t, t + 4); }

std::vector<uint8_t> wav_head(std::span<const uint8_t> format, size_t data_bytes) {
  std::vector<uint8_t> h;
  h.reserve(28 + format.size() + 1);
  // RIFF chunks are padded to an even length, but the chunk's own size field leaves the padding
  // out. A 19-byte format is written with size 19 and takes 20 bytes, and the RIFF size counts the
  // 20.
  const size_t fmt_len = format.size() + (format.size() & 1);
  put_tag(h, "RIFF");
  put32(h, uint32_t(4 + 8 + fmt_len + 8 + data_bytes));
  put_tag(h, "WAVE");
  put_tag(h, "fmt ");
  put32(h, uint32_t(format.size()));
  h.insert(h.end(), format.begin(), format.end());
  if (format.size() & 1) h.push_back(0);
  put_tag(h, "data");
  put32(h, uint32_t(data_bytes));
  return h;
}

// Decodes one piece of a stream as a WAV file of its own. False when
// libsndfile does not take it.
bool decode_wav_piece(std::span<const uint8_t> format, std::span<const uint8_t> stream, std::vector<int16_t>& out,
                      int32_t& rate, int32_t& channels, int64_t max_bytes) {
  // libsndfile keeps a pointer to this object and calls back into it, so it must live until
  // sf_close.
  MemoryWav file{wav_head(format, stream.size()), stream, 0};
  SF_VIRTUAL_IO io{vio_length, vio_seek, vio_read, vio_write, vio_tell};
  SF_INFO info{};
  const Sndfile* lib = sndfile();
  if (!lib) return false;
  SNDFILE* sf = lib->sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sf) return false;
  bool ok = info.channels >= 1 && info.channels <= 2 && info.samplerate > 0;
  if (ok) {
    rate = info.samplerate;
    channels = info.channels;
    short buffer[8192];
    // The buffer holds samples but libsndfile counts frames: 8192 samples are 4096 stereo frames.
    const sf_count_t frames = sf_count_t(std::size(buffer)) / info.channels;
    for (;;) {
      const sf_count_t got = lib->sf_readf_short(sf, buffer, frames);
      if (got <= 0) break;
      const size_t n = size_t(got) * size_t(info.channels);
      // The limit covers everything already in the output, not just this piece. On false, samples
      // decoded so far remain and the caller has to drop them.
      if (int64_t(out.size() + n) * 2 > max_bytes) {
        ok = false;
        break;
      }
      out.insert(out.end(), buffer, buffer + n);
    }
  }
  lib->sf_close(sf);
  return ok;
}

class WavCodecDecoder final : public StreamDecoder {
 public:
  explicit WavCodecDecoder(std::span<const uint8_t> format) : format_(format.begin(), format.end()) {
    // Offset 12 of the format block is the block alignment. At least 1 is used, because feed()
    // divides by it.
    align_ = std::max<size_t>(1, u16(format, 12));
  }
  void feed(std::span<const uint8_t> bytes, std::vector<int16_t>& out) override {
    carry_.insert(carry_.end(), bytes.begin(), bytes.end());
    // Only whole blocks are decoded, and the rest waits for the next call. With 1024-byte blocks
    // and 2500 bytes held, 2048 are decoded and 452 carried over. Each call opens a fresh
    // libsndfile decoder, so no codec state passes between calls.
    const size_t whole = carry_.size() / align_ * align_;
    if (whole == 0) return;
    decode_wav_piece(format_, std::span<const uint8_t>(carry_.data(), whole), out, rate_, channels_,
                     int64_t(1) << 40);
    carry_.erase(carry_.begin(), carry_.begin() + ptrdiff_t(whole));
  }
  int32_t rate() const override { return rate_; }
  int32_t channels() const override { return channels_; }

 private:
  std::vector<uint8_t> format_;
  std::vector<uint8_t> carry_;
  size_t align_ = 1;
  int32_t rate_ = 0;
  int32_t channels_ = 0;
};

}  // namespace

bool decode_audio(std::span<const uint8_t> format, std::span<const uint8_t> stream, DecodedAudio& out,
                  int64_t max_bytes) {
  out = DecodedAudio{};
  // Sixteen bytes cover the fields up to the block alignment at 12. PCM is refused since it needs
  // no codec.
  if (format.size() < 16 || u16(format, 0) == kTagPcm) return false;
  bool ok = false;
  if (is_mpeg(format)) {
    MpegDecoder d;
    if (!d.ok()) return false;
    // Fed in pieces so that the output can be bounded as it grows.
    for (size_t at = 0; at < stream.size() && !ok; at += 65536) {
      d.feed(stream.subspan(at, std::min<size_t>(65536, stream.size() - at)), out.samples);
      // Checked after each piece, so the output can pass the limit by one piece's samples before
      // it is discarded.
      if (int64_t(out.samples.size()) * 2 > max_bytes) {
        out = DecodedAudio{};
        return false;
      }
    }
    out.rate = d.rate();
    out.channels = d.channels();
    ok = !out.samples.empty() && out.rate > 0 && (out.channels == 1 || out.channels == 2);
  } else {
    ok = decode_wav_piece(format, stream, out.samples, out.rate, out.channels, max_bytes) && !out.samples.empty();
  }
  if (!ok) out = DecodedAudio{};
  return ok;
}

std::unique_ptr<StreamDecoder> open_stream_decoder(std::span<const uint8_t> format) {
  if (format.size() < 16 || u16(format, 0) == kTagPcm) return nullptr;
  if (is_mpeg(format)) {
    auto d = std::make_unique<MpegDecoder>();
    if (!d->ok()) return nullptr;
    return d;
  }
  // Formats libsndfile takes: try an empty stream's header.
  MemoryWav probe{wav_head(format, 0), {}, 0};
  SF_VIRTUAL_IO io{vio_length, vio_seek, vio_read, vio_write, vio_tell};
  SF_INFO info{};
  const Sndfile* lib = sndfile();
  if (!lib) return nullptr;
  SNDFILE* sf = lib->sf_open_virtual(&io, SFM_READ, &info, &probe);
  if (!sf) return nullptr;
  lib->sf_close(sf);
  if (info.channels < 1 || info.channels > 2) return nullptr;
  return std::make_unique<WavCodecDecoder>(format);
}

}  // namespace zk::platform
