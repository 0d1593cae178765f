#include "korvel/edit/document.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "korvel/edit/document_region.h"
#include "korvel/emit/emitter.h"
#include "korvel/splice/comment_lines_below.h"
#include "korvel/splice/line_regions.h"
#include "korvel/splice/range_remap.h"
#include "korvel/splice/text_edit.h"
#include "korvel/tree/build.h"

namespace korvel::edit {

tree::LoadOptions document_tree_options(const tree::LoadOptions& options) {
  tree::LoadOptions built = options;
  built.resolve_merges = false;
  return built;
}

DocumentState::DocumentState(schema::SchemaHandle schema, tree::Tree tree,
                             std::optional<tree::SharedText> source,
                             std::optional<uint32_t> stream_index, MergeKeys merge_keys)
    : schema_(std::move(schema)),
      tree_(std::move(tree)),
      source_(std::move(source)),
      stream_index_(stream_index),
      merge_keys_(merge_keys),
      depth_bound_(tree_.built_depth_bound()) {}

namespace {

// The end of the blank lines (spaces and tabs only, "\r\n" or "\n" ends)
// that start at `at`.
uint64_t past_blank_lines(std::string_view text, uint64_t at) {
  uint64_t end = at;
  for (uint64_t o = at; o < text.size(); ++o) {
    if (text[o] == '\n') {
      end = o + 1;
    } else if (text[o] != ' ' && text[o] != '\t' && text[o] != '\r') {
      break;
    }
  }
  return end;
}

// A full-line comment: blanks, then "#".
bool is_comment_line(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && line[first] == '#';
}

// The end of the last line of `text` from `from` to `limit` that holds more
// than blanks or a full-line comment; `from` when there is none.
uint64_t past_last_content_line(std::string_view text, uint64_t from, uint64_t limit) {
  uint64_t end = from;
  for (uint64_t at = from; at < limit;) {
    uint64_t eol = text.find('\n', at);
    if (eol == std::string_view::npos || eol >= limit) eol = limit;
    std::string_view line = text.substr(at, eol - at);
    const bool blank = line.find_first_not_of(" \t\r") == std::string_view::npos;
    if (!blank && !is_comment_line(line)) end = std::min(eol + 1, limit);
    at = eol + 1;
  }
  return end;
}

// The comment lines the rendering opens with that the text already holds
// right above `start` (a first key's or item's comment is written above it,
// and the document's bytes begin at its line): the start moves up over them,
// so that they are replaced, not written twice. The rest stay outside.
uint64_t start_of_comment_lines_written(std::string_view text, uint64_t start,
                                        std::string_view rendered) {
  std::vector<std::string_view> leading;
  for (size_t at = 0; at < rendered.size();) {
    size_t eol = rendered.find('\n', at);
    if (eol == std::string_view::npos) break;
    std::string_view line = rendered.substr(at, eol - at);
    if (!is_comment_line(line)) break;
    leading.push_back(line);
    at = eol + 1;
  }
  // Lines of the text above `start`, nearest first, while they are comments.
  std::vector<std::pair<uint64_t, std::string_view>> above;
  uint64_t at = start;
  while (at > 0 && above.size() < leading.size()) {
    const uint64_t end = at - 1;  // the line break ending the line above
    if (text[end] != '\n') break;
    uint64_t line_start = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
    std::string_view line = text.substr(line_start, end - line_start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_comment_line(line)) break;
    above.emplace_back(line_start, line);
    at = line_start;
  }
  // The largest m: the m lines right above `start` are the rendering's first
  // m, or its last m (a comment the tree holds above them, whose lines an
  // edit took away, is written again before them).
  const size_t k = leading.size();
  for (size_t m = above.size(); m > 0; --m) {
    bool first = true;
    bool last = true;
    for (size_t i = 0; i < m; ++i) {
      first = first && above[m - 1 - i].second == leading[i];
      last = last && above[m - 1 - i].second == leading[k - m + i];
    }
    if (first || last) return above[m - 1].first;
  }
  return start;
}

// Comment lines of the base right after a text piece (lines an edit wrote,
// or took away) that would continue a block scalar the new text has above
// them: re-indented by further pieces, so that they stay comments. `joined`
// is the text the pieces make; true when a piece was added.
bool move_comment_lines_below_pieces(splice::SpliceState& splice, std::string_view joined) {
  const std::string_view base = splice.base.view();
  std::vector<splice::TextEdit> moves;
  uint64_t out = 0;
  for (size_t i = 0; i < splice.pieces.size(); ++i) {
    const splice::Piece& piece = splice.pieces[i];
    const bool text = piece.kind == splice::Piece::Kind::Text;
    out += text ? piece.text.size() : piece.end - piece.start;
    if (!text || i + 1 == splice.pieces.size()) continue;
    const splice::Piece& next = splice.pieces[i + 1];
    if (next.kind != splice::Piece::Kind::BaseRange) continue;
    const std::string_view after = base.substr(next.start, next.end - next.start);
    if (!splice::opens_with_indented_comment_lines(after)) continue;
    if (auto moved = splice::move_comment_lines_clear(joined.substr(0, out), after)) {
      const uint64_t end = next.start + moved->length;
      moves.push_back(splice::TextEdit::replace(next.start, end, std::move(moved->text)));
    }
  }
  if (moves.empty()) return false;
  // Each move lies inside one base range, so none can conflict.
  std::optional<splice::SpliceState> state(splice);
  for (const splice::TextEdit& move : moves) {
    if (splice::apply_text_edit(state, move) != splice::ApplyOutcome::Applied) return false;
  }
  splice = std::move(*state);
  return true;
}

}  // namespace

emit::EmitResult<DocumentState::Reemitted> DocumentState::reemit() {
  const std::string_view old = source_ ? source_->view() : std::string_view();
  // PERF: a text without marker or directive lines is one document: it is
  // re-emitted whole, without a parse to find the document's bytes.
  const bool marked = may_hold_document_markers(old);
  std::optional<DocumentRegion> region;
  if (marked) region = find_document_region(old, stream_index_);
  // The rendering ends its lines as the text does; a byte order mark the
  // text starts with stays in front.
  const bool crlf = splice::uses_crlf(old);
  const std::string_view bom = old.starts_with("\xEF\xBB\xBF") ? old.substr(0, 3) : "";
  if (!region) {
    // The whole text is the document; should a marked text no longer show
    // where the document lies, the document becomes the text alone.
    auto whole = emit::emit_document(tree_, tree_.root());
    if (!whole.ok()) return whole.error();
    std::string text(bom);
    text += splice::with_line_breaks(std::move(whole.value()), crlf);
    return Reemitted{std::move(text), marked};
  }
  // Comment lines outside the document's bytes stay where they are (a build
  // hands them to the root again): the root is rendered without them.
  const tree::NodeId root = tree_.root();
  std::optional<tree::CommentView> held;
  if (root != tree::kNoNode) held = tree_.comment(root);
  std::string left;
  if (held) {
    left = root_comment_to_write(*region, held->text);
    if (left == held->text) {
      held.reset();
    } else if (left.empty()) {
      tree_.set_comment(root, std::nullopt);
    } else {
      tree_.set_comment(root, tree::CommentView{left, held->standalone});
    }
  }
  auto rendered = emit::emit_document(tree_, root);
  if (held) tree_.set_comment(root, held);
  if (!rendered.ok()) return rendered.error();
  uint64_t start = region->start;
  if (!region->after_marker) start = start_of_comment_lines_written(old, start, rendered.value());
  uint64_t end = region->end;
  // Only comment and blank lines may stay outside: a line with anything else
  // (the "-" of an empty last item, say) is the document's, and kept outside
  // it would be read again beside its rendering.
  end = past_last_content_line(old, end, region->limit);
  if (tree::holds_keep_block_scalar(tree_)) end = past_blank_lines(old, end);
  if (root != tree::kNoNode && tree_.kind(root) == tree::NodeKind::Scalar &&
      tree_.scalar_text(root).empty() &&
      (tree_.style(root) == ScalarStyle::Literal || tree_.style(root) == ScalarStyle::Folded)) {
    // A block scalar root without lines would take the comment lines below
    // it for its content: they go with the document.
    end = region->limit;
  }
  Reemitted out;
  std::string& text = out.text;
  text.reserve(old.size() - (end - start) + rendered.value().size() + 1);
  text.append(old.substr(0, start));
  if (region->after_marker) text.push_back('\n');
  text.append(splice::with_line_breaks(std::move(rendered.value()), crlf));
  std::string_view after = old.substr(end);
  if (auto moved = splice::move_comment_lines_clear(text, after)) {
    text.append(moved->text);
    after.remove_prefix(moved->length);
  }
  text.append(after);
  return out;
}

std::optional<emit::EmitError> DocumentState::flush() {
  if (!dirty_) return std::nullopt;
  std::string text;
  bool alone = false;
  bool spliced = false;
  if (splice_ && !splice_->pieces.empty()) {
    auto joined = splice::concatenate(*splice_);
    if (!joined.ok()) return joined.error();
    if (move_comment_lines_below_pieces(*splice_, joined.value())) {
      joined = splice::concatenate(*splice_);
      if (!joined.ok()) return joined.error();
    }
    text = std::move(joined.value());
    // The new text is the next base: ranges move onto it, and the edits
    // that follow splice into it as into a text just parsed.
    splice::remap_ranges(tree_, *splice_);
    spliced = true;
  } else {
    // Only the document's own bytes change: the rest of the stream, its
    // markers and directives stay as they are.
    auto rendered = reemit();
    if (!rendered.ok()) return rendered.error();
    text = std::move(rendered.value().text);
    alone = rendered.value().alone;
  }
  source_ = tree::SharedText::adopt(std::move(text));
  splice_.reset();
  splice_tried_ = !spliced;
  dirty_ = false;
  if (alone) stream_index_.reset();
  return std::nullopt;
}

emit::EmitResult<std::string> DocumentState::emit(const emit::EmitOptions& options) const {
  return emit::emit_document(tree_, tree_.root(), options);
}

std::optional<tree::CoreError> DocumentState::reparse(const tree::LoadOptions& reading) {
  if (!source_) return tree::CoreError::parse("no source text");
  const tree::LoadOptions options = document_tree_options(reading);
  tree::Tree rebuilt;
  if (stream_index_) {
    auto built = tree::build_documents(*source_, options);
    if (!built.ok()) return built.error();
    auto& trees = built.value();
    if (*stream_index_ < trees.size()) {
      rebuilt = std::move(trees[*stream_index_]);
    } else if (!trees.empty()) {
      rebuilt = std::move(trees.back());
    } else {
      auto single = tree::build_document(*source_, options);
      if (!single.ok()) return single.error();
      rebuilt = std::move(single.value());
    }
  } else {
    auto built = tree::build_document(*source_, options);
    if (!built.ok()) return built.error();
    rebuilt = std::move(built.value());
  }
  merged_view_->reset();
  tree_ = std::move(rebuilt);
  depth_bound_ = tree_.built_depth_bound();
  schema_ = options.schema;
  merge_keys_ = merge_keys_of(reading);
  splice_.reset();
  splice_tried_ = false;
  return std::nullopt;
}

void DocumentState::begin_transaction() {
  snapshots_.push_back(Snapshot{tree_, splice_, source_, revision_, stream_index_, merge_keys_,
                                depth_bound_, dirty_, splice_tried_});
}

bool DocumentState::end_transaction(bool rollback) {
  if (snapshots_.empty()) return false;
  Snapshot snapshot = std::move(snapshots_.back());
  snapshots_.pop_back();
  if (rollback) {
    merged_view_->reset();
    tree_ = std::move(snapshot.tree);
    splice_ = std::move(snapshot.splice);
    source_ = std::move(snapshot.source);
    revision_ = snapshot.revision;
    stream_index_ = snapshot.stream_index;
    merge_keys_ = snapshot.merge_keys;
    depth_bound_ = snapshot.depth_bound;
    dirty_ = snapshot.dirty;
    splice_tried_ = snapshot.splice_tried;
  }
  return true;
}

std::string_view root_type_name(const tree::Tree& tree) {
  if (tree.root() == tree::kNoNode) return "null";
  switch (tree.kind(tree.root())) {
    case tree::NodeKind::Scalar:
      return "scalar";
    case tree::NodeKind::Mapping:
      return "mapping";
    case tree::NodeKind::Sequence:
      return "sequence";
    case tree::NodeKind::Null:
      return "null";
    case tree::NodeKind::Alias:
      return "alias";
  }
  return "null";
}

void DocumentState::break_lines_with_lf() {
  if (!source_) return;
  const std::string_view text = source_->view();
  auto lone = [&](size_t at) { return at + 1 == text.size() || text[at + 1] != '\n'; };
  size_t at = text.find('\r');
  while (at != std::string_view::npos && !lone(at)) at = text.find('\r', at + 1);
  if (at == std::string_view::npos) return;
  std::string lf(text);
  for (; at != std::string_view::npos; at = text.find('\r', at + 1)) {
    if (lone(at)) lf[at] = '\n';
  }
  source_ = tree::SharedText::adopt(std::move(lf));
}

}  // namespace korvel::edit
