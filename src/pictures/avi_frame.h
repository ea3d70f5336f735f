// The first uncompressed video frame of an AVI file, as the bytes of a
// "BM" bitmap file with the stream's own format.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zk {

// True when `data` starts like an AVI file ("RIFF" .... "AVI ").
bool looks_like_avi(std::span<const uint8_t> data);

// Builds the bitmap file of the first "00db" / "00dc" frame. False when the
// file has no main header with a frame size of 5 .. 32768 in both
// directions, no video stream format or no frame. `consumed` is the
// length of the RIFF chunk within `data`.
bool avi_first_frame(std::span<const uint8_t> data, std::vector<uint8_t>& bmp, size_t& consumed);

}  // namespace zk
