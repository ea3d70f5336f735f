/*
 * Implements a byte-string handle whose copies share one reference-counted, zero-terminated block
 * and part only when one of them is changed. In-place edits pass through make_unique or
 * set_length, which give the handle a block of its own and reset the stored number to -1; the
 * append functions reach set_length through grow_by. A handle with nothing to hold points at a
 * static empty block instead of null, so methods use the block without a null test. Lengths are
 * explicit and zero bytes may occur inside a text, yet some scans stop at the first one. Wide
 * conversion, case mapping and collation depend on the code page currently in text_state().
 */
#include "values/text.h"

#include <climits>
#include <cstring>
#include <string>

#include "frame/memory.h"
#include "frame/out_of_memory.h"
#include "platform/codepage.h"
#include "platform/collation.h"
#include "values/text_state.h"

namespace zk {

namespace {

// The zero byte behind the header lets the static block be read as a zero-terminated text of
// length 0. Not every empty text uses it: removing all characters leaves a private block of length
// 0, so test emptiness by length, not by address.
struct EmptyBlock {
  TextData head;
  char zero;
};
// Count 1 is the static baseline: no sequence of releases reaches zero.
EmptyBlock g_empty{{1, 0, -1}, 0};

// Lengths are 32-bit: a text longer than 2^31 - 1 characters cannot be
// held, which is the same as the memory for it not being there.
int checked_length(int64_t n) {
  if (n > INT32_MAX) out_of_memory_stop();
  return int(n);
}

// Compares as size_t, so a huge length cannot turn negative before the test.
int checked_length(size_t n) {
  if (n > size_t(INT32_MAX)) out_of_memory_stop();
  return int(n);
}

constexpr size_t block_bytes(int length) { return size_t(length) + sizeof(TextData) + 1; }

// The characters stay unset apart from the final zero byte, so the caller must fill all `length`
// of them. The count of 1 belongs to the caller.
TextData* new_block(int length) {
  auto* d = static_cast<TextData*>(mem::allocate(std::ptrdiff_t(block_bytes(length))));
  d->refs = 1;
  d->length = length;
  d->number = -1;
  d->chars()[length] = 0;
  return d;
}

TextData* share_empty() {
  ++g_empty.head.refs;
  return &g_empty.head;
}

void drop(TextData* d) {
  if (--d->refs == 0) mem::free(d);
}

int clamp_start(int start, int length) { return start < 0 ? 0 : (start > length ? length : start); }

// Expects a start already clamped to 0..length. Comparing with length - start, not adding start +
// count, keeps a huge count from overflowing: start 3, count INT_MAX and length 5 give 2.
int clamp_count(int start, int count, int length) {
  if (count < 0) return 0;
  return count > length - start ? length - start : count;
}

int wide_length(const char16_t* wide) {
  size_t n = 0;
  while (wide[n] != 0) ++n;
  return checked_length(n);
}

}  // namespace

TextData* empty_text_data() { return &g_empty.head; }

Text::Text() : d_(share_empty()) {}

Text::Text(char c) {
  if (c == 0) {
    d_ = share_empty();
  } else {
    d_ = new_block(1);
    d_->chars()[0] = c;
  }
}

// A negative n means the bytes are zero-terminated and get measured; with an explicit n, zero
// bytes inside the range are kept. A null pointer gives the empty text whatever n says.
Text::Text(const char* bytes, int n) {
  if (bytes == nullptr) n = 0;
  else if (n < 0) n = checked_length(std::strlen(bytes));
  if (n == 0) {
    d_ = share_empty();
    return;
  }
  d_ = new_block(n);
  if (n > 0) std::memcpy(d_->chars(), bytes, size_t(n));
}

Text::Text(std::string_view bytes) : Text(bytes.data(), checked_length(bytes.size())) {}

// Each UTF-16 unit becomes exactly one byte in the current code page, so the block length equals
// the unit count and a surrogate pair takes two bytes.
Text::Text(const char16_t* wide, int n) {
  if (wide == nullptr) n = 0;
  else if (n < 0) n = wide_length(wide);
  if (n == 0) {
    d_ = share_empty();
    return;
  }
  d_ = new_block(n);
  const int cp = text_state().code_page;
  for (int i = 0; i < n; ++i) d_->chars()[i] = platform::wide_to_byte(wide[i], cp);
}

Text::Text(const Text& other) : d_(other.d_) { ++d_->refs; }

// The source gets a count on the empty block, so it stays a usable text and its destructor has
// something to drop.
Text::Text(Text&& other) noexcept : d_(other.d_) { other.d_ = share_empty(); }

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    TextData* old = d_;
    d_ = other.d_;
    other.d_ = share_empty();
    drop(old);
  }
  return *this;
}

