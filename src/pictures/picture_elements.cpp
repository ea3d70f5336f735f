// Picture elements: the empty picture, pictures read from and written as
// icon files, and background pictures read from picture files and written
// as RLE8 bitmaps, at the current positions of the program's files.
#include <sys/stat.h>

#include <vector>

#include "compiler/routines.h"
#include "interp/exec.h"
#include "pictures/bitmap_file.h"
#include "pictures/icon_file.h"
#include "pictures/file_bytes.h"
#include "system/files.h"

namespace zk {

// Hands the caller everything from the read position to the end of the file but leaves read_pos at
// start, so the caller can advance by what it really used. A position at or past the end gives an
// empty buffer and still returns true.
bool rest_of_read_file(std::vector<uint8_t>& bytes, int64_t& start) {
  if (!files::open_read()) return false;
  files::FileState& s = files::state();
  struct stat st;
  if (fstat(s.read_fd, &st) != 0) {
    files::set_error();
    return false;
  }
  start = s.read_pos;
  const int64_t left = int64_t(st.st_size) - start;
  bytes.resize(left > 0 ? size_t(left) : 0);
  if (left > 0) files::read_block(bytes.data(), left);
  s.read_pos = start;
  return true;
}

namespace {

using interp::run_hold;

void picture_empty_routine(void* holder) { *static_cast<Picture*>(holder) = Picture(); }

void picture_load_routine(void* holder) {
  Picture& out = *static_cast<Picture*>(holder);
  // Emptied first, so a file that cannot be opened leaves the empty picture instead of the old
  // one.
  out = Picture();
  std::vector<uint8_t> bytes;
  int64_t start = 0;
  if (!rest_of_read_file(bytes, start)) return;
  size_t used = 0;
  if (!read_icon(bytes, out, &used)) {
    files::set_error();
    return;
  }
  // Only the bytes of this icon are skipped: from 100 with 766 used, the next read starts at 866,
  // where another picture may follow.
  files::state().read_pos = start + int64_t(used);
}

void picture_save_routine() {
  Picture p;
  run_hold(&p);
  const std::vector<uint8_t> bytes = write_icon(p.get());
  files::write_block(bytes.data(), int64_t(bytes.size()));
}

void background_load_routine(void* holder) {
  Background& out = *static_cast<Background*>(holder);
  out = Background();
  std::vector<uint8_t> bytes;
  int64_t start = 0;
  if (!rest_of_read_file(bytes, start)) return;
  size_t used = 0;
  if (!read_picture_file(bytes, out, &used)) {
    // read_pos still stands at start here, so a failed load does not move the position.
    files::set_error();
    return;
  }
  files::state().read_pos = start + int64_t(used);
}

void background_save_routine() {
  Background b;
  run_hold(&b);
  const std::vector<uint8_t> bytes = write_bmp(b.get());
  files::write_block(bytes.data(), int64_t(bytes.size()));
}

using namespace routines;

// Each load code stands twice: the picture or background entry reads from a file, the command
// entry under the same code writes to one.
const RoutineEntry kPictures[] = {
    picture(code::picture_empty, picture_empty_routine),
    picture(code::picture_load, picture_load_routine),
    command(code::picture_load, picture_save_routine),
    background(code::background_load, background_load_routine),
    command(code::background_load, background_save_routine),
};

}  // namespace

std::span<const RoutineEntry> picture_routines() { return kPictures; }

}  // namespace zk
