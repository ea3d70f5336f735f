// The audio codecs: compressed sound streams (MPEG audio, and the codecs
// of WAV files such as ADPCM, GSM 6.10, A-law and mu-law) decoded to
// 16-bit PCM. A stream is described by its wave format record (format tag,
// channels, rate, bytes per second, block align, bits, extra size, extra
// bytes), as WAV files store it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zk::platform {

struct DecodedAudio {
  std::vector<int16_t> samples;  // interleaved, left channel first
  int32_t rate = 0;
  int32_t channels = 0;  // 1 or 2
};

// Decodes a whole stream. False when the format is unknown, the stream
// yields nothing, or it has more than two channels; `out` is then empty.
// Output beyond `max_bytes` bytes fails as well.
bool decode_audio(std::span<const uint8_t> format, std::span<const uint8_t> stream, DecodedAudio& out,
                  int64_t max_bytes);

// A decoder fed piece by piece, for playing a stream while it is read.
class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;
  // Decodes what `bytes` complete, appending to `out`; the channels and
  // rate of the output are known once it has produced samples.
  virtual void feed(std::span<const uint8_t> bytes, std::vector<int16_t>& out) = 0;
  virtual int32_t rate() const = 0;
  virtual int32_t channels() const = 0;
};

// Null when the format is not one the codecs know.
std::unique_ptr<StreamDecoder> open_stream_decoder(std::span<const uint8_t> format);

}  // namespace zk::platform
