// get_language, set_language, list_languages, detect_language,
// negotiate_language: thin wrappers over the core's language selection.
#include "korvel/i18n/language.h"

#include <string>
#include <vector>

#include "binding/args.h"
#include "binding/function.h"
#include "functions/functions.h"
#include "korvel/i18n/negotiate.h"

namespace korvel::py {

namespace {

// The str is built from an explicit length rather than a NUL terminator, so views that are not
// terminated work; require guards against a null result.
PyObject* unicode(std::string_view text) {
  return require(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

PyObject* get_language(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    // The parameter list is empty, so any argument is rejected.
    parse_arguments_into("get_language", nullptr, 0, args, nargs, kwnames, nullptr);
    return unicode(i18n::get_language());
  });
}

PyObject* set_language(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"lang"}};
    auto [lang_obj] = parse_arguments("set_language", kParams, args, nargs, kwnames);
    // The view points into the UTF-8 buffer of lang_obj, which stays valid for this call, so no
    // copy is needed.
    std::string_view lang = to_utf8("set_language", "lang", lang_obj);
    // A false return means the code is not supported; the error message is built from the code the
    // caller gave.
    if (!i18n::set_language(lang))
      raise(PyExc_ValueError, i18n::unsupported_language_message(lang));
    Py_RETURN_NONE;
  });
}

PyObject* list_languages(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    parse_arguments_into("list_languages", nullptr, 0, args, nargs, kwnames, nullptr);
    auto codes = i18n::list_languages();
    // Each slot is filled by PyList_SET_ITEM, which steals the new str. If unicode throws
    // part-way, the Ref frees the partial list.
    Ref list = require_ref(PyList_New(static_cast<Py_ssize_t>(codes.size())));
    for (size_t i = 0; i < codes.size(); ++i)
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), unicode(codes[i]));
    return list.release();
  });
}

PyObject* detect_language(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    parse_arguments_into("detect_language", nullptr, 0, args, nargs, kwnames, nullptr);
    return unicode(i18n::detect_language());
  });
}

PyObject* negotiate_language(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"user_locales"}, {"default", Param::Optional}};
    auto [locales_obj, default_obj] =
        parse_arguments("negotiate_language", kParams, args, nargs, kwnames);
    // The locales are converted up front into owned strings, so negotiation works on plain C++
    // text, kept in the caller's order.
    std::vector<std::string> locales =
        to_str_list("negotiate_language", "user_locales", locales_obj);
    // An omitted default gives "en", matching default='en' in the signature line.
    std::string_view fallback =
        default_obj == nullptr ? "en" : to_utf8("negotiate_language", "default", default_obj);
    // The span views the vector without copying it.
    return unicode(i18n::negotiate_language(std::span<const std::string>(locales), fallback));
  });
}

}  // namespace

// The signature text before "--" in each docstring is what Python's inspect module reports as the
// function's parameters.
PyMethodDef kLanguageFunctions[] = {
    fastcall_method("detect_language", detect_language,
                    "detect_language($module, /)\n--\n\nDetect the system default language."),
    fastcall_method("get_language", get_language,
                    "get_language($module, /)\n--\n\nReturn the current error message language."),
    fastcall_method("list_languages", list_languages,
                    "list_languages($module, /)\n--\n\nList supported language codes."),
    fastcall_method("negotiate_language", negotiate_language,
                    "negotiate_language($module, /, user_locales, default='en')\n--\n\n"
                    "Negotiate a language from user locale list and default."),
    fastcall_method("set_language", set_language,
                    "set_language($module, /, lang)\n--\n\nSet the error message language."),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace korvel::py
