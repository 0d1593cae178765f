// Metadata edits of one node by path: comment, tag, anchor, scalar style,
// chomping and flow style.
//
// Comments and their lines: a full-line comment above a key or a sequence
// item is the entry's leading comment. An edit that keeps it leaves its lines
// as they are; a comment edit that changes it replaces them, so a comment is
// never written twice:
//
//     «a: 1\n# about b\nb: 2\n»   tag !!str on ["b"]   «a: 1\n# about b\nb: !!str 2\n»
//     «a: 1\n# about b\nb: 2\n»   remove comment ["b"]  «a: 1\nb: 2\n»
//
// A metadata edit does not change values or structure. The changed node is
// re-rendered together with the pair or item that holds it: while the
// document splices, the lines of that pair or item are replaced by the
// emitter's fragment and every other line stays byte for byte.
//
//     «a: 1\nb: 2\n»   comment on ["a"] = "note"   «a: 1  # note\nb: 2\n»
//
// The target is found as a slot under `kMetadataRules` and the changed copy
// put there by the slot's replace step (slot.h).
//
// Contract as for the structural edits (structural.h): one revision per
// successful call; on failure nothing changes but splice mode may have
// started. A property that does not apply to the target (a style on a
// mapping, a style that would change the scalar's value) leaves the tree as
// it is and still counts as an edit; a scalar's style and chomping end up as
// its text shows them (edit/scalar_presentation.h). An Alias target fails
// with cannot-edit-alias wherever it hangs; a target its mapping only has
// through a merge key with merged-key:<key> (merged_path.h). Removing or
// renaming an anchor keeps the values of its aliases (anchor_keeper.h); a
// name YAML does not allow (anchor_name.h) fails with edit-error and changes
// nothing. Pure C++; run detached under exclusive access.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "korvel/edit/document.h"
#include "korvel/edit/edit_error.h"
#include "korvel/edit/path.h"
#include "korvel/style.h"
#include "korvel/tree/tree.h"

namespace korvel::edit {

/// One change of a node's metadata.
struct MetadataChange {
  enum class Kind : uint8_t {
    SetComment,
    RemoveComment,
    SetTag,
    RemoveTag,
    SetAnchor,
    RemoveAnchor,
    ScalarStyle,
    Chomping,
    FlowStyle,
  };
  Kind kind = Kind::RemoveComment;
  /// SetComment: the text; SetTag: the tag text as given; SetAnchor: the name.
  std::string text;
  /// SetComment: on its own line; FlowStyle: flow form.
  bool flag = false;
  korvel::ScalarStyle style = korvel::ScalarStyle::Plain;
  korvel::Chomping chomping = korvel::Chomping::Clip;
};

/// The (handle, suffix) a tag text is stored as: «!<x>» verbatim (empty
/// handle), «!!x», «!x», and anything else as the local tag «!» + text.
std::pair<std::string, std::string> parse_tag_text(std::string_view text);

/// Applies `change` to the node at `path` (the empty path is the root).
/// Removing the comment of a mapping value removes its key's comment too, so
/// that `comment_at` reads none afterwards.
[[nodiscard]] std::optional<EditError> set_metadata(DocumentState& doc, const Path& path,
                                                    const MetadataChange& change);

/// The comment of the node at `path` as the comment accessors read it: the
/// node's own, or, for a mapping value without one, its key's. The builder
/// gives a full-line comment above a key to the key («# about b\nb: 2»), and
/// one after a key whose value starts on the next line too («a:  # c»); to a
/// reader both describe the value. Absent for an Alias and for the root of an
/// empty document. Fails as path resolution does (resolve.h), keys found
/// as the loaded data shows them under `schema`.
[[nodiscard]] EditResult<std::optional<tree::CommentView>> comment_at(
    const tree::Tree& tree, const Path& path, const schema::SchemaHandle& schema);

}  // namespace korvel::edit
