#include "korvel/emit/scalar_writer.h"

#include <algorithm>

#include "emit/text_scan.h"
#include "korvel/schema/resolve.h"

namespace korvel::emit {

using detail::decode_utf8;
using detail::Utf8Char;

namespace {

// =====================================================================
// Classification
// =====================================================================

bool resolves_to_non_string(std::string_view text) {
  return schema::resolve_builtin(schema::BuiltinSchema::Core, text).kind !=
         schema::ScalarValue::Kind::Str;
}

// First bytes that make a plain scalar something else (an indicator).
bool is_indicator_first(unsigned char c) {
  switch (c) {
    case '!':
    case '"':
    case '%':
    case '&':
    case '\'':
    case '*':
    case ',':
    case '-':
    case '>':
    case '?':
    case '@':
    case '[':
    case ']':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

// Character tests shared by needs_quotes and the plain decision: controls,
// non-characters, U+00A0 and U+FEFF.
bool has_suspect_character(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    i = detail::skip_printable_ascii(text, i);
    if (i >= text.size()) break;
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) [[likely]] {
      ++i;
      continue;
    }
    Utf8Char cp = decode_utf8(text, i);
    if (!cp.ok() || detail::is_control(cp.cp) || cp.cp == 0xA0 || cp.cp == 0xFEFF) {
      return true;
    }
    i += cp.length;
  }
  return false;
}

// Whether a string-valued text must be quoted to read back as itself when
// written plain in `context`.
bool plain_needs_quotes(std::string_view text, PlainContext context) {
  // A string never arrives empty here (the empty text resolves to null).
  unsigned char first = static_cast<unsigned char>(text.front());
  if (is_indicator_first(first)) return true;
  // Outer spaces would be taken as separation and dropped.
  if (first == ' ' || text.back() == ' ') return true;
  // ":" and "#" end or start structure in some positions; quote them always.
  if (text.find_first_of(":#") != std::string_view::npos) return true;
  if (context == PlainContext::Flow && text.find_first_of(",[]{}") != std::string_view::npos) {
    return true;
  }
  // "..." followed by white space or the end is a document end marker when
  // the scalar starts a line ("---" is caught by the indicator test).
  if (text.starts_with("...") && (text.size() == 3 || text[3] == ' ')) return true;
  return has_suspect_character(text);
}

bool has_backslash_and_is_printable(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return false;
  for (size_t i = 0; i < text.size();) {
    Utf8Char cp = decode_utf8(text, i);
    if (!cp.ok() || detail::is_unprintable(cp.cp)) return false;
    i += cp.length;
  }
  return true;
}

// =====================================================================
// Folding
// =====================================================================

size_t back_off_continuation(std::string_view text, size_t split) {
  while (split > 0 && detail::is_utf8_continuation(text[split])) --split;
  return split;
}

// The last space before `split` that can become a line break and fold back
// into exactly one space: a single space between two non-space characters.
size_t last_fold_point(std::string_view text, size_t split) {
  for (size_t p = std::min(split, text.size()); p-- > 1;) {
    if (text[p] == ' ' && text[p - 1] != ' ' && p + 1 < text.size() && text[p + 1] != ' ') {
      return p;
    }
  }
  return std::string_view::npos;
}

void write_folded_plain(std::string& out, std::string_view text, size_t fold_width, size_t width) {
  if (fold_width == 0 || text.size() <= fold_width) {
    out.append(text);
    return;
  }
  size_t p = last_fold_point(text, back_off_continuation(text, fold_width));
  if (p == std::string_view::npos) {
    out.append(text);
    return;
  }
  out.append(text.substr(0, p));
  std::string_view rest = text.substr(p + 1);
  size_t last_break = out.rfind('\n');
  size_t line = last_break == std::string::npos ? out.size() : out.size() - last_break - 1;
  size_t indent = std::max<size_t>(line, 2);
  size_t budget = width > indent ? width - indent : 0;
  out.push_back('\n');
  for (;;) {
    out.append(indent, ' ');
    if (rest.size() <= budget || width <= indent) {
      out.append(rest);
      return;
    }
    p = last_fold_point(rest, back_off_continuation(rest, budget));
    if (p == std::string_view::npos) {
      out.append(rest);
      return;
    }
    out.append(rest.substr(0, p));
    out.push_back('\n');
    rest = rest.substr(p + 1);
  }
}

void append_hex(std::string& out, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out.push_back(kHex[(value >> shift) & 0xF]);
}

}  // namespace

// =====================================================================
// Public writers
// =====================================================================

bool is_short_alnum(std::string_view text) {
  if (text.size() > 8) return false;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

bool needs_quotes(std::string_view text) {
  if (resolves_to_non_string(text)) return true;
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) return true;
  return has_suspect_character(text);
}

void write_plain(std::string& out, std::string_view text, size_t fold_width, size_t width,
                 PlainContext context, PlainKeeps keeps) {
  // PERF: short words need neither resolution nor scanning.
  if (is_short_alnum(text)) {
    out.append(text);
    return;
  }
  if (resolves_to_non_string(text)) {
    // The plain form reads back as the same value; white space around it
    // is ignored by resolution but would be lost or invalid when written.
    std::string_view trimmed = schema::trim_unicode_space(text);
    if (trimmed.size() == text.size() || keeps == PlainKeeps::Value) {
      out.append(trimmed);
    } else {
      write_quoted(out, text);
    }
    return;
  }
  if (plain_needs_quotes(text, context)) {
    write_quoted(out, text);
    return;
  }
  write_folded_plain(out, text, fold_width, width);
}

void write_plain_key(std::string& out, std::string_view text, size_t width, PlainContext context) {
  write_plain(out, text, 0, width, context, PlainKeeps::Text);
}

void write_quoted(std::string& out, std::string_view text) {
  if (text.find('\n') == std::string_view::npos && has_backslash_and_is_printable(text)) {
    write_single_quoted(out, text);
  } else {
    write_double_quoted(out, text);
  }
}

void write_single_quoted(std::string& out, std::string_view text) {
  // A raw line break inside single quotes folds into a space on reading, and
  // control characters cannot be written raw: double quotes carry both.
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) [[likely]] {
      ++i;
      continue;
    }
    Utf8Char cp = decode_utf8(text, i);
    if (c != '\t' && (!cp.ok() || detail::is_unprintable(cp.cp))) {
      write_double_quoted(out, text);
      return;
    }
    i += cp.length;
  }
  out.push_back('\'');
  size_t from = 0;
  for (size_t q = text.find('\''); q != std::string_view::npos; q = text.find('\'', q + 1)) {
    out.append(text.substr(from, q + 1 - from));
    out.push_back('\'');
    from = q + 1;
  }
  out.append(text.substr(from));
  out.push_back('\'');
}