Text::~Text() { drop(d_); }

Text Text::adopt(TextData* block) { return Text(block); }

void Text::release() {
  TextData* old = d_;
  d_ = share_empty();
  drop(old);
}

void Text::assign(const Text& other) {
  // The new count first, so that assigning a text to itself keeps it alive.
  ++other.d_->refs;
  TextData* old = d_;
  d_ = other.d_;
  drop(old);
}

// The new text is built completely before the old block is dropped, so `bytes` may point into this
// text's own characters.
void Text::assign_chars(const char* bytes) {
  *this = Text(bytes, -1);
}

void Text::assign_char(char c) { *this = Text(c); }

void Text::clear() {
  if (d_ != &g_empty.head) release();
}

// Returns characters that only this handle refers to; the pointer holds until the block is next
// replaced or resized. The stored number is reset because the caller is expected to write, which
// would leave it stale.
char* Text::make_unique() {
  if (d_->refs > 1) {
    TextData* copy = new_block(d_->length);
    std::memcpy(copy->chars(), d_->chars(), size_t(d_->length));
    --d_->refs;
    d_ = copy;
  } else if (d_ == &g_empty.head) {
    // The static block is only ever shared, never changed.
    d_ = new_block(0);
    --g_empty.head.refs;
  }
  d_->number = -1;
  return d_->chars();
}

// The order matters: make_unique resets the number to -1, and it also keeps the new value from
// showing up in other handles of the same block.
void Text::set_number(int32_t n) {
  make_unique();
  d_->number = n;
}

// Keeps the first min(n, old length) characters; when growing, the added ones are unset until the
// caller writes them. Afterwards the block is private but may have moved, so pointers taken
// earlier from data() must not be used.
void Text::set_length(int n) {
  if (n < 0) n = 0;
  if (d_->refs > 1 || d_ == &g_empty.head) {
    TextData* copy = new_block(n);
    std::memcpy(copy->chars(), d_->chars(), size_t(n < d_->length ? n : d_->length));
    drop(d_);
    d_ = copy;
  } else {
    d_ = static_cast<TextData*>(mem::reallocate(d_, std::ptrdiff_t(block_bytes(n))));
    d_->length = n;
  }
  d_->number = -1;
  d_->chars()[n] = 0;
}

// The sum is formed in 64 bits, so 2147483647 + 1 reaches checked_length as 2147483648 rather than
// wrapping to a negative length.
void Text::grow_by(int extra) {
  set_length(checked_length(int64_t(d_->length) + extra));
}

// Writes no terminating zero, unlike to_wide, whose buffer needs length + 1 units.
void Text::copy_to(char* buffer) const { std::memcpy(buffer, d_->chars(), size_t(d_->length)); }

void Text::to_wide(char16_t* buffer) const {
  const int cp = text_state().code_page;
  for (int i = 0; i < d_->length; ++i) {
    buffer[i] = platform::byte_to_wide(uint8_t(d_->chars()[i]), cp);
  }
  buffer[d_->length] = 0;
}

// Appending -------------------------------------------------------------------

void Text::append(const Text& other) {
  // Holding the other block keeps its bytes valid while this one grows,
  // which matters when both handles share one block.
  Text keep(other);
  append_bytes(keep.data(), keep.length());
}

