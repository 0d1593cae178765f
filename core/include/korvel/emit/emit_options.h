// Options of one emission.
#pragma once

#include <cstddef>
#include <optional>

namespace korvel::emit {

/// How a tree is laid out as YAML text. The defaults give two-space steps,
/// folding at 80 bytes and a depth limit of 1000.
///
/// Steps that would make the output read back differently are widened while
/// writing (the options themselves are never changed): a block-scalar body is
/// indented at least one column deeper than its collection; a block mapping
/// or a next-line node under a mapping key is indented at least one column
/// (a block sequence may stay at the key's column); the next-line item of a
/// sequence is indented at least one column, and the keys of a compact
/// mapping item ("- a: 1") start at least two columns right of the dash, the
/// gap after the dash growing with `indent_sequence`.
struct EmitOptions {
  /// Indentation step of block-scalar bodies.
  size_t indent_size = 2;
  /// A node at depth >= max_depth fails the emission (the root is depth 0).
  size_t max_depth = 1000;
  /// Folding width of plain scalars in bytes; 0 disables folding.
  size_t width = 80;
  /// Extra indentation of a node written on the line after its mapping key.
  size_t indent_mapping = 2;
  /// Extra indentation of the "-"s of a non-empty block sequence written on
  /// the line after its mapping key; 0 puts them at the key's column. Absent:
  /// `indent_mapping`.
  std::optional<size_t> indent_sequence_value;
  /// Extra indentation of the content of a block sequence item, and the
  /// column offset of the keys of a compact mapping item.
  size_t indent_sequence = 2;
  /// Column of the root node.
  size_t indent_offset = 0;
  /// Write a block mapping item on its "-" line («- a: 1» then «  b: 2»)
  /// also when values hold block collections (their lines follow below the
  /// key); without it only mappings whose values fit on their lines are.
  bool compact_nested_items = false;
  /// Write "---" first.
  bool explicit_start = false;
  /// Write "..." last.
  bool explicit_end = false;
  /// Write the entries of block mappings ordered by key text.
  bool sort_keys = false;

  /// Options whose three indentation steps all follow `indent` (what an
  /// absent `indent_mapping` / `indent_sequence` means at the Python layer).
  static EmitOptions with_indent(size_t indent) {
    EmitOptions o;
    o.indent_size = o.indent_mapping = o.indent_sequence = indent;
    return o;
  }
};

}  // namespace korvel::emit
