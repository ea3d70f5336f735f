// The disassembler: image bytes to program source. It writes the readable
// form (declarations by name, functions whole, numbers and texts as
// literals) wherever the assembler would derive exactly the stored fields,
// and explicit attributes wherever the image differs. Every result is
// checked by assembling it again; an item that comes back different is
// written more explicitly, and as a last resort the whole image is written
// with every field explicit.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "compiler/element_table.h"
#include "image/image_data.h"
#include "image/image_view.h"
#include "textformat/text_format.h"
#include "textformat/syntax.h"

namespace zk::image {

namespace {

using text::quote;

// The tree recovered from one flat item buffer, held as item numbers. structure holds the link
// bits that this shape calls for. An item's stored flags may disagree with them, and comparing the
// two tells the writer whether flags can be left out.
struct Forest {
  std::vector<std::vector<int>> children;
  std::vector<int> roots;
  std::vector<uint32_t> structure;  // the has-children and has-next bits the tree implies
  std::vector<int> root_rank;       // for a root: its position among the roots, else -1
};

// Decodes a buffer of items the way the loader does, so that the pre-order
// of the result is the buffer order whatever the flags say.
Forest decode(const std::vector<Item>& items) {
  // open is the stack of items whose child lists are still running, and its top is the parent of
  // the next item. With A (has children), B (has next), C (neither) and D, B and C go under A. C
  // then closes A, the stack empties and D becomes a root.
  Forest f;
  const int n = int(items.size());
  f.children.resize(n);
  f.structure.assign(n, 0);
  f.root_rank.assign(n, -1);
  std::vector<int> open;
  for (int k = 0; k < n; ++k) {
    if (open.empty()) {
      f.root_rank[k] = int(f.roots.size());
      f.roots.push_back(k);
    } else {
      f.children[open.back()].push_back(k);
    }
    // An item with children is pushed and closes nothing yet. Its own has-next bit is looked at
    // later, when its last child pops it.
    if (items[k].has_children()) {
      open.push_back(k);
      continue;
    }
    int cur = k;
    // An item without has-next ends its parent's list, so the parent is popped and its has-next
    // bit is tested in turn. One leaf can close several levels this way. The climb stops at the
    // first item that has a next one, which leaves that item's parent open.
    while (!open.empty() && !items[cur].has_next()) {
      cur = open.back();
      open.pop_back();
    }
  }
  // Every entry of a sibling list except the last gets the has-next bit. This follows the decoded
  // lists, not the stored flags, so a last item stored with has-next shows up as a difference.
  auto mark = [&](const std::vector<int>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (i + 1 < list.size()) f.structure[list[i]] |= kItemHasNext;
    }
  };
  mark(f.roots);
  // Depths, to refuse trees deeper than the text format nests.
  std::vector<size_t> depth(size_t(n), 0);
  // A parent comes before its children in the buffer, so depth[k] is final when its children are
  // visited and one forward pass is enough.
  for (int k = 0; k < n; ++k) {
    for (int c : f.children[k]) {
      depth[c] = depth[k] + 1;
      // The function-whole form adds two levels (body: and its commands).
      if (depth[c] + 2 >= text::kMaxDepth) {
        throw DamagedImage("items nested deeper than " + std::to_string(text::kMaxDepth - 2) +
                           " levels cannot be written as text");
      }
    }
  }
  for (int k = 0; k < n; ++k) {
    if (!f.children[k].empty()) f.structure[k] |= kItemHasChildren;
    mark(f.children[k]);
  }
  return f;
}

// Gives the short label that marks a language in the text. An id outside the table becomes "lang"
// plus its number, so 99 gives "lang99". Labels are not unique by themselves; the constructor
// handles repeated ones.
std::string language_label(uint32_t id) {
  static const std::pair<uint32_t, const char*> kLabels[] = {
      {0, "neutral"}, {5, "cs"},  {6, "da"},  {7, "de"},  {8, "el"},  {9, "en"},
      {10, "es"},     {11, "fi"}, {12, "fr"}, {14, "hu"}, {16, "it"}, {19, "nl"},
      {20, "no"},     {21, "pl"}, {22, "pt"}, {24, "ro"}, {25, "ru"}, {26, "hr"},
      {27, "sk"},     {29, "sv"}, {31, "tr"}, {36, "sl"}, {34, "uk"}};
  for (const auto& [lid, name] : kLabels)
    if (lid == id) return name;
  return "lang" + std::to_string(id);
}

// Writes a double so that reading it back gives the same bits. A NaN is written as its 16 hex
// digits, because the word alone would lose its sign and payload. Finite values use the form of
// std::to_chars without a precision, the shortest text that reads back exactly, so 1.0 becomes
// "1".
std::string real_text(double d) {
  if (std::isnan(d)) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    char buf[19] = "0x";
    static const char* kHex = "0123456789abcdef";
    // Takes the highest four bits first: shift 60 for i = 0 down to 0 for i = 15. The buffer size
    // of 19 is the prefix, 16 digits and the closing zero.
    for (int i = 0; i < 16; ++i) buf[2 + i] = kHex[(bits >> (60 - 4 * i)) & 15];
    buf[18] = 0;
    return buf;
  }
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

// What the verification found wrong with one item's readable form.
struct Force {
  bool element = false;  // no use, number or string form
  bool ref = false, data = false, name = false, flags = false;
};

// The buffer kind an item is written from. It decides whether a name can stand for an item
// (Program) or declares one (Global and Local), and whether the item can hold an inline record.
enum class Ctx { Global, Local, Program };

// Holds the decoded trees and what earlier rounds have learned. prepare() plans which functions,
// names and records are written inline, and the writing methods then follow that plan without
// changing it. The ImageData is kept by reference, so it must outlive the object.
class Disassembler {
 public:
  explicit Disassembler(const ImageData& d) : d_(d) {
    forest_[0] = decode(d.global);
    forest_[1] = decode(d.local);
    forest_[2] = decode(d.program);
    for (int b = 0; b < 3; ++b) force_[b].resize(items(b).size());
    // Counts the first block's texts and is 0 without any block. Name indexes are tested against
    // it before text_blocks[0] is read, which also covers an image with no text blocks.
    text_count_ = d.text_blocks.empty() ? 0 : uint32_t(d.text_blocks[0].texts.size());
    num_ = code_of("num");
    text_const_ = code_of("text_const");
    list_size_ = code_of("list_size");
    list_index_ = code_of("list_index");
    list_step_ = code_of("list_step");
    static const char* kDigitNames[] = {"num_minus", "num_0", "num_1", "num_2", "num_3",
                                        "num_4",     "num_5", "num_6", "num_7", "num_8",
                                        "num_9",     "num_dot", "num_exp"};
    static const char kDigitChars[] = "-0123456789.E";
    for (int i = 0; i < 13; ++i) {
      // An element name missing from the table gives -1000 and is skipped here, so digit_char_
      // holds real codes only.
      const int32_t c = code_of(kDigitNames[i]);
      if (c >= 0) digit_char_[c] = kDigitChars[i];
    }
    for (size_t b = 0; b < d.text_blocks.size(); ++b) {
      std::string label = language_label(d.text_blocks[b].language_id);
      // Labels must differ, because they pick the block a text belongs to. If blocks 0 and 1 both
      // have language 9, they become "en" and "en_1".
      bool taken = false;
      for (const auto& l : labels_) taken |= l == label;
      if (taken) label += "_" + std::to_string(b);
      labels_.push_back(label);
    }
  }

