// PNG files as 24-bit RGB rows, top to bottom: the screenshots the runtime
// writes and the PNG pictures programs import.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zk {

bool write_png(const std::string& path, const std::string& rgb, int width, int height);
// Reads any PNG as 24-bit RGB rows (alpha dropped); false when it is not
// one, when it is damaged or truncated, or when its declared size is more
// than its compressed data could hold or more than kMostPngPixels (checked
// before anything of that size is allocated).
bool read_png(const std::string& path, std::string& rgb, int& width, int& height);
bool read_png(const uint8_t* data, size_t size, std::string& rgb, int& width, int& height);

// 8192 x 8192.
inline constexpr uint64_t kMostPngPixels = uint64_t(1) << 26;

}  // namespace zk
