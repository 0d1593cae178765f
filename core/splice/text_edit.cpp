#include "korvel/splice/text_edit.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace korvel::splice {

namespace {

using Kind = Piece::Kind;

// Rebuilds `pieces` with base[start, end) replaced by `text`. Returns false
// when the range cuts into an earlier replacement; `pieces` is then partly
// moved from, and the caller drops the whole splice state.
bool splice_replacement(std::vector<Piece>& pieces, uint64_t start, uint64_t end,
                        const std::string& text, const std::vector<WrittenNode>& written) {
  std::vector<Piece> out;
  out.reserve(pieces.size() + 2);
  bool placed = false;
  auto place = [&] {
    if (placed) return;
    out.push_back(Piece::replacement(text, start, end));
    out.back().written = written;
    placed = true;
  };

  for (Piece& piece : pieces) {
    const uint64_t a = piece.start;
    const uint64_t b = piece.end;
    if (piece.kind == Kind::BaseRange) {
      if (b <= start) {
        out.push_back(std::move(piece));
      } else if (a < end && start < b) {
        if (a < start) out.push_back(Piece::base_range(a, start));
        place();
        if (end < b) out.push_back(Piece::base_range(end, b));
      } else {  // a >= end
        place();
        out.push_back(std::move(piece));
      }
      continue;
    }
    // An earlier text piece standing for base[a, b).
    if (b <= start) {
      // Includes an earlier insertion exactly at `start`: it stays before.
      out.push_back(std::move(piece));
    } else if (a >= end) {
      // Includes an earlier insertion exactly at `end`: it stays after.
      place();
      out.push_back(std::move(piece));
    } else if (start <= a && b <= end && (a < b || (start < a && a < end))) {
      // Wholly covered (an insertion strictly inside counts as covered): the
      // new text supersedes it.
      place();
    } else {
      return false;
    }
  }
  place();
  pieces = std::move(out);
  return true;
}

// Whether the earlier insertion `piece` at the same offset stands before the
// entry `order` inserts.
bool stands_before(const Piece& piece, const TextEdit::EntryOrder& order) {
  if (piece.depth > order.depth) return true;
  if (piece.depth < order.depth) return false;
  if (order.append) return true;
  return std::find(order.after.begin(), order.after.end(), piece.entry) != order.after.end();
}

// Rebuilds `pieces` with `text` inserted before base[at]. Returns false when
// `at` lies strictly inside an earlier replacement, or when the insertions
// already at `at` cannot all keep their order around an entry; as above, the
// caller then drops the splice state.
bool splice_insertion(std::vector<Piece>& pieces, uint64_t at, const std::string& text,
                      const std::optional<TextEdit::EntryOrder>& order,
                      const std::vector<WrittenNode>& written) {
  std::vector<Piece> out;
  out.reserve(pieces.size() + 2);
  bool placed = false;
  auto place = [&] {
    if (placed) return;
    Piece piece = Piece::replacement(text, at, at);
    piece.written = written;
    if (order) {
      piece.depth = order->depth;
      piece.entry = order->entry;
      piece.holders = order->holders;
    }
    out.push_back(std::move(piece));
    placed = true;
  };
  // An entry goes after the insertions at `at` that stand before it; those
  // must come first, before any that stand after it.
  if (order) {
    bool after_seen = false;
    for (const Piece& piece : pieces) {
      if (piece.kind != Kind::Text || piece.start != at || piece.end != at) continue;
      const bool before = stands_before(piece, *order);
      if (before && after_seen) return false;
      if (!before) after_seen = true;
    }
  }

  for (Piece& piece : pieces) {
    const uint64_t a = piece.start;
    const uint64_t b = piece.end;
    if (piece.kind == Kind::BaseRange) {
      if (b <= at) {
        out.push_back(std::move(piece));
      } else if (a < at) {  // at < b: cut the range around the insertion
        out.push_back(Piece::base_range(a, at));
        place();
        out.push_back(Piece::base_range(at, b));
      } else {  // a >= at
        place();
        out.push_back(std::move(piece));
      }
      continue;
    }
    if (order && a == at && b == at && stands_before(piece, *order)) {
      out.push_back(std::move(piece));
    } else if (a >= at) {
      // Before any earlier text piece starting at `at`: the later insertion
      // at one offset comes first.
      place();
      out.push_back(std::move(piece));
    } else if (at < b) {
      return false;
    } else {
      out.push_back(std::move(piece));
    }
  }
  place();
  pieces = std::move(out);
  return true;
}

}  // namespace

TextEdit insert_lines(std::string_view text, uint64_t at, std::string lines, bool spliceable) {
  if (at == text.size() && !text.empty() && text.back() != '\n') lines.insert(lines.begin(), '\n');
  return TextEdit::insert(at, std::move(lines), spliceable);
}

ApplyOutcome apply_text_edit(std::optional<SpliceState>& splice, const TextEdit& edit) {
  if (!splice) return ApplyOutcome::NoSplice;
  if (!edit.spliceable) {
    splice.reset();
    return ApplyOutcome::NotSpliceable;
  }
  // An edit outside the base text cannot come from a node range of this
  // base; treating it as a conflict keeps the text from silently diverging.
  const uint64_t size = splice->base.size();
  const uint64_t end = edit.kind == TextEdit::Kind::Insert ? edit.start : edit.end;
  bool ok = edit.start <= end && end <= size;
  if (ok) {
    switch (edit.kind) {
      case TextEdit::Kind::Replace:
        ok = splice_replacement(splice->pieces, edit.start, end, edit.text, edit.written);
        break;
      case TextEdit::Kind::Delete:
        ok = splice_replacement(splice->pieces, edit.start, end, std::string(), {});
        break;
      case TextEdit::Kind::Insert:
        ok = splice_insertion(splice->pieces, edit.start, edit.text, edit.order, edit.written);
        break;
    }
  }
  if (!ok) {
    splice.reset();
    return ApplyOutcome::Conflict;
  }
  return ApplyOutcome::Applied;
}

}  // namespace korvel::splice