  // Writes the complete source. prepare() must run first, since all later steps read its plan. It
  // rebuilds that plan on each call, while the force flags persist, so a second call after learn()
  // gives a more explicit text.
  std::string render(bool raw) {
    raw_ = raw;
    out_.clear();
    prepare();
    header();
    for (int r : forest_[0].roots) item(0, r, 0, Ctx::Global);
    if (!extra_local_.empty()) {
      out_ += "local:\n";
      for (size_t j = 0; j < extra_local_.size(); ++j) {
        // Leftover trees are expected to be numbered after those of the whole functions. With two
        // whole functions the first leftover is expected at rank 2, and at= is written only if its
        // real rank differs.
        item(1, extra_local_[j], 2, Ctx::Local, tree_at(1, extra_local_[j], functions_ + long(j)));
      }
    }
    if (!extra_program_.empty()) {
      out_ += "program:\n";
      for (size_t j = 0; j < extra_program_.size(); ++j) {
        item(2, extra_program_[j], 2, Ctx::Program,
             tree_at(2, extra_program_[j], functions_ + long(j)));
      }
    }
    stores();
    return out_;
  }

  // Compares an assembled candidate with the image; marks the items that
  // differ. False when the difference is not one of single items.
  bool learn(const ImageData& got) {
    bool changed = false;
    if (got.imports != d_.imports && !force_imports_) {
      force_imports_ = true;
      changed = true;
    }
    for (int b = 0; b < 3; ++b) {
      const auto& want = items(b);
      const auto& have = b == 0 ? got.global : b == 1 ? got.local : got.program;
      if (want.size() != have.size()) return false;
      for (size_t k = 0; k < want.size(); ++k) {
        const Item& w = want[k];
        const Item& h = have[k];
        Force& f = force_[b][k];
        const Force before = f;
        if (w.code != h.code) f.element = true;
        // A wrong reference may come from a use by name, so the element form is forced along with
        // the explicit ref.
        if (w.ref_buffer != h.ref_buffer || w.ref_index != h.ref_index) f.ref = f.element = true;
        if (w.data_buffer != h.data_buffer || w.data_index != h.data_index) f.data = true;
        if (w.name != h.name) f.name = true;
        if (w.flags != h.flags) f.flags = true;
        changed |= before.element != f.element || before.ref != f.ref ||
                   before.data != f.data || before.name != f.name || before.flags != f.flags;
      }
    }
    return changed;
  }

 private:
  const std::vector<Item>& items(int b) const {
    return b == 0 ? d_.global : b == 1 ? d_.local : d_.program;
  }
  static int32_t code_of(const char* name) {
    const ElementInfo* e = element_by_name(name);
    return e ? e->code : -1000;
  }
  int cp(size_t block) const { return int(d_.text_blocks[block].code_page); }

  // ---- planning: which trees form whole functions, imports, name sets

