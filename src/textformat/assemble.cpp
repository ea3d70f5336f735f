// The assembler: program source text to image bytes. Source lines become
// nodes, names are resolved in their scopes, the three item buffers are laid
// out in their final order, and only then are imports, texts and data
// records numbered, so that the numbering follows the items' order.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "compiler/element_table.h"
#include "image/image_data.h"
#include "textformat/text_format.h"
#include "textformat/syntax.h"
#include "pictures/picture_codec.h"
#include "pictures/picture_import.h"
#include "pictures/sprite.h"
#include "platform/codepage.h"

namespace zk::image {

namespace text {

bool is_reserved_word(std::string_view w) {
  // item() asks this to tell a declared name from what may follow it, so a variable called "size"
  // has its name quoted. Any word with "=" in it counts too, because it would be an attribute such
  // as flags=3.
  static constexpr std::string_view kWords[] = {"off",  "size",  "index", "step",
                                                "true", "false", "file",  "="};
  for (auto k : kWords)
    if (w == k) return true;
  return w.find('=') != std::string_view::npos;
}

// Maps a declaration's element code to the store buffer that holds its initial value. item() takes
// -1 to mean that the declaration has no record, and then refuses "=".
int pool_buffer_of_code(int32_t code) {
  switch (code) {
    case kCodeNumber: return kReal;
    case kCodeText: return kText;
    case kCodeFlag: return kBool;
    case kCodePicture: return kPicture;
    case kCodeMap: return kMap;
    case kCodeBackground: return kBackgrnd;
    case kCodeSprite: return kSprite;
    case kCodeSound: return kSound;
    case kCodeMusic: return kMusic;
    default: return -1;
  }
}

}  // namespace text

namespace {

using text::Line;
using text::Token;

using TextVal = std::vector<std::string>;  // bytes per text block

// Which member counts depends on the store buffer: `real`, `flag` and `text` serve the buffers of
// those kinds, and `bytes` the buffers from picture to music.
struct Value {  // the initial value of one record of a store buffer
  double real = 0;
  uint8_t flag = 0;
  TextVal text;
  std::vector<uint8_t> bytes;
  // A map made from a picture file: the stored records of its distinct
  // cells, which `bytes` (the MAP record) names as 0, 1, ... until they get
  // their numbers in PICTURE.
  std::vector<std::vector<uint8_t>> cell_pictures;
};

// Where an item stands decides how a bare word is read: in Program a declared name goes before an
// element of the same name, elsewhere the element comes first.
enum class Ctx { Global, Local, Program };

// Holds pointers into the node trees, so a scope may be filled only once those trees have stopped
// growing.
struct Scope {
  std::map<std::string, const struct Node*> names;  // name bytes (first block) -> declaration
};

// One item of the image on its way from source to number. item() fills the upper members,
// resolve() sets `target` and the final `code`, flatten() sets buffer, index and structure, and
// number_everything() fills in `data` and `raw_name` where the source gave none. Nodes move while
// their parents' vectors grow, so no pointer to a child may be taken before parsing ends.
struct Node {
  const Line* line = nullptr;
  Ctx ctx = Ctx::Global;
  int32_t code = -1;
  bool use = false;          // a use of a declaration by name
  bool bare = false;         // a bare word: a declared name, else an element
  std::string word;          // the bare word (for messages and the element lookup)
  std::string use_key;       // the used name's bytes
  std::optional<TextVal> name_text;
  std::optional<int32_t> raw_name;
  int pool = -1;             // store buffer of the record this item allocates
  std::optional<Value> init;
  const Token* init_tok = nullptr;
  std::optional<uint32_t> flags;
  bool off = false;
  std::optional<std::pair<int32_t, int32_t>> ref, data;
  std::optional<int32_t> icon;
  std::vector<Node> children;
  // A function written whole: its local definition and body trees.
  std::unique_ptr<Node> local_root, body_root;
  std::optional<int> local_at, body_at, at;
  std::unique_ptr<Scope> scope;  // a local definition's declarations
  // Lets the definition's item refer to the body's index, which is known only after layout. It
  // points to a heap node, so moving the function's node does not disturb it.
  const Node* def_body = nullptr;  // for a definition root: its function's body
  // Filled by resolution and layout.
  const Node* target = nullptr;
  const Scope* body_scope = nullptr;
  int buffer = -1, index = -1;
  uint32_t structure = 0;  // has-children and has-next bits
};

// The position in the list is the number of the text block, so element b of a TextVal belongs to
// language b.
struct Language {
  std::string label;
  uint32_t id;
  uint32_t cp;
};

struct Tree {  // a top-level tree of LOCAL or PROGRAM with its order key
  long key;
  size_t seq;
  Node* root;
  bool placed = false;  // the key was given in the source
};

// Lowest-free numbering of the records of one store buffer: entries given
// by number in the source keep their numbers, the others take the lowest
// numbers not taken, in item order.
struct Pool {
  // The fixed entries must be complete before the first allocate(), since `next` only moves
  // forward and does not look back for late ones. With 0 and 2 fixed, the allocated numbers are 1,
  // 3, 4.
  std::map<uint32_t, Value> fixed;
  std::map<uint32_t, Value> allocated;
  uint32_t next = 0;
  uint32_t allocate(Value v) {
    while (fixed.count(next)) ++next;
    allocated.emplace(next, std::move(v));
    return next++;
  }
  uint32_t size() const {
    // One more than the highest number in use, so gaps between fixed entries count as well; at()
    // fills those with the caller's default.
    uint32_t n = 0;
    if (!fixed.empty()) n = std::max(n, fixed.rbegin()->first + 1);
    if (!allocated.empty()) n = std::max(n, allocated.rbegin()->first + 1);
    return n;
  }
  Value at(uint32_t i, const Value& def) const {
    if (auto it = fixed.find(i); it != fixed.end()) return it->second;
    if (auto it = allocated.find(i); it != allocated.end()) return it->second;
    return def;
  }
};

// The numbers are copied in the machine's own byte order, four bytes each.
std::vector<uint8_t> u32_bytes(std::initializer_list<uint32_t> v) {
  std::vector<uint8_t> out;
  for (uint32_t x : v) {
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &x, 4);
  }
  return out;
}

// The record a declaration without a value gets: an empty picture, map,
// background, sprite, sound or music.
std::vector<uint8_t> empty_record(int buffer) {
  switch (buffer) {
    case kMap: return u32_bytes({1, 1, 0, 0});  // one cell: picture 0, value 0
    case kBackgrnd: return u32_bytes({0, 0, 0});
    case kSprite: {
      // One phase of one direction: an empty 32 x 32 picture with the
      // default timing.
      const SpriteRecordHeader h{1, 1, 1, 32, 32, uint32_t(kDefaultSpriteDelay), uint32_t(kDefaultSpriteLevel),
                                 kDefaultStepsPerCell};
      std::vector<uint8_t> r(sizeof h);
      std::memcpy(r.data(), &h, sizeof h);
      const std::vector<uint8_t> zeros(32 * 32, 0);
      const std::vector<uint8_t> px = encode_pixels(zeros.data(), zeros.size(), 32);
      // The encoded pixels are preceded by their length in bytes, since encoding makes it differ
      // from the 1024 pixels that went in.
      const std::vector<uint8_t> size = u32_bytes({uint32_t(px.size())});
      r.insert(r.end(), size.begin(), size.end());
      r.insert(r.end(), px.begin(), px.end());
      return r;
    }
    case kSound: {  // no data, as the empty sound: 22050 Hz, PCM, mono, 16-bit
      // The third number is then filled by bytes: the format 1 at byte 8, one channel at byte 10
      // and 16 bits at byte 11.
      std::vector<uint8_t> r = u32_bytes({0, 22050, 0});
      r[8] = 1;
      r[10] = 1;
      r[11] = 16;
      return r;
    }
    default: return u32_bytes({0});
  }
}

inline constexpr uint32_t kMaxEntries = 1u << 20;
// Each text is stored once per language block, so the limit covers the product: with 64 languages
// the highest entry number in texts: is 65535, as 65536 times 64 reaches 4194304.
inline constexpr uint64_t kMaxTextSlots = 1u << 22;  // texts times language blocks
inline constexpr size_t kMaxLanguages = 64;

// Made for a single run: the members gather the program as it is read and are not reset. Nodes
// point to their source lines in lines_, so that vector must stay untouched after parsing.
class Assembler {
 public:
  Assembler(std::string file, std::string base_dir)
      : file_(std::move(file)), base_dir_(std::move(base_dir)) {}

