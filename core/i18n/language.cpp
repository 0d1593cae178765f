// The process-wide current language and the per-thread language records.
// See korvel/i18n/language.h.
#include "korvel/i18n/language.h"

#include <atomic>
#include <cstdint>

#include "korvel/i18n/translate.h"

namespace korvel::i18n {
namespace {

// The current language is only ever one of four fixed codes whose texts live
// in static storage, so it is stored as the Language index in one atomic byte
// rather than as a shared, swapped string. A reader does a single atomic load
// and then works with that one value for a whole message, so a message is
// never a mix of two languages; there is no string to release after a change,
// hence no reclamation scheme and nothing a reader could ever wait on. The
// byte is constant-initialised: no start-up order issue, no init guard.
// Release/acquire orders a switch before the lookups that observe it.
constinit std::atomic<uint8_t> g_current{static_cast<uint8_t>(Language::En)};
static_assert(std::atomic<uint8_t>::is_always_lock_free);

// Each thread's own record, written and read only by that thread. A plain
// byte needs no dynamic TLS initialisation and no destructor.
constinit thread_local Language t_record = Language::En;

}  // namespace

Language current_language() noexcept {
  return static_cast<Language>(g_current.load(std::memory_order_acquire));
}

bool set_language(std::string_view code) noexcept {
  const std::optional<Language> lang = language_from_code(code);
  if (!lang) return false;
  t_record = *lang;
  g_current.store(static_cast<uint8_t>(*lang), std::memory_order_release);
  return true;
}

std::string_view get_language() noexcept {
  return language_code(t_record);
}

std::span<const std::string_view> list_languages() noexcept {
  return kLanguageCodes;
}

std::string supported_languages_text() {
  std::string out = "[";
  for (std::size_t i = 0; i < kLanguageCodes.size(); ++i) {
    if (i != 0) out += ", ";
    out += '"';
    out += kLanguageCodes[i];
    out += '"';
  }
  out += ']';
  return out;
}

std::string unsupported_language_message(std::string_view code) {
  const std::string supported = supported_languages_text();
  return translate("unsupported-language", {{"lang", code}, {"supported", supported}});
}

}  // namespace korvel::i18n