  void prepare() {
    // The order of the steps matters: functions are claimed first, natural_ref() needs
    // first_import_, and the name scopes need inline_name_ from the numbering step.
    const auto& g = d_.global;
    claimed_local_.assign(d_.local.size(), false);
    claimed_program_.assign(d_.program.size(), false);
    function_def_.clear();
    def_body_.clear();
    function_ordinal_.clear();
    functions_ = 0;
    if (!raw_) {
      for (size_t k = 0; k < g.size(); ++k) {
        const Item& it = g[k];
        // A global function is written whole only if it has no children of its own and its data
        // points at a function item that is a root of the local buffer. Anything else keeps its
        // plain item form with an explicit data attribute.
        if (it.code != kCodeFunction || !forest_[0].children[k].empty() ||
            it.data_buffer != kLocal || force_[0][k].data || force_[0][k].element) {
          continue;
        }
        const int t = it.data_index;
        // The claimed test lets one definition belong to one global item only. If two globals
        // point at the same local root, the first gets the whole form and the second is written
        // with data=.
        if (t < 0 || size_t(t) >= d_.local.size() || forest_[1].root_rank[t] < 0 ||
            claimed_local_[t] || d_.local[t].code != kCodeFunction) {
          continue;
        }
        claimed_local_[t] = true;
        function_def_[int(k)] = t;
        // The running number in global item order is the rank that the definition and the body are
        // expected to have among the roots of their buffers. item() writes local_at or body_at
        // where the real rank is different.
        function_ordinal_[int(k)] = functions_++;
        const Item& def = d_.local[t];
        const int p = def.data_index;
        // The body is claimed separately. A definition whose body is missing, shared or not a root
        // still counts as whole, but has no entry in def_body_, and its data is then written on
        // the locals: line.
        if (def.data_buffer == kProgram && !force_[1][t].data && p >= 0 &&
            size_t(p) < d_.program.size() && forest_[2].root_rank[p] >= 0 && !claimed_program_[p]) {
          claimed_program_[p] = true;
          def_body_[t] = p;
        }
      }
    }
    extra_local_.clear();
    extra_program_.clear();
    for (int r : forest_[1].roots)
      if (!claimed_local_[r]) extra_local_.push_back(r);
    for (int r : forest_[2].roots)
      if (!claimed_program_[r]) extra_program_.push_back(r);

    // Imports the assembler would derive: element names in item order.
    first_import_.clear();
    // emplace keeps the first entry, so a name imported twice maps to its lower index. An item
    // that refers to the second one fails natural_ref() and gets an explicit ref.
    for (size_t i = 0; i < d_.imports.size(); ++i) first_import_.emplace(d_.imports[i], int32_t(i));
    std::vector<std::string> derived;
    std::set<std::string> seen;
    for (int b = 0; b < 3; ++b) {
      for (size_t k = 0; k < items(b).size(); ++k) {
        // Only natural references count towards the derived list. An item with an explicit ref
        // does not bring in an import, so an import used only by such items makes the lists differ
        // and the imports: section is written.
        if (!natural_ref(b, int(k))) continue;
        const std::string name = element_by_code(items(b)[k].code)->name;
        if (seen.insert(name).second) derived.push_back(name);
      }
    }
    explicit_imports_ = raw_ || force_imports_ || derived != d_.imports;

    // Declared names, for the choice between a name and an element.
    declared_.clear();
    // Takes in names of global and local items whatever their role, and also those not written
    // inline. This is wider than the scopes built below and errs towards the "#code" form in
    // element_head().
    for (int b = 0; b < 2; ++b) {
      for (const Item& it : items(b)) {
        if (it.name >= 0 && uint32_t(it.name) < text_count_) declared_.insert(d_.text_blocks[0].texts[it.name]);
      }
    }

    // Numbering: the assembler gives inline texts and records the lowest
    // numbers that the sections leave free, in item order. So the inline
    // ones must rise in item order; the longest such run is chosen, and
    // every other record goes to its section by number.
    struct Candidate {
      int b, k;
      bool name;
      uint32_t n;
    };
    std::array<std::vector<Candidate>, kBufferCount> candidates;
    // In raw mode no candidates are gathered, so nothing is inline and every text and record goes
    // to its numbered section.
    for (int b = 0; b < 3 && !raw_; ++b) {
      for (size_t k = 0; k < items(b).size(); ++k) {
        const Item& it = items(b)[k];
        const Force& f = force_[b][k];
        const Ctx ctx = b == 0 ? Ctx::Global : b == 1 ? Ctx::Local : Ctx::Program;
        if (!f.name && it.name >= 0 && uint32_t(it.name) < text_count_) {
          candidates[kText].push_back({b, int(k), true, uint32_t(it.name)});
        }
        const int pool = pool_of(ctx, it);
        // An inline record must lie in the pool that the item's element would allocate from, have
        // a valid index and be short enough. Items with forced data or a forced element form are
        // left out.
        if (pool >= 0 && !f.data && !f.element && it.data_buffer == pool && it.data_index >= 0 &&
            uint32_t(it.data_index) < store_count(pool) && small_enough(pool, it.data_index)) {
          candidates[pool].push_back({b, int(k), false, uint32_t(it.data_index)});
        }
      }
    }
    for (auto& s : inlined_) s.clear();
    inline_name_.clear();
    inline_data_.clear();
    for (int pool = 0; pool < int(kBufferCount); ++pool) {
      // For numbers 0, 3, 1, 2 in item order the run found is 0, 1, 2. Record 3 goes to its
      // section, and the free numbers left over are then handed out as 0, 1, 2 again. The item
      // using 3 names it by number.
      const auto& c = candidates[pool];
      // Longest strictly rising subsequence of the numbers.
      std::vector<int> tails, prev(c.size(), -1);
      for (int i = 0; i < int(c.size()); ++i) {
        // tails[n] is the candidate with the smallest last number among the runs of length n + 1
        // so far. lower_bound makes an equal number replace an entry, not extend the run, so a
        // shared record is written inline at one item at most.
        auto pos = std::lower_bound(tails.begin(), tails.end(), c[i].n,
                                    [&](int t, uint32_t n) { return c[t].n < n; });
        if (pos != tails.begin()) prev[i] = *(pos - 1);
        if (pos == tails.end()) {
          tails.push_back(i);
        } else {
          *pos = i;
        }
      }
      // Walks the chosen run backwards through prev. A record is marked in inlined_ so that
      // stores() skips it, and its item is marked so that item() writes it; the two must agree or
      // the record would be written twice or not at all.
      for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = prev[i]) {
        inlined_[pool].insert(c[i].n);
        (c[i].name ? inline_name_ : inline_data_).insert({c[i].b, c[i].k});
      }
    }

