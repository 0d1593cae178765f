// The message catalogue: every error text the library composes itself, in
// four languages.
//
// Design: the catalogue is constant data compiled into the binary. Each of
// the 29 message keys carries its template in all four languages, and the
// keys are kept in byte order so a lookup is a binary search over 29
// `string_view`s. Nothing is built at run time, so there is no one-time
// initialisation, no lock and no allocation; every view handed out points
// into static storage and stays valid for the life of the process.
//
// Templates are UTF-8 and may hold `%{name}` placeholders (see translate.h).
//
//   find_template(Language::JaJp, "duplicate-key")  ->  "重複したキー：%{key}"
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace korvel::i18n {

/// A supported message language. The enumerator order is the order in which
/// the languages are listed to users.
enum class Language : uint8_t { En, ZhCn, JaJp, KoKr };

inline constexpr std::size_t kLanguageCount = 4;

/// The four languages in their listing order.
inline constexpr std::array<Language, kLanguageCount> kLanguages = {Language::En, Language::ZhCn,
                                                                    Language::JaJp, Language::KoKr};

/// The language codes, indexed by Language.
inline constexpr std::array<std::string_view, kLanguageCount> kLanguageCodes = {"en", "zh-CN",
                                                                                "ja-JP", "ko-KR"};

/// The language code of `lang`; the view points to static storage.
[[nodiscard]] constexpr std::string_view language_code(Language lang) noexcept {
  return kLanguageCodes[static_cast<std::size_t>(lang)];
}

/// The language whose code is exactly `code` (byte for byte, case-sensitive);
/// nullopt for anything else, including "ja-jp" or "ja".
[[nodiscard]] std::optional<Language> language_from_code(std::string_view code) noexcept;

/// Every message key, in byte order. Static storage.
[[nodiscard]] std::span<const std::string_view> message_keys() noexcept;

/// The template of `key` in `lang`; nullopt when `key` is not a message key.
[[nodiscard]] std::optional<std::string_view> find_template(Language lang,
                                                            std::string_view key) noexcept;

/// The template of `key` for an arbitrary language code. When `code` has no
/// table, the code is shortened at its last "-" (dropping a private-use "-x"
/// left dangling at the end as well) and the lookup repeated while a "-"
/// remains, so "ja-JP-x-kana" finds the "ja-JP" table. nullopt when no table
/// along the way holds the key.
[[nodiscard]] std::optional<std::string_view> find_template(std::string_view code,
                                                            std::string_view key) noexcept;

}  // namespace korvel::i18n
