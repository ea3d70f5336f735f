// DirectX mesh file reader: header, the two token encodings, the data
// objects and the unpacking of compressed files.
#include "d3/xfile.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "platform/lazy_library.h"

namespace zk::d3 {

namespace {

// zlib is loaded at the first compressed mesh file.
struct Zlib {
  // In the zlib header inflateInit2 is a macro over this function, so the underscored name is the
  // one that can be looked up in the library. decltype keeps each pointer's type equal to the
  // header's declaration.
  decltype(&::inflateInit2_) inflateInit2_;
  decltype(&::inflateReset) inflateReset;
  decltype(&::inflateSetDictionary) inflateSetDictionary;
  decltype(&::inflate) inflate;
  decltype(&::inflateEnd) inflateEnd;
};

// The static is initialised once, so whatever the first load gives is kept for the rest of the
// run. unpack_x_body gives up when the result is null.
const Zlib* zlib_library() {
  static const Zlib* table = platform::bind_library<Zlib>({"libz.so.1"}, [](platform::LazyLibrary& lib, Zlib& t) {
    return ZK_BIND(lib, t, inflateInit2_) &&
           ZK_BIND(lib, t, inflateReset) &&
           ZK_BIND(lib, t, inflateSetDictionary) &&
           ZK_BIND(lib, t, inflate) &&
           ZK_BIND(lib, t, inflateEnd);
  });
  return table;
}

// The order must match XTemplate, because x_template_number returns the position as the enum
// value: "Mesh" is entry 18, which is kXMesh. A new template needs an entry at the same place in
// both lists.
constexpr std::array<const char*, kXKnownTemplates> kTemplateNames = {
    "Header", "Vector", "Coords2d", "Quaternion", "Matrix4x4", "ColorRGBA", "ColorRGB",
    "IndexedColor", "Boolean", "Boolean2d", "Material", "TextureFilename", "MeshFace",
    "MeshFaceWraps", "MeshTextureCoords", "MeshNormals", "MeshVertexColors", "MeshMaterialList",
    "Mesh", "FrameTransformMatrix", "Frame", "FloatKeys", "TimedFloatKeys", "AnimationKey",
    "AnimationOptions", "Animation", "AnimationSet", "Patch", "PatchMesh",
    "VertexDuplicationIndices", "XSkinMeshHeader", "SkinWeights", "template"};

// Works on ASCII letters alone and ignores the locale, so template names compare the same on every
// system.
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// Nesting deeper than this is taken as damage (it would only exhaust the stack).
constexpr int kMaxDepth = 128;

// Other stands for input that carries nothing the reader uses and may be dropped inside an object.
// Bad means the binary stream cannot be followed any further.
enum class Tok { End, Name, String, Int, Float, Guid, Open, Close, Comma, Semi, Template, Other, Bad };

// Number tokens carry both ival and fval, so a caller may read an integer where the file wrote a
// float and the reverse. text is a view into the input bytes, so it must be copied to outlive
// them. The constructor is implicit to let the lexer write return {Tok::Open}.
struct Token {
  Token(Tok k = Tok::End) : kind(k) {}
  Tok kind;
  uint32_t ival = 0;
  double fval = 0;
  std::string_view text;
};

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The bytes are little-endian. Each is widened to unsigned before its shift, since a high byte
// moved up by 24 would overflow a signed int.
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// Both encodings behind one token stream with one token of look-ahead.
class Lexer {
 public:
  Lexer(std::span<const uint8_t> bytes, size_t pos, bool binary, bool float64)
      : b_(bytes), pos_(pos), binary_(binary), f64_(float64) {}

