#include "korvel/edit/document_region.h"

#include <algorithm>
#include <cstring>

#include "korvel/parser/parser.h"

namespace korvel::edit {

namespace {

using parser::Event;
using parser::EventType;

uint64_t line_start(std::string_view text, uint64_t o) {
  while (o > 0 && text[o - 1] != '\n') --o;
  return o;
}

// `o` itself when it starts a line, else the start of the next line (the
// text's end on the last line).
uint64_t line_end_from(std::string_view text, uint64_t o) {
  if (o == 0 || o >= text.size() || text[o - 1] == '\n') return std::min<uint64_t>(o, text.size());
  const void* nl = std::memchr(text.data() + o, '\n', text.size() - o);
  if (nl == nullptr) return text.size();
  return static_cast<uint64_t>(static_cast<const char*>(nl) - text.data()) + 1;
}

// What one pass over the events records of the document being read.
struct Reading {
  bool explicit_start = false;
  uint64_t marker_end = 0;
  uint64_t first = 0;        // start of its earliest event (comments included)
  uint64_t content_end = 0;  // end of its last scalar, alias or flow collection
  bool has_content = false;
  uint64_t limit = 0;  // its "..." or where the next document begins
  bool root_seen = false;
  uint64_t root_start = 0;  // start of the root's first event (its properties)
  std::vector<DocumentComment> comments;
  std::optional<DocumentComment> before_marker;
  // The end of the line of the «...» that ended the document before, which
  // this one cannot start above (a comment after that «...» is read as this
  // document's).
  uint64_t floor = 0;

  DocumentRegion region(std::string_view text) const {
    DocumentRegion r;
    if (!has_content) {
      // An empty document: its null sits where the next token begins; the
      // rest of the marker's line is the document's.
      r.start = explicit_start ? marker_end : line_start(text, first);
    } else {
      // From the root's line: the comment lines above it stay as they are.
      const uint64_t root_line = line_start(text, root_start);
      const bool on_marker_line = explicit_start && root_line < marker_end;
      r.start = on_marker_line ? marker_end : root_line;
    }
    r.start = std::max(r.start, floor);
    r.after_marker = explicit_start && r.start == marker_end;
    const uint64_t last = has_content ? content_end : r.start;
    r.end = std::max(r.start, std::min(line_end_from(text, last), limit));
    r.limit = std::max(r.end, limit);
    r.comments = comments;
    r.before_marker = before_marker;
    return r;
  }
};

}  // namespace

std::optional<DocumentRegion> find_document_region(std::string_view text,
                                                   std::optional<uint32_t> index) {
  parser::Parser parser(text);
  Event event;
  Reading doc;
  std::optional<Reading> last;  // the last document read to its end
  uint32_t documents = 0;       // documents started so far
  bool inside = false;
  // The builder's pending slot: the last standalone comment no node has
  // taken yet; it survives the end of a document.
  std::optional<DocumentComment> pending;
  bool pending_outside = false;        // read before the current document started
  std::vector<bool> flow;              // open collections, innermost last
  std::vector<DocumentComment> stray;  // comments of a text without documents
  uint64_t after_end_marker = 0;       // the end of the last «...» line
  while (parser.next(event)) {
    switch (event.type) {
      case EventType::DocumentStart:
        doc = Reading{};
        doc.floor = after_end_marker;
        doc.explicit_start = event.explicit_marker;
        doc.marker_end = event.end.offset;
        doc.first = event.start.offset;
        inside = true;
        pending_outside = pending.has_value();
        doc.before_marker = pending;
        ++documents;
        continue;
      case EventType::DocumentEnd:
        doc.limit = event.start.offset;
        if (event.explicit_marker) after_end_marker = line_end_from(text, event.end.offset);
        inside = false;
        last = doc;
        if (index && documents == *index + 1) return doc.region(text);
        continue;
      case EventType::Comment: {
        DocumentComment comment{std::string(event.value), event.start.offset};
        if (!event.inline_comment) {
          pending = comment;
          pending_outside = !inside;
        }
        if (inside) {
          doc.first = std::min(doc.first, event.start.offset);
          doc.comments.push_back(std::move(comment));
        } else if (documents == 0) {
          stray.push_back(std::move(comment));
        }
        continue;
      }
      case EventType::SequenceStart:
      case EventType::MappingStart:
        flow.push_back(event.flow);
        break;
      case EventType::SequenceEnd:
      case EventType::MappingEnd: {
        const bool was_flow = !flow.empty() && flow.back();
        if (!flow.empty()) flow.pop_back();
        // A block collection ends where the next token begins: only a flow
        // collection's end is content.
        if (was_flow) {
          doc.content_end = std::max(doc.content_end, event.end.offset);
          doc.has_content = true;
        }
        continue;
      }
      case EventType::Scalar:
      case EventType::Alias:
        // An empty scalar (an empty document, a missing value) sits where
        // the next token begins, past any comment lines between.
        if (event.end.offset > event.start.offset) {
          doc.content_end = std::max(doc.content_end, event.end.offset);
          doc.has_content = true;
        }
        break;
      case EventType::StreamStart:
      case EventType::StreamEnd:
        continue;
    }
    // A node starts: the first one is the root, which takes the pending
    // comment (an alias takes none and leaves it waiting).
    doc.first = std::min(doc.first, event.start.offset);
    if (!doc.root_seen && event.type != EventType::Alias) {
      doc.root_seen = true;
      doc.root_start = event.start.offset;
      if (pending && pending_outside) doc.comments.insert(doc.comments.begin(), *pending);
    }
    if (event.type != EventType::Alias) pending.reset();
  }
  if (parser.error()) return std::nullopt;
  if (documents == 0) {
    // Comments or white space only: the one (null) document owns the text.
    if (index && *index != 0) return std::nullopt;
    DocumentRegion r;
    r.end = r.limit = text.size();
    r.comments = std::move(stray);
    return r;
  }
  if (index || !last) return std::nullopt;
  return last->region(text);
}

std::string root_comment_to_write(const DocumentRegion& region, std::string_view comment) {
  if (region.before_marker && region.before_marker->text == comment) return {};
  std::vector<bool> used(region.comments.size(), false);
  std::string out;
  size_t from = 0;
  while (from <= comment.size()) {
    size_t to = comment.find('\n', from);
    if (to == std::string_view::npos) to = comment.size();
    const std::string_view line = comment.substr(from, to - from);
    bool outside = false;
    for (size_t i = 0; i < region.comments.size() && !outside; ++i) {
      const DocumentComment& c = region.comments[i];
      if (!used[i] && (c.offset < region.start || c.offset >= region.end) && c.text == line) {
        used[i] = outside = true;
      }
    }
    if (!outside) {
      if (!out.empty()) out.push_back('\n');
      out.append(line);
    }
    from = to + 1;
  }
  return out;
}

bool may_hold_document_markers(std::string_view text) {
  auto marks = [&](size_t at) {
    std::string_view rest = text.substr(at);
    return rest.starts_with("---") || rest.starts_with("...") || rest.starts_with("%");
  };
  if (marks(0) || (text.starts_with("\xEF\xBB\xBF") && marks(3))) return true;
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    if (marks(at + 1)) return true;
  }
  return false;
}

}  // namespace korvel::edit
