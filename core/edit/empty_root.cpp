#include "edit/empty_root.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "korvel/edit/document_region.h"
#include "korvel/emit/emitter.h"
#include "korvel/schema/resolve.h"

namespace korvel::edit {

namespace {

using splice::EditFrame;
using splice::TextEdit;
using tree::kNoNode;
using tree::NodeId;
using tree::NodeKind;

bool blank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// Start of the line after the one holding byte `o` (`o` itself at a line
// start; the text's end on the last line).
uint64_t line_end_from(std::string_view text, uint64_t o) {
  if (o == 0 || o >= text.size() || text[o - 1] == '\n') return std::min<uint64_t>(o, text.size());
  const size_t nl = text.find('\n', o);
  return nl == std::string_view::npos ? text.size() : nl + 1;
}

// Only blank and comment lines: no node stands in the text.
bool comments_only(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    size_t eol = text.find('\n', at);
    if (eol == std::string_view::npos) eol = text.size();
    const size_t first = text.find_first_not_of(" \t\r", at);
    if (first < eol && text[first] != '#') return false;
    at = eol + 1;
  }
  return true;
}

uint64_t line_start(std::string_view text, uint64_t o) {
  const size_t nl = o == 0 ? std::string_view::npos : text.rfind('\n', o - 1);
  return nl == std::string_view::npos ? 0 : nl + 1;
}

// The comments of the text a re-emitting flush would write over, one per
// line: all of a text without markers (which is re-emitted whole), else
// those within the document's own bytes (the comment lines around them stay
// in the text as they are).
std::optional<std::string> text_comments(const DocumentState& doc) {
  if (!doc.source()) return std::nullopt;
  const std::string_view text = doc.source()->view();
  auto region = find_document_region(text, doc.stream_index());
  if (!region) return std::nullopt;
  const bool whole = !may_hold_document_markers(text);
  std::string joined;
  for (const DocumentComment& comment : region->comments) {
    if (!whole && (comment.offset < region->start || comment.offset >= region->end)) continue;
    if (!joined.empty()) joined.push_back('\n');
    joined.append(comment.text);
  }
  if (joined.empty()) return std::nullopt;
  return joined;
}

}  // namespace

bool takes_first_key(const DocumentState& doc, NodeId root) {
  const tree::Tree& t = doc.tree();
  if (root == kNoNode || t.kind(root) == NodeKind::Null) return true;
  if (t.kind(root) != NodeKind::Scalar || t.style(root) != ScalarStyle::Plain || t.tag(root)) {
    return false;
  }
  return schema::resolve_scalar(doc.schema(), t.scalar_text(root)).kind ==
         schema::ScalarValue::Kind::Null;
}

NodeId mapping_for_empty_root(EditFrame& frame, NodeId old_root) {
  tree::Tree& t = frame.tree();
  const NodeId map = t.add_mapping(false);
  const DocumentState& doc = frame.doc();
  if (!doc.dirty()) {
    if (auto comments = text_comments(doc)) t.set_comment(map, tree::CommentView{*comments, true});
  } else if (old_root != kNoNode &&
             (!doc.source() || !may_hold_document_markers(doc.source()->view()))) {
    // The text is out of date, and re-emitted whole: the old root's comment
    // is the one left to write. (In a stream it may stand outside the
    // document's bytes, where it stays anyway.)
    if (auto comment = t.comment(old_root)) t.set_comment(map, comment);
  }
  return map;
}

EditResult<std::vector<TextEdit>> first_pair_text(EditFrame& frame, NodeId old_root, NodeId map) {
  std::vector<TextEdit> edits;
  const auto& splice = frame.doc().splice();
  if (!frame.splicing() || !splice) {
    edits.push_back(splice::unspliceable());
    return edits;
  }
  const tree::Tree& t = frame.tree();
  const tree::Pair pair = t.pairs(map).front();
  auto entry = emit::emit_mapping_entry(t, pair.key, pair.value, 0, 0);
  if (!entry.ok()) return splice::emit_failure(entry.error());
  const std::string_view text = splice->base.view();
  const auto range = old_root == kNoNode ? std::nullopt : t.source_range(old_root);
  if (!range) {
    // A null written in place together with a new comment has no range of
    // its own: where it stands is not known, and the pair must not go after
    // it.
    if (old_root != kNoNode && !comments_only(text)) {
      edits.push_back(splice::unspliceable());
      return edits;
    }
    // No node in the text (blank, or comments only): the pair goes last.
    edits.push_back(frame.insert_lines_at(text.size(), std::move(entry.value()), true));
    return edits;
  }
  if (range->end == range->start) {
    // An empty document: its null sits where the next token begins, below
    // the document's comments.
    edits.push_back(
        frame.insert_lines_at(line_end_from(text, range->start), std::move(entry.value()), true));
    return edits;
  }
  const uint64_t line = line_start(text, range->start);
  const uint64_t next = line_end_from(text, range->end);
  const std::string_view after = text.substr(range->end, next - range->end);
  if (blank(text.substr(line, range->start - line)) && blank(after.substr(0, after.find('\n')))) {
    // The null has its line to itself: the pair takes the line.
    edits.push_back(TextEdit::replace(line, next, std::move(entry.value())));
    return edits;
  }
  // The null shares its line (with "---", or a comment after it): it goes,
  // and the pair follows on a line of its own.
  edits.push_back(TextEdit::erase(range->start, range->end));
  edits.push_back(frame.insert_lines_at(next, std::move(entry.value()), true));
  return edits;
}

}  // namespace korvel::edit