  // The reference points at cur_, which the next token read overwrites, so callers take what they
  // need from it before they call next().
  const Token& peek() {
    if (!have_) {
      cur_ = binary_ ? lex_binary() : lex_text();
      have_ = true;
    }
    return cur_;
  }
  // Returns a copy, so the token stays valid while later ones are read. Clearing have_ makes the
  // following peek() lex afresh.
  Token next() {
    peek();
    have_ = false;
    return cur_;
  }
  bool binary() const { return binary_; }
  // Bytes not yet read, the values left in a binary list included.
  size_t remaining() const { return b_.size() - std::min(pos_, b_.size()); }
  // The fewest bytes one value can take in this encoding.
  size_t min_value_bytes() const { return binary_ ? 4 : 1; }

 private:
  std::span<const uint8_t> b_;
  size_t pos_;
  bool binary_, f64_;
  Token cur_;
  bool have_ = false;
  // Binary integer and float lists deliver their values one by one.
  Tok list_kind_ = Tok::End;
  uint32_t list_left_ = 0;

  // Compares by subtraction, not as pos_ + n, so a huge length from the file cannot wrap around.
  // The first test keeps the subtraction itself from going below zero.
  bool has(size_t n) const { return pos_ <= b_.size() && b_.size() - pos_ >= n; }

  Token lex_text() {
    const size_t n = b_.size();
    for (;;) {
      while (pos_ < n && b_[pos_] >= 1 && b_[pos_] <= 32) ++pos_;
      if (pos_ >= n) return {Tok::End};
      const uint8_t c = b_[pos_];
      // Both comment styles run to the end of the line. The loop then starts again, since more
      // blanks or another comment may follow.
      if (c == '#' || (c == '/' && pos_ + 1 < n && b_[pos_ + 1] == '/')) {
        while (pos_ < n && b_[pos_] != '\n' && b_[pos_] != '\r') ++pos_;
        continue;
      }
      break;
    }
    const uint8_t c = b_[pos_];
    const size_t start = pos_;
    auto view = [&](size_t from, size_t to) {
      return std::string_view(reinterpret_cast<const char*>(b_.data()) + from, to - from);
    };
    if (c == '{') { ++pos_; return {Tok::Open}; }
    if (c == '}') { ++pos_; return {Tok::Close}; }
    if (c == ',') { ++pos_; return {Tok::Comma}; }
    if (c == ';') { ++pos_; return {Tok::Semi}; }
    // A string without its closing quote ends at the line break, so one missing quote does not
    // swallow the rest of the file. There are no escape sequences.
    if (c == '"') {
      ++pos_;
      const size_t from = pos_;
      while (pos_ < n && b_[pos_] != '"' && b_[pos_] != '\n' && b_[pos_] != '\r') ++pos_;
      Token t{Tok::String};
      t.text = view(from, pos_);
      if (pos_ < n && b_[pos_] == '"') ++pos_;
      return t;
    }
    if (c == '<') {
      while (pos_ < n && b_[pos_] != '>') ++pos_;
      if (pos_ < n) ++pos_;
      return {Tok::Guid};
    }
    auto is_alpha = [](uint8_t ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); };
    auto is_digit = [](uint8_t ch) { return ch >= '0' && ch <= '9'; };
    // A hyphen or digit may appear inside a name but not start one, because there it begins a
    // number: "Arm-2" is one name, "-2" is a number.
    if (is_alpha(c) || c == '_') {
      while (pos_ < n && (is_alpha(b_[pos_]) || is_digit(b_[pos_]) || b_[pos_] == '_' || b_[pos_] == '-')) ++pos_;
      Token t{Tok::Name};
      t.text = view(start, pos_);
      return t;
    }
    if (is_digit(c) || c == '-' || c == '+' || c == '.') {
      bool real = false;
      if (c == '-' || c == '+') ++pos_;
      while (pos_ < n && is_digit(b_[pos_])) ++pos_;
      if (pos_ < n && b_[pos_] == '.') {
        real = true;
        ++pos_;
        while (pos_ < n && is_digit(b_[pos_])) ++pos_;
      }
      if (pos_ < n && (b_[pos_] == 'e' || b_[pos_] == 'E')) {
        // The exponent is taken only when a digit follows it. "1e+5" is one float, while "2em"
        // gives the integer 2 and then the name "em".
        size_t p = pos_ + 1;
        if (p < n && (b_[p] == '-' || b_[p] == '+')) ++p;
        if (p < n && is_digit(b_[p])) {
          real = true;
          pos_ = p;
          while (pos_ < n && is_digit(b_[pos_])) ++pos_;
        }
      }
      std::string_view s = view(start, pos_);
      // from_chars accepts a leading minus but no leading plus.
      if (!s.empty() && s[0] == '+') s.remove_prefix(1);
      Token t{real ? Tok::Float : Tok::Int};
      double v = 0;
      const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
      // A well-formed number too large or too small for a double counts as 0 and the reading goes
      // on.
      if (r.ec == std::errc::result_out_of_range) v = 0;
      else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
        // A lone sign or dot: not a number; skip the byte.
        if (pos_ == start) ++pos_;
        return {Tok::Other};
      }
      t.fval = v;
      // Converting an out-of-range double to an integer is undefined, so the value is clamped
      // first. Negative values keep their two's complement bits: -1 becomes 0xFFFFFFFF, which
      // turns back into -1 when stored as int32_t.
      t.ival = v >= 0 ? (v > 4294967295.0 ? 0xFFFFFFFFu : uint32_t(v)) : uint32_t(int32_t(std::max(v, -2147483648.0)));
      return t;
    }
    // Any byte not recognised above is consumed singly, so every call moves forward until the end
    // is reached.
    ++pos_;
    return {Tok::Other};
  }

