// The sample programs built into the runtime: the first runs when no
// program image is joined to the executable or named on the command line;
// `zirko --sample NAME` runs any of them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zk {

struct SampleProgram {
  const char* name;     // what `zirko --sample NAME` takes
  const char* summary;  // one line for the list of samples
  // The image bytes, built on first use; they live for the whole run.
  std::span<const uint8_t> (*image)();
};

// Every sample, the one that runs by default first.
std::span<const SampleProgram> sample_programs();

// The sample called `name` (matched exactly), or null.
const SampleProgram* find_sample_program(std::string_view name);

// The default sample's image.
std::span<const uint8_t> sample_program_image();

// The chat sample's source (samples/chat.zt, built in).
const char* chat_sample_source();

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