    // The names the assembler will see: globals, and each whole function's locals.
    global_names_.clear();
    def_names_.clear();
    for (size_t k = 0; k < d_.global.size(); ++k) add_name(global_names_, 0, int(k));
    for (const auto& [g, t] : function_def_) {
      (void)g;
      auto& names = def_names_[t];
      // The children go on the stack in reverse, so popping gives them in buffer order. The order
      // matters because add_name() keeps the first declaration of a name.
      std::vector<int> todo(forest_[1].children[t].rbegin(), forest_[1].children[t].rend());
      while (!todo.empty()) {  // pre-order, as the assembler collects them
        const int c = todo.back();
        todo.pop_back();
        add_name(names, 1, c);
        for (auto it = forest_[1].children[c].rbegin(); it != forest_[1].children[c].rend(); ++it) {
          todo.push_back(*it);
        }
      }
    }
  }

  using Names = std::map<std::string, std::pair<int, int>>;

  // Enters a declaration only if its name is written inline, since a name given by number is not
  // in the text at that place. With emplace a later duplicate is dropped, and uses of that
  // duplicate then fail resolves().
  void add_name(Names& names, int b, int k) const {
    const Item& it = items(b)[k];
    const ElementInfo* e = element_by_code(it.code);
    if (!e || !(e->roles & kRoleDeclaration) || !inline_name_.count({b, k})) return;
    names.emplace(d_.text_blocks[0].texts[it.name], std::pair{b, k});
  }

  // Whether the name finds this declaration from where the item stands.
  bool resolves(const std::string& name, int tb, int tk) const {
    if (args_of_) {
      auto it = args_of_->find(name);
      if (it != args_of_->end()) return it->second == std::pair{tb, tk};
    }
    for (auto s = chain_.rbegin(); s != chain_.rend(); ++s) {
      auto it = (*s)->find(name);
      if (it != (*s)->end()) return it->second == std::pair{tb, tk};
    }
    auto it = global_names_.find(name);
    return it != global_names_.end() && it->second == std::pair{tb, tk};
  }

  // Whether the assembler would give this item its stored reference by
  // itself: an element whose name is first found at its import index.
  bool natural_ref(int b, int k) const {
    const Item& it = items(b)[k];
    if (raw_ || force_[b][k].ref) return false;
    const ElementInfo* e = element_by_code(it.code);
    if (!e || it.ref_buffer != kImport) return false;
    auto f = first_import_.find(e->name);
    return f != first_import_.end() && f->second == it.ref_index;
  }

  // The store buffer an item of this context allocates a record in.
  int pool_of(Ctx ctx, const Item& it) const {
    if (ctx == Ctx::Program) return -1;
    if (it.code == list_index_ || it.code == list_step_) return kReal;
    return text::pool_buffer_of_code(it.code);
  }

  uint32_t store_count(int b) const {
    switch (b) {
      case kText: return text_count_;
      case kReal: return uint32_t(d_.reals.size());
      case kBool: return uint32_t(d_.bools.size());
      default: return uint32_t(records(b).size());
    }
  }
  const std::vector<std::vector<uint8_t>>& records(int b) const {
    switch (b) {
      case kPicture: return d_.pictures;
      case kMap: return d_.maps;
      case kBackgrnd: return d_.backgrounds;
      case kSprite: return d_.sprites;
      case kSound: return d_.sounds;
      default: return d_.music;
    }
  }
  // Records over 48 bytes are kept out of the item line and go to a section, where they are split
  // into rows. Pools before kPicture hold no byte records, so they pass without a lookup.
  bool small_enough(int b, int k) const {
    return b < kPicture || records(b)[k].size() <= 48;
  }

  // ---- writing

