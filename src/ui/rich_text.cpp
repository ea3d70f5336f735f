/*
 * Converts between RTF and a list of formatted runs, and edits such a list as plain text. The
 * reader walks the input once with a stack of group states: braces push and pop, control words
 * change the top state, and characters are appended to the output or a font name, or dropped,
 * depending on the top state's destination. The font and colour tables fill up on the way and are
 * looked up as text and colour words arrive. The writer goes over the runs twice, first to collect
 * faces and colours, then to write text that refers to them by index. Both sides treat a paragraph
 * break as "\r\n" in the run text and agree that the document's last paragraph mark is not
 * content.
 */
#include "ui/rich_text.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <map>

#include "platform/codepage.h"

namespace zk::ui {

std::string RichText::plain() const {
  std::string s;
  for (const RichRun& r : runs) s += r.text;
  return s;
}

// Extends the last run when the format is equal, so text added piece by piece, even one byte at a
// time as the reader does, does not split into many runs. Empty text adds no run.
void RichText::append(std::string_view text, const RichFormat& format) {
  if (text.empty()) return;
  if (!runs.empty() && runs.back().format == format) {
    runs.back().text.append(text);
    return;
  }
  runs.push_back(RichRun{format, std::string(text)});
}

namespace {

// The characters [from, to) of the runs, appended to `out`.
void copy_range(const std::vector<RichRun>& runs, size_t from, size_t to, RichText& out) {
  // `at` is the offset of the current run in the joined text. Each run gives its overlap with
  // [from, to): with runs "abc" and "def", the range 2 to 4 copies "c" and "d", each with its own
  // format.
  size_t at = 0;
  for (const RichRun& r : runs) {
    const size_t end = at + r.text.size();
    const size_t a = std::max(at, from), b = std::min(end, to);
    if (a < b) out.append(std::string_view(r.text).substr(a - at, b - a), r.format);
    at = end;
    if (at >= to) break;
  }
}

// Format of the byte at `pos` in the joined text. A position past the end gets the last run's
// format, and an empty list gets the default one.
RichFormat format_at(const std::vector<RichRun>& runs, size_t pos) {
  size_t at = 0;
  for (const RichRun& r : runs) {
    if (pos < at + r.text.size()) return r.format;
    at += r.text.size();
  }
  return runs.empty() ? RichFormat{} : runs.back().format;
}

}  // namespace

// Keeps the formats of the unchanged start and end, and replaces only the middle. Changing "abcd"
// to "abXd" gives prefix 2 and suffix 1, so "X" replaces "c" and takes the format of "b".
void RichText::replace_plain(std::string_view text) {
  const std::string old = plain();
  if (old == text) return;
  size_t prefix = 0;
  while (prefix < old.size() && prefix < text.size() && old[prefix] == text[prefix]) ++prefix;
  // The suffix may not reach into the prefix, or repeated characters would be counted twice. From
  // "aa" to "aaa" the prefix is 2, which leaves 0 for the suffix and inserts one "a".
  size_t suffix = 0;
  while (suffix < old.size() - prefix && suffix < text.size() - prefix &&
         old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix])
    ++suffix;
  // New text continues the format of the byte before it; at the very start it takes the format of
  // the first old byte.
  const RichFormat inserted = format_at(runs, prefix > 0 ? prefix - 1 : 0);
  RichText out;
  copy_range(runs, 0, prefix, out);
  out.append(text.substr(prefix, text.size() - prefix - suffix), inserted);
  copy_range(runs, old.size() - suffix, old.size(), out);
  runs = std::move(out.runs);
}

bool is_rtf(std::string_view text) {
  static constexpr std::string_view kStart = "{\\rtf";
  if (text.size() < kStart.size()) return false;
  for (size_t i = 0; i < kStart.size(); ++i)
    if (std::tolower(uint8_t(text[i])) != kStart[i]) return false;
  return true;
}

RichText plain_rich_text(std::string_view text) {
  RichText t;
  t.append(text, RichFormat{});
  return t;
}

// ---- Reading

