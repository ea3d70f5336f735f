// The sample program built into the runtime: what runs when no program
// image is joined to the executable or named on the command line.
#pragma once

#include <cstdint>
#include <span>

namespace zk {

// The sample's image bytes, built on first use; they live for the whole run.
std::span<const uint8_t> sample_program_image();

}  // namespace zk