void Text::append_chars(const char* bytes) {
  if (bytes != nullptr) append_bytes(bytes, checked_length(std::strlen(bytes)));
}

// grow_by has already made the block private, so the byte can be written directly. A zero byte is
// appended like any other.
void Text::append_char(char c) {
  const int old = d_->length;
  grow_by(1);
  d_->chars()[old] = c;
}

void Text::append_bytes(const char* bytes, int n) {
  if (n <= 0) return;
  const int old = d_->length;
  if (bytes >= d_->chars() && bytes <= d_->chars() + old) {
    // Appending part of this very block: its bytes may move while it grows.
    const std::ptrdiff_t offset = bytes - d_->chars();
    grow_by(n);
    std::memmove(d_->chars() + old, d_->chars() + offset, size_t(n));
    return;
  }
  grow_by(n);
  std::memcpy(d_->chars() + old, bytes, size_t(n));
}

// Here a negative n appends nothing; it does not ask for the length to be measured as it does in
// the constructor.
void Text::append_wide(const char16_t* wide, int n) {
  if (wide == nullptr || n <= 0) return;
  const int old = d_->length;
  grow_by(n);
  const int cp = text_state().code_page;
  for (int i = 0; i < n; ++i) d_->chars()[old + i] = platform::wide_to_byte(wide[i], cp);
}

void Text::append_2digits(int v) {
  if (v < 0) v = 0;
  if (v > 99) v = 99;
  const char digits[2] = {char('0' + v / 10), char('0' + v % 10)};
  append_bytes(digits, 2);
}

// The tens place is a blank below 10: 7 gives " 7", where append_2digits gives "07". Both cut 123
// to 99.
void Text::append_2digits_padded(int v) {
  if (v < 0) v = 0;
  if (v > 99) v = 99;
  const char digits[2] = {v < 10 ? ' ' : char('0' + v / 10), char('0' + v % 10)};
  append_bytes(digits, 2);
}

void Text::append_4digits(int v) {
  if (v < 0) v = 0;
  if (v > 9999) v = 9999;
  const char digits[4] = {char('0' + v / 1000), char('0' + v / 100 % 10), char('0' + v / 10 % 10),
                          char('0' + v % 10)};
  append_bytes(digits, 4);
}

// Building ----------------------------------------------------------------------

namespace {
// set_length replaces the shared empty block with a private one of the full size, so make_unique
// below only returns its address and copies nothing.
Text join(const char* a, int na, const char* b, int nb) {
  Text out;
  const int n = checked_length(int64_t(na) + nb);
  if (n == 0) return out;
  out.set_length(n);
  char* p = out.make_unique();
  if (na > 0) std::memcpy(p, a, size_t(na));
  if (nb > 0) std::memcpy(p + na, b, size_t(nb));
  return out;
}
}  // namespace

Text concat(const Text& a, const Text& b) { return join(a.data(), a.length(), b.data(), b.length()); }

Text concat_chars(const Text& a, const char* bytes) {
  const int n = bytes ? checked_length(std::strlen(bytes)) : 0;
  return join(a.data(), a.length(), bytes, n);
}

Text char_concat(char c, const Text& a) { return join(&c, 1, a.data(), a.length()); }

Text concat_char(const Text& a, char c) { return join(a.data(), a.length(), &c, 1); }

// Parts and edits -------------------------------------------------------------

Text Text::left(int n) const {
  n = clamp_start(n, length());
  return Text(data(), n);
}

Text Text::right(int n) const {
  n = clamp_start(n, length());
  return Text(data() + length() - n, n);
}

// `start` counts from 0. For "hello", mid(3, 10) clamps the count to 2 and gives "lo"; a negative
// count gives the empty text.
Text Text::mid(int start, int count) const {
  start = clamp_start(start, length());
  count = clamp_count(start, count, length());
  return Text(data() + start, count);
}

