// Building trees from YAML text: the two entry operations.
//
// Both run the parser over the whole text and feed a `TreeBuilder`
// (builder.h). They touch no Python object and may run
// on any thread without the interpreter lock; concurrent builds share
// nothing.
#pragma once

#include <string_view>
#include <vector>

#include "korvel/tree/core_error.h"
#include "korvel/tree/load_options.h"
#include "korvel/tree/shared_text.h"
#include "korvel/tree/tree.h"

namespace korvel::tree {

/// One document (the last one if the text holds several). A blank text, or
/// one without any node, gives a tree whose root is Null. Scalars that need
/// no decoding point into `text`, which the tree keeps alive.
[[nodiscard]] CoreResult<Tree> build_document(const SharedText& text, const LoadOptions& options);

/// Every document of a stream, one tree each; all trees share `text`, and
/// their ranges are offsets into the whole text. A blank text gives an empty
/// list; a text without documents (only comments) a list with one Null root.
[[nodiscard]] CoreResult<std::vector<Tree>> build_documents(const SharedText& text,
                                                            const LoadOptions& options);

/// Convenience overloads: copy `text` once into a shared buffer.
[[nodiscard]] CoreResult<Tree> build_document(std::string_view text, const LoadOptions& options);
[[nodiscard]] CoreResult<std::vector<Tree>> build_documents(std::string_view text,
                                                            const LoadOptions& options);

/// True when `text` is empty after removing Unicode white space.
bool is_blank_text(std::string_view text);

}  // namespace korvel::tree
