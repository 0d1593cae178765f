// Lower-casing of UTF-8 text: locale names read from the environment, and
// the names schemas are registered and looked up under.
#pragma once

#include <string>
#include <string_view>

namespace korvel::detail {

/// Full lower-casing of valid UTF-8 `text`, including the one-to-many mapping
/// of U+0130 and the final form of capital sigma at the end of a word.
///
/// Limit: the mapping table covers Basic Latin, Latin-1, Latin Extended-A and
/// -B, Latin Extended Additional, Greek and Coptic, Greek Extended, Cyrillic
/// and its Supplement, Armenian, Georgian, Cherokee, Deseret, the letter-like
/// Ohm, Kelvin and Angstrom signs, Roman numerals, circled letters and the
/// full-width Latin letters. Capitals of other scripts (Glagolitic, Coptic,
/// Latin Extended-C/D/E and other rarer blocks) pass through unchanged.
/// Locale and schema names are ASCII in practice; the wider table keeps a
/// stray non-ASCII name from turning into a spurious match.
[[nodiscard]] std::string to_lower(std::string_view text);

}  // namespace korvel::detail