// Removing 2 from position 1 of "abcdef" moves "def" down to position 1 and cuts the length to 4,
// giving "adef". An empty range returns early, which keeps both the sharing and the stored number.
void Text::remove(int start, int count) {
  start = clamp_start(start, length());
  count = clamp_count(start, count, length());
  if (count == 0) return;
  const int len = length();
  char* p = make_unique();
  std::memmove(p + start, p + start + count, size_t(len - start - count));
  set_length(len - count);
}

void Text::trim_left() {
  int n = 0;
  while (n < length() && uint8_t(data()[n]) >= 1 && uint8_t(data()[n]) <= 32) ++n;
  remove(0, n);
}

// Zero bytes at the end are stripped too, whereas trim_left stops at one.
void Text::trim_right() {
  int n = length();
  while (n > 0 && uint8_t(data()[n - 1]) <= 32) --n;
  if (n < length()) set_length(n);
}

void Text::cut_at_zero() {
  const void* zero = std::memchr(data(), 0, size_t(length()));
  if (zero != nullptr) set_length(int(static_cast<const char*>(zero) - data()));
}

namespace {
template <typename Map>
void map_bytes(Text& t, Map map) {
  const int cp = text_state().code_page;
  const int end = int(std::strlen(t.data()));  // up to the first zero byte
  for (int i = 0; i < end; ++i) {
    const uint8_t b = uint8_t(t.data()[i]);
    const uint8_t m = map(b, cp);
    // The first changed byte may move the text to a new block, so data() is fetched again in each
    // round; later calls find the block private and do not copy.
    if (m != b) t.make_unique()[i] = char(m);
  }
  // A text that did not change at all keeps its sharing.
}
}  // namespace

void Text::to_upper() { map_bytes(*this, platform::to_upper_byte); }
void Text::to_lower() { map_bytes(*this, platform::to_lower_byte); }

uint8_t Text::char_at(int pos) const {
  return (pos < 0 || pos >= length()) ? 0 : uint8_t(data()[pos]);
}

void Text::set_char(int pos, char c) {
  if (pos < 0 || pos >= length() || c == 0) return;
  make_unique()[pos] = c;
}

uint8_t Text::last_char() const { return length() == 0 ? 0 : uint8_t(data()[length() - 1]); }

// Returns `pos` moved left by the number of characters removed before it: "a?b*c" with pos 3
// becomes "abc" and gives 2. Backslash and colon are kept. The first scan avoids copying a shared
// block when there is nothing to remove.
int Text::strip_file_name_chars(int pos) {
  auto bad = [](uint8_t b) {
    return b < 32 || b == '"' || b == '*' || b == '/' || b == '<' || b == '>' || b == '?' || b == '|';
  };
  int kept = 0, removed_before = 0;
  const int len = length();
  bool any = false;
  for (int i = 0; i < len; ++i) {
    if (bad(uint8_t(data()[i]))) { any = true; break; }
  }
  if (!any) return pos;
  char* p = make_unique();
  for (int i = 0; i < len; ++i) {
    if (bad(uint8_t(p[i]))) {
      if (i < pos) ++removed_before;
    } else {
      // `kept` never passes i, so compacting in place overwrites only bytes already examined.
      p[kept++] = p[i];
    }
  }
  set_length(kept);
  return pos - removed_before;
}

// Searching and lines -----------------------------------------------------------

int Text::find_char(char c) const {
  for (int i = 0; i < length() && data()[i] != 0; ++i) {
    if (data()[i] == c) return i;
  }
  return -1;
}

int Text::find_last_char(char c) const {
  for (int i = length() - 1; i >= 0; --i) {
    if (data()[i] == c) return i;
  }
  return -1;
}

// An empty needle is found at 0. A one-character needle is searched only up to the first zero
// byte, a longer one through the whole length.
int Text::find(const Text& needle) const {
  const int m = needle.length();
  if (m == 0) return 0;
  if (m == 1) return find_char(needle.data()[0]);
  const char* h = data();
  const char* n = needle.data();
  for (int i = 0; i + m <= length(); ++i) {
    if (h[i] == n[0] && std::memcmp(h + i + 1, n + 1, size_t(m - 1)) == 0) return i;
  }
  return -1;
}

