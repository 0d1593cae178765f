/*
 * Builds the place and the source excerpt note for parser and tree errors. Each report function
 * gathers NotePlaces, the failure's own offset first, then related spots such as where a quote or
 * bracket was opened, a duplicate key's first definition or an indenting tab, and note_for renders
 * those the SourceText holds through append_excerpt. Every place's column is the TextPosition or
 * mark column plus one.
 */
#include "korvel/diagnostics/error_report.h"

#include <algorithm>
#include <string>
#include <vector>

#include "diagnostics/source_excerpt.h"
#include "korvel/common/text_position.h"
#include "korvel/i18n/translate.h"

namespace korvel::diagnostics {

namespace {

// A place found in `source`: its number line and its text offset there.
struct Located {
  ErrorPlace place;
  uint64_t local_offset = 0;
};

// The place of byte `offset` of the whole input, when `source` holds it.
std::optional<Located> locate(const SourceText& source, uint64_t offset) {
  std::optional<TextPosition> at = source.position_of(offset);
  if (!at) return std::nullopt;
  // The column is raised by one, as in place_of, so both kinds of place count columns alike.
  return Located{{at->index, at->line, at->column + 1}, offset - source.start.offset};
}

ErrorPlace place_of(const parser::Mark& mark) {
  return ErrorPlace{mark.index, mark.line, mark.column + 1};
}

struct NotePlace {
  uint64_t offset;  // in the whole input
  uint64_t lineno;
  std::string hint;
};

// The note for places of `source`, the failure's own first. A place the
// source does not hold (outside a piece) is left out.
std::string note_for(const SourceText& source, const std::vector<NotePlace>& places) {
  // The gutter fits the longest line number among all places, including ones skipped below, so the
  // excerpt lines align.
  size_t gutter = 0;
  for (const NotePlace& p : places) gutter = std::max(gutter, std::to_string(p.lineno).size());
  std::string note;
  uint64_t shown_line = 0;  // none yet
  for (const NotePlace& p : places) {
    if (!source.holds(p.offset)) continue;
    append_excerpt(note,
                   ExcerptPlace{source.text, p.offset - source.start.offset, p.lineno, p.hint,
                                p.lineno != shown_line},
                   gutter);
    shown_line = p.lineno;
  }
  // Drops the final line break so the note ends on its last excerpt line.
  if (!note.empty() && note.back() == '\n') note.pop_back();
  return note;
}

std::string opener_hint(parser::ParseError::Opener opener) {
  using Opener = parser::ParseError::Opener;
  switch (opener) {
    case Opener::Quote:
      return i18n::translate("hint-quote-opened");
    case Opener::Bracket:
      return i18n::translate("hint-bracket-opened");
    case Opener::Brace:
      return i18n::translate("hint-brace-opened");
    case Opener::None:
      break;
  }
  return {};
}

// The escape an UNKNOWN_ESCAPE failure stands on ("\\q"), read from the
// text: the mark is on its backslash.
std::string escape_at(const SourceText& source, uint64_t offset) {
  if (!source.holds(offset)) return {};
  std::string_view rest = source.text.substr(offset - source.start.offset);
  if (rest.size() < 2 || rest[0] != '\\') return {};
  size_t length = 2;
  while (length < rest.size() && length < 5 && (rest[length] & 0xC0) == 0x80) ++length;
  return std::string(rest.substr(0, length));
}

// The first tab in the indentation of the line that holds `offset`, when
// there is one before `offset`.
std::optional<uint64_t> indenting_tab(const SourceText& source, uint64_t offset) {
  if (!source.holds(offset)) return std::nullopt;
  const std::string_view text = source.text;
  const size_t at = offset - source.start.offset;
  size_t start = at;
  while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') --start;
  // Scans only the leading run of spaces and tabs before `offset`; the first other byte ends the
  // search.
  for (size_t i = start; i < at && (text[i] == ' ' || text[i] == '\t'); ++i) {
    if (text[i] == '\t') return source.start.offset + i;
  }
  return std::nullopt;
}

ErrorReport report_duplicate_key(const tree::CoreError& error, const SourceText* source) {
  ErrorReport report;
  // Without a source or the key's offset there is nothing to show, and the report stays empty.
  if (source == nullptr || !error.key_offset) return report;
  std::optional<Located> key = locate(*source, *error.key_offset);
  if (!key) return report;
  report.place = key->place;
  std::vector<NotePlace> places{{*error.key_offset, key->place.lineno, {}}};
  if (error.first_key_offset) {
    // The first definition is left out when this source does not hold its offset.
    if (std::optional<Located> first = locate(*source, *error.first_key_offset)) {
      places.push_back(
          {*error.first_key_offset, first->place.lineno, i18n::translate("hint-first-defined")});
    }
  }
  report.note = note_for(*source, places);
  return report;
}

}  // namespace

ErrorReport report_parse_error(const parser::ParseError& error, const SourceText* source) {
  ErrorReport report;
  report.place = place_of(error.mark);
  if (source == nullptr) return report;
  // The failure's own place comes first; the code-specific branches below may give it a hint or
  // add places after it.
  std::vector<NotePlace> places{{error.mark.offset, error.mark.line, {}}};
  if (error.code == parser::ErrorCode::UNKNOWN_ANCHOR) {
    places[0].hint = i18n::translate("hint-no-anchor", {{"name", error.alias_name}});
  }
  if (error.code == parser::ErrorCode::UNKNOWN_ESCAPE) {
    std::string escape = escape_at(*source, error.mark.offset);
    if (!escape.empty())
      places[0].hint = i18n::translate("hint-unknown-escape", {{"name", escape}});
  }
  if (error.code == parser::ErrorCode::TAB_IN_BLOCK_INDENTATION) {
    if (std::optional<uint64_t> tab = indenting_tab(*source, error.mark.offset)) {
      places.push_back({*tab, error.mark.line, i18n::translate("hint-tab-indent")});
    }
  }
  if (error.opener != parser::ParseError::Opener::None) {
    std::string hint = opener_hint(error.opener);
    // When the opener sits at the failure's own place, its hint goes on that place instead of a
    // second excerpt of the same spot.
    if (error.opened_at.offset == error.mark.offset) {
      places[0].hint = std::move(hint);
    } else {
      places.push_back({error.opened_at.offset, error.opened_at.line, std::move(hint)});
    }
  }
  report.note = note_for(*source, places);
  return report;
}

ErrorReport report_core_error(const tree::CoreError& error, const SourceText* source) {
  using Kind = tree::CoreError::Kind;
  using Source = tree::CoreError::ParseSource;
  switch (error.kind) {
    case Kind::DuplicateKey:
      return report_duplicate_key(error, source);
    case Kind::MaxDepthExceeded:
      return {};
    case Kind::Parse:
      break;
  }
  // Other parse sources give an empty report.
  if (error.source != Source::Parser && error.source != Source::Value) return {};
  // An I/O failure of the input has a place, but no text to show there.
  if (error.source == Source::Parser &&
      error.parser_error.code == parser::ErrorCode::INPUT_IO_ERROR) {
    return ErrorReport{place_of(error.parser_error.mark), {}};
  }
  return report_parse_error(error.parser_error, source);
}

ErrorReport report_at_offset(uint64_t offset, const SourceText& source) {
  ErrorReport report;
  std::optional<Located> at = locate(source, offset);
  if (!at) return report;
  report.place = at->place;
  // A single excerpt with no hint.
  report.note = note_for(source, {{offset, at->place.lineno, {}}});
  return report;
}

}  // namespace korvel::diagnostics