  // The order of the steps is fixed. Resolution needs all declarations, wherever they stand;
  // layout needs the resolved trees; numbering needs the final item positions and the full set of
  // entries given by number.
  std::vector<uint8_t> run(std::string_view source) {
    lines_ = text::parse_lines(source, file_);
    data_ = ImageData::with_editor_defaults();
    // Languages first: every text below is converted to their code pages.
    bool have_languages = false;
    for (const Line& ln : lines_) {
      if (ln.tokens[0].is_word("languages:")) {
        if (have_languages) fail(ln.tokens[0], "languages: given twice");
        have_languages = true;
        parse_languages(ln);
      }
    }
    if (!have_languages) {
      // Only a missing languages: line brings in these two blocks. A line that lists none leaves
      // the program without languages, and any written text then fails.
      languages_ = {{"neutral", 0, 1252}, {"en", 9, 1252}};
    }
    for (const Line& ln : lines_) top_line(ln);
    resolve_all();
    layout();
    number_everything();
    try {
      return write_image(data_);
    } catch (const std::invalid_argument& e) {
      // At this stage the fault belongs to the image as a whole and no source line is known, so
      // the error points to the start of the file.
      throw SourceError(file_, 1, 1, e.what());
    }
  }

 private:
  [[noreturn]] void fail(const Token& t, const std::string& msg) const {
    throw SourceError(file_, t.line, t.col, msg);
  }
  [[noreturn]] void fail(const Line& l, const std::string& msg) const {
    throw SourceError(file_, l.line, l.col, msg);
  }

  void no_children(const Line& ln) const {
    if (!ln.children.empty()) fail(ln.children[0], ln.tokens[0].text + " takes no lines under it");
  }

  // ---- numbers and words

