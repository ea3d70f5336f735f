/*
 * Turns source text into a tree of token lines, and converts string and hex literals to and from
 * bytes. parse_lines checks each line's UTF-8, cuts it into tokens and hangs it under the nearest
 * less-indented line above; string bodies are validated there but kept raw. string_bytes and
 * hex_bytes decode a token's body later, the former relying on the escape checks already made.
 * quote and hex_literal go the other way. Faults in the source are thrown as SourceError with a
 * 1-based column counted in bytes.
 */
#include "textformat/syntax.h"

#include "platform/codepage.h"

namespace zk::image::text {

namespace {

// Gives -1 for anything but a hex digit. scan_string and hex_bytes test for that; string_bytes
// does not, as its digits have been checked by then.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Scans one string body starting after its opening quote at s[i]; returns
// the index of the closing quote.
size_t scan_string(std::string_view s, size_t i, int line, int open_col,
                   const std::string& file) {
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') return i;
    if (c == '\\') {
      // A backslash at the very end has nothing to escape, so the string is reported as
      // unterminated, at its opening quote.
      if (i + 1 >= s.size()) break;
      const char e = s[i + 1];
      if (e == 'x') {
        // The size test comes first and keeps both digit reads inside the line. A closing quote in
        // place of a digit is refused here too, as in "\x4".
        if (i + 3 >= s.size() || hex_value(s[i + 2]) < 0 || hex_value(s[i + 3]) < 0) {
          throw SourceError(file, line, int(i) + 1, "\\x needs two hexadecimal digits");
        }
        i += 4;
        continue;
      }
      if (e != 'r' && e != 'n' && e != 't' && e != '"' && e != '\\') {
        throw SourceError(file, line, int(i) + 1,
                          std::string("unknown escape \\") + (e >= 32 && e < 127 ? e : '?') +
                              "; a backslash itself is written \\\\");
      }
      // Both characters are skipped at once, so an escaped quote does not end the string and the
      // second of two backslashes does not begin another escape.
      i += 2;
      continue;
    }
    ++i;
  }
  throw SourceError(file, line, open_col, "unterminated string");
}

// The index of the first byte of `s` that does not begin a well-formed
// UTF-8 sequence (overlong forms, surrogates and values past U+10FFFF are
// not), or npos.
size_t first_bad_utf8(std::string_view s) {
  // The default bounds take any continuation byte. Narrower ones are passed for the second byte
  // after E0, ED, F0 and F4, which is where overlong forms, surrogates and too large values show.
  // An index past the end fails, so a cut-off sequence is bad.
  auto cont = [&](size_t i, uint8_t lo = 0x80, uint8_t hi = 0xBF) {
    return i < s.size() && uint8_t(s[i]) >= lo && uint8_t(s[i]) <= hi;
  };
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    size_t n = 0;
    if (b < 0x80) n = 1;
    else if (b >= 0xC2 && b <= 0xDF) n = cont(i + 1) ? 2 : 0;
    else if (b == 0xE0) n = cont(i + 1, 0xA0) && cont(i + 2) ? 3 : 0;
    else if (b == 0xED) n = cont(i + 1, 0x80, 0x9F) && cont(i + 2) ? 3 : 0;
    else if (b >= 0xE1 && b <= 0xEF) n = cont(i + 1) && cont(i + 2) ? 3 : 0;
    else if (b == 0xF0) n = cont(i + 1, 0x90) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    else if (b >= 0xF1 && b <= 0xF3) n = cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    else if (b == 0xF4) n = cont(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    // n is also still 0 for lead bytes that no branch takes, 80 to C1 and F5 to FF.
    if (n == 0) return i;
    i += n;
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<Line> parse_lines(std::string_view source, const std::string& file) {
  std::vector<Line> top;
  // Open lines by depth: pointers stay valid because a line's children are
  // only appended to while it is the innermost open line at its depth.
  std::vector<Line*> open;
  int line_no = 0;
  size_t pos = 0;
  // Editors on some systems start UTF-8 files with a byte order mark.
  if (source.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  // The test is <= so that an empty source, or one ending in a newline, gets a last pass over an
  // empty line; the check at the bottom then ends the loop.
  while (pos <= source.size()) {
    size_t end = source.find('\n', pos);
    if (end == std::string_view::npos) end = source.size();
    std::string_view s = source.substr(pos, end - pos);
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    ++line_no;
    const size_t next = end + 1;
    // The whole line is checked before any token is cut, comments included, so token text is
    // well-formed UTF-8 from here on.
    if (const size_t bad = first_bad_utf8(s); bad != std::string_view::npos) {
      static const char kHex[] = "0123456789ABCDEF";
      const uint8_t b = uint8_t(s[bad]);
      throw SourceError(file, line_no, int(bad) + 1,
                        std::string("the source is not valid UTF-8 (byte 0x") + kHex[b >> 4] + kHex[b & 15] + ")");
    }

    Line ln;
    ln.line = line_no;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && s[i] == '\t') {
      throw SourceError(file, line_no, int(i) + 1, "tab in indentation; indent with spaces");
    }
    ln.indent = int(i);
    while (i < s.size()) {
      const char c = s[i];
      if (c == ' ' || c == '\t') {
        ++i;
        continue;
      }
      // A # opens a comment only where a token would begin and only before a blank, another # or
      // the line's end: #12 and a#b are words.
      if (c == '#' && (i + 1 == s.size() || s[i + 1] == ' ' || s[i + 1] == '\t' ||
                       s[i + 1] == '#')) {
        break;  // comment
      }
      Token t;
      t.line = line_no;
      t.col = int(i) + 1;
      // Stops at a blank or a quote, so name="x y" becomes one token with prefix name= and body x
      // y.
      size_t j = i;
      while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '"') ++j;
      if (j < s.size() && s[j] == '"') {
        t.kind = Token::String;
        t.prefix = std::string(s.substr(i, j - i));
        const size_t close = scan_string(s, j + 1, line_no, int(j) + 1, file);
        t.text = std::string(s.substr(j + 1, close - j - 1));
        i = close + 1;
        if (i < s.size() && s[i] != ' ' && s[i] != '\t') {
          throw SourceError(file, line_no, int(i) + 1, "space expected after a string");
        }
      } else {
        t.text = std::string(s.substr(i, j - i));
        i = j;
      }
      if (ln.tokens.empty()) ln.col = t.col;
      ln.tokens.push_back(std::move(t));
    }
    // Lines without tokens are dropped and leave the nesting alone. For others, open lines of the
    // same or deeper indent are closed first, which leaves the parent on top. With indents 0, 2,
    // 4, 2 the last line closes the two before it and becomes the second child of the first.
    if (!ln.tokens.empty()) {
      while (!open.empty() && open.back()->indent >= ln.indent) open.pop_back();
      if (open.size() >= kMaxDepth) {
        throw SourceError(file, line_no, ln.col,
                          "lines nested deeper than " + std::to_string(kMaxDepth) + " levels");
      }
      std::vector<Line>& siblings = open.empty() ? top : open.back()->children;
      // Top-level lines all have indent 0, so a later indented line finds a parent; this catches
      // an indented first line.
      if (open.empty() && ln.indent != 0) {
        throw SourceError(file, line_no, ln.col, "a top-level line must not be indented");
      }
      // The first child sets the indent for its siblings. With indents 0, 4, 2 the last line
      // closes the 4, lands beside it under the 0 and is refused.
      if (!siblings.empty() && siblings.front().indent != ln.indent) {
        throw SourceError(file, line_no, ln.col,
                          "indentation does not match the lines above at this level");
      }
      siblings.push_back(std::move(ln));
      open.push_back(&siblings.back());
    }
    if (end == source.size()) break;
    pos = next;
  }
  return top;
}

std::string string_bytes(const Token& t, int cp, const std::string& file) {
  std::string out;
  std::string run;
  int run_col = t.col;
  // Converts the plain characters gathered so far as one piece, which keeps multi-byte UTF-8
  // sequences whole.
  auto flush = [&] {
    if (run.empty()) return;
    if (cp < 0) {
      out += run;
    } else {
      std::string bytes = platform::from_utf8(run, cp);
      // Converting back shows whether a character was lost or replaced on the way. The column
      // reported is where the run begins.
      if (platform::to_utf8(bytes, cp) != run) {
        throw SourceError(file, t.line, run_col,
                          "text holds a character that code page " + std::to_string(cp) +
                              " cannot show; write it as \\xHH");
      }
      out += bytes;
    }
    run.clear();
  };
  const std::string& s = t.text;
  const int body_col = t.col + int(t.prefix.size()) + 1;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      if (run.empty()) run_col = body_col + int(i);
      run += s[i];
      continue;
    }
    // The run goes out before the escape's byte, which keeps the order and keeps raw bytes out of
    // the conversion.
    flush();
    const char e = s[++i];
    switch (e) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'x':
        // \x41 gives 4 * 16 + 1 = 65. The digits are read unchecked because scan_string has
        // already refused an escape without two of them.
        out += char(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
        i += 2;
        break;
      default: out += e; break;  // \" and \\ (the lexer allowed no other)
    }
  }
  flush();
  return out;
}

