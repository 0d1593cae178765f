/*
 * Holds and flattens the splice: over starts from one range piece covering the whole base text,
 * and concatenate joins text pieces and base slices in piece order.
 */
#include "korvel/splice/splice_state.h"

#include "common/utf8_decode.h"

namespace korvel::splice {

namespace {

// True when `offset` does not fall inside a UTF-8 character of `text`.
bool on_char_boundary(std::string_view text, uint64_t offset) {
  // Both ends count as boundaries, so an empty range at 0 or at the end passes.
  if (offset == 0 || offset == text.size()) return true;
  return !korvel::detail::is_utf8_continuation(text[offset]);
}

}  // namespace

SpliceState SpliceState::over(tree::SharedText base) {
  SpliceState state;
  const uint64_t size = base.size();
  state.base = std::move(base);
  state.pieces.push_back(Piece::base_range(0, size));
  return state;
}

emit::EmitResult<std::string> concatenate(const SpliceState& splice) {
  const std::string_view base = splice.base.view();
  size_t total = 0;
  for (const Piece& piece : splice.pieces) {
    if (piece.kind == Piece::Kind::Text) {
      total += piece.text.size();
      continue;
    }
    // A first pass checks every range piece and sums the output size, so a bad range returns an
    // internal error before any bytes are copied, and the string is allocated once.
    if (piece.start > piece.end || piece.end > base.size() ||
        !on_char_boundary(base, piece.start) || !on_char_boundary(base, piece.end)) {
      return emit::EmitError::internal("splice range [" + std::to_string(piece.start) + ", " +
                                       std::to_string(piece.end) +
                                       ") is not on character boundaries of the source");
    }
    total += piece.end - piece.start;
  }
  std::string out;
  out.reserve(total);
  for (const Piece& piece : splice.pieces) {
    if (piece.kind == Piece::Kind::Text) {
      out += piece.text;
    } else {
      out.append(base.substr(piece.start, piece.end - piece.start));
    }
  }
  return out;
}

}  // namespace korvel::splice
