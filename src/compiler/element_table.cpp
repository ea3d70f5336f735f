// The merged element table and its lookups. The two halves of the table
// are written as data in separate headers; they are merged and sorted by
// code, and indexed by name, at compile time, so that no run builds them.
#include "compiler/element_table.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "compiler/element_rows_core.h"
#include "compiler/element_rows_media.h"

namespace zk {

namespace {

constexpr size_t kCoreRows = std::size(core_rows::kCore);
constexpr size_t kRows = kCoreRows + std::size(media_rows::kMedia);
static_assert(kRows < 65536, "row numbers are 16-bit");

// Row i of the two halves one after the other.
constexpr const ElementInfo& row(size_t i) {
  return i < kCoreRows ? core_rows::kCore[i] : media_rows::kMedia[i - kCoreRows];
}

// Every row, ordered by code. Of two rows with one code (a fault the
// table's tests catch) the one written first comes first and keeps
// winning the lookups deterministically.
consteval std::array<ElementInfo, kRows> order_by_code() {
  std::array<uint16_t, kRows> order{};
  for (size_t i = 0; i < kRows; ++i) order[i] = uint16_t(i);
  std::sort(order.begin(), order.end(), [](uint16_t a, uint16_t b) {
    return row(a).code != row(b).code ? row(a).code < row(b).code : a < b;
  });
  std::array<ElementInfo, kRows> out{};
  for (size_t i = 0; i < kRows; ++i) out[i] = row(order[i]);
  return out;
}

constexpr std::array<ElementInfo, kRows> kByCode = order_by_code();

// Codes are small numbers: a row for every code from 0 to the largest
// finds an element in one step (the compiler looks up every item's code).
consteval int32_t largest_code() {
  int32_t m = 0;
  for (const ElementInfo& e : kByCode) m = std::max(m, e.code);
  return m;
}
constexpr int32_t kLargestCode = largest_code();
static_assert(kByCode[0].code >= 0 && kLargestCode < 8192, "codes index a table");
constexpr uint16_t kNoRow = 0xFFFF;

consteval std::array<uint16_t, size_t(kLargestCode) + 1> rows_by_code() {
  std::array<uint16_t, size_t(kLargestCode) + 1> out{};
  out.fill(kNoRow);
  // The first row of a code wins, as in the order by code.
  for (size_t i = kRows; i-- > 0;) out[size_t(kByCode[i].code)] = uint16_t(i);
  return out;
}
constexpr std::array<uint16_t, size_t(kLargestCode) + 1> kRowOfCode = rows_by_code();

consteval size_t named_rows() {
  size_t n = 0;
  for (const ElementInfo& e : kByCode) n += e.name != nullptr;
  return n;
}

// The named rows by name, as positions in kByCode; of two rows with one
// name the first by code comes first.
consteval std::array<uint16_t, named_rows()> order_by_name() {
  std::array<uint16_t, named_rows()> out{};
  size_t n = 0;
  for (size_t i = 0; i < kRows; ++i)
    if (kByCode[i].name != nullptr) out[n++] = uint16_t(i);
  // Compared byte by byte as unsigned chars, like string_view's order,
  // without measuring both names at every comparison: a compiler's budget
  // of constant-evaluation steps must hold the whole sort.
  std::sort(out.begin(), out.end(), [](uint16_t a, uint16_t b) {
    const char* na = kByCode[a].name;
    const char* nb = kByCode[b].name;
    while (*na != 0 && *na == *nb) {
      ++na;
      ++nb;
    }
    if (*na != *nb) return static_cast<unsigned char>(*na) < static_cast<unsigned char>(*nb);
    return a < b;
  });
  return out;
}

constexpr std::array<uint16_t, named_rows()> kByName = order_by_name();

}  // namespace

const ElementInfo* element_by_code(int32_t code) {
  if (code < 0 || code > kLargestCode) return nullptr;
  const uint16_t r = kRowOfCode[size_t(code)];
  return r == kNoRow ? nullptr : &kByCode[r];
}

const ElementInfo* element_by_name(std::string_view name) {
  auto it = std::lower_bound(kByName.begin(), kByName.end(), name, [](uint16_t i, std::string_view n) {
    return std::string_view(kByCode[i].name) < n;
  });
  if (it == kByName.end() || kByCode[*it].name != name) return nullptr;
  return &kByCode[*it];
}

const ElementForm* element_form(const ElementInfo& e, Kind k) {
  if (k == Kind::None) return nullptr;
  const KindMask bit = kind_bit(k);
  for (const ElementForm& f : e.forms)
    if (f.valid_as & bit) return &f;
  return nullptr;
}

std::span<const ElementInfo> all_elements() { return kByCode; }

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::None: return "none";
    case Kind::Command: return "command";
    case Kind::Number: return "number";
    case Kind::Flag: return "flag";
    case Kind::Text: return "text";
    case Kind::Picture: return "picture";
    case Kind::Background: return "background";
    case Kind::Sound: return "sound";
    case Kind::Music: return "music";
    case Kind::Map: return "map";
    case Kind::Sprite: return "sprite";
    case Kind::Any: return "any";
  }
  return "none";
}

bool element_without_row(int32_t code) { return code == 831 || code == 904 || code == 929; }

bool element_on_sprite(int32_t code) { return (code >= 250 && code <= 254) || code == 636 || code == 637; }

}  // namespace zk