  static bool parse_int(std::string_view s, int64_t& out) {
    // Takes decimal or 0x numbers with an optional minus sign and a magnitude of up to 32 bits:
    // "-0x10" gives -16. A plus sign, blanks or trailing characters make it fail.
    if (s.empty()) return false;
    int base = 10;
    bool neg = false;
    if (s[0] == '-') {
      neg = true;
      s.remove_prefix(1);
    }
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      base = 16;
      s.remove_prefix(2);
    }
    uint64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v > 0xFFFFFFFFull) return false;
    out = neg ? -int64_t(v) : int64_t(v);
    return true;
  }

  int32_t int32_of(const Token& t, std::string_view s, const char* what) const {
    int64_t v;
    if (!parse_int(s, v) || v < INT32_MIN || v > UINT32_MAX) {
      fail(t, std::string("bad number for ") + what + ": " + std::string(s));
    }
    // The range covers signed and unsigned spellings, and the upper half wraps: 0xFFFFFFFF and -1
    // both give -1.
    return int32_t(uint32_t(v));
  }

  std::pair<int32_t, int32_t> pair_of(const Token& t, std::string_view s, const char* what) const {
    // The split is at the first colon, so "2:5" gives 2 and 5, while a second colon ends up in the
    // index and fails there as a bad number.
    const size_t colon = s.find(':');
    if (colon == std::string_view::npos) fail(t, std::string(what) + " needs BUFFER:INDEX");
    return {int32_of(t, s.substr(0, colon), what), int32_of(t, s.substr(colon + 1), what)};
  }

  double real_of(const Token& t) const {
    if (t.kind != Token::Word) fail(t, "a number is expected");
    const std::string& s = t.text;
    // Exactly 16 hex digits after 0x are the bits of the double and not its value:
    // 0x3FF0000000000000 is 1.0. This form can carry any bit pattern, NaNs included.
    if (s.size() == 18 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      uint64_t bits;
      auto r = std::from_chars(s.data() + 2, s.data() + s.size(), bits, 16);
      if (r.ec == std::errc() && r.ptr == s.data() + s.size()) {
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
      }
    }
    if (s == "inf") return HUGE_VAL;
    if (s == "-inf") return -HUGE_VAL;
    double d;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    // from_chars itself would accept "nan", so both spellings are refused by name.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s == "nan" || s == "-nan") {
      fail(t, "bad number: " + s);
    }
    return d;
  }

  static bool is_number_lexeme(std::string_view s) {
    if (s.empty()) return false;
    // A leading "-" or "." counts only with a digit or a dot behind it, so a lone "-" can still be
    // an element or a name, while "-5" and ".5" are numbers.
    const char c = s[0];
    const bool starts = (c >= '0' && c <= '9') ||
                        ((c == '-' || c == '.') && s.size() > 1 &&
                         ((s[1] >= '0' && s[1] <= '9') || s[1] == '.'));
    if (!starts) return false;
    for (char ch : s)
      if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == 'e' || ch == 'E'))
        return false;
    return true;
  }

  // Any string of the characters that digit items stand for.
  static bool is_digit_string(std::string_view s) {
    // Looser than is_number_lexeme(): a list size may also begin with an exponent sign or be a
    // single "-", because each character simply becomes a digit item.
    if (s.empty()) return false;
    for (char ch : s)
      if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == 'e' || ch == 'E'))
        return false;
    return true;
  }

  int32_t code_named(const Token& t, const char* name) const {
    // A missing element stops the assembly at the token, so no item gets an invalid code from
    // here.
    const ElementInfo* e = element_by_name(name);
    if (!e) fail(t, std::string("the element table has no element ") + name);
    return e->code;
  }

  // ---- texts

  int cp_of(size_t block) const { return int(languages_[block].cp); }

  std::string word_bytes(const Token& t, int cp) const {
    std::string b = platform::from_utf8(t.text, cp);
    // Converting back and comparing finds characters that the code page lacks, which would
    // otherwise go into the image changed.
    if (platform::to_utf8(b, cp) != t.text) {
      fail(t, "name holds a character that code page " + std::to_string(cp) +
                  " cannot show; quote it and write \\xHH");
    }
    return b;
  }

  // A text: a string or a word, then any per-language variants label:"...".
  TextVal text_at(const Line& ln, size_t& i) const {
    // On return `i` stands behind the text and all of its variants, where the caller goes on
    // reading attributes.
    const Token& base = ln.tokens[i++];
    if (languages_.empty()) fail(base, "a text needs at least one language block (languages:)");
    TextVal v(languages_.size());
    std::vector<bool> given(languages_.size(), false);
    while (i < ln.tokens.size()) {
      const Token& t = ln.tokens[i];
      // Only a string prefix such as en: continues the text. A prefix like name= ends the loop and
      // is left for attribute().
      if (t.kind != Token::String || t.prefix.size() < 2 || t.prefix.back() != ':') break;
      const std::string label = t.prefix.substr(0, t.prefix.size() - 1);
      bool found = false;
      for (size_t b = 0; b < languages_.size(); ++b) {
        if (languages_[b].label == label) {
          v[b] = text::string_bytes(t, cp_of(b), file_);
          given[b] = true;
          found = true;
        }
      }
      if (!found) fail(t, "no language labelled " + label + " in languages:");
      ++i;
    }
    // The base text stands in every block without a variant of its own.
    for (size_t b = 0; b < languages_.size(); ++b) {
      // `given` is tracked apart from the text because a variant may be empty on purpose. The base
      // is converted only for blocks without a variant, so a word that one code page cannot show
      // is accepted when that block has its own.
      if (given[b]) continue;
      v[b] = base.kind == Token::String ? text::string_bytes(base, cp_of(b), file_)
                                        : word_bytes(base, cp_of(b));
    }
    return v;
  }

  std::string key_of_word(const Token& t, std::string_view w) const {
    // Names are compared as bytes of the first language block, since that is the form collect()
    // stores. The copied token keeps its line and column for the error message.
    if (languages_.empty()) return std::string(w);
    Token tmp = t;
    tmp.text = std::string(w);
    return word_bytes(tmp, cp_of(0));
  }

  // ---- top-level lines

  void parse_languages(const Line& ln) {
    no_children(ln);
    for (size_t i = 1; i < ln.tokens.size(); ++i) {
      const Token& t = ln.tokens[i];
      const size_t eq = t.text.find('=');
      // The colon is sought behind the "=", so "en=9:1252" gives label en, id 9 and code page
      // 1252.
      const size_t colon = t.text.find(':', eq == std::string::npos ? 0 : eq);
      if (t.kind != Token::Word || eq == std::string::npos || eq == 0 ||
          colon == std::string::npos) {
        fail(t, "a language is written LABEL=ID:CODEPAGE");
      }
      Language l;
      l.label = t.text.substr(0, eq);
      l.id = uint32_t(int32_of(t, std::string_view(t.text).substr(eq + 1, colon - eq - 1),
                               "the language id"));
      l.cp = uint32_t(int32_of(t, std::string_view(t.text).substr(colon + 1), "the code page"));
      for (const auto& o : languages_)
        if (o.label == l.label) fail(t, "language label " + l.label + " given twice");
      if (languages_.size() == kMaxLanguages) {
        fail(t, "more than " + std::to_string(kMaxLanguages) + " language blocks");
      }
      languages_.push_back(l);
    }
  }

  std::vector<uint8_t> hex_lines(const Line& ln, size_t first) const {
    // Bytes come from the rest of the line itself and then from one level of lines below it, in
    // source order.
    std::vector<uint8_t> out;
    auto take = [&](const Line& l, size_t from) {
      for (size_t i = from; i < l.tokens.size(); ++i) {
        if (!l.tokens[i].is_hex()) fail(l.tokens[i], "hex bytes x\"...\" expected");
        auto b = text::hex_bytes(l.tokens[i], file_);
        out.insert(out.end(), b.begin(), b.end());
      }
    };
    take(ln, first);
    for (const Line& c : ln.children) {
      if (!c.children.empty()) fail(c.children[0], "hex lines do not nest");
      take(c, 0);
    }
    return out;
  }

  int buffer_named(const Token& t) const {
    for (int b = 0; b < int(kBufferCount); ++b)
      if (t.text == kBufferNames[b]) return b;
    fail(t, "unknown buffer " + t.text);
  }

  void top_line(const Line& ln) {
    const Token& t0 = ln.tokens[0];
    // A line that begins with a string leaves `w` empty, matches no section and ends up as a
    // global item.
    const std::string& w = t0.kind == Token::Word ? t0.text : std::string();
    if (w == "languages:") return;
    if (w == "image:") {
      no_children(ln);
      for (size_t i = 1; i < ln.tokens.size(); ++i) {
        const Token& t = ln.tokens[i];
        if (t.is_word("scrambled")) {
          data_.scrambled = true;
        } else if (t.is_word("plain")) {
          data_.scrambled = false;
        } else if (t.kind == Token::Word && t.text.rfind("editor_data=", 0) == 0) {
          data_.editor_data = uint32_t(int32_of(t, t.text.substr(12), "editor_data"));
        } else {
          fail(t, "image: takes scrambled, plain or editor_data=N");
        }
      }
    } else if (w == "extras:") {
      no_children(ln);
      if (ln.tokens.size() != 6) fail(ln, "extras: BUFFER and four numbers expected");
      const int b = buffer_named(ln.tokens[1]);
      for (int i = 0; i < 4; ++i) {
        data_.extras[b][i] = uint32_t(int32_of(ln.tokens[2 + i], ln.tokens[2 + i].text, "extras"));
      }
    } else if (w == "imports:") {
      // The mere presence of the section switches off automatic imports: number_everything() then
      // reports an element whose name is not listed. The order of the lines is the numbering.
      explicit_imports_ = true;
      for (const Line& c : ln.children) {
        if (c.tokens.size() != 1 || !c.tokens[0].is_plain_string()) {
          fail(c, "an import is one quoted name");
        }
        no_children(c);
        data_.imports.push_back(text::string_bytes(c.tokens[0], -1, file_));
      }
    } else if (w == "global:") {
      for (const Line& c : ln.children) global_.push_back(item(c, Ctx::Global));
    } else if (w == "local:" || w == "program:") {
      const bool local = w == "local:";
      for (const Line& c : ln.children) {
        // These are complete trees of their own with no function declaration around them; layout()
        // sorts them in with the functions' trees.
        auto n = std::make_unique<Node>(item(c, local ? Ctx::Local : Ctx::Program));
        (local ? extra_local_ : extra_program_).push_back(std::move(n));
      }
    } else if (w == "texts:" || w == "reals:" || w == "bools:" || w == "pictures:" ||
               w == "maps:" || w == "backgrounds:" || w == "sprites:" || w == "sounds:" ||
               w == "music:") {
      const int b = w == "texts:"         ? kText
                    : w == "reals:"       ? kReal
                    : w == "bools:"       ? kBool
                    : w == "pictures:"    ? kPicture
                    : w == "maps:"        ? kMap
                    : w == "backgrounds:" ? kBackgrnd
                    : w == "sprites:"     ? kSprite
                    : w == "sounds:"      ? kSound
                                          : kMusic;
      if (ln.tokens.size() > 1) fail(ln.tokens[1], "entries go on the lines under " + w);
      for (const Line& c : ln.children) {
        const Token& nt = c.tokens[0];
        if (nt.kind != Token::Word) fail(nt, "an entry begins with its number");
        // A negative number wraps to a very large one here and so fails the limit below.
        const uint32_t k = uint32_t(int32_of(nt, nt.text, "the entry number"));
        // Entries are numbered from 0 without gaps in any real image; the
        // limit keeps a stray large number from making a huge image.
        if (k >= kMaxEntries) fail(nt, "entry number over " + std::to_string(kMaxEntries - 1));
        if (b == kText && uint64_t(k) * languages_.size() >= kMaxTextSlots) {
          fail(nt, "more than " + std::to_string(kMaxTextSlots) + " texts in all language blocks");
        }
        if (pools_[b].fixed.count(k)) fail(nt, "entry " + nt.text + " given twice");
        size_t i = 1;
        // Text, number and flag entries need a value; for the record kinds a bare number gives the
        // empty record.
        if (i >= c.tokens.size() && (b == kText || b == kReal || b == kBool)) {
          fail(c, "a value is expected after the entry number");
        }
        if (!c.children.empty() && b < kPicture) fail(c.children[0], "entries do not nest");
        Value v = value(c, i, b, true, true);
        if (i < c.tokens.size()) fail(c.tokens[i], "unexpected " + c.tokens[i].text);
        // Entries given by number are stored apart from allocated ones, and numbering begins only
        // after every line is read, so an entry may follow the items it affects.
        pools_[b].fixed.emplace(k, std::move(v));
      }
    } else if (w == "class:" || w == "struc:" || w == "palette:") {
      std::optional<uint32_t> count;
      size_t i = 1;
      if (i < ln.tokens.size() && ln.tokens[i].kind == Token::Word &&
          ln.tokens[i].text.rfind("count=", 0) == 0) {
        count = uint32_t(int32_of(ln.tokens[i], ln.tokens[i].text.substr(6), "count"));
        ++i;
      }
      auto bytes = hex_lines(ln, i);
      if (w == "class:") {
        data_.class_bytes = bytes;
        data_.class_count = count.value_or(0);
      } else if (w == "struc:") {
        data_.struc_bytes = bytes;
        data_.struc_count = count.value_or(0);
      } else {
        data_.palette_bytes = bytes;
        // Without count= a palette is counted at four bytes an entry, so 1024 bytes give 256; the
        // other two sections default to 0.
        data_.palette_count = count.value_or(uint32_t(bytes.size() / 4));
      }
    } else if (w == "trailing:") {
      data_.trailing = hex_lines(ln, 1);
    } else if (w == "locals:" || w == "body:") {
      // These words are consumed by function_parts() when they stand under a function, so reaching
      // them at the top level is an error.
      fail(t0, w + " stands only under a function");
    } else if (!w.empty() && w.back() == ':') {
      fail(t0, "unknown section " + w);
    } else {
      global_.push_back(item(ln, Ctx::Global));
    }
  }

  // ---- values

  // The value of a record of store buffer b, from tokens at i.
  // Under a section entry (`section`), lines of hex bytes continue a record.
  Value value(const Line& ln, size_t& i, int b, bool allow_missing, bool section = false) const {
    Value v;
    // `i` is moved past exactly the tokens used, so the caller can find attributes behind the
    // value or report what is left over.
    if (i >= ln.tokens.size()) {
      if (!allow_missing) fail(ln, "a value is expected");
      return default_value(b);
    }
    const Token& t = ln.tokens[i];
    switch (b) {
      case kReal:
        v.real = real_of(t);
        ++i;
        break;
      case kBool:
        if (t.is_word("true")) {
          v.flag = 1;
        } else if (t.is_word("false")) {
          v.flag = 0;
        } else {
          int64_t n;
          if (t.kind != Token::Word || !parse_int(t.text, n) || n < 0 || n > 255) {
            fail(t, "a flag is true, false or a byte value 0..255");
          }
          v.flag = uint8_t(n);
        }
        ++i;
        break;
      case kText:
        // A bare word is accepted as text too; a string with a prefix is not, as it would be a
        // language variant or a name attribute without a base text.
        if (t.kind == Token::String && !t.prefix.empty()) fail(t, "a quoted text is expected");
        v.text = text_at(ln, i);
        break;
      default: {
        if (t.is_word("file")) {
          size_t sprite_words = 0;
          if (i + 1 >= ln.tokens.size() || !ln.tokens[i + 1].is_plain_string()) {
            fail(t, "file needs a quoted file name");
          }
          const Token& ft = ln.tokens[i + 1];
          const std::string name = text::string_bytes(ft, -1, file_);
          std::filesystem::path p(name);
          // A relative name counts from the source file's folder as handed in by the caller, not
          // from the working folder.
          if (p.is_relative()) p = std::filesystem::path(base_dir_) / p;
          // Only plain files: a device or pipe named here could block or never end.
          std::error_code ec;
          if (!std::filesystem::is_regular_file(p, ec)) {
            fail(ft, "cannot read data file " + p.string() + " (no such plain file)");
          }
          std::ifstream in(p, std::ios::binary);
          if (!in) fail(ft, "cannot read data file " + p.string());
          std::ostringstream ss;
          ss << in.rdbuf();
          if (in.bad()) fail(ft, "cannot read data file " + p.string());
          const std::string s = ss.str();
          v.bytes.assign(s.begin(), s.end());
          // Pictures and background pictures may come from ordinary picture
          // files, converted to the palette.
          if ((b == kPicture || b == kBackgrnd) && looks_like_picture_file(v.bytes)) {
            // A file that does not look like a picture keeps its bytes as they are and is taken
            // for a finished record.
            std::string error;
            if (!picture_record_from_file(p.string(), b == kBackgrnd, v.bytes, error)) fail(ft, error);
          } else if (b == kMap && looks_like_picture_file(v.bytes)) {
            // A map drawn as one picture: cut into 32 x 32 cells.
            std::string error;
            MapImport m;
            if (!map_from_picture_file(p.string(), 0, m, error)) fail(ft, error);
            // The cells still name their pictures 0, 1 and so on; number_cell_pictures() puts in
            // the real numbers, which cannot be known before all fixed entries are read.
            v.bytes = std::move(m.map);
            v.cell_pictures = std::move(m.pictures);
          } else if (b == kSprite && looks_like_picture_file(v.bytes)) {
            // Phase images side by side: `phases N` columns, `directions M` rows.
            uint32_t counts[2] = {1, 1};
            // The two words may come in either order, and the first other word ends the loop.
            // `sprite_words` remembers how many tokens to skip; for other files it stays 0, so a
            // stray "phases" is reported as unexpected.
            for (size_t j = i + 2; j + 1 < ln.tokens.size(); j += 2) {
              const Token& w = ln.tokens[j];
              const int which = w.is_word("phases") ? 0 : w.is_word("directions") ? 1 : -1;
              if (which < 0) break;
              const Token& nt = ln.tokens[j + 1];
              const int32_t n = int32_of(nt, nt.text, w.text.c_str());
              if (n < 1 || n > 1024) fail(nt, w.text + " must be 1 to 1024");
              counts[which] = uint32_t(n);
              sprite_words += 2;
            }
            std::string error;
            if (!sprite_record_from_file(p.string(), counts[0], counts[1], v.bytes, error)) fail(ft, error);
          }
          i += 2 + sprite_words;
          check_record(ft, b, v.bytes);
        } else if (t.is_hex()) {
          v.bytes = text::hex_bytes(t, file_);
          ++i;
          // Only a section entry may go on in the lines below. Under a declaration those lines are
          // child items and are left to item().
          for (const Line& c : section ? ln.children : std::vector<Line>{}) {
            for (const Token& ct : c.tokens) {
              if (!ct.is_hex()) fail(ct, "hex bytes x\"...\" expected");
              auto more = text::hex_bytes(ct, file_);
              v.bytes.insert(v.bytes.end(), more.begin(), more.end());
            }
          }
          check_record(t, b, v.bytes);
        } else {
          fail(t, "a record is file \"NAME\" or hex bytes x\"...\"");
        }
      }
    }
    return v;
  }

  Value default_value(int b) const {
    Value v;
    // Numbering reads one text per language block, so even an empty text needs an element for
    // each.
    if (b == kText) v.text.assign(languages_.size(), std::string());
    if (b >= kPicture && b <= kMusic) v.bytes = empty_record(b);
    return v;
  }

  void check_record(const Token& t, int b, const std::vector<uint8_t>& bytes) const {
    // The record is put alone into an otherwise empty image and written for trial, so that the
    // writer's own checks apply and a fault is reported at this token. The order of the list must
    // match the buffer order from kPicture to kMusic.
    ImageData probe;
    std::vector<std::vector<uint8_t>>* recs[] = {&probe.pictures,    &probe.maps,
                                                &probe.backgrounds, &probe.sprites,
                                                &probe.sounds,      &probe.music};
    recs[b - kPicture]->push_back(bytes);
    try {
      write_image(probe);
    } catch (const std::invalid_argument& e) {
      fail(t, std::string("not a valid record: ") + e.what());
    }
  }

  // ---- items

  bool attribute(Node& n, const Line& ln, size_t& i) const {
    // Returns false without moving `i` when the token is no attribute, so the caller can report
    // it. A known attribute with a bad number throws.
    const Token& t = ln.tokens[i];
    if (t.kind == Token::String && t.prefix == "name=") {
      n.name_text = text_at(ln, i);
      return true;
    }
    if (t.kind != Token::Word) return false;
    const std::string& s = t.text;
    if (s == "off") {
      n.off = true;
    } else if (s.rfind("flags=", 0) == 0) {
      n.flags = uint32_t(int32_of(t, s.substr(6), "flags"));
    } else if (s.rfind("ref=", 0) == 0) {
      n.ref = pair_of(t, std::string_view(s).substr(4), "ref");
    } else if (s.rfind("data=", 0) == 0) {
      n.data = pair_of(t, std::string_view(s).substr(5), "data");
    } else if (s.rfind("icon=", 0) == 0) {
      n.icon = int32_of(t, s.substr(5), "icon");
    } else if (s.rfind("name=#", 0) == 0) {
      // name=#5 refers to text record 5 by number, while name="..." gives the words and gets a
      // record later.
      n.raw_name = int32_of(t, s.substr(6), "name");
    } else if (s.rfind("at=", 0) == 0) {
      n.at = int32_of(t, s.substr(3), "at");
    } else if (s.rfind("local_at=", 0) == 0) {
      n.local_at = int32_of(t, s.substr(9), "local_at");
    } else if (s.rfind("body_at=", 0) == 0) {
      n.body_at = int32_of(t, s.substr(8), "body_at");
    } else {
      return false;
    }
    ++i;
    return true;
  }

  void attributes(Node& n, const Line& ln, size_t i) const {
    while (i < ln.tokens.size()) {
      if (!attribute(n, ln, i)) {
        const Token& t = ln.tokens[i];
        fail(t, "unexpected " + (t.kind == Token::String ? "text " + text::quote(t.text, -1)
                                                           : "'" + t.text + "'"));
      }
    }
    if (n.name_text && n.raw_name) fail(ln, "name given twice");
  }

  Node digit_node(const Line& ln, int32_t code, Ctx ctx) const {
    Node d;
    d.line = &ln;
    d.ctx = ctx;
    d.code = code;
    return d;
  }

  void add_number_digits(Node& n, const Line& ln, const Token& t, std::string_view lexeme) const {
    // Numbers are stored as one child item per character: "-1.5" gives num_minus, num_1, num_dot
    // and num_5.
    for (char c : lexeme) {
      int32_t code;
      if (c == '-') {
        code = code_named(t, "num_minus");
      } else if (c == '.') {
        code = code_named(t, "num_dot");
      } else if (c == 'e' || c == 'E') {
        code = code_named(t, "num_exp");
      } else {
        const std::string name = std::string("num_") + c;
        code = code_named(t, name.c_str());
      }
      n.children.push_back(digit_node(ln, code, n.ctx));
    }
  }

  void value_item(Node& n, const Line& ln, size_t& i, const Token& at, int buffer) const {
    n.pool = buffer;
    n.init_tok = &at;
    // "#7" after the "=" refers to record 7 of the buffer and allocates nothing; any other token
    // is read as the value itself.
    if (i < ln.tokens.size() && ln.tokens[i].kind == Token::Word &&
        ln.tokens[i].text.size() > 1 && ln.tokens[i].text[0] == '#') {
      n.data = {buffer, int32_of(ln.tokens[i], ln.tokens[i].text.substr(1), "the record number")};
      ++i;
      return;
    }
    if (i >= ln.tokens.size()) fail(at, "a value is expected after " + at.text);
    n.init = value(ln, i, buffer, false);
  }

  // The first token decides what the item is: a text, a use of a name, a raw element code, a
  // number or a word. Name, value and attributes follow on the line, and the lines below become
  // children through the same method.
  Node item(const Line& ln, Ctx ctx) {
    Node n;
    n.line = &ln;
    n.ctx = ctx;
    const Token& t0 = ln.tokens[0];
    size_t i = 1;
    bool decl = false;
    if (t0.is_plain_string()) {
      n.code = code_named(t0, "text_const");
      i = 0;
      n.name_text = text_at(ln, i);
    } else if (t0.kind == Token::String && t0.prefix == "@") {
      n.use = true;
      n.use_key = languages_.empty() ? t0.text : text::string_bytes(t0, cp_of(0), file_);
      n.word = t0.text;
    } else if (t0.kind == Token::String) {
      fail(t0, "an item begins with an element, a name, a number or a text");
    } else if (t0.text.size() > 1 && t0.text[0] == '@') {
      // The "@" forces the reading as a name, so an undefined one is an error even where an
      // element of that name exists.
      n.use = true;
      n.word = t0.text.substr(1);
      n.use_key = key_of_word(t0, n.word);
    } else if (t0.text.size() > 1 && t0.text[0] == '#') {
      n.code = int32_of(t0, t0.text.substr(1), "the element code");
      // A raw code is looked up in the element table to see whether it declares something, so #N
      // and the element's name take the same path from here on.
      decl = ctx != Ctx::Program && element_by_code(n.code) &&
             (element_by_code(n.code)->roles & kRoleDeclaration);
    } else if (is_number_lexeme(t0.text)) {
      n.code = code_named(t0, "num");
      add_number_digits(n, ln, t0, t0.text);
    } else if (!t0.text.empty() && t0.text.back() == ':') {
      fail(t0, t0.text + " does not stand here");
    } else {
      const ElementInfo* e = element_by_name(t0.text);
      if (ctx != Ctx::Program && e) {
        n.code = e->code;
        decl = e->roles & kRoleDeclaration;
      } else {
        n.bare = true;
        n.use = true;
        n.word = t0.text;
        n.use_key = key_of_word(t0, t0.text);
        // The element's code is kept as a fallback: resolve() looks for a declared name first and
        // turns the item into an element only when there is none.
        if (e) n.code = e->code;
      }
    }

    if (decl) {
      // Declared name, list settings, initial value.
      if (i < ln.tokens.size()) {
        const Token& t = ln.tokens[i];
        // A declaration may go unnamed: a reserved word, an attribute or a "#" word here already
        // belongs to what follows.
        if (t.is_plain_string() || (t.kind == Token::Word && !text::is_reserved_word(t.text) &&
                                    t.text[0] != '#')) {
          n.name_text = text_at(ln, i);
        }
      }
      // List settings become child items: "size 10 index 0 step 1" gives list_size with the digits
      // 1 and 0, then list_index and list_step with a number record each.
      if (n.code == kCodeList) {
        while (i + 1 < ln.tokens.size() &&
               (ln.tokens[i].is_word("size") || ln.tokens[i].is_word("index") ||
                ln.tokens[i].is_word("step"))) {
          const Token& kw = ln.tokens[i];
          const Token& vt = ln.tokens[i + 1];
          Node s;
          s.line = &ln;
          s.ctx = ctx;
          if (kw.text == "size") {
            if (vt.kind != Token::Word || !is_digit_string(vt.text)) fail(vt, "bad list size");
            s.code = code_named(kw, "list_size");
            add_number_digits(s, ln, vt, vt.text);
            i += 2;
          } else {
            s.code = code_named(kw, kw.text == "index" ? "list_index" : "list_step");
            ++i;
            value_item(s, ln, i, vt, kReal);
          }
          n.children.push_back(std::move(s));
        }
      }
      const int pool = text::pool_buffer_of_code(n.code);
      if (i < ln.tokens.size() && ln.tokens[i].is_word("=")) {
        if (pool < 0) fail(ln.tokens[i], "this declaration holds no value");
        ++i;
        value_item(n, ln, i, ln.tokens[i - 1], pool);
      } else if (pool >= 0) {
        // A declaration without "=" still gets a record of its own, filled by default_value()
        // during numbering.
        n.pool = pool;
        n.init_tok = &t0;
      }
    } else if (ctx != Ctx::Program && !n.use &&
               (n.code == code_or(-2, "list_index") || n.code == code_or(-2, "list_step"))) {
      // These two list settings can also stand on a line of their own outside program code, and
      // then need a number record just as in the short form.
      n.pool = kReal;
      n.init_tok = &t0;
      if (i < ln.tokens.size() && ln.tokens[i].is_word("=")) {
        ++i;
        value_item(n, ln, i, ln.tokens[i - 1], kReal);
      }
    }
    attributes(n, ln, i);
    if (n.data) {
      n.pool = -1;  // an explicit record number allocates nothing
      n.init.reset();
    }

    // Only such a function carries its definition and body with it. One with an explicit data=
    // points to a tree given elsewhere, and its child lines are ordinary items.
    const bool whole_function = ctx == Ctx::Global && n.code == kCodeFunction && !n.use && !n.data;
    if (whole_function) {
      function_parts(n, ln);
    } else {
      if (n.local_at || n.body_at) fail(ln, "local_at and body_at belong to a function");
      for (const Line& c : ln.children) {
        if (c.tokens[0].is_word("locals:") || c.tokens[0].is_word("body:")) {
          fail(c, c.tokens[0].text + " stands only under a function declared in the program's globals");
        }
        n.children.push_back(item(c, ctx));
      }
    }
    return n;
  }

  int32_t code_or(int32_t def, const char* name) const {
    // item() passes -2 as the default so that an element missing from the table does not match the
    // -1 of an item without a code.
    const ElementInfo* e = element_by_name(name);
    return e ? e->code : def;
  }

  void function_parts(Node& f, const Line& ln) {
    // Builds two separate trees: the definition, which goes to LOCAL, and the body, which goes to
    // PROGRAM. Lines directly under the function count as locals, as if they stood under locals:.
    f.local_root = std::make_unique<Node>();
    Node& def = *f.local_root;
    def.line = &ln;
    def.ctx = Ctx::Local;
    def.code = kCodeFunction;
    const Line* body_line = nullptr;
    bool have_locals = false;
    for (const Line& c : ln.children) {
      if (c.tokens[0].is_word("locals:")) {
        if (have_locals) fail(c, "locals: given twice");
        have_locals = true;
        attributes(def, c, 1);
        for (const Line& cc : c.children) def.children.push_back(item(cc, Ctx::Local));
      } else if (c.tokens[0].is_word("body:")) {
        if (body_line) fail(c, "body: given twice");
        body_line = &c;
      } else {
        def.children.push_back(item(c, Ctx::Local));
      }
    }
    if (def.at) fail(ln, "at= does not apply to a function's definition");
    // With data= the definition already names its body, so no body tree is made. Otherwise there
    // is one even without a body: line, and it then has no children.
    if (def.data) {
      if (body_line) fail(*body_line, "a definition with an explicit data= has no body here");
    } else {
      f.body_root = std::make_unique<Node>();
      def.def_body = f.body_root.get();
      Node& body = *f.body_root;
      body.ctx = Ctx::Program;
      body.code = kCodeFunction;
      body.line = body_line ? body_line : &ln;
      if (body_line) {
        attributes(body, *body_line, 1);
        if (body.at) fail(*body_line, "at= does not apply to a function's body");
        for (const Line& c : body_line->children) body.children.push_back(item(c, Ctx::Program));
      }
    }
  }

  // ---- names

  static void collect(const Node& n, Scope& s) {
    // Only named declarations enter a scope, and emplace keeps the first of two equal names. The
    // walk follows `children` alone, so a function's locals stay out of the global scope.
    if (n.name_text && !n.use && !n.name_text->empty() && element_by_code(n.code) &&
        (element_by_code(n.code)->roles & kRoleDeclaration)) {
      s.names.emplace((*n.name_text)[0], &n);
    }
    for (const Node& c : n.children) collect(c, s);
  }

  void resolve_all() {
    // All scopes are filled before the first name is resolved. That lets a use stand before its
    // declaration, and lets a call see the locals of a function that comes later in the source.
    for (const Node& n : global_) collect(n, global_scope_);
    auto make_scope = [](Node& root) {
      root.scope = std::make_unique<Scope>();
      for (const Node& c : root.children) collect(c, *root.scope);
    };
    for (Node& g : global_) {
      walk_functions(g, [&](Node& n) {
        if (n.local_root) make_scope(*n.local_root);
      });
    }
    for (auto& t : extra_local_) make_scope(*t);
    std::vector<const Scope*> chain;
    for (Node& n : global_) resolve(n, chain, chain);
    for (Node& g : global_) {
      walk_functions(g, [&](Node& n) {
        if (!n.local_root) return;
        // A definition and its body share the one scope; lookup() adds the globals behind it.
        chain = {n.local_root->scope.get()};
        resolve(*n.local_root, chain, chain);
        if (n.body_root) resolve(*n.body_root, chain, chain);
      });
    }
    for (auto& t : extra_local_) {
      chain = {t->scope.get()};
      resolve(*t, chain, chain);
    }
    // Trees from program: have no definition attached, so they see only global names.
    chain.clear();
    for (auto& t : extra_program_) resolve(*t, chain, chain);
  }

  const Node* lookup(const std::string& key, const std::vector<const Scope*>& chain) const {
    // The nearest scope comes first, so a local hides a global of the same name.
    for (const Scope* s : chain) {
      auto it = s->names.find(key);
      if (it != s->names.end()) return it->second;
    }
    auto it = global_scope_.names.find(key);
    return it != global_scope_.names.end() ? it->second : nullptr;
  }

  // NAME.index, NAME.step and NAME.size: the index, step and size of a list;
  // NAME.ELEMENT: an element of the sprite NAME (hero.sprite_x).
  const Node* list_setting(const Node& n, const std::vector<const Scope*>& chain,
                           int32_t& part) const {
    static constexpr std::pair<std::string_view, const char*> kParts[] = {
        {".index", "list_index"}, {".step", "list_step"}, {".size", "list_size"}};
    // Tried only after the full name was not found, so a declared name that contains a dot goes
    // first.
    const std::string& k = n.use_key;
    for (const auto& [suffix, element] : kParts) {
      if (k.size() <= suffix.size() || k.compare(k.size() - suffix.size(), suffix.size(), suffix) != 0) {
        continue;
      }
      // For "scores.size" this looks up "scores"; the item then refers to the list but carries the
      // code of list_size. If no list has that name, the search goes on with the sprite form.
      const Node* list = lookup(k.substr(0, k.size() - suffix.size()), chain);
      if (!list || list->code != kCodeList) break;
      part = code_or(-1, element);
      return part >= 0 ? list : nullptr;
    }
    const size_t dot = k.rfind('.');
    if (dot == std::string::npos || dot == 0) return nullptr;
    const ElementInfo* e = element_by_name(k.substr(dot + 1));
    if (!e || !element_on_sprite(e->code)) return nullptr;
    const Node* sprite = lookup(k.substr(0, dot), chain);
    if (!sprite || sprite->code != kCodeSprite) return nullptr;
    part = e->code;
    return sprite;
  }

  // `chain` finds the item's own name; `caller` holds the scopes of the
  // body it stands in, which the items under it see (they differ only for
  // the items directly under a call).
  void resolve(Node& n, const std::vector<const Scope*>& chain, const std::vector<const Scope*>& caller) {
    if (n.use) {
      const Node* found = lookup(n.use_key, chain);
      int32_t list_part = -1;
      if (!found) found = list_setting(n, chain, list_part);
      if (found) {
        n.target = found;
        // The item takes the code of what it names, or that of the list or sprite part.
        n.code = list_part >= 0 ? list_part : found->code;
      } else if (n.bare && n.code >= 0) {
        n.use = false;  // an element after all
      } else {
        fail(*n.line, (n.bare ? "unknown element or undefined name '" : "undefined name '") +
                          n.word + "'");
      }
    }
    // The items directly under a call name the called function's locals;
    // everything below them (the argument values) is the caller's again.
    if (n.target && n.target->local_root && n.target->local_root->scope) {
      std::vector<const Scope*> args;
      args.push_back(n.target->local_root->scope.get());
      // The function's locals are put in front of the caller's scopes. If both have an "x", an "x"
      // directly under the call is the function's, and one a level deeper is the caller's.
      args.insert(args.end(), caller.begin(), caller.end());
      for (Node& c : n.children) resolve(c, args, caller);
    } else {
      for (Node& c : n.children) resolve(c, caller, caller);
    }
  }

  // ---- layout

  static void flatten(Node& n, int buffer, std::vector<Node*>& out, bool has_next) {
    // Items are stored parent first, and the two bits let the tree be rebuilt. For A with children
    // B and C, followed by D, the order is A, B, C, D: A has both bits, B only has-next, C and D
    // none.
    n.buffer = buffer;
    n.index = int(out.size());
    n.structure = (n.children.empty() ? 0 : kItemHasChildren) | (has_next ? kItemHasNext : 0);
    out.push_back(&n);
    for (size_t i = 0; i < n.children.size(); ++i) {
      flatten(n.children[i], buffer, out, i + 1 < n.children.size());
    }
  }

  void layout() {
    for (size_t i = 0; i < global_.size(); ++i) {
      flatten(global_[i], kGlobal, items_[0], i + 1 < global_.size());
    }
    std::vector<Tree> locals, bodies;
    long ordinal = 0;
    for (Node& n : global_) {
      walk_functions(n, [&](Node& f) {
        if (!f.local_root) return;
        // A function's place among all functions is its default position in both buffers. With
        // three functions and local_at=0 on the third, the definitions are laid out as third,
        // first, second.
        const long lkey = f.local_at ? *f.local_at : ordinal;
        locals.push_back({lkey, locals.size(), f.local_root.get(), bool(f.local_at)});
        if (f.body_root) {
          bodies.push_back({f.body_at ? long(*f.body_at) : ordinal, bodies.size(),
                            f.body_root.get(), bool(f.body_at)});
        }
        ++ordinal;
      });
    }
    // Extra trees line up behind the functions' trees unless at= places them.
    const long functions = ordinal;
    for (size_t j = 0; j < extra_local_.size(); ++j) {
      Node& t = *extra_local_[j];
      locals.push_back({t.at ? long(*t.at) : functions + long(j), locals.size(), &t, bool(t.at)});
    }
    for (size_t j = 0; j < extra_program_.size(); ++j) {
      Node& t = *extra_program_[j];
      bodies.push_back({t.at ? long(*t.at) : functions + long(j), bodies.size(), &t, bool(t.at)});
    }
    // A tree placed by an explicit position goes before one that merely
    // defaults to the same position.
    auto by_key = [](const Tree& a, const Tree& b) {
      if (a.key != b.key) return a.key < b.key;
      if (a.placed != b.placed) return a.placed;
      return a.seq < b.seq;
    };
    std::stable_sort(locals.begin(), locals.end(), by_key);
    std::stable_sort(bodies.begin(), bodies.end(), by_key);
    // Indexes are given only after sorting, since has-next depends on which tree comes last.
    for (size_t i = 0; i < locals.size(); ++i) {
      flatten(*locals[i].root, kLocal, items_[1], i + 1 < locals.size());
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
      flatten(*bodies[i].root, kProgram, items_[2], i + 1 < bodies.size());
    }
  }

  template <typename F>
  static void walk_functions(Node& n, F&& f) {
    // Visits the item and its children in source order but does not enter definitions or bodies,
    // which hang on separate pointers.
    f(n);
    for (Node& c : n.children) walk_functions(c, f);
  }

  // ---- numbering

  const char* import_name(const Node& n) const {
    // A use refers to its declaration and needs no import; a raw code that the table does not know
    // has no name either and gets reference index -1.
    if (n.use) return nullptr;
    const ElementInfo* e = element_by_code(n.code);
    return e ? e->name : nullptr;
  }

  void number_everything() {
    // Imports: the element names in item order, unless listed explicitly.
    std::map<std::string, int32_t> import_index;
    if (explicit_imports_) {
      for (size_t i = 0; i < data_.imports.size(); ++i) {
        import_index.emplace(data_.imports[i], int32_t(i));
      }
    }
    for (auto& buffer : items_) {
      for (Node* n : buffer) {
        // An explicit ref= settles the reference, so the element's name is not imported on its
        // account.
        if (n->ref) continue;
        const char* name = import_name(*n);
        if (!name || import_index.count(name)) continue;
        if (explicit_imports_ && !n->use) {
          fail(*n->line, std::string("element ") + name + " is not in the imports: list");
        }
        import_index.emplace(name, int32_t(data_.imports.size()));
        data_.imports.push_back(name);
      }
    }

    for (auto& buffer : items_) {
      for (Node* n : buffer) {
        // Within an item the name is numbered before the value: if the first item is a text
        // variable and no entries are fixed, its name is text 0 and its initial value text 1.
        if (n->name_text) n->raw_name = int32_t(pools_[kText].allocate(Value{0, 0, *n->name_text, {}}));
        if (n->pool >= 0 && !n->data) {
          Value v = n->init ? *n->init : default_value(n->pool);
          // The map's cells are rewritten before the record moves into its pool, and its pictures
          // are allocated at this point of the item order.
          if (!v.cell_pictures.empty()) number_cell_pictures(v);
          n->data = {n->pool, int32_t(pools_[n->pool].allocate(std::move(v)))};
        }
      }
    }

    std::vector<Item>* out[] = {&data_.global, &data_.local, &data_.program};
    for (int b = 0; b < 3; ++b) {
      for (Node* n : items_[b]) {
        Item it;
        // flags= replaces everything, the structure bits included; only without it are those bits
        // and the "off" bit put together.
        it.flags = n->flags ? *n->flags : n->structure | (n->off ? 0x10u : 0u);
        if (n->ref) {
          it.ref_buffer = n->ref->first;
          it.ref_index = n->ref->second;
        } else if (n->use) {
          // The target's position comes from layout(), so items may be written out only after all
          // three buffers are laid out.
          it.ref_buffer = n->target->buffer;
          it.ref_index = n->target->index;
        } else {
          const char* name = import_name(*n);
          it.ref_buffer = kImport;
          it.ref_index = name ? import_index.at(name) : -1;
        }
        std::pair<int32_t, int32_t> data{-1, -1};
        if (n->data) {
          // A record goes first. Otherwise a function points to its definition in LOCAL, and the
          // definition to its body in PROGRAM.
          data = *n->data;
        } else if (n->local_root) {
          data = {kLocal, n->local_root->index};
        } else if (n->def_body) {
          data = {kProgram, n->def_body->index};
        }
        it.data_buffer = data.first;
        it.data_index = data.second;
        it.icon = n->icon.value_or(-1);
        it.name = n->raw_name.value_or(-1);
        it.code = n->code;
        out[b]->push_back(it);
      }
    }

    // Stores.
    const Pool& texts = pools_[kText];
    const uint32_t text_count = texts.size();
    data_.text_blocks.clear();
    for (size_t bl = 0; bl < languages_.size(); ++bl) {
      TextBlock block;
      block.language_id = languages_[bl].id;
      block.code_page = languages_[bl].cp;
      data_.text_blocks.push_back(std::move(block));
    }
    const Value empty_text = default_value(kText);
    for (uint32_t k = 0; k < text_count; ++k) {
      // Numbers left out between fixed entries become empty texts, so the texts behind them keep
      // their numbers.
      const Value v = texts.at(k, empty_text);
      for (size_t bl = 0; bl < languages_.size(); ++bl) {
        data_.text_blocks[bl].texts.push_back(v.text[bl]);
      }
    }
    // Written texts already fail in text_at(); this catches a text declaration without a value,
    // whose default record has no block to go into.
    if (languages_.empty() && text_count > 0) {
      throw SourceError(file_, 1, 1, "texts need at least one language block (languages:)");
    }
    for (uint32_t k = 0; k < pools_[kReal].size(); ++k) data_.reals.push_back(pools_[kReal].at(k, {}).real);
    for (uint32_t k = 0; k < pools_[kBool].size(); ++k) data_.bools.push_back(pools_[kBool].at(k, {}).flag);
    std::vector<std::vector<uint8_t>>* recs[] = {&data_.pictures,    &data_.maps,
                                                &data_.backgrounds, &data_.sprites,
                                                &data_.sounds,      &data_.music};
    for (int b = kPicture; b <= kMusic; ++b) {
      const Value def = default_value(b);
      for (uint32_t k = 0; k < pools_[b].size(); ++k) recs[b - kPicture]->push_back(pools_[b].at(k, def).bytes);
    }
  }

  // Gives the cell pictures of a map made from a picture file their PICTURE
  // records and writes those numbers into the map's cells.
  void number_cell_pictures(Value& v) {
    std::vector<uint32_t> numbers;
    for (auto& pic : v.cell_pictures) {
      Value p;
      p.bytes = std::move(pic);
      numbers.push_back(pools_[kPicture].allocate(std::move(p)));
    }
    v.cell_pictures.clear();
    // The cells begin behind the two leading numbers of the map and take eight bytes each, the
    // picture first. If the pictures got numbers 5 and 6, a cell naming 1 is changed to 6. Each
    // cell is read once, so a new number is not mapped again.
    for (size_t at = 8; at + 8 <= v.bytes.size(); at += 8) {
      uint32_t cell;
      std::memcpy(&cell, v.bytes.data() + at, 4);
      if (cell < numbers.size()) std::memcpy(v.bytes.data() + at, &numbers[cell], 4);
    }
  }

  std::string file_, base_dir_;
  std::vector<Line> lines_;
  ImageData data_;
  std::vector<Language> languages_;
  bool explicit_imports_ = false;
  std::vector<Node> global_;
  std::vector<std::unique_ptr<Node>> extra_local_, extra_program_;
  Scope global_scope_;
  // In the order global, local, program, which is also the order in which imports, texts and
  // records are numbered. The pointers lead into the trees above.
  std::vector<Node*> items_[3];
  Pool pools_[kBufferCount];
};

}  // namespace