namespace {

// Where the characters of a group go: to the text, nowhere, or into the colour or font table being
// read.
enum class Dest { Text, Skip, Colours, Fonts };

// The font of text in no \fN: the document's default font.
constexpr int kDefaultFont = INT_MIN;

// State that a '{' copies and the matching '}' drops, so a change made inside a group ends with
// it. The destination is copied too, which keeps groups nested in a skipped one skipped.
struct Group {
  RichFormat format;
  int font = kDefaultFont;  // \fN of the text
  Dest dest = Dest::Text;
  int uc = 1;  // characters that stand in for a \uN character
};

// An entry with no red, green or blue word keeps `set` false, and choosing it means no colour of
// its own rather than black.
struct Colour {
  uint8_t r = 0, g = 0, b = 0;
  bool set = false;
};

// Deeper groups than this are read as if they were part of the deepest.
constexpr size_t kMostDepth = 200;
// Colour-table entries beyond this are ignored.
constexpr size_t kMostColours = 4096;
// Font-table entries beyond this are ignored; longer names are cut.
constexpr size_t kMostFonts = 4096;
constexpr size_t kLongestFontName = 255;

// Groups whose content is not body text and would otherwise appear in it. The comparison is exact,
// including case.
bool is_skipped_destination(std::string_view w) {
  static constexpr std::string_view kSkip[] = {
      "stylesheet", "info", "pict", "object", "header", "headerl", "headerr",
      "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "themedata",
      "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "listtable",
      "listoverridetable", "rsidtbl", "generator", "filetbl", "revtbl", "pgdsctbl", "pntext",
      "pntxta", "pntxtb", "bkmkstart", "bkmkend", "fldinst", "template", "userprops", "docvar",
      "nonshppict", "shppict", "mmathPr", "listtext", "author", "operator", "title", "comment",
  };
  return std::find(std::begin(kSkip), std::end(kSkip), w) != std::end(kSkip);
}

class Reader {
 public:
  Reader(std::string_view in, int code_page) : in_(in), cp_(code_page) { stack_.push_back(Group{}); }