  void header() {
    out_ += "# Zirko program source\n";
    // Lines in the header are written only where the image differs from the editor's defaults.
    // These defaults are therefore part of the format: changing them changes what a source without
    // such lines means.
    const ImageData def = ImageData::with_editor_defaults();
    if (d_.scrambled || d_.editor_data != def.editor_data) {
      out_ += "image:";
      if (d_.scrambled) out_ += " scrambled";
      if (d_.editor_data != def.editor_data) out_ += " editor_data=" + std::to_string(d_.editor_data);
      out_ += '\n';
    }
    for (int b = 0; b < int(kBufferCount); ++b) {
      auto want = d_.extras[b];
      auto std_extras = def.extras[b];
      if (b == kText) want[1] = std_extras[1] = 0;  // written from the blocks
      if (want != std_extras) {
        out_ += std::string("extras: ") + kBufferNames[b];
        for (uint32_t v : want) out_ += " " + std::to_string(v);
        out_ += '\n';
      }
    }
    out_ += "languages:";
    // Written even for an ordinary image, since the labels used in text values are declared here.
    // An entry has the form label=language:codepage, such as en=9:1252.
    for (size_t b = 0; b < d_.text_blocks.size(); ++b) {
      out_ += " " + labels_[b] + "=" + std::to_string(d_.text_blocks[b].language_id) + ":" +
              std::to_string(d_.text_blocks[b].code_page);
    }
    out_ += '\n';
    if (explicit_imports_) {
      out_ += "imports:\n";
      for (const auto& name : d_.imports) out_ += "  " + quote(name, -1) + "\n";
    }
  }

  // A text of the text list: its first block's form and the blocks that differ.
  std::string text_value(uint32_t k, bool as_word) const {
    const std::string first = quote(d_.text_blocks[0].texts[k], cp(0));
    std::string out;
    const std::string& b0 = d_.text_blocks[0].texts[k];
    if (as_word && text::is_identifier(b0) && !text::is_reserved_word(b0)) {
      out = b0;
    } else {
      out = first;
    }
    for (size_t b = 1; b < d_.text_blocks.size(); ++b) {
      const std::string q = quote(d_.text_blocks[b].texts[k], cp(b));
      // Compares the quoted forms, not the stored bytes, because a block without its own entry is
      // understood to have the first block's written text.
      if (q != first) out += " " + labels_[b] + ":" + q;
    }
    return out;
  }

  // A digit can be folded into a literal only if it carries nothing besides its code: no children,
  // name, icon, data, unusual flags or explicit reference. Anything extra would be lost in the
  // literal.
  bool is_digit_item(int b, int k) const {
    const Item& it = items(b)[k];
    return digit_char_.count(it.code) && forest_[b].children[k].empty() && it.name == -1 &&
           it.icon == -1 && it.data_buffer == -1 && it.data_index == -1 &&
           it.flags == forest_[b].structure[k] && natural_ref(b, k) && !force_[b][k].element;
  }

  // The digits of a number constant, or empty when it is not written as a literal.
  std::string number_lexeme(int b, int k) const {
    const Item& it = items(b)[k];
    if (raw_ || force_[b][k].element || it.code != num_ || it.name != -1) return {};
    std::string lex;
    for (int c : forest_[b].children[k]) {
      if (!is_digit_item(b, c)) return {};
      lex += digit_char_.at(items(b)[c].code);
    }
    if (lex.empty()) return {};
    const char c0 = lex[0];
    // The text must begin in a way that reads as a number. "5", "-5", ".5" and "-.5" pass, while a
    // lone "-" or "E5" does not. Only the first two characters are tested.
    const bool starts = (c0 >= '0' && c0 <= '9') ||
                        ((c0 == '-' || c0 == '.') && lex.size() > 1 &&
                         ((lex[1] >= '0' && lex[1] <= '9') || lex[1] == '.'));
    return starts ? lex : std::string();
  }

  // The declaration an item uses, when it can be written by its name.
  bool use_target(int b, int k, int& tb, int& tk) const {
    const Item& it = items(b)[k];
    if (raw_ || force_[b][k].element) return false;
    if (it.ref_buffer != kGlobal && it.ref_buffer != kLocal) return false;
    tb = it.ref_buffer - kGlobal;
    tk = it.ref_index;
    if (tk < 0 || size_t(tk) >= items(tb).size()) return false;
    const Item& t = items(tb)[tk];
    const ElementInfo* e = element_by_code(t.code);
    return (t.code == it.code || !member_part(t.code, it.code).empty()) && e &&
           (e->roles & kRoleDeclaration) && inline_name_.count({tb, tk}) &&
           resolves(d_.text_blocks[0].texts[t.name], tb, tk);
  }

  // The suffix of a use of a list's index, step or size, or of an element
  // of a sprite ("hero.sprite_x").
  std::string member_part(int32_t target_code, int32_t code) const {
    if (target_code == kCodeSprite && element_on_sprite(code)) return std::string(".") + element_by_code(code)->name;
    if (target_code != kCodeList) return "";
    return code == list_index_  ? ".index"
           : code == list_step_ ? ".step"
           : code == list_size_ ? ".size"
                                : "";
  }

  // Falls back to "#" and the code if the element is unknown. In program context it also does so
  // when a declaration bears the element's name, because the plain word would then be ambiguous.
  std::string element_head(int32_t code, Ctx ctx) const {
    const ElementInfo* e = element_by_code(code);
    if (!e || (ctx == Ctx::Program && declared_.count(e->name))) return "#" + std::to_string(code);
    return e->name;
  }

