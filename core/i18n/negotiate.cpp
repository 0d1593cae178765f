// Language negotiation from locale names and detection from the environment.
// See korvel/i18n/negotiate.h.
#include "korvel/i18n/negotiate.h"

#include <cstdlib>
#include <vector>

#include "common/unicode_space.h"
#include "common/utf8_decode.h"
#include "korvel/common/unicode_lower.h"
#include "korvel/i18n/catalog.h"

namespace korvel::i18n {
namespace {

using korvel::detail::is_valid_utf8;
using korvel::detail::trim_unicode_space;

// The supported code a single locale selects, if any.
std::optional<Language> match_locale(std::string_view locale) noexcept {
  if (std::optional<Language> exact = language_from_code(locale)) return exact;
  const std::string_view primary = locale.substr(0, locale.find('-'));
  if (primary.size() <= 2 && language_code(Language::En).starts_with(primary)) {
    return Language::En;
  }
  if (primary.size() <= 5) {
    for (Language lang : {Language::ZhCn, Language::JaJp, Language::KoKr}) {
      if (language_code(lang).starts_with(primary)) return lang;
    }
  }
  return std::nullopt;
}

template <typename Text>
std::string_view negotiate(std::span<const Text> locales, std::string_view default_code) noexcept {
  for (const Text& locale : locales) {
    if (std::optional<Language> lang = match_locale(locale)) return language_code(*lang);
  }
  return language_code(language_from_code(default_code).value_or(Language::En));
}

// The variables that may name the message language, most specific first.
constexpr const char* kLanguageVariables[] = {"PYI18N", "LANGUAGE", "LC_ALL", "LC_MESSAGES",
                                              "LANG"};

// Splits a variable's value into trimmed, lower-cased, non-empty locales.
std::vector<std::string> split_locales(std::string_view value) {
  std::vector<std::string> locales;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t sep = value.find_first_of(":,", pos);
    const std::string_view piece = trim_unicode_space(value.substr(pos, sep - pos));
    std::string lowered = detail::to_lower(piece);
    if (!lowered.empty()) locales.push_back(std::move(lowered));
    if (sep == std::string_view::npos) break;
    pos = sep + 1;
  }
  return locales;
}

}  // namespace

std::string_view negotiate_language(std::span<const std::string_view> locales,
                                    std::string_view default_code) noexcept {
  return negotiate(locales, default_code);
}

std::string_view negotiate_language(std::span<const std::string> locales,
                                    std::string_view default_code) noexcept {
  return negotiate(locales, default_code);
}

std::string_view detect_language(const EnvLookup& lookup) {
  for (const char* name : kLanguageVariables) {
    const std::optional<std::string> value = lookup(name);
    if (!value || value->empty() || *value == "C" || *value == "POSIX") continue;
    if (!is_valid_utf8(*value)) continue;
    const std::vector<std::string> locales = split_locales(*value);
    return negotiate_language(std::span<const std::string>(locales), "en");
  }
  return language_code(Language::En);
}

std::string_view detect_language() {
  return detect_language([](const char* name) -> std::optional<std::string> {
    // getenv is safe against other readers; like every reader of the
    // environment it relies on nobody calling setenv at the same moment.
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
  });
}

}  // namespace korvel::i18n