void write_double_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  size_t run = 0;  // start of the pending run of bytes written as themselves
  for (size_t i = 0; i < text.size();) {
    i = detail::skip_printable_ascii(text, i, true);
    if (i >= text.size()) break;
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '/' && c != '\\') [[likely]] {
      ++i;
      continue;
    }
    Utf8Char cp = decode_utf8(text, i);
    char simple = 0;
    switch (cp.cp) {
      case 0x00:
        simple = '0';
        break;
      case 0x08:
        simple = 'b';
        break;
      case 0x09:
        simple = 't';
        break;
      case 0x0A:
        simple = 'n';
        break;
      case 0x0C:
        simple = 'f';
        break;
      case 0x0D:
        simple = 'r';
        break;
      case 0x1B:
        simple = 'e';
        break;
      case '"':
        simple = '"';
        break;
      case '/':
        simple = '/';
        break;
      case '\\':
        simple = '\\';
        break;
      default:
        break;
    }
    bool escape = simple != 0 || (cp.ok() && detail::is_unprintable(cp.cp));
    if (!escape) {
      i += cp.length;
      continue;
    }
    out.append(text.substr(run, i - run));
    out.push_back('\\');
    if (simple != 0) {
      out.push_back(simple);
    } else if (cp.cp < 0x10000) {
      out.push_back('u');
      append_hex(out, cp.cp, 4);
    } else {
      out.push_back('U');
      append_hex(out, cp.cp, 8);
    }
    i += cp.length;
    run = i;
  }
  out.append(text.substr(run));
  out.push_back('"');
}

}  // namespace korvel::emit
