// parse_stream: the parse events of a whole text, to a callback or through a
// `StreamIterator`.
#include <cstring>
#include <string>

#include "binding/args.h"
#include "binding/core_error.h"
#include "binding/function.h"
#include "binding/threads.h"
#include "korvel/stream/event_record.h"
#include "load/input_text.h"
#include "stream/record_dict.h"
#include "stream/stream_functions.h"
#include "stream/stream_iterator.h"

namespace korvel::py {

namespace {

// Matches the type by its tp_name string alone, so NumPy is never imported here; both spellings of
// the NumPy scalar bool's name are accepted.
bool is_numpy_bool(PyObject* obj) {
  const char* name = Py_TYPE(obj)->tp_name;
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

// Whether the callback asked for more records. Only a bool (or a NumPy bool)
// is an answer; anything else is a TypeError rather than a guess.
bool wants_more(PyObject* answer) {
  if (answer == Py_True) return true;
  if (answer == Py_False) return false;
  // A failing truth test throws through require_status instead of being read as an answer.
  if (is_numpy_bool(answer)) return require_status(PyObject_IsTrue(answer)) != 0;
  raise(PyExc_TypeError, std::string("on_event must return bool, not ") + type_name(answer));
}

PyObject* parse_stream(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {
        {"yaml"}, {"on_event", Param::Optional}, {"max_depth", Param::Optional}};
    auto [yaml, on_event, depth_obj] =
        parse_arguments("parse_stream", kParams, args, nargs, kwnames);
    // An omitted max_depth means 1000, the same default the docstring shows.
    const uint64_t max_depth =
        depth_obj ? to_u64("parse_stream", "max_depth", depth_obj) : uint64_t{1000};
    InputText input = text_from_str_or_bytes(yaml);
    // The view points into `input`, which lives for the whole call, including the detached parse
    // below.
    const std::string_view text = input.is_owned ? input.owned.view() : input.borrowed;
    // Every record is collected before any is handed out, with the interpreter released meanwhile;
    // so a parse error anywhere in the text is raised before the callback sees a single event.
    auto collected = run_detached([&] { return stream::collect_event_records(text, max_depth); });
    if (!collected.ok()) {
      const SourceText shown{text};
      // The error is raised with the source text at hand, and with the depth limit, which is named
      // in a depth failure.
      raise_core_error(collected.error(), max_depth, &shown);
    }
    std::vector<stream::EventRecord> records = std::move(collected).value();
    // With no callback, the iterator takes ownership of the records and builds their dicts only as
    // it is advanced.
    if (on_event == nullptr || on_event == Py_None) {
      return wrap_stream_iterator(std::move(records)).release();
    }
    // Each dict is built just before its call; a callback answering False stops the loop, and an
    // exception from the callback leaves through require_ref.
    for (const stream::EventRecord& record : records) {
      Ref dict = record_to_dict(record);
      Ref answer = require_ref(PyObject_CallOneArg(on_event, dict.get()));
      if (!wants_more(answer.get())) break;
    }
    Py_RETURN_NONE;
  });
}

}  // namespace

PyMethodDef kStreamFunctions[] = {
    fastcall_method("parse_stream", parse_stream,
                    "parse_stream($module, /, yaml, on_event=None, max_depth=1000)\n--\n\n"
                    "Event-stream parsing. With `on_event` callback, consumes events and returns "
                    "`None`. Otherwise returns a lazy `StreamIterator`."),
    fastcall_method("safe_load_iter", safe_load_iter,
                    "safe_load_iter($module, /, source, schema='core', max_depth=1000, "
                    "allow_duplicate_keys=False)\n--\n\n"
                    "Yield the documents of a YAML file (a path or a file object with `read`) "
                    "one at a time, each as `safe_loads` gives it, reading the input in chunks."),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace korvel::py