// A final CR LF ends the last line without opening another: "a\r\nb" has 2 lines, "a\r\n" has 1
// and the empty text 0. Counting stops at the first zero byte.
int Text::line_count() const {
  const char* p = data();
  const int end = int(std::strlen(p));
  int pairs = 0;
  for (int i = 0; i + 1 < end; ++i) {
    if (p[i] == '\r' && p[i + 1] == '\n') {
      ++pairs;
      ++i;
    }
  }
  if (end == 0) return 0;
  if (end >= 2 && p[end - 2] == '\r' && p[end - 1] == '\n') return pairs;
  return pairs + 1;
}

namespace {
// A CR counts as a line break only when an LF follows it inside the text.
bool break_at(const char* p, int len, int i) { return i + 1 < len && p[i] == '\r' && p[i + 1] == '\n'; }
}  // namespace

Text Text::line_at(int n) const {
  if (n < 0) n = 0;
  if (n >= line_count()) return Text();
  const char* p = data();
  const int len = length();
  int start = 0;
  for (int k = 0; k < n; ++k) {
    while (start < len && !break_at(p, len, start)) ++start;
    if (start >= len) return Text();
    start += 2;
  }
  int end = start;
  while (end < len && !break_at(p, len, end)) ++end;
  return Text(p + start, end - start);
}

// Gives the text between two line and column positions, both counted from 0 and accepted in either
// order; a negative value means the end. In "ab\r\ncd", (0,1) to (1,1) starts at offset 1, passes
// the break to offset 4, takes one column and gives "b\r\nc".
Text Text::line_block(int l1, int c1, int l2, int c2) const {
  constexpr int kInf = INT_MAX;
  if (l1 < 0) l1 = kInf;
  if (c1 < 0) c1 = kInf;
  if (l2 < 0) l2 = kInf;
  if (c2 < 0) c2 = kInf;
  if (l2 < l1 || (l2 == l1 && c2 < c1)) {
    std::swap(l1, l2);
    std::swap(c1, c2);
  }
  if (l1 == l2 && c1 == c2) return Text();
  const char* p = data();
  const int len = length();
  const bool to_end = (l2 == kInf && c2 == kInf);

  // Start: skip l1 line breaks, then up to c1 characters of that line.
  int pos = 0;
  int line = 0;
  while (line < l1 && pos < len) {
    if (break_at(p, len, pos)) {
      pos += 2;
      ++line;
    } else {
      ++pos;
    }
  }
  for (int c = 0; c < c1 && pos < len && !break_at(p, len, pos); ++c) ++pos;
  const int start = pos;
  if (to_end) return Text(p + start, len - start);

  // End: skip the remaining breaks up to l2, then the end column.
  int end = start;
  int columns;
  if (l2 == l1) {
    columns = c2 - c1;
  } else {
    // `line` still holds the count reached while finding the start, so only the breaks between l1
    // and l2 are skipped here.
    while (line < l2 && end < len) {
      if (break_at(p, len, end)) {
        end += 2;
        ++line;
      } else {
        ++end;
      }
    }
    if (line < l2) return Text(p + start, len - start);  // end line beyond the text
    columns = c2;
  }
  for (int c = 0; c < columns && end < len && !break_at(p, len, end); ++c) ++end;
  return Text(p + start, end - start);
}

// Comparison --------------------------------------------------------------------

bool equals(const Text& a, const Text& b) {
  return a.length() == b.length() && std::memcmp(a.data(), b.data(), size_t(a.length())) == 0;
}

// A null pointer equals the empty text. A text with a zero byte inside equals no `bytes`, since
// strlen stops short of its length.
bool equals_chars(const Text& a, const char* bytes) {
  if (bytes == nullptr) return a.length() == 0;
  const size_t n = std::strlen(bytes);
  return size_t(a.length()) == n && std::memcmp(a.data(), bytes, n) == 0;
}

bool equals_char(const Text& a, char c) { return a.length() == 1 && a.data()[0] == c; }

bool not_equals(const Text& a, const Text& b) { return !equals(a, b); }