  // A record is a 16-bit code followed by its payload. While a list is open no code is read: each
  // call takes one more value from the list, so the reader sees the same run of single numbers as
  // in the text encoding.
  Token lex_binary() {
    if (list_left_ > 0) {
      Token t{list_kind_};
      if (list_kind_ == Tok::Int) {
        if (!has(4)) return {Tok::Bad};
        t.ival = get32(&b_[pos_]);
        t.fval = int32_t(t.ival);
        pos_ += 4;
      } else if (f64_) {
        if (!has(8)) return {Tok::Bad};
        std::memcpy(&t.fval, &b_[pos_], 8);
        pos_ += 8;
      } else {
        if (!has(4)) return {Tok::Bad};
        float f;
        std::memcpy(&f, &b_[pos_], 4);
        t.fval = f;
        pos_ += 4;
      }
      // Negative values, NaN and values of 2^32 or more give 0 here, since converting them to
      // uint32_t would be undefined.
      if (list_kind_ == Tok::Float) t.ival = t.fval >= 0 && t.fval < 4294967296.0 ? uint32_t(t.fval) : 0;
      --list_left_;
      return t;
    }
    if (!has(2)) return {Tok::End};
    const uint16_t code = get16(&b_[pos_]);
    pos_ += 2;
    auto sized_text = [&](Tok kind) -> Token {
      if (!has(4)) return {Tok::Bad};
      const uint32_t len = get32(&b_[pos_]);
      pos_ += 4;
      if (!has(len)) return {Tok::Bad};
      Token t{kind};
      t.text = std::string_view(reinterpret_cast<const char*>(&b_[pos_]), len);
      pos_ += len;
      return t;
    };
    switch (code) {
      case 1: return sized_text(Tok::Name);
      case 2: return sized_text(Tok::String);
      case 3: {
        if (!has(4)) return {Tok::Bad};
        Token t{Tok::Int};
        t.ival = get32(&b_[pos_]);
        t.fval = int32_t(t.ival);
        pos_ += 4;
        return t;
      }
      case 5:
        if (!has(16)) return {Tok::Bad};
        pos_ += 16;
        return {Tok::Guid};
      case 6:
      case 7: {
        if (!has(4)) return {Tok::Bad};
        const uint32_t count = get32(&b_[pos_]);
        pos_ += 4;
        const size_t size = code == 6 ? 4 : (f64_ ? 8 : 4);
        // Checked once for the whole list by division, which cannot overflow. With 100 bytes left,
        // a list of 4-byte values may hold at most 25.
        if (count > remaining() / size) return {Tok::Bad};
        list_kind_ = code == 6 ? Tok::Int : Tok::Float;
        list_left_ = count;
        if (count == 0) return {Tok::Other};
        // The list is open now, so this call goes to the branch at the top and returns its first
        // value; it nests one level at most.
        return lex_binary();
      }
      case 10: return {Tok::Open};
      case 11: return {Tok::Close};
      case 19: return {Tok::Comma};
      case 20: return {Tok::Semi};
      case 31: return {Tok::Template};
      case 12: case 13: case 14: case 15: case 16: case 17: case 18:
        return {Tok::Other};
      default:
        if (code >= 40 && code <= 53) return {Tok::Other};
        // An unknown code does not tell how long its payload is, so there is no place from which
        // to resume.
        return {Tok::Bad};
    }
  }
};