  // Attributes for the fields the assembler would not derive by itself.
  void attrs(std::string& line, int b, int k, bool ref_derived, std::pair<int32_t, int32_t> data_derived,
             bool name_written) const {
    const Item& it = items(b)[k];
    const uint32_t st = forest_[b].structure[k];
    // Flags may be omitted when they equal the structure bits. If bit 0x10 is the sole addition,
    // the word off is enough; any other difference, or a forced item, gets the full hex value.
    if (raw_ || force_[b][k].flags || (it.flags != st && it.flags != (st | 0x10u))) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "0x%x", it.flags);
      line += std::string(" flags=") + buf;
    } else if (it.flags == (st | 0x10u)) {
      line += " off";
    }
    if (!ref_derived) {
      line += " ref=" + std::to_string(it.ref_buffer) + ":" + std::to_string(it.ref_index);
    }
    if (raw_ || data_derived != std::pair{it.data_buffer, it.data_index}) {
      line += " data=" + std::to_string(it.data_buffer) + ":" + std::to_string(it.data_index);
    }
    if (raw_ || it.icon != -1) line += " icon=" + std::to_string(it.icon);
    if (!name_written && (raw_ || it.name != -1)) {
      // An inline name is spelled out, otherwise name=# gives its number in the texts. Spelling
      // out a name that is not in the plan would take up another text number and shift the later
      // ones.
      if (inline_name_.count({b, k})) {
        line += " name=" + text_value(uint32_t(it.name), false);
      } else {
        line += " name=#" + std::to_string(it.name);
      }
    }
  }

  std::string record_value(int pool, int32_t k) const {
    switch (pool) {
      case kReal: return real_text(d_.reals[k]);
      case kBool: {
        // Bytes other than 0 and 1 can occur in the store and are written as numbers, so that they
        // are not flattened to true.
        const uint8_t v = d_.bools[k];
        return v == 0 ? "false" : v == 1 ? "true" : std::to_string(v);
      }
      case kText: return text_value(uint32_t(k), false);
      default: return text::hex_literal(records(pool)[k]);
    }
  }

  long tree_at(int b, int root, long default_key) const {
    const long rank = forest_[b].root_rank[root];
    return rank == default_key ? -1 : rank;
  }

  void children(int b, int k, int indent, Ctx ctx, size_t from = 0) {
    const auto& ch = forest_[b].children[k];
    for (size_t i = from; i < ch.size(); ++i) item(b, ch[i], indent, ctx);
  }

  // Writes one item as a line and then what belongs under it, by recursion. Each form chosen for
  // the head records what it already implies in ref_derived, data_derived, name_written and
  // first_child, and attrs() adds the rest. at is -1 when the tree stands at its expected rank.
  void item(int b, int k, int indent, Ctx ctx, long at = -1) {
    const Item& it = items(b)[k];
    // The called function's locals name this item only: the items under it
    // are seen from the caller again.
    struct ArgsScope {
      // Restores args_of_ on either way out of the method. Siblings that follow must see the same
      // argument scope as this item did, though the value is changed below for the children.
      const Names*& now;
      const Names* saved;
      ~ArgsScope() { now = saved; }
    } args_scope{args_of_, args_of_};
    std::string line(size_t(indent), ' ');
    bool ref_derived = natural_ref(b, k);
    std::pair<int32_t, int32_t> data_derived{-1, -1};
    bool name_written = false;
    size_t first_child = 0;
    int tb, tk;
    const std::string lexeme = number_lexeme(b, k);
    const bool pooled = inline_data_.count({b, k}) > 0;
    const int pool = pool_of(ctx, it);
    const ElementInfo* e = element_by_code(it.code);
    const bool decl = ctx != Ctx::Program && e && (e->roles & kRoleDeclaration);

    if (!lexeme.empty()) {
      line += lexeme;
      // The digits are already in the literal, so all children are skipped.
      first_child = forest_[b].children[k].size();
    } else if (!raw_ && !force_[b][k].element && it.code == text_const_ && inline_name_.count({b, k})) {
      line += text_value(uint32_t(it.name), false);
      name_written = true;
    } else if (ctx == Ctx::Program && use_target(b, k, tb, tk)) {
      const std::string& nm = d_.text_blocks[0].texts[items(tb)[tk].name];
      const std::string part = member_part(items(tb)[tk].code, it.code);
      // The name itself gives the reference to the declaration, so no ref attribute is needed.
      ref_derived = true;
      if (text::is_identifier(nm) && !text::is_reserved_word(nm)) {
        line += nm + part;
      } else if (part.empty()) {
        line += "@" + quote(nm, cp(0));
      } else {
        line += element_head(it.code, ctx);  // a quoted name takes no suffix
        ref_derived = false;
      }
    } else {
      line += element_head(it.code, ctx);
      if (decl && inline_name_.count({b, k})) {
        line += " " + text_value(uint32_t(it.name), true);
        name_written = true;
      }
    }

    // A list's size, index and step.
    if (decl && it.code == kCodeList && !raw_) {
      const auto& ch = forest_[b].children[k];
      const char* words[] = {"size", "index", "step"};
      const int32_t codes[] = {list_size_, list_index_, list_step_};
      // Tries size, index and step in that order against the leading children; each may be absent.
      // On a mismatch the same child is tried with the next word. Digits 1 and 0 under list_size
      // followed by a list_index holding 1.0 give "size 10 index 1", and children from first_child
      // on are written below.
      for (int w = 0; w < 3 && first_child < ch.size(); ++w) {
        const int c = ch[first_child];
        const Item& ci = items(b)[c];
        if (ci.code != codes[w] || ci.name != -1 || ci.icon != -1 ||
            ci.flags != forest_[b].structure[c] || !natural_ref(b, c)) {
          continue;
        }
        if (w == 0) {
          std::string lex;
          bool ok = ci.data_buffer == -1 && ci.data_index == -1 && !forest_[b].children[c].empty();
          for (int dgt : forest_[b].children[c]) {
            if (!ok || !is_digit_item(b, dgt)) {
              ok = false;
              break;
            }
            lex += digit_char_.at(items(b)[dgt].code);
          }
          if (!ok || lex.empty()) continue;
          line += std::string(" size ") + lex;
        } else {
          // The value appears in the line only if its real is in the inline plan. Otherwise the
          // child stays a line of its own, where its record can be given by number.
          if (!forest_[b].children[c].empty() || !inline_data_.count({b, c})) continue;
          line += std::string(" ") + words[w] + " " + real_text(d_.reals[ci.data_index]);
        }
        ++first_child;
      }
    }

    // A pooled record is written by value, which implies its data field. In the other case the
    // impossible pair INT32_MIN makes attrs() write data= even for -1:-1.
    if (pool >= 0 && pooled && lexeme.empty()) {
      line += " = " + record_value(pool, it.data_index);
      data_derived = {it.data_buffer, it.data_index};
    } else if (pool >= 0 && lexeme.empty()) {
      // The assembler would give the item a new record: always name its own.
      data_derived = {INT32_MIN, INT32_MIN};
    }

    // A whole function: its definition's items and its body under it.
    auto fn = function_def_.find(k);
    // function_def_ is keyed by global item numbers. Without the test of b, a local or program
    // item with the same number would be taken for a function.
    const bool whole = b == 0 && fn != function_def_.end();
    if (whole) {
      data_derived = {kLocal, fn->second};
      const long ord = function_ordinal_.at(k);
      const long lrank = forest_[1].root_rank[fn->second];
      // If the third whole function (ordinal 2) has its definition at local root 5, the line gets
      // local_at=5. body_at works the same way for the program buffer.
      if (lrank != ord) line += " local_at=" + std::to_string(lrank);
      auto body = def_body_.find(fn->second);
      if (body != def_body_.end()) {
        const long brank = forest_[2].root_rank[body->second];
        if (brank != ord) line += " body_at=" + std::to_string(brank);
      }
    }
    attrs(line, b, k, ref_derived, data_derived, name_written);
    if (at >= 0) line += " at=" + std::to_string(at);
    out_ += line + "\n";
    // The item's own name has been resolved by now, so the argument scope can be dropped. Doing
    // this before the head is built would make use_target() miss the callee's locals.
    args_of_ = nullptr;

    if (whole) {
      const int t = fn->second;
      auto body = def_body_.find(t);
      std::string def_line;
      const std::pair<int32_t, int32_t> def_data =
          body != def_body_.end() ? std::pair{int32_t(kProgram), int32_t(body->second)}
                                  : std::pair{int32_t(-1), int32_t(-1)};
      attrs(def_line, 1, t, natural_ref(1, t), def_data, false);
      // A definition without a body always gets a locals: line with its data, even if that is
      // -1:-1, since otherwise it would read like a function with an ordinary body.
      const bool def_attrs = !def_line.empty() || body == def_body_.end();
      if (def_attrs || forest_[1].children[t].empty()) {
        // Without a locals: line an empty definition and a plain one look alike,
        // so the line is written whenever the definition has attributes.
        if (def_attrs) {
          if (body == def_body_.end() && def_line.find(" data=") == std::string::npos) {
            def_line += " data=" + std::to_string(d_.local[t].data_buffer) + ":" +
                        std::to_string(d_.local[t].data_index);
          }
          out_ += std::string(size_t(indent) + 2, ' ') + "locals:" + def_line + "\n";
          children(1, t, indent + 4, Ctx::Local);
        }
      } else {
        // A plain definition needs no locals: line, so its items stand directly under the
        // function, two columns in instead of four.
        children(1, t, indent + 2, Ctx::Local);
      }
      if (body != def_body_.end()) {
        const int p = body->second;
        std::string body_line;
        attrs(body_line, 2, p, natural_ref(2, p), {-1, -1}, false);
        // A body with neither attributes nor items gets no line.
        if (!body_line.empty() || !forest_[2].children[p].empty()) {
          out_ += std::string(size_t(indent) + 2, ' ') + "body:" + body_line + "\n";
          auto names = def_names_.find(t);
          // The function's locals are in scope only while its body is written. The push and pop
          // must stay paired, or later items would resolve names in the wrong function.
          chain_.push_back(names != def_names_.end() ? &names->second : &empty_names_);
          children(2, p, indent + 4, Ctx::Program);
          chain_.pop_back();
        }
      }
      return;
    }
    // The items under a call name the called function's locals.
    const Names* callee = nullptr;
    // Applies only to a call written by name to a function in whole form. For others callee stays
    // null and no argument scope is set up, because their locals are not in def_names_.
    if (ctx == Ctx::Program && ref_derived && (it.ref_buffer == kGlobal) &&
        it.code == kCodeFunction && line.find(" ref=") == std::string::npos) {
      auto fd = function_def_.find(it.ref_index);
      if (fd != function_def_.end()) {
        auto names = def_names_.find(fd->second);
        callee = names != def_names_.end() ? &names->second : &empty_names_;
      }
    }
    args_of_ = callee;
    children(b, k, indent + 2, ctx, first_child);
  }

  // Runs after the items and writes what they did not show. Together with the inline values each
  // text and record then appears exactly once, under its original number.
  void stores() {
    // Entries not written inline, by number.
    auto section = [&](const char* title, int pool, uint32_t count) {
      std::string body;
      for (uint32_t k = 0; k < count; ++k) {
        if (inlined_[pool].count(k)) continue;
        if (pool >= kPicture) {
          const auto& r = records(pool)[k];
          body += "  " + std::to_string(k) + " " +
                  text::hex_literal(std::span(r).subspan(0, std::min<size_t>(r.size(), 32))) + "\n";
          // Rows hold 32 bytes, so a record of 70 bytes takes rows of 32, 32 and 6. Only the first
          // carries the record number; the others are indented further to mark them as its
          // continuation.
          for (size_t at = 32; at < r.size(); at += 32) {
            body += "    " +
                    text::hex_literal(std::span(r).subspan(at, std::min<size_t>(r.size() - at, 32))) +
                    "\n";
          }
        } else {
          body += "  " + std::to_string(k) + " " + record_value(pool, int32_t(k)) + "\n";
        }
      }
      if (!body.empty()) out_ += std::string(title) + "\n" + body;
    };
    section("texts:", kText, text_count_);
    section("reals:", kReal, uint32_t(d_.reals.size()));
    section("bools:", kBool, uint32_t(d_.bools.size()));
    section("pictures:", kPicture, uint32_t(d_.pictures.size()));
    section("maps:", kMap, uint32_t(d_.maps.size()));
    section("backgrounds:", kBackgrnd, uint32_t(d_.backgrounds.size()));
    section("sprites:", kSprite, uint32_t(d_.sprites.size()));
    section("sounds:", kSound, uint32_t(d_.sounds.size()));
    section("music:", kMusic, uint32_t(d_.music.size()));

    auto raw_section = [&](const char* title, const std::vector<uint8_t>& bytes,
                           std::optional<uint32_t> count) {
      out_ += title;
      // This tests whether a count was passed, not its value, so count=0 is written too. The count
      // is given separately because it is not derived from the bytes.
      if (count) out_ += " count=" + std::to_string(*count);
      out_ += "\n";
      for (size_t at = 0; at < bytes.size(); at += 32) {
        out_ += "  " +
                text::hex_literal(std::span(bytes).subspan(at, std::min<size_t>(bytes.size() - at, 32))) +
                "\n";
      }
    };
    if (!d_.class_bytes.empty() || d_.class_count) raw_section("class:", d_.class_bytes, d_.class_count);
    if (!d_.struc_bytes.empty() || d_.struc_count) raw_section("struc:", d_.struc_bytes, d_.struc_count);
    const ImageData def = ImageData::with_editor_defaults();
    // The palette is left out when bytes and count both match the editor's defaults, in keeping
    // with the header lines.
    if (d_.palette_bytes != def.palette_bytes || d_.palette_count != def.palette_count) {
      raw_section("palette:", d_.palette_bytes, d_.palette_count);
    }
    if (!d_.trailing.empty()) raw_section("trailing:", d_.trailing, std::nullopt);
  }

  const ImageData& d_;
  Names global_names_, empty_names_;
  // chain_ and args_of_ point into this map. Its nodes do not move on insertion, but prepare()
  // clears it, so such pointers are good only within one render.
  std::map<int, Names> def_names_;
  std::vector<const Names*> chain_;  // scopes searched before the globals, innermost last
  const Names* args_of_ = nullptr;   // the called function's locals, for the items under a call
  Forest forest_[3];
  // One entry per item, kept across renders. This is the memory that makes each round more
  // explicit than the last.
  std::vector<Force> force_[3];
  bool force_imports_ = false;
  bool raw_ = false;
  std::string out_;
  uint32_t text_count_ = 0;
  int32_t num_, text_const_, list_size_, list_index_, list_step_;
  std::map<int32_t, char> digit_char_;
  std::vector<std::string> labels_;
  std::vector<bool> claimed_local_, claimed_program_;
  std::map<int, int> function_def_, def_body_;
  std::map<int, long> function_ordinal_;
  long functions_ = 0;
  std::vector<int> extra_local_, extra_program_;
  std::map<std::string, int32_t> first_import_;
  bool explicit_imports_ = false;
  std::set<std::string> declared_;
  // For each pool, the record numbers written at an item, which stores() must skip.
  std::array<std::set<uint32_t>, kBufferCount> inlined_;
  // Pairs of buffer (0 global, 1 local, 2 program) and item number whose name or record is spelled
  // out in the item's line.
  std::set<std::pair<int, int>> inline_name_, inline_data_;
};

}  // namespace

// Renders, assembles the result and compares it byte for byte with the input. On a mismatch
// learn() marks the differing items and the next round writes them more explicitly. Errors from
// reading the image or from too deep nesting are passed to the caller.
std::string disassemble(std::span<const uint8_t> image) {
  const ImageData data = read_image(image);
  Disassembler dis(data);
  const std::vector<uint8_t> want(image.begin(), image.end());
  // The limit of eight rounds bounds the work; an image that still differs after that is written
  // in raw form.
  for (int round = 0; round < 8; ++round) {
    const std::string src = dis.render(false);
    std::vector<uint8_t> got;
    try {
      got = assemble_text(src, "<disassembly>", ".");
    } catch (const SourceError&) {
      // If the assembler rejects the text there is no image to compare and nothing to learn from,
      // so the raw form is used at once.
      break;
    }
    if (got == want) return src;
    if (!dis.learn(read_image(got))) break;
  }
  return dis.render(true);
}

}  // namespace zk::image