  RichText run() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_++];
      switch (c) {
        case '{':
          // Groups past the limit are only counted, and closing braces use up that count first, so
          // the later ones still pop the state they belong to.
          if (stack_.size() < kMostDepth) stack_.push_back(stack_.back());
          else ++overflow_;
          break;
        case '}':
          // A font entry's group may end without its ';'.
          if (top().dest == Dest::Fonts && !font_name_.empty()) end_font();
          if (overflow_ > 0) --overflow_;
          else if (stack_.size() > 1) stack_.pop_back();
          break;
        case '\\':
          control();
          break;
        // Raw line breaks in the source only lay out the file; paragraphs come from control words
        // or an escaped line break.
        case '\r': case '\n': case '\0':
          break;
        case '\t':
          emit_byte('\t', false);
          break;
        default:
          if (uint8_t(c) < 0x20) break;
          if (top().dest == Dest::Colours) {
            if (c == ';') end_colour();
            break;
          }
          if (top().dest == Dest::Fonts && c == ';') {
            end_font();
            break;
          }
          emit_doc_byte(uint8_t(c));
          break;
      }
    }
    // The paragraph mark that ends every document is not part of its text.
    if (trailing_par_) {
      std::string& last = out_.runs.back().text;
      last.resize(last.size() - 2);
      if (last.empty()) out_.runs.pop_back();
    }
    return std::move(out_);
  }

 private:
  Group& top() { return stack_.back(); }

  void end_colour() {
    if (colours_.size() < kMostColours) colours_.push_back(colour_);
    colour_ = Colour{};
  }

  // The name of the font being read in the font table is complete.
  void end_font() {
    // A name with no \fN before it is dropped. When the table is full, numbers already in it can
    // still be given a new name.
    if (font_number_ != kDefaultFont && (fonts_.size() < kMostFonts || fonts_.count(font_number_)))
      fonts_[font_number_] = font_name_;
    font_name_.clear();
  }

  // The text's font name: the group's font, else the document's default.
  const std::string& face_of(int font) const {
    static const std::string none;
    const auto it = fonts_.find(font == kDefaultFont ? default_font_ : font);
    return it == fonts_.end() ? none : it->second;
  }

  // A character (or byte) for the text, unless the text is skipped here.
  bool taking_text() {
    if (top().dest != Dest::Text) return false;
    if (skip_ > 0) {
      --skip_;
      return false;
    }
    return true;
  }

  void put(char b) {
    RichFormat& f = top().format;
    f.face = face_of(top().font);
    out_.append(std::string_view(&b, 1), f);
    trailing_par_ = false;
  }

  void font_name_byte(char b) {
    if (font_name_.size() < kLongestFontName) font_name_.push_back(b);
  }

  // A byte already in the program's code page.
  void emit_byte(char b, bool counts_as_skipped = true) {
    if (counts_as_skipped ? !taking_text() : top().dest != Dest::Text) return;
    put(b);
  }

  // A byte of the document's code page.
  void emit_doc_byte(uint8_t b) {
    const bool font_name = top().dest == Dest::Fonts;
    if (b == 0 || (!font_name && !taking_text())) return;
    const char c = doc_cp_ == cp_ ? char(b) : platform::wide_to_byte(platform::byte_to_wide(b, doc_cp_), cp_);
    if (font_name) font_name_byte(c);
    else put(c);
  }

  void emit_wide(char16_t w) {
    if (top().dest != Dest::Text || w == 0) return;
    put(platform::wide_to_byte(w, cp_));
  }

  // The break takes the current format, and the flag is set after the append so that run() can
  // remove it if no further text follows.
  void paragraph() {
    if (top().dest != Dest::Text) return;
    RichFormat& f = top().format;
    f.face = face_of(top().font);
    out_.append("\r\n", f);
    trailing_par_ = true;
  }

  int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(uint8_t(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }

  // Called with `pos_` just after the backslash. What follows is either a single symbol or a word
  // of letters with an optional number and one optional space.
  void control() {
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    if (!std::isalpha(uint8_t(c))) {
      ++pos_;
      switch (c) {
        case '\\': case '{': case '}':
          if (top().dest == Dest::Text || top().dest == Dest::Fonts) emit_doc_byte(uint8_t(c));
          break;
        case '\'': {
          // An escape cut short by the end of the input ends the reading. Below, two characters
          // that are not both hex digits are consumed without output.
          if (pos_ + 2 > in_.size()) {
            pos_ = in_.size();
            return;
          }
          const int h = hex(in_[pos_]), l = hex(in_[pos_ + 1]);
          pos_ += 2;
          if (h >= 0 && l >= 0) emit_doc_byte(uint8_t(h * 16 + l));
          break;
        }
        case '~': emit_wide(0xA0); break;
        case '_': emit_byte('-'); break;
        // Skips the rest of the group; its closing brace brings back the outer destination.
        case '*': top().dest = Dest::Skip; break;
        case '\r': case '\n': paragraph(); break;
        default: break;
      }
      return;
    }
    const size_t start = pos_;
    while (pos_ < in_.size() && std::isalpha(uint8_t(in_[pos_]))) ++pos_;
    const std::string_view word = in_.substr(start, pos_ - start);
    bool has_param = false, negative = false;
    long long param = 0;
    // A '-' belongs to the word only when a digit follows; otherwise it stays in the input as
    // text.
    if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() &&
        std::isdigit(uint8_t(in_[pos_ + 1]))) {
      negative = true;
      ++pos_;
    }
    while (pos_ < in_.size() && std::isdigit(uint8_t(in_[pos_]))) {
      has_param = true;
      // Further digits are consumed but ignored once the value reaches 100000000, so the largest
      // result is 999999999, which fits an int.
      if (param < 100000000) param = param * 10 + (in_[pos_] - '0');
      ++pos_;
    }
    if (negative) param = -param;
    // One space ends the word and is not text; a second one would be.
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    word_(word, has_param, int(param));
  }

  // The order of the tests matters: table words and skipped destinations are recognised first,
  // then the tables take their own words, and formatting words count only in text.
  void word_(std::string_view w, bool has_param, int n) {
    Group& g = top();
    // A switch without a number turns on, so \b and \b1 set bold and \b0 clears it.
    const bool on = !has_param || n != 0;
    if (w == "colortbl") {
      g.dest = Dest::Colours;
      colours_.clear();
      colour_ = Colour{};
      return;
    }
    if (w == "fonttbl") {
      g.dest = Dest::Fonts;
      font_number_ = kDefaultFont;
      font_name_.clear();
      return;
    }
    if (is_skipped_destination(w)) {
      g.dest = Dest::Skip;
      return;
    }
    if (g.dest == Dest::Colours) {
      const uint8_t v = uint8_t(std::clamp(n, 0, 255));
      if (w == "red") colour_.r = v, colour_.set = true;
      else if (w == "green") colour_.g = v, colour_.set = true;
      else if (w == "blue") colour_.b = v, colour_.set = true;
      return;
    }
    if (g.dest == Dest::Fonts) {
      // Each entry: \fN, its family and character set words, its name, ';'.
      if (w == "f" && has_param) {
        font_number_ = n;
        font_name_.clear();
      }
      return;
    }
    if (g.dest == Dest::Skip) return;
    RichFormat& f = g.format;
    if (w == "ansicpg") {
      if (has_param && n > 0 && n < 65536) doc_cp_ = n;
    } else if (w == "b") {
      f.bold = on;
    } else if (w == "i") {
      f.italic = on;
    } else if (w == "ulnone") {
      f.underline = false;
    } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" ||
               w == "ulth" || w == "ulwave") {
      f.underline = on;
    } else if (w == "strike" || w == "striked") {
      f.strikeout = on;
    } else if (w == "super") {
      f.script = 1;
    } else if (w == "sub") {
      f.script = -1;
    } else if (w == "nosupersub") {
      f.script = 0;
    } else if (w == "up" || w == "dn") {
      f.script = has_param && n == 0 ? 0 : w == "up" ? 1 : -1;
    } else if (w == "f") {
      if (has_param) g.font = n;
    } else if (w == "deff") {
      if (has_param) default_font_ = n;
    } else if (w == "fs") {
      f.half_points = has_param && n > 0 ? std::min(n, 3276) : 0;
    } else if (w == "cf") {
      // The colour is copied now, so the table has to come before the text that uses it. Index 0,
      // an index past the table or an unset entry removes the colour.
      if (n > 0 && size_t(n) < colours_.size() && colours_[size_t(n)].set) {
        f.has_colour = true;
        f.r = colours_[size_t(n)].r;
        f.g = colours_[size_t(n)].g;
        f.b = colours_[size_t(n)].b;
      } else {
        f.has_colour = false;
        f.r = f.g = f.b = 0;
      }
    } else if (w == "plain") {
      f = RichFormat{};
      g.font = kDefaultFont;
    } else if (w == "par" || w == "sect" || w == "line") {
      paragraph();
    } else if (w == "tab") {
      emit_byte('\t', false);
    } else if (w == "uc") {
      g.uc = std::clamp(has_param ? n : 1, 0, 16);
    } else if (w == "u") {
      if (!has_param) return;
      // Numbers above 32767 may be written as negative: -3913 becomes 61623.
      emit_wide(char16_t(n < 0 ? n + 65536 : std::min(n, 65535)));
      skip_ = g.uc;
    } else if (w == "emdash") {
      emit_wide(0x2014);
    } else if (w == "endash") {
      emit_wide(0x2013);
    } else if (w == "bullet") {
      emit_wide(0x2022);
    } else if (w == "lquote") {
      emit_wide(0x2018);
    } else if (w == "rquote") {
      emit_wide(0x2019);
    } else if (w == "ldblquote") {
      emit_wide(0x201C);
    } else if (w == "rdblquote") {
      emit_wide(0x201D);
    } else if (w == "emspace" || w == "enspace" || w == "qmspace") {
      emit_wide(' ');
    }
    // Every other word (paragraph layout, the document's settings)
    // does not change the text or its characters' format here.
  }

  std::string_view in_;
  size_t pos_ = 0;
  // Code page of the output runs; `doc_cp_` is that of the input bytes and stays 1252 until
  // \ansicpg names another.
  int cp_;
  int doc_cp_ = 1252;
  std::vector<Group> stack_;
  size_t overflow_ = 0;
  int skip_ = 0;
  // Indexed by the N of \cfN, so unset entries are stored as well to keep the numbering.
  std::vector<Colour> colours_;
  Colour colour_;
  std::map<int, std::string> fonts_;
  int font_number_ = kDefaultFont, default_font_ = 0;
  std::string font_name_;
  RichText out_;
  bool trailing_par_ = false;
};

}  // namespace

