// Where one document of a stream lies in the stream's text.
//
// Design
// ------
// A document that can no longer be spliced is written back by re-emitting its
// tree. When its text is one document of a stream (or the last of several, as
// a single-document build reads it), only that document's own bytes may
// change: the other documents, every "---" and "..." marker and every
// directive stay byte for byte. `find_document_region` runs the parser over
// the text (events only, no tree) and answers which bytes are the document's:
//
//     «%YAML 1.2\n---\na: 1\n# tail\n...\n--- |\n  b\n»
//       document 0: [14, 19) "a: 1\n"
//       document 1: [33, 40) " |\n  b\n"   after_marker, carried_comment "tail"
//
//   - A document starts at the line of its root: the comment lines above the
//     root stay, and so do directives and the "---". A root that begins on
//     the marker's line («--- !tag», «--- |») starts right after the "---";
//     so does an empty document (the rest of the marker's line is its own).
//   - It ends after the line of its last content (scalars, aliases, flow
//     collections), never past its "..." or the next document's "---":
//     full-line comments below the content stay outside, since a build hands
//     them to the next document, not to this one.
//   - A build hands the last standalone comment still waiting when a root
//     starts to that root, wherever it stands: above the root, or even before
//     the document's marker (`carried_comment`). A writer of the region
//     leaves that comment where it is instead of writing it again.
//
// Offsets are bytes of the text given. Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::edit {

struct DocumentRegion {
  /// The document's own bytes are [start, end); `start` is a line start or
  /// the end of a "---", `end` a line start, the start of a "..." or the end
  /// of the text.
  uint64_t start = 0;
  uint64_t end = 0;
  /// Where the document's part of the text ends: its "...", the next
  /// document's "---" or the end of the text (the comment lines between
  /// `end` and `limit` stay outside the region).
  uint64_t limit = 0;
  /// `start` is the end of the document's "---": text written there must
  /// begin with a line break to leave the marker on a line of its own.
  bool after_marker = false;
  /// A standalone comment before `start` that a build gives this document's
  /// root, if any (see the design above).
  std::optional<std::string> carried_comment;
  /// The texts of this document's comments in text order (those around its
  /// content as well as the carried one).
  std::vector<std::string> comments;
};

/// The region of document `index` of `text`, or of its last document when
/// `index` is absent. A text without any document (blank, or comments only)
/// is one region over the whole text. Absent when the text does not parse
/// or holds no document `index`.
std::optional<DocumentRegion> find_document_region(std::string_view text,
                                                   std::optional<uint32_t> index);

/// False when no line of `text` starts with "---", "..." or "%": the text is
/// then at most one implicit document, which owns the whole text. A quick
/// scan that spares the parse for the common single-document text.
bool may_hold_document_markers(std::string_view text);

}  // namespace korvel::edit