std::vector<uint8_t> assemble_text(std::string_view source, const std::string& file_name,
                                   const std::string& base_dir) {
  // Each call uses a new Assembler, so nothing carries over from one source to the next.
  Assembler a(file_name, base_dir);
  return a.run(source);
}

std::vector<uint8_t> assemble_file(const std::string& path) {
  // A folder opens as a stream too, and would read as an empty source.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // Position 0, 0 marks an error about the file itself, not a place in its text.
  if (ec) throw SourceError(path, 0, 0, "cannot read the source file: " + ec.message());
  if (std::filesystem::is_directory(status)) throw SourceError(path, 0, 0, "cannot read the source file: Is a directory");
  // Plain reads to the end (a pipe has no size to trust), without the
  // stream machinery that would be a good part of a small program's start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SourceError(path, 0, 0, "cannot read the source file: " + std::string(std::strerror(errno)));
  std::string text;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A read broken off by a signal is simply repeated; without this it would pass for a read
    // error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved first because close() may change it before the message is made.
      const int e = errno;
      ::close(fd);
      throw SourceError(path, 0, 0, "cannot read the source file: " + std::string(std::strerror(e)));
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
  }
  ::close(fd);
  const std::string dir = std::filesystem::path(path).parent_path().string();
  // Data files named in the source are found relative to its folder; a bare file name has no
  // parent path and stands for the current one.
  return assemble_text(text, path, dir.empty() ? "." : dir);
}

}  // namespace zk::image
