/*
 * Extracts the bytes of a program image from a source text, a PE executable, a joined executable
 * or a bare file, and writes joined executables. image_of_file chooses by the file's name first
 * and by its leading bytes after that, working on the whole file in memory. joined_image_of reads
 * just the trailer and the image it points to. join_image writes the layout that both of them read
 * back, and all three rely on parse_join_trailer for the arithmetic. Failed system calls become
 * ImageFileError, and header fields that do not fit the file become DamagedImage.
 */
#include "frame/image_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "image/image_view.h"
#include "textformat/text_format.h"

namespace zk {

using image::DamagedImage;

namespace {

// Reads n bytes, at most 8, with the lowest first: 34 12 gives 0x1234. There is no range check, so
// callers compare at + n with the size beforehand. Each byte is widened before the shift because
// shifts go up to 56 bits.
uint64_t le(std::span<const uint8_t> b, size_t at, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint64_t(b[at + i]) << (8 * i);
  return v;
}

std::string hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

std::string errno_text() { return std::strerror(errno); }

// Sole owner of a file descriptor. Moving leaves -1 in the source, so the descriptor is closed
// once, also when an exception unwinds the stack.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Gives up ownership without closing, for a caller that closes the descriptor itself and needs
  // the result.
  int release() {
    const int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

Fd open_for_reading(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw ImageFileError("cannot open " + path + ": " + errno_text());
  return fd;
}

uint64_t file_size(const Fd& fd, const std::string& path) {
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) throw ImageFileError("cannot read " + path + ": " + errno_text());
  // For a pipe, device or directory, st_size would not tell how many bytes can be read.
  if (!S_ISREG(st.st_mode)) throw ImageFileError(path + " is not a regular file");
  return uint64_t(st.st_size);
}

// Fills the buffer completely or throws. pread may return fewer bytes than asked for, so the loop
// continues from where it stopped, and the descriptor's own position is neither used nor moved.
void read_at(const Fd& fd, const std::string& path, uint64_t offset, uint8_t* to, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd.get(), to + done, n - done, off_t(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw ImageFileError("cannot read " + path + ": " + errno_text());
    // End of file before n bytes means that the file shrank after its size was taken. Without this
    // test the loop would never end.
    if (r == 0) throw ImageFileError("cannot read " + path + ": the file is shorter than it was");
    done += size_t(r);
  }
}

// Repeats until all n bytes are written, since one write may accept just a part. The path serves
// the error messages alone and may differ from the name the descriptor was opened under.
void write_all(int fd, const std::string& path, const uint8_t* from, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, from + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) throw ImageFileError("cannot write " + path + ": " + errno_text());
    done += size_t(w);
  }
}

// The joined image of an open file, if it has one.
std::optional<JoinedImage> find_joined(const Fd& fd, const std::string& path, uint64_t size) {
  // Keeps the subtraction below from wrapping around for a file too short to hold a trailer.
  if (size < kJoinTrailerSize) return std::nullopt;
  uint8_t trailer[kJoinTrailerSize];
  read_at(fd, path, size - kJoinTrailerSize, trailer, kJoinTrailerSize);
  return parse_join_trailer(trailer, size);
}

bool is_elf(std::span<const uint8_t> file) {
  return file.size() >= 4 && file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' && file[3] == 'F';
}

}  // namespace

std::optional<JoinedImage> parse_join_trailer(std::span<const uint8_t> trailer, uint64_t file_size) {
  if (trailer.size() != kJoinTrailerSize ||
      std::memcmp(trailer.data() + 8, kJoinMagic, sizeof kJoinMagic) != 0)
    return std::nullopt;
  const uint64_t length = le(trailer, 0, 8);
  // The length is compared with what is left rather than added to the trailer size, because a huge
  // length would wrap the sum and pass.
  if (file_size < kJoinTrailerSize || length > file_size - kJoinTrailerSize)
    throw DamagedImage("the joined image's length " + std::to_string(length) +
                       " runs past the start of the executable");
  // The layout is runtime, image, trailer. In a file of 1000 bytes with an image length of 200,
  // the runtime takes 1000 - 16 - 200 = 784 bytes and the image lies at 784 to 983.
  return JoinedImage{file_size - kJoinTrailerSize - length, length};
}

bool is_pe_file(std::span<const uint8_t> file) {
  return file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
}

