// The bytes of the program's read file for the picture and sprite readers.
#pragma once

#include <cstdint>
#include <vector>

namespace zk {

// The rest of the read file from its position into `bytes`, `start` being
// that position (which is left where it was); false (error flag set) when
// there is no read file.
bool rest_of_read_file(std::vector<uint8_t>& bytes, int64_t& start);

}  // namespace zk
