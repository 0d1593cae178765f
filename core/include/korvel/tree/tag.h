// Tags: the text form of a (handle, suffix) pair and the handle rewrite done
// when a tree is built.
#pragma once

#include <string>
#include <string_view>

namespace korvel::tree {

/// The standard tag prefix; a handle equal to it is stored as "!!".
inline constexpr std::string_view kStandardTagPrefix = "tag:yaml.org,2002:";

/// Handle as stored in the tree: the standard prefix becomes "!!".
inline std::string_view stored_tag_handle(std::string_view handle) {
  return handle == kStandardTagPrefix ? std::string_view("!!") : handle;
}

/// Text form of a tag, used wherever a tag is shown or looked up:
/// "!!"+suffix for the "!!" handle; "!" for the handle "!" with an empty
/// suffix; "!"+suffix for the handle "!"; "!" for an empty handle with
/// suffix "!"; "!<"+suffix+">" for any other empty-handle (verbatim) tag;
/// handle+suffix otherwise.
std::string tag_text(std::string_view handle, std::string_view suffix);

}  // namespace korvel::tree
