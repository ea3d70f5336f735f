// Byte layout of a program image: header, buffer descriptors, program items
// and the record layouts of every buffer. All integers are little-endian.
#pragma once

#include <cstdint>
#include <cstring>

namespace zk::image {

inline constexpr uint32_t kHeaderSize = 528;
inline constexpr uint32_t kBufferCount = 16;
inline constexpr uint32_t kMinImageSize = 500;
inline constexpr uint32_t kItemSize = 32;
inline constexpr uint32_t kDescriptorSize = 32;
inline constexpr uint32_t kEditorData = 2220;  // header dword at offset 4 in images seen

// Magic: "ZRK" + 1 (plain texts) or "REL" + 1 (scrambled texts).
inline constexpr uint8_t kMagicPlain[4] = {'Z', 'R', 'K', 1};
inline constexpr uint8_t kMagicScrambled[4] = {'R', 'E', 'L', 1};

// Buffer numbers, in descriptor order.
enum Buffer : int32_t {
  kImport = 0,
  kClass = 1,
  kGlobal = 2,
  kLocal = 3,
  kProgram = 4,
  kStruc = 5,
  kReal = 6,
  kText = 7,
  kBool = 8,
  kPicture = 9,
  kMap = 10,
  kBackgrnd = 11,
  kSprite = 12,
  kSound = 13,
  kMusic = 14,
  kPalette = 15,
};

// Names as they stand in the descriptors (8 characters, space padded).
inline constexpr const char* kBufferNames[kBufferCount] = {
    "IMPORT", "CLASS", "GLOBAL", "LOCAL", "PROGRAM", "STRUC", "REAL", "TEXT",
    "BOOL", "PICTURE", "MAP", "BACKGRND", "SPRITE", "SOUND", "MUSIC", "PALETTE"};

// Buffer descriptor, 32 bytes.
struct Descriptor {
  uint32_t size;      // bytes
  uint32_t count;     // records
  char name[8];       // space padded, no terminator
  uint32_t extra[4];  // buffer-specific; only TEXT extra[1] is read by the runtime
};
static_assert(sizeof(Descriptor) == kDescriptorSize);

// Header, 528 bytes.
struct Header {
  uint8_t magic[4];
  uint32_t editor_data;   // 2220; not read
  uint32_t data_offset;   // 528
  uint32_t buffer_count;  // 16
  Descriptor buffers[kBufferCount];
};
static_assert(sizeof(Header) == kHeaderSize);

// Program item flags.
inline constexpr uint32_t kItemHasChildren = 1u << 0;
inline constexpr uint32_t kItemHasNext = 1u << 1;
inline constexpr uint32_t kItemOffMask = (1u << 4) | (1u << 7);  // switched off

// Program item, 32 bytes (GLOBAL, LOCAL, PROGRAM).
struct Item {
  uint32_t flags;
  int32_t ref_buffer;  // 0 IMPORT, 2 GLOBAL, 3 LOCAL
  int32_t ref_index;
  int32_t data_buffer;  // -1 when none
  int32_t data_index;   // -1 when none
  int32_t icon;         // -1 for the standard icon
  int32_t name;         // text number, -1 when none
  int32_t code;         // function code

  bool has_children() const { return flags & kItemHasChildren; }
  bool has_next() const { return flags & kItemHasNext; }
  bool switched_off() const { return flags & kItemOffMask; }
};
static_assert(sizeof(Item) == kItemSize);

// Fixed record headers (the variable parts follow them in the buffer).
struct MapRecordHeader {  // then width * height cells
  uint32_t width;
  uint32_t height;
};
struct MapCell {
  uint32_t picture;
  uint32_t value;
};
struct BackgroundRecordHeader {  // then data_length bytes
  uint32_t width;
  uint32_t height;
  uint32_t data_length;
};
#pragma pack(push, 1)
struct SpriteRecordHeader {  // then phases * directions (length, bytes) pictures
  uint32_t phases;
  uint32_t directions;
  uint32_t still_phases;
  uint16_t width;
  uint16_t height;
  uint32_t delay;
  uint32_t level;
  double steps_per_cell;
};
struct SoundRecordHeader {  // then data_size bytes
  uint32_t data_size;
  uint32_t sample_rate;
  uint16_t format_tag;
  uint8_t channels;
  uint8_t bits_per_sample;
};
#pragma pack(pop)
static_assert(sizeof(SpriteRecordHeader) == 32);
static_assert(sizeof(SoundRecordHeader) == 12);

// Data-kind function codes (the store kinds of variables).
inline constexpr int32_t kCodeNumber = 43;
inline constexpr int32_t kCodePicture = 44;
inline constexpr int32_t kCodeSound = 45;
inline constexpr int32_t kCodeMusic = 46;
inline constexpr int32_t kCodeFunction = 47;
inline constexpr int32_t kCodeMap = 48;
inline constexpr int32_t kCodeSprite = 49;
inline constexpr int32_t kCodeText = 51;
inline constexpr int32_t kCodeList = 56;
inline constexpr int32_t kCodeFlag = 63;
inline constexpr int32_t kCodeBackground = 246;

// Reads a little-endian value from possibly unaligned bytes.
template <typename T>
inline T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace zk::image
