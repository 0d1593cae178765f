// The emitter: node trees to YAML text.
//
// Design
// ------
// One `emit_*` call is one emission: a fresh output buffer, an indentation
// cache and an explicit stack of pending work. Nothing recurses per nesting
// level, so the depth a tree may have is bounded by `max_depth` and by heap,
// never by the C stack.
//
// The emitter writes what the tree says (scalar styles, block or flow form,
// anchors, tags, comments), except where that would not read back as the
// same data; then it picks the nearest form that does:
//   - a plain scalar that would read back differently is quoted;
//   - a literal or folded scalar gets an indentation indicator when its first
//     line starts with white space, a chomping indicator that matches its
//     trailing line breaks, literal style when folding would change it, and
//     double quotes when no block form can carry it (carriage returns,
//     control characters);
//   - block scalars inside flow collections and as implicit keys are quoted;
//   - complex keys (collections, or keys too long for one implicit key) use
//     the explicit "? key" / ": value" layout at any depth;
//   - alias keys are written "*name :";
//   - an empty plain scalar inside a flow sequence is written "null";
//   - tags that have no shorthand form are written verbatim ("!<...>");
//   - steps too small to read back are widened (see EmitOptions);
//   - with `sort_keys`, an alias that sorting would move ahead of its anchor
//     takes the anchored node's place and the node's old place an alias
//     (redefined anchors are renamed "name-2", ...), so the data is the
//     same once aliases are expanded.
// Untagged plain scalars keep their value under the core schema (" 12 " is
// written 12); tagged ones keep their text. Comments never change the data:
// an inline comment of a block scalar follows its header, and line breaks
// inside comment texts start new comment lines (or become spaces inline).
// An own-line comment of a key or of a sequence item stands on the lines
// above the entry ("# c\n- x"), where the builder gives it back to them.
//
// Worked example: a block mapping whose key a holds the plain scalar 1 and
// whose key b holds a block sequence of x and y emits
//
//     a: 1
//     b:
//       - x
//       - y
//
// Output always ends with a line break and always holds exactly one document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvel/emit/emit_error.h"
#include "korvel/emit/emit_options.h"
#include "korvel/tree/tree.h"

namespace korvel::emit {

/// Emits the document whose root is `root` (kNoNode emits "null"). Fails
/// only with `MaxDepthExceeded`, and then returns no partial text.
[[nodiscard]] EmitResult<std::string> emit_document(const tree::Tree& tree, tree::NodeId root,
                                                    const EmitOptions& options = {});

/// As `emit_document`, appending to `out`. On failure `out` is restored to
/// what it held before the call.
[[nodiscard]] std::optional<EmitError> emit_document_to(std::string& out, const tree::Tree& tree,
                                                        tree::NodeId root,
                                                        const EmitOptions& options = {});

/// Whether a fragment writes the leading comment of its entry: the comment on
/// the lines above the entry's first line, which is the own-line comment of
/// the pair's key or of the item (`leading_comment`). A splice that keeps
/// those lines of the text leaves it out, so that it is not written twice.
enum class LeadingComment : uint8_t { Write, Omit };

/// The leading comment of the entry whose key (for a pair) or item is
/// `entry`: its comment, when that stands on lines of its own.
std::optional<std::string_view> leading_comment(const tree::Tree& tree, tree::NodeId entry);

/// One block-sequence entry ("- " and the item) at `column`, with the
/// default options or the indentation steps of `layout` (those of the text
/// it joins); the item is at depth `depth` + 1. For splicing an item into
/// existing text: the fragment ends with a line break.
[[nodiscard]] EmitResult<std::string> emit_sequence_item(
    const tree::Tree& tree, tree::NodeId item, size_t column, size_t depth,
    LeadingComment lead = LeadingComment::Write, const EmitOptions* layout = nullptr);

/// One block-mapping entry (key, ":", value) at `column`, as
/// `emit_sequence_item`; key and value are at depth `depth` + 1. The key is
/// written in whatever form reads back (implicit, "*alias :", or explicit
/// "? ").
[[nodiscard]] EmitResult<std::string> emit_mapping_entry(
    const tree::Tree& tree, tree::NodeId key, tree::NodeId value, size_t column, size_t depth,
    LeadingComment lead = LeadingComment::Write, const EmitOptions* layout = nullptr);

/// Where a value written inline stands: a block collection's value or item,
/// an item of a flow sequence, a value or key of a flow mapping, or the
/// implicit key of a block mapping.
enum class InlinePlace : uint8_t { Block, FlowItem, FlowValue, FlowKey, BlockKey };

/// `node` (a scalar, null or alias, or a collection in flow form) as it
/// reads in place of a value on one line: its anchor and tag, its text in
/// its style (never folded) and, when `with_comment` (block places only),
/// its inline comment. For replacing a value's bytes in the text. Absent
/// when the node needs lines of its own (a block collection as a block
/// value, a block scalar, a standalone comment, a single-quoted text with
/// line breaks).
[[nodiscard]] std::optional<std::string> emit_inline_value(const tree::Tree& tree,
                                                           tree::NodeId node, InlinePlace place,
                                                           bool with_comment);

}  // namespace korvel::emit