// A recursive descent over the token stream. The first error sets failed_, which is never cleared;
// every loop up the call chain tests it and unwinds, leaving the nodes added so far in place.
class Reader {
 public:
  Reader(Lexer& lex, XFile& out) : lex_(lex), out_(out) {}

  void read_all() {
    while (!failed_) {
      const Token& t = lex_.peek();
      if (t.kind == Tok::End) break;
      if (t.kind == Tok::Name || t.kind == Tok::Template) {
        object(-1, 0);
      } else if (t.kind == Tok::Open) {
        lex_.next();
        reference(-1, 0);
      } else if (t.kind == Tok::Semi || t.kind == Tok::Comma) {
        lex_.next();
      } else {
        failed_ = true;
      }
    }
    out_.complete = !failed_;
  }

 private:
  Lexer& lex_;
  XFile& out_;
  bool failed_ = false;
  std::unordered_map<std::string, int32_t> names_;

  // Adding a node can move the whole vector, so a reference to an XNode must not be held across
  // this call. Links between nodes are indices for that reason.
  int32_t add_node(int32_t tmpl, int32_t parent, int32_t depth, std::string_view name) {
    const int32_t index = int32_t(out_.nodes.size());
    XNode& n = out_.nodes.emplace_back();
    n.tmpl = tmpl;
    n.parent = parent;
    n.depth = depth;
    n.name = std::string(name);
    if (parent >= 0) out_.nodes[size_t(parent)].children.push_back(index);
    else out_.top.push_back(index);
    // emplace does not overwrite, so when a name occurs twice, references go to the first object
    // that bears it.
    if (!n.name.empty()) names_.emplace(n.name, index);
    return index;
  }

  void skip_separators() {
    while (lex_.peek().kind == Tok::Comma || lex_.peek().kind == Tok::Semi) lex_.next();
  }

