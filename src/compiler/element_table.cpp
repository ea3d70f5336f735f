// The merged element table and its lookups. The two halves of the table
// are written as data in separate files; they are merged and sorted by code
// once, on first use, and never change afterwards.
#include "compiler/element_table.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace zk {

std::span<const ElementInfo> core_elements();
std::span<const ElementInfo> media_elements();

namespace {

struct MergedTable {
  std::vector<ElementInfo> by_code;
  std::unordered_map<std::string_view, const ElementInfo*> by_name;
};

const MergedTable& merged() {
  static const MergedTable table = [] {
    MergedTable t;
    auto core = core_elements();
    auto media = media_elements();
    t.by_code.reserve(core.size() + media.size());
    t.by_code.insert(t.by_code.end(), core.begin(), core.end());
    t.by_code.insert(t.by_code.end(), media.begin(), media.end());
    // Stable, so that of two rows with one code (a fault the table's tests
    // catch) the first keeps winning the lookups deterministically.
    std::stable_sort(t.by_code.begin(), t.by_code.end(),
                     [](const ElementInfo& a, const ElementInfo& b) { return a.code < b.code; });
    t.by_name.reserve(t.by_code.size());
    for (const ElementInfo& e : t.by_code)
      if (e.name != nullptr) t.by_name.emplace(e.name, &e);
    return t;
  }();
  return table;
}

}  // namespace

const ElementInfo* element_by_code(int32_t code) {
  const auto& v = merged().by_code;
  auto it = std::lower_bound(v.begin(), v.end(), code,
                             [](const ElementInfo& e, int32_t c) { return e.code < c; });
  if (it == v.end() || it->code != code) return nullptr;
  return &*it;
}

const ElementInfo* element_by_name(std::string_view name) {
  const auto& m = merged().by_name;
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

const ElementForm* element_form(const ElementInfo& e, Kind k) {
  if (k == Kind::None) return nullptr;
  const KindMask bit = kind_bit(k);
  for (const ElementForm& f : e.forms)
    if (f.valid_as & bit) return &f;
  return nullptr;
}

std::span<const ElementInfo> all_elements() { return merged().by_code; }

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