bool collates_not_after(const Text& a, const Text& b) {
  const int cp = text_state().code_page;
  std::u16string wa(size_t(a.length()), u'\0'), wb(size_t(b.length()), u'\0');
  for (int i = 0; i < a.length(); ++i) wa[size_t(i)] = platform::byte_to_wide(uint8_t(a.data()[i]), cp);
  for (int i = 0; i < b.length(); ++i) wb[size_t(i)] = platform::byte_to_wide(uint8_t(b.data()[i]), cp);
  return platform::collate(wa, wb) <= 0;
}

// Small conversions ---------------------------------------------------------------

Text Text::from_int(int32_t v) {
  char buf[12];
  int n = 0;
  // Negating as unsigned gives -2147483648 its magnitude 2147483648, which int32 cannot hold.
  uint32_t mag = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
  char digits[10];
  int nd = 0;
  do {
    digits[nd++] = char('0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  if (v < 0) buf[n++] = '-';
  while (nd > 0) buf[n++] = digits[--nd];
  return Text(buf, n);
}

// Each '-' in the leading run flips the sign, so "--5" gives 5. Reading stops at the first
// non-digit, and a text without digits gives 0.
int32_t Text::to_int() const {
  constexpr uint32_t kLimit = 2147483648u;
  const char* p = data();
  const int len = length();
  int i = 0;
  bool negative = false;
  while (i < len && (p[i] == ' ' || p[i] == '\t' || p[i] == '+' || p[i] == '-')) {
    if (p[i] == '-') negative = !negative;
    ++i;
  }
  uint32_t mag = 0;
  for (; i < len && p[i] >= '0' && p[i] <= '9'; ++i) {
    const uint32_t digit = uint32_t(p[i] - '0');
    // The first test keeps mag * 10 + digit within 32 bits: at most 2147483640 + 9. Once mag is
    // kLimit, further digits leave it there, so long inputs saturate instead of wrapping.
    if (mag > 214748364u || mag * 10 + digit > kLimit) {
      mag = kLimit;
    } else {
      mag = mag * 10 + digit;
    }
  }
  if (negative) return mag == kLimit ? INT32_MIN : -int32_t(mag);
  return mag == kLimit ? INT32_MAX : int32_t(mag);
}

Text Text::hex8(uint32_t v) {
  static const char kDigits[] = "0123456789ABCDEF";
  char buf[8];
  for (int i = 7; i >= 0; --i) {
    buf[i] = kDigits[v & 15];
    v >>= 4;
  }
  return Text(buf, 8);
}

// "Name 12" with n = 3 becomes "Name 3", and with n below 2 just "Name". A text of only digits and
// blanks is stripped to nothing and takes the default name first.
void Text::with_number_suffix(int n) {
  int end = length();
  while (end > 0) {
    const char c = data()[end - 1];
    if ((c >= '0' && c <= '9') || c == ' ' || c == '\t') --end;
    else break;
  }
  if (end < length()) set_length(end);
  if (length() == 0) assign(default_name_text());
  if (n >= 2) {
    append_char(' ');
    append(from_int(n));
  }
}

// Sets the code page and the font charset together so that they stay in step; a code page not
// listed gets charset 1.
void set_code_page(int code_page) {
  int charset = 1;
  switch (code_page) {
    case 1250: charset = 238; break;
    case 1251: charset = 204; break;
    case 1252: charset = 0; break;
    case 1253: charset = 161; break;
    case 1254: charset = 162; break;
    case 1256: charset = 178; break;
    case 1257: charset = 186; break;
    default: break;
  }
  text_state().code_page = code_page;
  text_state().font_charset = charset;
}

// Static texts ----------------------------------------------------------------

const Text& crlf_text() {
  // Created on first call, so it can be used during the start-up of other static objects. The
  // static handle keeps its own count, so dropping copies does not free the block.
  static const Text t("\r\n", 2);
  return t;
}

const Text& default_name_text() {
  static const Text t("#", 1);
  return t;
}

}  // namespace zk