  // Separators before a value are dropped, however many there are, so "1.0;2.0;;,3.0" reads as
  // three numbers. Those after the last value are left for the loop in object().
  bool number(double& v) {
    if (failed_) return false;
    skip_separators();
    const Token& t = lex_.peek();
    if (t.kind != Tok::Int && t.kind != Tok::Float) {
      failed_ = true;
      return false;
    }
    v = t.fval;
    lex_.next();
    return true;
  }
  bool integer(uint32_t& v) {
    if (failed_) return false;
    skip_separators();
    const Token& t = lex_.peek();
    if (t.kind != Tok::Int && t.kind != Tok::Float) {
      failed_ = true;
      return false;
    }
    v = t.ival;
    lex_.next();
    return true;
  }
  // A count of items of `values` values each, checked against the bytes
  // that are left so that nothing is reserved for data that is not there.
  bool count(uint32_t& n, size_t values) {
    if (!integer(n)) return false;
    // Each value needs at least 4 bytes in binary and 1 in text. With 1000 bytes left in binary,
    // at most 250 values can follow, so a count of 100 points of 3 values is refused. The count
    // itself must already be consumed, as integer() does, for remaining() to be right.
    if (n > kXMaxCount || size_t(n) * values > lex_.remaining() / lex_.min_value_bytes() + (lex_.binary() ? 0 : 1)) {
      failed_ = true;
      return false;
    }
    return true;
  }
  bool numbers(std::vector<double>& to, int n) {
    for (int i = 0; i < n; ++i) {
      double v;
      if (!number(v)) return false;
      to.push_back(v);
    }
    return true;
  }
  // per must not exceed 3, the size of p. A point is appended only once all its values are read,
  // so the list length stays a multiple of per.
  bool points(std::vector<float>& to, uint32_t n, int per) {
    to.reserve(size_t(n) * size_t(per));
    for (uint32_t i = 0; i < n; ++i) {
      float p[3];
      for (int k = 0; k < per; ++k) {
        double v;
        if (!number(v)) return false;
        p[k] = float(v);
      }
      to.insert(to.end(), p, p + per);
    }
    return true;
  }
  bool polygons(XPolygons& to, uint32_t faces) {
    to.reserve(size_t(faces) * 4);
    for (uint32_t f = 0; f < faces; ++f) {
      uint32_t k;
      if (!count(k, 1)) return false;
      // If an index is missing, the list is cut back to this mark. A half-read polygon would
      // otherwise claim more indices than follow it and mislead anyone walking the list.
      const size_t mark = to.size();
      to.push_back(k);
      for (uint32_t i = 0; i < k; ++i) {
        uint32_t v;
        if (!integer(v)) {
          to.resize(mark);
          return false;
        }
        to.push_back(v);
      }
    }
    return true;
  }

  // Reads the fixed leading part of a template and leaves the closing brace and nested objects to
  // object(). It adds no nodes, so the reference n stays valid throughout.
  void data(XNode& n) {
    uint32_t c = 0;
    switch (n.tmpl) {
      case kXVector: numbers(n.values, 3); break;
      case kXCoords2d: numbers(n.values, 2); break;
      case kXQuaternion: numbers(n.values, 4); break;
      case kXColorRGBA: numbers(n.values, 4); break;
      case kXColorRGB:
        // The added alpha gives the same four-value layout as ColorRGBA. It is left out if the
        // colour was cut short.
        if (numbers(n.values, 3)) n.values.push_back(1.0);
        break;
      case kXIndexedColor: numbers(n.values, 5); break;
      case kXBoolean:
      case kXBoolean2d: {
        for (int i = 0; i < (n.tmpl == kXBoolean ? 1 : 2); ++i) {
          uint32_t v;
          if (!integer(v)) break;
          n.ints.push_back(int32_t(v));
        }
        break;
      }
      case kXMaterial: numbers(n.values, 11); break;
      case kXTextureFilename: {
        skip_separators();
        if (lex_.peek().kind != Tok::String) {
          failed_ = true;
          break;
        }
        std::string_view s = lex_.next().text;
        while (!s.empty() && uint8_t(s.front()) <= 32) s.remove_prefix(1);
        while (!s.empty() && uint8_t(s.back()) <= 32) s.remove_suffix(1);
        n.text = std::string(s);
        break;
      }
      case kXMeshFace:
        if (count(c, 1))
          for (uint32_t i = 0; i < c; ++i) {
            uint32_t v;
            if (!integer(v)) break;
            n.ints.push_back(int32_t(v));
          }
        break;
      case kXMeshFaceWraps:
        if (count(c, 2))
          for (uint32_t i = 0; i < 2 * c; ++i) {
            uint32_t v;
            if (!integer(v)) break;
            n.ints.push_back(int32_t(v));
          }
        break;
      case kXMeshTextureCoords:
        if (count(c, 2)) points(n.points, c, 2);
        break;
      case kXMeshNormals:
        if (count(c, 3) && points(n.points, c, 3) && count(c, 1)) polygons(n.polygons, c);
        break;
      case kXMeshVertexColors:
        // Five values per entry: the vertex index and four colour components. An entry is stored
        // only when complete.
        if (count(c, 5)) {
          n.colours.reserve(c);
          for (uint32_t i = 0; i < c; ++i) {
            XNode::VertexColour vc{};
            if (!integer(vc.index)) break;
            double v[4];
            bool ok = true;
            for (double& x : v) ok = ok && number(x);
            if (!ok) break;
            for (int k = 0; k < 4; ++k) vc.rgba[k] = float(v[k]);
            n.colours.push_back(vc);
          }
        }
        break;
      case kXMeshMaterialList:
        // The material count is kept as the file states it and nothing is reserved for it; only
        // the number of faces goes through count().
        if (integer(n.material_count) && count(c, 1)) {
          n.face_materials.reserve(c);
          for (uint32_t i = 0; i < c; ++i) {
            uint32_t v;
            if (!integer(v)) break;
            n.face_materials.push_back(v);
          }
        }
        break;
      case kXMesh:
        if (count(c, 3) && points(n.points, c, 3) && count(c, 1)) polygons(n.polygons, c);
        break;
      case kXMatrix4x4:
      case kXFrameTransformMatrix: numbers(n.values, 16); break;
      default: break;
    }
  }

