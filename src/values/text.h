// Texts: a one-word handle to a shared, reference-counted block of 8-bit
// characters in the current ANSI code page. Copying a handle shares the
// block; the first change through a handle whose block is shared copies it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zk {

// The shared block: count, length, text number, then `length` characters
// and a terminating zero byte, allocated as exactly length + 13 bytes.
struct TextData {
  int32_t refs;
  int32_t length;
  // The image text constant this block holds (set by the loader), or -1.
  int32_t number;

  char* chars() { return reinterpret_cast<char*>(this + 1); }
  const char* chars() const { return reinterpret_cast<const char*>(this + 1); }
};
static_assert(sizeof(TextData) == 12);

// The one static empty block; every empty text shares it.
TextData* empty_text_data();

class Text {
 public:
  // Construction ------------------------------------------------------------
  Text();                              // shares the empty text
  explicit Text(char c);               // one character; 0 gives the empty text
  Text(const char* bytes, int n);      // n < 0: up to the first zero byte
  Text(const char16_t* wide, int n);   // converted with the current code page
  explicit Text(std::string_view bytes);
  Text(const Text& other);
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other) { assign(other); return *this; }
  Text& operator=(Text&& other) noexcept;
  ~Text();

  // Adopts a block that already carries one count for this handle.
  static Text adopt(TextData* block);

  // Assignment and release --------------------------------------------------
  // Drops this handle's count; the handle is left on the empty text so that
  // it never holds a dangling or null pointer.
  void release();
  void assign(const Text& other);
  void assign_chars(const char* bytes);
  void assign_char(char c);
  void clear();
  void set_length(int n);
  void copy_to(char* buffer) const;
  // `buffer` holds length + 1 wide characters; a terminator is written.
  void to_wide(char16_t* buffer) const;

  // Appending ---------------------------------------------------------------
  void append(const Text& other);
  void append_chars(const char* bytes);
  void append_char(char c);
  void append_bytes(const char* bytes, int n);
  void append_wide(const char16_t* wide, int n);
  void append_2digits(int v);
  void append_2digits_padded(int v);
  void append_4digits(int v);

  // Parts and edits ---------------------------------------------------------
  Text left(int n) const;
  Text right(int n) const;
  Text mid(int start, int count) const;
  void remove(int start, int count);
  void trim_left();
  void trim_right();
  void cut_at_zero();
  void to_upper();
  void to_lower();
  uint8_t char_at(int pos) const;
  void set_char(int pos, char c);
  uint8_t last_char() const;
  int strip_file_name_chars(int pos);

  // Searching and lines -----------------------------------------------------
  int find_char(char c) const;
  int find_last_char(char c) const;
  int find(const Text& needle) const;
  int line_count() const;
  Text line_at(int n) const;
  Text line_block(int l1, int c1, int l2, int c2) const;

  // Small conversions -------------------------------------------------------
  static Text from_int(int32_t v);
  int32_t to_int() const;
  static Text hex8(uint32_t v);
  void with_number_suffix(int n);

  // Access ------------------------------------------------------------------
  int length() const { return d_->length; }
  bool empty() const { return d_->length == 0; }
  const char* data() const { return d_->chars(); }  // zero-terminated
  std::string_view view() const { return {d_->chars(), size_t(d_->length)}; }
  int32_t number() const { return d_->number; }
  // Only the image loader names blocks; the block must be unique.
  void set_number(int32_t n);
  int32_t refs() const { return d_->refs; }
  const TextData* block() const { return d_; }
  bool shares_with(const Text& other) const { return d_ == other.d_; }

  // Makes the block unique (copying it when shared) and marks it changed.
  char* make_unique();

 private:
  explicit Text(TextData* adopted) : d_(adopted) {}
  void grow_by(int extra);  // unique, then room for `extra` more characters

  TextData* d_;
};

// Building new texts.
Text concat(const Text& a, const Text& b);
Text concat_chars(const Text& a, const char* bytes);
Text char_concat(char c, const Text& a);
Text concat_char(const Text& a, char c);

// Comparison.
bool equals(const Text& a, const Text& b);
bool equals_chars(const Text& a, const char* bytes);
bool equals_char(const Text& a, char c);
bool not_equals(const Text& a, const Text& b);
// Locale collation of the user's default locale, case-sensitive.
bool collates_not_after(const Text& a, const Text& b);

// Sets the current code page directly (the `code_page` element) with the
// font character set that goes with it: 1250 238, 1251 204, 1252 0,
// 1253 161, 1254 162, 1256 178, 1257 186, any other 1. A language switch
// sets both from the language table instead.
void set_code_page(int code_page);

// The runtime's static texts.
const Text& crlf_text();         // "\r\n"
const Text& default_name_text();  // "#"

}  // namespace zk
