/*
 * Walks the items of the loaded program's global tree in index order and builds one line of text
 * per single variable, or one per element of a list. The index record of an item says where its
 * values lie: the store slot of a single variable, or the slot of a list's element 0, with the
 * length kept in a separate list record. The item's code then selects the store to read and the
 * form in which the slot is printed.
 */
#include "frame/dump.h"

#include <cstdio>

#include "image/loader.h"
#include "interp/stores.h"
#include "values/number_text.h"

namespace zk {

namespace {

void quote(const Text& t, std::string& out) {
  out += '"';
  for (int i = 0; i < t.length(); ++i) {
    // Taken as unsigned so that a high byte compares and prints as 128 to 255. A negative char
    // would be widened to eight hex digits, and the buffer has no room for them.
    const unsigned char c = static_cast<unsigned char>(t.char_at(i));
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        // The output stays printable ASCII whatever code page the text is in: byte 1 becomes \x01
        // and byte 0xE9 becomes \xE9.
        if (c < 32 || c >= 127) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
}

// The value of slot `index` of the store of `code`.
void value(int32_t code, int32_t index, bool exact, std::string& out) {
  Stores& s = stores();
  char buf[64];
  switch (code) {
    case image::kCodeNumber:
      // The decimal point is fixed here, so the dump does not change with the separator of the
      // selected language.
      out += format_number_bytes(s.numbers.get(index), '.');
      if (exact) {
        // %a loses no bits (1.0 prints as 0x1p+0), so two doubles that look alike in decimal can
        // still be told apart.
        std::snprintf(buf, sizeof buf, " (%a)", s.numbers.get(index));
        out += buf;
      }
      break;
    case image::kCodeFlag: out += s.flags.get(index) ? "true" : "false"; break;
    case image::kCodeText: quote(s.texts.get(index), out); break;
    case image::kCodePicture:
      out += s.pictures.get(index).is_empty_value() ? "picture empty" : "picture";
      break;
    case image::kCodeBackground: {
      const Background& b = s.backgrounds.get(index);
      std::snprintf(buf, sizeof buf, "background %dx%d%s", b->width, b->height,
                    b.is_empty_value() ? " empty" : "");
      out += buf;
      break;
    }
    case image::kCodeMap: {
      const Map& m = s.maps.get(index);
      std::snprintf(buf, sizeof buf, "map %dx%d%s", m->width, m->height,
                    m.is_empty_value() ? " empty" : "");
      out += buf;
      break;
    }
    case image::kCodeSound: {
      const Sound& v = s.sounds.get(index);
      std::snprintf(buf, sizeof buf, "sound %d bytes%s", v->size, v.is_empty_value() ? " empty" : "");
      out += buf;
      break;
    }
    case image::kCodeMusic: out += s.music.get(index).is_empty_value() ? "music empty" : "music"; break;
    case image::kCodeSprite: {
      const SpriteImages& im = s.sprites.get(index).images;
      std::snprintf(buf, sizeof buf, "sprite %dx%d%s", im->phases, im->directions,
                    im.is_empty_value() ? " empty" : "");
      out += buf;
      break;
    }
    default: out += "?"; break;
  }
}

// The item's own name, or its position in the tree when the name is missing or empty: item 7
// becomes "#7".
std::string name_of(const image::Item& it, int32_t index) {
  const Text& t = stores().texts.get(it.name);
  if (it.name >= 0 && !t.empty()) return std::string(t.data(), size_t(t.length()));
  return "#" + std::to_string(index);
}

}  // namespace

std::string dump_globals(bool exact) {
  const image::ItemTree& g = image::loaded_program().global;
  std::string out;
  for (int32_t i = 0; i < g.count(); ++i) {
    const image::Item& it = g.items[i];
    if (image::is_absent(g, i) || !is_store_kind(it.code) || it.data_buffer < 0) continue;
    const image::IndexRecord& r = g.records[i];
    const std::string name = name_of(it, i);
    // A record of 0 or more marks a list, whose elements lie in consecutive slots. With
    // store_index 40 and size 3, elements 0 to 2 come from slots 40, 41 and 42. An empty list
    // prints no line.
    if (r.list_record >= 0) {
      const int32_t size = stores().lists.get(r.list_record).size;
      for (int32_t k = 0; k < size; ++k) {
        out += name + "[" + std::to_string(k) + "] = ";
        value(it.code, r.store_index + k, exact, out);
        out += '\n';
      }
    } else {
      out += name + " = ";
      value(it.code, r.store_index, exact, out);
      out += '\n';
    }
  }
  return out;
}

}  // namespace zk
