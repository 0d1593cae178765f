// safe_dump, from_dict, dump_file, from_json: producing YAML text.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "binding/args.h"
#include "binding/exceptions.h"
#include "binding/function.h"
#include "binding/int_digit_limit.h"
#include "binding/threads.h"
#include "convert/from_python.h"
#include "convert/strings.h"
#include "functions/functions.h"
#include "korvel/emit/emitter.h"
#include "korvel/emit/scalar_writer.h"
#include "korvel/i18n/translate.h"
#include "korvel/json/reader.h"
#include "korvel/json/to_tree.h"

namespace korvel::py {

namespace {

PyObject* dump_to_str(const char* name, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"data"}};
    auto [data] = parse_arguments(name, kParams, args, nargs, kwnames);
    return new_str(dump_python(data, false));
  });
}

PyObject* safe_dump(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return dump_to_str("safe_dump", args, nargs, kwnames);
}

PyObject* from_dict(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return dump_to_str("from_dict", args, nargs, kwnames);
}

// Writes all of `text` to `path` (created or truncated). Returns 0, or the
// errno of the failure.
int write_whole_file(const std::string& path, std::string_view text) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int error = 0;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;  // a write that makes no progress is an error
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

PyObject* dump_file(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"data"}, {"path"}};
    auto [data, path_obj] = parse_arguments("dump_file", kParams, args, nargs, kwnames);
    const std::string path = to_path("dump_file", "path", path_obj);
    // The text is complete before the file is opened: data that cannot be
    // serialised leaves an existing file untouched.
    std::string text = dump_python(data, false);
    // Writing may wait (a full pipe, a slow disk): other threads go on.
    if (int error = run_detached([&] { return write_whole_file(path, text); })) {
      raise(PyExc_OSError, i18n::translate("file-write-error", {{"detail", std::strerror(error)}}));
    }
    Py_RETURN_NONE;
  });
}

PyObject* from_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Param kParams[] = {{"json_str"}};
    auto [json_obj] = parse_arguments("from_json", kParams, args, nargs, kwnames);
    std::string_view text = to_utf8("from_json", "json_str", json_obj);
    json::ParseResult parsed = json::parse(text, int_digit_limit_for(text.size()));
    if (!parsed.ok()) {
      raise(ExceptionKind::Parse,
            i18n::translate("json-parse-error", {{"detail", parsed.error().describe()}}));
    }
    tree::Tree tree =
        json::to_tree(parsed.value(), [](std::string_view s) { return emit::needs_quotes(s); });
    // The reader's nesting limit (128) is far below the emitter's (1000).
    auto emitted = emit::emit_document(tree, tree.root());
    if (!emitted.ok()) {
      raise(ExceptionKind::Serialize, emitted.error().text());
    }
    return new_str(emitted.value());
  });
}

}  // namespace

PyMethodDef kDumpFunctions[] = {
    fastcall_method("dump_file", dump_file,
                    "dump_file($module, /, data, path)\n--\n\n"
                    "Serialize a Python object to YAML and write to a file."),
    fastcall_method("from_dict", from_dict,
                    "from_dict($module, /, data)\n--\n\n"
                    "Convert a Python dict/list to a YAML string (auto-selects block/flow style)."),
    fastcall_method(
        "from_json", from_json,
        "from_json($module, /, json_str)\n--\n\nConvert a JSON string to a YAML string."),
    fastcall_method(
        "safe_dump", safe_dump,
        "safe_dump($module, /, data)\n--\n\nSerialize a Python dict/list to a YAML string."),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace korvel::py
