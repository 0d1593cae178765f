// Choosing a supported language from locale names: from a caller's list
// (`negotiate_language`) or from the process environment (`detect_language`).
// Both only report a code; neither changes the current language.
//
// Negotiation walks the locales in order and the first one that matches wins:
//   * a locale that is exactly a supported code gives that code;
//   * otherwise its primary part (the text before the first "-") is matched
//     as a prefix: up to 2 bytes against "en", then up to 5 bytes against
//     "zh-CN", "ja-JP", "ko-KR" in that order. So "en-US" -> "en", "zh-TW" ->
//     "zh-CN", "ko" -> "ko-KR", "z" -> "zh-CN", "" and "-CN" -> "en", while
//     "ZH-CN" and "ja_JP" match nothing (comparison is case-sensitive).
// When nothing matches, the default is used if it is exactly a supported
// code, else "en".
//
// Detection reads PYI18N, LANGUAGE, LC_ALL, LC_MESSAGES, LANG in that order.
// A variable that is unset, empty, not valid UTF-8, "C" or "POSIX" is skipped;
// the first one left decides alone. Its value is split at ":" and ",", each
// piece trimmed of white space and lower-cased, and the pieces negotiated
// with the default "en". Lower-casing means a region never matches exactly:
// "zh-CN" becomes "zh-cn" and wins through its primary part "zh", while
// "ja_JP.UTF-8" becomes "ja_jp.utf-8", whose primary part matches nothing.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvel::i18n {

/// The negotiated code (static storage) for `locales`, tried in order, with
/// `default_code` as the fallback.
[[nodiscard]] std::string_view negotiate_language(std::span<const std::string_view> locales,
                                                  std::string_view default_code = "en") noexcept;
[[nodiscard]] std::string_view negotiate_language(std::span<const std::string> locales,
                                                  std::string_view default_code = "en") noexcept;

/// Reads one environment variable: its raw bytes, or nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

/// The language the environment asks for, read through `lookup` (static
/// storage).
[[nodiscard]] std::string_view detect_language(const EnvLookup& lookup);

/// The language the process environment asks for, read with std::getenv.
[[nodiscard]] std::string_view detect_language();

}  // namespace korvel::i18n
