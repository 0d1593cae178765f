// Composing a localised message: template lookup plus `%{name}` substitution.
//
// Substitution scans the template once, left to right. Each "%{" opens a
// placeholder whose name runs to the next "}"; the whole `%{name}` is
// replaced by the argument of that name. A placeholder whose name has no
// argument (or that is never closed) is copied as is. Argument texts are
// inserted verbatim: they are neither escaped nor scanned for placeholders.
// A key that is not in the catalogue is its own template.
//
//   translate(Language::En, "index-out-of-range", {{"index", "7"}, {"len", "3"}})
//     -> "Index 7 out of range (len=3)"
//
// Messages are composed only when an error is raised; none of these functions
// locks anything.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "korvel/i18n/catalog.h"

namespace korvel::i18n {

/// One (placeholder name, text) argument of a message. Both views need only
/// live for the duration of the call.
using MessageArg = std::pair<std::string_view, std::string_view>;
using MessageArgs = std::initializer_list<MessageArg>;

/// Fills the placeholders of `tmpl` from `args`. When a name occurs twice in
/// `args`, the first occurrence wins.
[[nodiscard]] std::string fill_template(std::string_view tmpl, std::span<const MessageArg> args);

/// The message for `key` in the process-wide current language (language.h).
/// The language is read once, so the whole message is in one language even
/// while another thread switches it.
[[nodiscard]] std::string translate(std::string_view key, MessageArgs args = {});
[[nodiscard]] std::string translate(std::string_view key, std::span<const MessageArg> args);

/// The message for `key` in an explicit language.
[[nodiscard]] std::string translate(Language lang, std::string_view key, MessageArgs args = {});
[[nodiscard]] std::string translate(Language lang, std::string_view key,
                                    std::span<const MessageArg> args);

/// The message for `key` under an arbitrary language code, with the fallback
/// of `find_template(code, key)`; the key itself when nothing is found.
[[nodiscard]] std::string translate_for_code(std::string_view code, std::string_view key,
                                             MessageArgs args = {});

}  // namespace korvel::i18n
