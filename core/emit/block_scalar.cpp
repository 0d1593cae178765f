#include "emit/block_scalar.h"

#include "emit/text_scan.h"

namespace korvel::emit::detail {

namespace {

// Block bodies carry line feeds and tabs raw; everything else that is not
// printable (a carriage return would read back as a line feed) cannot be
// written in a block scalar.
bool block_representable(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) [[likely]] {
      ++i;
      continue;
    }
    if (c == '\n' || c == '\t') {
      ++i;
      continue;
    }
    Utf8Char cp = decode_utf8(text, i);
    if (!cp.ok() || is_unprintable(cp.cp)) return false;
    i += cp.length;
  }
  return true;
}

// Whether `chomping` reads back the trailing line breaks of `text` when the
// body is written line by line and followed by one line break.
bool chomping_fits(std::string_view text, Chomping chomping) {
  size_t trailing = 0;
  while (trailing < text.size() && text[text.size() - 1 - trailing] == '\n') ++trailing;
  switch (chomping) {
    case Chomping::Strip:
      return trailing == 0;
    // Clip keeps one final line break, and only after content.
    case Chomping::Clip:
      return text.empty() || (trailing == 1 && text.size() > 1);
    case Chomping::Keep:
      return text.empty() || trailing >= 1;
  }
  return false;
}

Chomping fitting_chomping(std::string_view text) {
  if (chomping_fits(text, Chomping::Clip)) return Chomping::Clip;
  if (chomping_fits(text, Chomping::Strip)) return Chomping::Strip;
  return Chomping::Keep;
}

bool is_white(char c) {
  return c == ' ' || c == '\t';
}

// Folding joins two adjacent text lines (non-empty, not starting with white
// space) with only empty lines between them; written line for line, such a
// pair would read back with a space or one line break less.
bool survives_folding(std::string_view text) {
  bool previous_is_text = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) {
      bool is_text = !is_white(text[start]);
      if (is_text && previous_is_text) return false;
      previous_is_text = is_text;
    }
    start = end + 1;
  }
  return true;
}

// The first line holding anything other than line feeds starts with white
// space: indentation detection would take it for indentation.
bool needs_indicator(std::string_view text) {
  size_t i = text.find_first_not_of('\n');
  return i != std::string_view::npos && is_white(text[i]);
}

}  // namespace

BlockScalarPlan plan_block_scalar(std::string_view text, ScalarStyle style, Chomping chomping,
                                  size_t indicator_limit) {
  BlockScalarPlan plan;
  if (!block_representable(text)) {
    plan.form = BlockScalarPlan::Form::DoubleQuoted;
    return plan;
  }
  plan.indicator = needs_indicator(text);
  if (plan.indicator && (indicator_limit == 0 || indicator_limit > 9)) {
    plan.form = BlockScalarPlan::Form::DoubleQuoted;
    return plan;
  }
  plan.chomping = chomping_fits(text, chomping) ? chomping : fitting_chomping(text);
  plan.form = style == ScalarStyle::Folded && survives_folding(text)
                  ? BlockScalarPlan::Form::Folded
                  : BlockScalarPlan::Form::Literal;
  return plan;
}

void write_block_header(std::string& out, const BlockScalarPlan& plan, size_t indicator) {
  out.push_back(plan.form == BlockScalarPlan::Form::Folded ? '>' : '|');
  if (plan.indicator) out.push_back(static_cast<char>('0' + indicator));
  if (plan.chomping == Chomping::Strip) out.push_back('-');
  if (plan.chomping == Chomping::Keep) out.push_back('+');
}

void write_block_body(std::string& out, IndentCache& indents, std::string_view text,
                      size_t indent) {
  // A final line feed ends the last line and yields no further empty line.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty()) return;  // "\n" is one empty line: nothing to write
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty()) {
      indents.append(out, indent);
      out.append(line);
    }
    if (end == std::string_view::npos) return;
    out.push_back('\n');
    start = end + 1;
  }
}

}  // namespace korvel::emit::detail
