/*
 * Checks a proposed anchor name against YAML's rules, one decoded code point at a time, and
 * reports the first offending character with its fault. message() turns that report into text,
 * quoting the character itself only when it is visible ASCII.
 */
#include "korvel/edit/anchor_name.h"

#include <cstdio>

#include "common/unicode_space.h"
#include "common/utf8_decode.h"

namespace korvel::edit {

namespace {

bool is_line_break(uint32_t cp) {
  // Besides "\n" and "\r", NEL and the Unicode line and paragraph separators count, so each is
  // reported as a line break rather than as unprintable.
  return cp == '\n' || cp == '\r' || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

// Outside YAML's printable set (the tab and the breaks, which it holds, are
// refused as white space before this is asked), or the byte order mark.
bool is_unprintable(uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xFFFE || cp == 0xFFFF || cp == 0xFEFF;
}

bool is_flow_indicator(uint32_t cp) {
  return cp == ',' || cp == '[' || cp == ']' || cp == '{' || cp == '}';
}

}  // namespace

std::optional<AnchorNameProblem> check_anchor_name(std::string_view name) {
  if (name.empty()) return AnchorNameProblem{AnchorNameFault::Empty, 0};
  for (size_t i = 0; i < name.size();) {
    const korvel::detail::Utf8Char c = korvel::detail::decode_utf8(name, i);
    // Ill-formed bytes carry no code point, so the problem holds 0, which message() never prints
    // for NotUtf8.
    if (!c.ok()) return AnchorNameProblem{AnchorNameFault::NotUtf8, 0};
    // The checks run in order, so "\n" (also below U+0020) is reported as a line break, not as
    // unprintable.
    if (is_line_break(c.cp)) return AnchorNameProblem{AnchorNameFault::LineBreak, c.cp};
    if (korvel::detail::is_unicode_space(c.cp)) {
      return AnchorNameProblem{AnchorNameFault::WhiteSpace, c.cp};
    }
    if (is_flow_indicator(c.cp)) return AnchorNameProblem{AnchorNameFault::FlowIndicator, c.cp};
    if (is_unprintable(c.cp)) return AnchorNameProblem{AnchorNameFault::Unprintable, c.cp};
    i += c.length;
  }
  return std::nullopt;
}

std::string AnchorNameProblem::message() const {
  std::string out = "invalid anchor name: ";
  char code[16];
  // At least four hex digits: ',' gives "U+002C"; larger code points take five or six, which still
  // fit the 16 bytes.
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(code_point));
  // Characters that show as themselves are quoted too: «',' (U+002C, ...)».
  const bool visible = code_point > 0x20 && code_point < 0x7F;
  auto character = [&](std::string_view what) {
    if (visible) {
      out += '\'';
      // `visible` limits this to one-byte ASCII, so the cast prints the character itself.
      out += static_cast<char>(code_point);
      out += "' (";
      out += code;
      out += ", ";
    } else {
      out += code;
      out += " (";
    }
    out += what;
    out += ") is not allowed";
  };
  switch (fault) {
    case AnchorNameFault::Empty:
      out += "it is empty";
      break;
    case AnchorNameFault::NotUtf8:
      out += "it is not valid UTF-8";
      break;
    case AnchorNameFault::LineBreak:
      character("a line break");
      break;
    case AnchorNameFault::WhiteSpace:
      character("white space");
      break;
    case AnchorNameFault::FlowIndicator:
      character("a flow indicator");
      break;
    case AnchorNameFault::Unprintable:
      character("not printable");
      break;
  }
  return out;
}

}  // namespace korvel::edit
