// The message language: one process-wide current language that every message
// lookup reads, and one record per thread that reports what that thread last
// chose.
//
// Both start as English. `set_language` is the only writer of either: it sets
// the calling thread's record and the process-wide language together. Other
// threads keep their own records, so after `set_language("ja-JP")` on one
// thread every thread's messages are Japanese while `get_language()` on the
// other threads still answers "en".
//
// Nothing here locks or allocates on the read side; see language.cpp for why
// a single atomic byte is enough.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "korvel/i18n/catalog.h"

namespace korvel::i18n {

/// The process-wide current language (one atomic load).
[[nodiscard]] Language current_language() noexcept;

/// Makes `code` the calling thread's language and the process-wide language
/// when it is exactly one of "en", "zh-CN", "ja-JP", "ko-KR" (byte for byte,
/// case-sensitive) and returns true. Otherwise returns false and changes
/// nothing; the caller reports `unsupported_language_message(code)`.
[[nodiscard]] bool set_language(std::string_view code) noexcept;

/// The calling thread's language record: the code last passed successfully to
/// `set_language` on this thread, "en" before that. Static storage.
[[nodiscard]] std::string_view get_language() noexcept;

/// The four supported codes in listing order ("en", "zh-CN", "ja-JP",
/// "ko-KR"). Static storage.
[[nodiscard]] std::span<const std::string_view> list_languages() noexcept;

/// The supported codes formatted for users: ["en", "zh-CN", "ja-JP", "ko-KR"].
[[nodiscard]] std::string supported_languages_text();

/// The "unsupported-language" message for the rejected argument `code`, in the
/// current language. `set_language` changes nothing when it refuses a code, so
/// calling this right after a refusal composes the message in the language that
/// was current before the call.
[[nodiscard]] std::string unsupported_language_message(std::string_view code);

}  // namespace korvel::i18n