  // After "{" of a reference: a name and/or a GUID, then "}".
  void reference(int32_t parent, int32_t depth) {
    std::string_view name;
    if (lex_.peek().kind == Tok::Name) name = lex_.next().text;
    if (lex_.peek().kind == Tok::Guid) lex_.next();
    if (lex_.next().kind != Tok::Close) {
      failed_ = true;
      return;
    }
    add_reference(parent, depth, name);
  }
  // The node takes the target's template but no name, so it never enters names_. A reference
  // therefore always leads to a real object with a lower index, not to another reference.
  void add_reference(int32_t parent, int32_t depth, std::string_view name) {
    const auto it = names_.find(std::string(name));
    if (it == names_.end()) return;  // a reference to nothing read: dropped
    const int32_t target = it->second;
    const int32_t index = add_node(out_.nodes[size_t(target)].tmpl, parent, depth, {});
    out_.nodes[size_t(index)].ref = target;
  }

  // Skips tokens up to and including the "}" that closes the body being read.
  void skip_body() {
    // The opening brace is already consumed, hence the start at 1. Braces inside strings do not
    // count, as the lexer delivers a string as one token.
    int level = 1;
    while (level > 0) {
      const Token t = lex_.next();
      if (t.kind == Tok::End || t.kind == Tok::Bad) {
        failed_ = true;
        return;
      }
      if (t.kind == Tok::Open) ++level;
      else if (t.kind == Tok::Close) --level;
    }
  }

  // A "template" declaration: its name, then its body.
  void template_declaration() {
    if (lex_.peek().kind == Tok::Name) lex_.next();
    if (lex_.next().kind != Tok::Open) {
      failed_ = true;
      return;
    }
    skip_body();
  }