bool is_source_name(const std::string& path) {
  // A name that is nothing but the extension does not count as source. "a.zt" and "A.ZT" do.
  if (path.size() <= 3) return false;
  const std::string_view ext = std::string_view(path).substr(path.size() - 3);
  return ext[0] == '.' && (ext[1] == 'z' || ext[1] == 'Z') && (ext[2] == 't' || ext[2] == 'T');
}

// Follows the chain from the DOS header to the PE header, the optional header, the section table
// and its last entry, checking each range before reading from it. The result is a view into
// `file`, so it is valid only as long as those bytes are.
std::span<const uint8_t> pe_image_section(std::span<const uint8_t> file) {
  const uint64_t size = file.size();
  if (size < 0x40 || !is_pe_file(file))
    throw DamagedImage("the executable's DOS header runs past the end of the file");
  // The field is 32 bits wide and the sums are made in 64 bits, so an offset near 4 GB cannot wrap
  // past the checks.
  const uint64_t pe = le(file, 0x3C, 4);
  // Signature (4) and file header (20), then the optional header's magic.
  if (pe + 24 > size)
    throw DamagedImage("the PE header at " + hex(pe) + " runs past the end of the file");
  if (std::memcmp(file.data() + pe, "PE\0\0", 4) != 0)
    throw DamagedImage("no PE signature at " + hex(pe));
  const uint64_t sections = le(file, pe + 6, 2);
  const uint64_t optional_size = le(file, pe + 20, 2);
  const uint64_t optional = pe + 24;
  if (optional_size < 2 || optional + optional_size > size)
    throw DamagedImage("the optional header at " + hex(optional) + " (" +
                       std::to_string(optional_size) + " bytes) runs past the end of the file");
  const uint64_t magic = le(file, optional, 2);
  if (magic != 0x10B && magic != 0x20B)
    throw DamagedImage("the optional header at " + hex(optional) + " has magic " + hex(magic) +
                       ", neither PE32 nor PE32+");
  if (sections == 0) throw DamagedImage("the executable has no sections");
  // The section table starts where the optional header ends by its stated size, which differs
  // between PE32 and PE32+. Each entry takes 40 bytes.
  const uint64_t table = optional + optional_size;
  if (table + sections * 40 > size)
    throw DamagedImage("the section table at " + hex(table) + " (" + std::to_string(sections) +
                       " sections) runs past the end of the file");
  const uint64_t last = table + (sections - 1) * 40;
  // All 8 bytes are compared, including the closing zero, so a longer name with the same beginning
  // does not match.
  if (std::memcmp(file.data() + last, kImageSectionName, 8) != 0) {
    std::string name;
    // A section name of full length has no terminating zero, hence the limit of 8. Unprintable
    // bytes become '?' to keep the message readable.
    for (size_t i = 0; i < 8 && file[last + i]; ++i) {
      const uint8_t c = file[last + i];
      name += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
    }
    throw DamagedImage("the last section of the executable is \"" + name + "\", not \".zrkprg\"");
  }
  const uint64_t virtual_size = le(file, last + 8, 4);
  const uint64_t raw_size = le(file, last + 16, 4);
  const uint64_t raw_pointer = le(file, last + 20, 4);
  // The raw data are padded to the file alignment; the virtual size, when
  // given, is the image's own length.
  const uint64_t length = (virtual_size != 0 && virtual_size < raw_size) ? virtual_size : raw_size;
  if (raw_pointer > size || length > size - raw_pointer)
    throw DamagedImage("section .zrkprg (" + std::to_string(length) + " bytes at " +
                       hex(raw_pointer) + ") runs past the end of the file");
  return file.subspan(size_t(raw_pointer), size_t(length));
}

std::vector<uint8_t> read_file(const std::string& path) {
  Fd fd = open_for_reading(path);
  const uint64_t size = file_size(fd, path);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  read_at(fd, path, 0, bytes.data(), bytes.size());
  return bytes;
}