RichText read_rtf(std::string_view rtf, int code_page) {
  return Reader(rtf, code_page).run();
}

// ---- Writing

namespace {

// Bytes of the program's code page as RTF text, or as a font's name (where
// ';' ends the name and paragraphs and tabs are no words).
void write_bytes(std::string& s, std::string_view t, bool name = false) {
  for (size_t i = 0; i < t.size(); ++i) {
    const uint8_t c = uint8_t(t[i]);
    if (!name && c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
      s += "\\par\r\n";
      ++i;
    } else if (!name && c == '\t') {
      s += "\\tab ";
    } else if (c == '\\' || c == '{' || c == '}') {
      s += '\\';
      s += char(c);
    } else if (c < 0x20 || c >= 0x80 || (name && c == ';')) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\'%02x", c);
      s += buf;
    } else {
      s += char(c);
    }
  }
}

}  // namespace

// Names `code_page` as the document's own, so the run bytes need no conversion. Face and colour
// positions in the two lists are the numbers used in the text.
std::string write_rtf(const RichText& text, int code_page) {
  std::vector<RichFormat> colours;  // distinct colours in order of use
  // Font 0, the default, has no name: text in the field's own font.
  std::vector<std::string> faces{std::string()};
  for (const RichRun& r : text.runs) {
    if (std::find(faces.begin(), faces.end(), r.format.face) == faces.end()) faces.push_back(r.format.face);
    if (!r.format.has_colour) continue;
    // Only the colour fields are filled in, so runs that differ in bold or size but share a colour
    // compare equal and get one entry.
    RichFormat c{};
    c.has_colour = true;
    c.r = r.format.r, c.g = r.format.g, c.b = r.format.b;
    if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
  }
  std::string s = "{\\rtf1\\ansi\\ansicpg" + std::to_string(code_page) + "\\deff0{\\fonttbl";
  for (size_t i = 0; i < faces.size(); ++i) {
    s += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
    write_bytes(s, faces[i], true);
    s += ";}";
  }
  s += "}";
  if (!colours.empty()) {
    // The leading ';' makes entry 0 an unset colour, so the first listed colour is number 1.
    s += "{\\colortbl ;";
    for (const RichFormat& c : colours)
      s += "\\red" + std::to_string(c.r) + "\\green" + std::to_string(c.g) + "\\blue" +
           std::to_string(c.b) + ";";
    s += "}";
  }
  s += "\r\n\\viewkind4\\uc1\\pard\\f0 ";
  // Starts as the default format, so leading text without formatting needs no words of its own.
  RichFormat current{};
  for (const RichRun& r : text.runs) {
    if (!(r.format == current)) {
      const RichFormat& f = r.format;
      // Clears everything first, so only attributes that differ from the default have to be
      // written and none need to be switched off.
      s += "\\plain";
      if (!f.face.empty())
        s += "\\f" + std::to_string(std::find(faces.begin(), faces.end(), f.face) - faces.begin());
      if (f.bold) s += "\\b";
      if (f.italic) s += "\\i";
      if (f.underline) s += "\\ul";
      if (f.strikeout) s += "\\strike";
      if (f.script > 0) s += "\\super";
      if (f.script < 0) s += "\\sub";
      if (f.half_points > 0) s += "\\fs" + std::to_string(f.half_points);
      if (f.has_colour) {
        RichFormat c{};
        c.has_colour = true;
        c.r = f.r, c.g = f.g, c.b = f.b;
        // The + 1 steps over the empty entry 0: the second distinct colour is written as \cf2.
        s += "\\cf" + std::to_string(std::find(colours.begin(), colours.end(), c) - colours.begin() + 1);
      }
      // Ends the last control word; without it, letters or digits at the start of the text would
      // be read as part of that word.
      s += ' ';
      current = f;
    }
    write_bytes(s, r.text);
  }
  // read_rtf() drops this closing mark, so writing and reading again does not add a paragraph.
  s += "\\par\r\n}";
  return s;
}

}  // namespace zk::ui