  // One object whose template name is the next token.
  void object(int32_t parent, int32_t depth) {
    if (depth > kMaxDepth) {
      failed_ = true;
      return;
    }
    const Token head = lex_.next();
    if (head.kind == Tok::Template) {
      template_declaration();
      return;
    }
    int32_t tmpl = x_template_number(head.text);
    // In text the word "template" arrives as an ordinary name and is recognised here; the binary
    // encoding has a token of its own for it, handled above.
    if (tmpl == kXTemplateWord) {
      template_declaration();
      return;
    }
    // Another name or an opening brace means a new object, as in "Frame Root {" or "Mesh {".
    // Anything else leaves the word standing alone.
    const Tok after = lex_.peek().kind;
    if (after != Tok::Name && after != Tok::Open) {
      // A bare name: a reference to an object read before.
      if (names_.count(std::string(head.text))) add_reference(parent, depth, head.text);
      else failed_ = true;
      return;
    }
    std::string_view name;
    if (after == Tok::Name) name = lex_.next().text;
    if (lex_.next().kind != Tok::Open) {
      failed_ = true;
      return;
    }
    if (lex_.peek().kind == Tok::Guid) lex_.next();
    // The node is added before its contents, so parents precede children in the list. From here on
    // it is addressed by index, because nested objects can move the vector.
    const int32_t index = add_node(tmpl, parent, depth, name);
    data(out_.nodes[size_t(index)]);
    while (!failed_) {
      const Token& t = lex_.peek();
      switch (t.kind) {
        case Tok::Close:
          lex_.next();
          return;
        case Tok::Open:
          lex_.next();
          reference(index, depth + 1);
          break;
        case Tok::Name:
        case Tok::Template:
          object(index, depth + 1);
          break;
        case Tok::End:
        case Tok::Bad:
          failed_ = true;
          return;
        default:
          lex_.next();  // data this reader does not use
          break;
      }
    }
  }
};

// out is written only on success, which lets read_x keep its defaults when a field is malformed.
// Callers ask for 4 digits at most, so v cannot overflow.
bool digits(std::span<const uint8_t> b, size_t at, size_t n, int32_t& out) {
  if (b.size() < at + n) return false;
  int32_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (b[at + i] < '0' || b[at + i] > '9') return false;
    v = v * 10 + (b[at + i] - '0');
  }
  out = v;
  return true;
}

bool word_is(std::span<const uint8_t> b, size_t at, const char* w) {
  const size_t n = std::strlen(w);
  return b.size() >= at + n && std::memcmp(&b[at], w, n) == 0;
}

}  // namespace

// The exact pass runs over the whole table first, so a name that differs only in case cannot win
// over an exact match further down.
int32_t x_template_number(std::string_view name) {
  for (size_t i = 0; i < kTemplateNames.size(); ++i)
    if (name == kTemplateNames[i]) return int32_t(i);
  for (size_t i = 0; i < kTemplateNames.size(); ++i)
    if (equal_ignoring_case(name, kTemplateNames[i])) return int32_t(i);
  return kXUnknown;
}