// `origin` may be null. It is written only after everything has succeeded, so a throw leaves the
// caller's value as it was.
std::vector<uint8_t> image_of_file(const std::string& path, ImageOrigin* origin) {
  ImageOrigin found = ImageOrigin::ImageFile;
  std::vector<uint8_t> bytes;
  if (is_source_name(path)) {
    found = ImageOrigin::SourceFile;
    bytes = image::assemble_file(path);
  } else {
    bytes = read_file(path);
    if (is_pe_file(bytes)) {
      found = ImageOrigin::Executable;
      const std::span<const uint8_t> section = pe_image_section(bytes);
      // The section is a view into `bytes` itself, so it is copied to a new vector before the old
      // contents are replaced.
      bytes = std::vector<uint8_t>(section.begin(), section.end());
    } else if (is_elf(bytes) && bytes.size() >= kJoinTrailerSize) {
      // A stand-alone executable made by joining; any other ELF file falls
      // through and fails the image check.
      const auto joined = parse_join_trailer(
          std::span(bytes).subspan(bytes.size() - kJoinTrailerSize), bytes.size());
      if (joined) {
        found = ImageOrigin::Joined;
        bytes = std::vector<uint8_t>(bytes.begin() + ptrdiff_t(joined->runtime_size),
                                     bytes.begin() + ptrdiff_t(joined->runtime_size + joined->image_size));
      }
    }
  }
  if (origin) *origin = found;
  return bytes;
}

// Returns nothing when the file has no join trailer. The image is read straight from its offset,
// without loading the runtime in front of it.
std::optional<std::vector<uint8_t>> joined_image_of(const std::string& exe_path) {
  Fd fd = open_for_reading(exe_path);
  const uint64_t size = file_size(fd, exe_path);
  const std::optional<JoinedImage> joined = find_joined(fd, exe_path, size);
  if (!joined) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(joined->image_size));
  read_at(fd, exe_path, joined->runtime_size, bytes.data(), bytes.size());
  return bytes;
}

void join_image(const std::string& runtime_path, std::span<const uint8_t> image,
                const std::string& out_path) {
  Fd in = open_for_reading(runtime_path);
  const uint64_t size = file_size(in, runtime_path);
  uint64_t runtime_size = size;
  // An image already joined to the runtime is left out of the copy, so joining again replaces it
  // instead of adding a second one.
  if (const auto joined = find_joined(in, runtime_path, size)) runtime_size = joined->runtime_size;

  // The temporary file is in the same directory as the target, since rename works only within one
  // file system. mkostemp replaces the X's in place, so `tmp` then holds the real name for rename
  // and unlink.
  std::string tmp = out_path + ".XXXXXX";
  Fd out(::mkostemp(tmp.data(), O_CLOEXEC));
  if (out.get() < 0) throw ImageFileError("cannot create " + out_path + ": " + errno_text());
  try {
    std::vector<uint8_t> chunk(1 << 20);
    for (uint64_t at = 0; at < runtime_size;) {
      const size_t n = size_t(std::min<uint64_t>(chunk.size(), runtime_size - at));
      read_at(in, runtime_path, at, chunk.data(), n);
      write_all(out.get(), out_path, chunk.data(), n);
      at += n;
    }
    write_all(out.get(), out_path, image.data(), image.size());
    uint8_t trailer[kJoinTrailerSize];
    // Stores the length lowest byte first, the order in which parse_join_trailer reads it.
    for (size_t i = 0; i < 8; ++i) trailer[i] = uint8_t(uint64_t(image.size()) >> (8 * i));
    std::memcpy(trailer + 8, kJoinMagic, sizeof kJoinMagic);
    write_all(out.get(), out_path, trailer, sizeof trailer);
    // mkostemp creates the file for its owner alone and not executable, so the mode is set here.
    // The data are flushed before the rename, so the final name does not come to stand for
    // contents still unwritten.
    if (::fchmod(out.get(), 0755) != 0 || ::fsync(out.get()) != 0)
      throw ImageFileError("cannot write " + out_path + ": " + errno_text());
    // Closed by hand because close can report a late write error. release() keeps the destructor
    // from closing the descriptor a second time.
    if (::close(out.release()) != 0)
      throw ImageFileError("cannot write " + out_path + ": " + errno_text());
    if (::rename(tmp.c_str(), out_path.c_str()) != 0)
      throw ImageFileError("cannot create " + out_path + ": " + errno_text());
  } catch (...) {
    ::unlink(tmp.c_str());
    // If the descriptor is still open, the destructor of `out` closes it as the exception leaves
    // the function.
    throw;
  }
}

}  // namespace zk
