// Small UTF-8 text helpers for reading locale names from the environment:
// validation, white-space trimming and lower-casing. Internal to the i18n
// layer.
#pragma once

#include <string>
#include <string_view>

namespace korvel::i18n {

/// True when `text` is well-formed UTF-8: shortest-form sequences only, no
/// surrogate code points, nothing above U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

/// `text` without leading and trailing white space (the Unicode White_Space
/// characters: tab to carriage return, space, U+0085, U+00A0, U+1680,
/// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). `text` must be
/// valid UTF-8.
[[nodiscard]] std::string_view trim_white_space(std::string_view text) noexcept;

/// Full lower-casing of valid UTF-8 `text`, including the one-to-many mapping
/// of U+0130 and the final form of capital sigma at the end of a word.
///
/// Limit: the mapping table covers Basic Latin, Latin-1, Latin Extended-A and
/// -B, Latin Extended Additional, Greek and Coptic, Greek Extended, Cyrillic
/// and its Supplement, Armenian, Georgian, Cherokee, Deseret, the letter-like
/// Ohm, Kelvin and Angstrom signs, Roman numerals, circled letters and the
/// full-width Latin letters. Capitals of other scripts (Glagolitic, Coptic,
/// Latin Extended-C/D/E and other rarer blocks) pass through unchanged.
/// Locale names are ASCII in practice; the wider table keeps a stray non-ASCII
/// value from turning into a spurious match.
[[nodiscard]] std::string to_lower(std::string_view text);

}  // namespace korvel::i18n