bool unpack_x_body(std::span<const uint8_t> body, std::vector<uint8_t>& out) {
  out.clear();
  if (body.size() < 4) return false;
  const uint32_t total = get32(body.data());
  // The stated size includes the 16 header bytes, which are not in the blocks: a total of 1016
  // means 1000 bytes to unpack. A total of 16 or less expects nothing and succeeds with empty
  // output.
  const size_t expected = total > 16 ? size_t(total) - 16 : 0;
  const Zlib* zl = zlib_library();
  if (!zl) return false;
  z_stream z{};
  // Negative window bits select raw deflate data without a zlib header, with a window of 2^15 =
  // 32768 bytes. The version and structure size let zlib refuse a library that does not fit the
  // header used here.
  if (zl->inflateInit2_(&z, -15, ZLIB_VERSION, int(sizeof(z_stream))) != Z_OK) return false;
  size_t pos = 4;
  bool ok = true;
  while (out.size() < expected) {
    // pos never passes the end, because a block is accepted only if its packed size fits, so the
    // subtraction cannot wrap. Errors break out of the loop so that inflateEnd still runs.
    if (body.size() - pos < 4) { ok = false; break; }
    const size_t unpacked = get16(&body[pos]);
    // The packed size counts the two letters "CK" as well, so packed - 2 bytes go to inflate and
    // at least 3 are needed.
    const size_t packed = get16(&body[pos + 2]);
    pos += 4;
    // Deflate packs at most 1032 bytes into one; a block that claims more
    // than its bytes could hold is damaged.
    if (packed < 3 || packed > body.size() - pos || body[pos] != 'C' || body[pos + 1] != 'K' ||
        unpacked == 0 || unpacked > 32768 || unpacked > (packed - 2) * 1032 + 64 ||
        out.size() + unpacked > kXMaxUnpacked || out.size() + unpacked > expected) {
      ok = false;
      break;
    }
    // Each block is a deflate stream of its own, but its matches may reach back into earlier
    // output. The reset clears the window, so the last 32768 bytes or fewer are handed back as a
    // dictionary before the block is inflated.
    zl->inflateReset(&z);
    if (!out.empty()) {
      const size_t dict = std::min<size_t>(out.size(), 32768);
      zl->inflateSetDictionary(&z, out.data() + out.size() - dict, uInt(dict));
    }
    const size_t old = out.size();
    // next_out is set only after this, as growing the vector can move its buffer.
    out.resize(old + unpacked);
    z.next_in = const_cast<Bytef*>(&body[pos + 2]);
    z.avail_in = uInt(packed - 2);
    z.next_out = out.data() + old;
    z.avail_out = uInt(unpacked);
    const int r = zl->inflate(&z, Z_FINISH);
    const size_t made = unpacked - z.avail_out;
    // The output must be filled exactly. Z_BUF_ERROR and Z_OK pass when it is, since the stream
    // may fill its space before its end mark is seen. Otherwise the output is cut to the bytes
    // really produced.
    if ((r != Z_STREAM_END && r != Z_BUF_ERROR && r != Z_OK) || made != unpacked) {
      out.resize(old + made);
      ok = false;
      break;
    }
    pos += packed;
  }
  zl->inflateEnd(&z);
  return ok;
}

XFile read_x(std::span<const uint8_t> bytes) {
  XFile f;
  size_t pos = 0;
  bool binary = false;
  bool packed = false;
  // A header such as "xof 0303txt 0032" holds the version at 4 and 6, the encoding at 8 and the
  // float size at 12. Without "xof" the input is read as text from its first byte.
  if (word_is(bytes, 0, "xof")) {
    pos = 4;
    int32_t v;
    if (digits(bytes, 4, 2, v)) f.major = v;
    if (digits(bytes, 6, 2, v)) f.minor = v;
    // The position is capped at the size at each step, so a file that ends within its header
    // leaves an empty rest; subspan below must not start past the end.
    pos = std::min<size_t>(8, bytes.size());
    bool known = true;
    if (word_is(bytes, 8, "bin")) binary = true;
    else if (word_is(bytes, 8, "txt")) binary = false;
    else if (word_is(bytes, 8, "tzip")) packed = true;
    else if (word_is(bytes, 8, "bzip")) packed = binary = true;
    else if (word_is(bytes, 8, "com")) binary = true;
    else known = false;
    if (known) {
      pos = std::min<size_t>(12, bytes.size());
      if (digits(bytes, 12, 4, v) && v == 64) f.float64 = true;
      pos = std::min<size_t>(16, bytes.size());
      if (word_is(bytes, 8, "com")) pos = std::min<size_t>(20, bytes.size());
    }
  }
  f.binary = binary;
  f.compressed = packed;
  if (packed) {
    // Names and texts are copied into the nodes as strings, so the result does not depend on this
    // buffer after the return.
    std::vector<uint8_t> body;
    const bool whole = unpack_x_body(bytes.subspan(pos), body);
    Lexer lex(body, 0, binary, f.float64);
    Reader r(lex, f);
    r.read_all();
    // This has to follow read_all, which sets complete from the parsing alone. A body cut at a
    // token boundary could parse cleanly and still be short.
    if (!whole) f.complete = false;
    return f;
  }
  Lexer lex(bytes, pos, binary, f.float64);
  Reader r(lex, f);
  r.read_all();
  return f;
}

}  // namespace zk::d3
