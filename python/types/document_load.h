// Making documents from text: the shared steps of parse, parse_all_docs,
// parse_file and the YAML methods of the same names.
//
// A document keeps its source text for its whole life, so the text is
// always copied once into a shared buffer (unlike safe_load, whose tree only
// lives for the call and may borrow the caller's buffer).
#pragma once

#include <string_view>

#include "binding/ref.h"
#include "korvel/tree/load_options.h"
#include "korvel/tree/shared_text.h"

namespace korvel::py {

/// The text of a `yaml` argument that may be str or bytes: a str as is;
/// bytes, a bytearray (copied under its lock) or a sequence of integers
/// 0..255 as UTF-8 bytes. Raises YamlTypeError "expected-str-or-bytes" for
/// anything else and YamlParseError "invalid-utf8" for bytes that are not
/// UTF-8. A str comes back as a borrowed view (`borrowed`); bytes as an owned
/// text.
struct ArgumentText {
  tree::SharedText owned;
  std::string_view borrowed;
  bool is_owned = false;
};
ArgumentText text_from_str_or_bytes(PyObject* obj);

/// The whole file at `path` as UTF-8; raises OSError "file-read-error".
tree::SharedText text_from_file(std::string_view path);

/// Why bytes are not UTF-8, in the form the "invalid-utf8" message shows
/// ("invalid utf-8 sequence of 1 bytes from index 0", "incomplete utf-8 byte
/// sequence from index 3"); empty when they are valid.
std::string utf8_error_detail(std::string_view bytes);

/// Builds one document (the last of the text) detached and wraps it.
Ref parse_document(const ArgumentText& text, const tree::LoadOptions& options);
/// Builds every document of the text detached; a list of documents that
/// all share the one source text.
Ref parse_documents(const ArgumentText& text, const tree::LoadOptions& options);

inline ArgumentText borrowed_text(std::string_view text) { return {{}, text, false}; }
inline ArgumentText owned_text(tree::SharedText text) { return {std::move(text), {}, true}; }

}  // namespace korvel::py