std::vector<uint8_t> hex_bytes(const Token& t, const std::string& file) {
  std::vector<uint8_t> out;
  const std::string& s = t.text;
  const int body_col = t.col + int(t.prefix.size()) + 1;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    const int hi = hex_value(s[i]);
    // An odd digit at the end has no partner and fails as -1. Spaces may stand between pairs but
    // not within one: "ab cd" is two bytes, "a bcd" is an error at the first a.
    const int lo = i + 1 < s.size() ? hex_value(s[i + 1]) : -1;
    if (hi < 0 || lo < 0) {
      throw SourceError(file, t.line, body_col + int(i), "bad hex byte in x\"...\"");
    }
    out.push_back(uint8_t(hi * 16 + lo));
    i += 2;
  }
  return out;
}

std::string quote(std::string_view bytes, int cp) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char ch : bytes) {
    const auto b = uint8_t(ch);
    // Each continue here moves on to the next byte of the loop, so only bytes without a short
    // escape get past the switch.
    switch (b) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (b >= 0x20 && b < 0x7F) {
      out += char(b);
      continue;
    }
    // With a negative cp, bytes from 80 up are written as \xHH.
    if (b >= 0x80 && cp >= 0) {
      const std::string one(1, ch);
      const std::string u = platform::to_utf8(one, cp);
      // Only a visible character that converts back to this very byte may
      // stand as itself; anything else is written as its byte value.
      const bool control_or_space =
          u.size() == 2 && uint8_t(u[0]) == 0xC2 && uint8_t(u[1]) <= 0xA0;
      // The two-byte forms C2 80 to C2 A0 are U+0080 to U+00A0, the C1 controls and the no-break
      // space, which a reader of the source could not see.
      if (u.size() > 1 && !control_or_space && platform::from_utf8(u, cp) == one) {
        out += u;
        continue;
      }
    }
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  out += '"';
  return out;
}

std::string hex_literal(std::span<const uint8_t> bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string out = "x\"";
  for (size_t i = 0; i < bytes.size(); ++i) {
    // A space precedes every fifth byte: 01 to 05 give x"01020304 05", and hex_bytes skips the
    // space.
    if (i > 0 && i % 4 == 0) out += ' ';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  out += '"';
  return out;
}

bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    // A digit is refused only in first place: a9 passes, 9a does not.
    if (!(alpha || (digit && i > 0))) return false;
  }
  return true;
}

}  // namespace zk::image::text
