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
//       document 1: [33, 40) " |\n  b\n"   after_marker (its root may hold "tail")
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
//     the document's marker; the null of an empty document even takes the
//     comment after it on the marker's line. Such comment lines stay where
//     they are, so a writer of the region does not write them again for the
//     root (`root_comment_to_write`).
//
// Offsets are bytes of the text given. Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::edit {

/// A comment of a document: its text and where its "#" stands.
struct DocumentComment {
  std::string text;
  uint64_t offset = 0;
  friend bool operator==(const DocumentComment&, const DocumentComment&) = default;
};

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
  /// The comments a build may hand to this document's nodes, in text order:
  /// those from its start to the next document, and the standalone one still
  /// waiting from before it.
  std::vector<DocumentComment> comments;
  /// The standalone comment still waiting when the document started, above
  /// its marker. The root took it when the text was read; comment lines
  /// written since between the marker and the root do not make it the
  /// root's to write again.
  std::optional<DocumentComment> before_marker;
};

/// The region of document `index` of `text`, or of its last document when
/// `index` is absent. A text without any document (blank, or comments only)
/// is one region over the whole text. Absent when the text does not parse
/// or holds no document `index`.
std::optional<DocumentRegion> find_document_region(std::string_view text,
                                                   std::optional<uint32_t> index);

/// The lines of `comment`, the comment of the document's root, that a writer
/// of the region still has to write: each line that stands as a comment of
/// the document outside the region is left out once (a build hands it to
/// the root again). A comment that is just the one waiting above the
/// marker is written nowhere. Lines are joined by "\n", as comment texts
/// are.
std::string root_comment_to_write(const DocumentRegion& region, std::string_view comment);

/// False when no line of `text` starts with "---", "..." or "%": the text is
/// then at most one implicit document, which owns the whole text. A quick
/// scan that spares the parse for the common single-document text.
bool may_hold_document_markers(std::string_view text);

}  // namespace korvel::edit
