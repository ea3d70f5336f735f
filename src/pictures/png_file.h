// PNG files as 24-bit RGB rows, top to bottom: the screenshots the runtime
// writes and the PNG pictures programs import.
#pragma once

#include <string>

namespace zk {

bool write_png(const std::string& path, const std::string& rgb, int width, int height);
// Reads any PNG as 24-bit RGB rows (alpha dropped); false when it is not one.
bool read_png(const std::string& path, std::string& rgb, int& width, int& height);

}  // namespace zk
