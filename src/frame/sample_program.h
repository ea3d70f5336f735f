// The sample program built into the runtime: what runs when no program
// image is joined to the executable or named on the command line.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zk {

// The sample's image bytes, built on first use; they live for the whole run.
std::span<const uint8_t> sample_program_image();

// The samples built into the runtime, by name, with a line saying what
// each is; "landscape" is the one that runs without a program.
struct SampleInfo {
  const char* name;
  const char* summary;
};
std::span<const SampleInfo> samples();
// The image of the sample of that name (empty when there is none), built on
// first use.
std::span<const uint8_t> sample_image(std::string_view name);

// The chat sample's source (samples/chat.zt, built in).
const char* chat_sample_source();

}  // namespace zk
