// Finding the program image: joined to the runtime's own executable, in a
// file named on the command line (an executable made by the editor, whose
// last section holds the image, or a bare image file), or the embedded
// sample. Joining an image to a copy of the runtime makes a stand-alone
// executable that finds it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace zk {

// A joined executable ends with the image and then this trailer: the image
// length (64-bit little-endian) followed by the 8 magic bytes.
inline constexpr uint8_t kJoinMagic[8] = {'Z', 'R', 'K', '-', 'J', 'O', 'I', 'N'};
inline constexpr size_t kJoinTrailerSize = 16;

// The section of an editor-made executable that holds the image.
inline constexpr char kImageSectionName[8] = {'.', 'z', 'r', 'k', 'p', 'r', 'g', 0};

enum class ImageOrigin {
  Joined,      // joined to the runtime's own executable
  Executable,  // the last section of an editor-made executable
  ImageFile,   // a bare image file
  SourceFile,  // a source text, assembled in memory
  Embedded,    // the sample built into the runtime
};

// A file that cannot be read, or a join that cannot be written.
class ImageFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a joined image lies in a file.
struct JoinedImage {
  uint64_t runtime_size;  // bytes of the runtime before the image
  uint64_t image_size;
};

// The joined image of a file of `file_size` bytes whose last 16 bytes are
// `trailer`; nothing when the trailer has no join magic. Throws DamagedImage
// when the magic is there but the length does not fit the file.
std::optional<JoinedImage> parse_join_trailer(std::span<const uint8_t> trailer, uint64_t file_size);

// The image inside a PE executable whose last section is ".zrkprg". Every
// header field is checked against the file; throws DamagedImage naming the
// field when one is wrong.
std::span<const uint8_t> pe_image_section(std::span<const uint8_t> file);

// True for a file starting with "MZ" (a Windows executable).
bool is_pe_file(std::span<const uint8_t> file);
// True for a name that the runtime takes as program source (".zt").
bool is_source_name(const std::string& path);

// The whole contents of a file. Throws ImageFileError.
std::vector<uint8_t> read_file(const std::string& path);

// The image of a file of any accepted kind (source, PE executable, joined
// executable, bare image); `origin` tells which. The bytes are not checked
// beyond what finding them needs. Throws ImageFileError, DamagedImage, and
// the assembler's SourceError for a faulty source.
std::vector<uint8_t> image_of_file(const std::string& path, ImageOrigin* origin);

// The image joined to the executable at `exe_path`, if any. Throws
// ImageFileError and DamagedImage.
std::optional<std::vector<uint8_t>> joined_image_of(const std::string& exe_path);

// Writes a copy of the runtime at `runtime_path` (without any image joined
// to it) with `image` joined, as an executable file at `out_path`. Goes
// through a temporary file renamed over `out_path`, so nothing half-written
// is left behind. Throws ImageFileError and DamagedImage.
void join_image(const std::string& runtime_path, std::span<const uint8_t> image,
                const std::string& out_path);

}  // namespace zk
