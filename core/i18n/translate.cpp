// Template lookup and placeholder substitution. See korvel/i18n/translate.h.
#include "korvel/i18n/translate.h"

#include "korvel/i18n/language.h"

namespace korvel::i18n {
namespace {

// Linear scan; when two arguments share a name the first one wins, and nullptr leaves the
// placeholder as written.
const MessageArg* find_arg(std::span<const MessageArg> args, std::string_view name) noexcept {
  for (const MessageArg& arg : args) {
    if (arg.first == name) return &arg;
  }
  return nullptr;
}

std::span<const MessageArg> as_span(MessageArgs args) noexcept {
  return {args.begin(), args.size()};
}

}  // namespace

std::string fill_template(std::string_view tmpl, std::span<const MessageArg> args) {
  std::string out;
  // Template length plus every argument's length is only an estimate, since an argument may be
  // used twice or not at all.
  std::size_t reserve = tmpl.size();
  for (const MessageArg& arg : args) reserve += arg.second.size();
  out.reserve(reserve);

  std::size_t pos = 0;
  while (pos < tmpl.size()) {
    const std::size_t open = tmpl.find("%{", pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = tmpl.find('}', open + 2);
    if (close == std::string_view::npos) break;  // unclosed: the rest is plain text
    out.append(tmpl, pos, open - pos);
    const std::string_view name = tmpl.substr(open + 2, close - open - 2);
    if (const MessageArg* arg = find_arg(args, name)) {
      out.append(arg->second);
    } else {
      // An unknown name is copied back with its braces, so «%{y}» with no argument y stays «%{y}».
      out.append(tmpl, open, close + 1 - open);
    }
    // Resuming after '}' means a substituted value is never scanned again, so a value holding
    // «%{x}» stays literal.
    pos = close + 1;
  }
  out.append(tmpl, pos);
  return out;
}

std::string translate(std::string_view key, MessageArgs args) {
  return translate(current_language(), key, as_span(args));
}

std::string translate(std::string_view key, std::span<const MessageArg> args) {
  return translate(current_language(), key, args);
}

std::string translate(Language lang, std::string_view key, MessageArgs args) {
  return translate(lang, key, as_span(args));
}

// When the key has no template, the key itself is filled and returned.
std::string translate(Language lang, std::string_view key, std::span<const MessageArg> args) {
  return fill_template(find_template(lang, key).value_or(key), args);
}

// Looks up the template by the code text rather than by a Language value.
std::string translate_for_code(std::string_view code, std::string_view key, MessageArgs args) {
  return fill_template(find_template(code, key).value_or(key), as_span(args));
}

}  // namespace korvel::i18n
