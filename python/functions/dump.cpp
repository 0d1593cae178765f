// safe_dump, from_dict, dump_file, from_json: producing YAML text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "binding/args.h"
#include "binding/error_report.h"
#include "binding/exceptions.h"
#include "binding/function.h"
#include "binding/int_digit_limit.h"
#include "binding/threads.h"
#include "binding/write_all.h"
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

// Writes all of `text` to the open file `fd`, then, with `sync`, syncs it.
// Returns 0, or the errno of the failure.
int write_and_sync(int fd, std::string_view text, bool sync) {
  if (const int error = write_all(fd, text)) return error;
  while (sync && ::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Replaces the file at `path` by one holding `text`, or creates it: the text
// goes to a new file in the same folder, which is synced and renamed over
// the target, so that a failure part-way (a full disk, a size limit) leaves
// the old file byte for byte. A symbolic link is followed, so the link stays
// a link; an existing file's permission bits are kept. Returns 0, or the
// errno of the failure. Touches no Python object: it runs detached.
int replace_file(const std::string& path, std::string_view text) {
  std::string target = path;
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    target = resolved;
    std::free(resolved);
  }
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    // A device or a FIFO is written in place: it cannot be replaced.
    int fd;
    do {
      fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    const int error = write_and_sync(fd, text, false);
    ::close(fd);
    return error;
  }
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0; ++attempt) {
    temp = folder + (slash == std::string::npos ? "/" : "") + "." + base + ".tmp-" +
           std::to_string(::getpid()) + "-" + std::to_string(attempt);
    // Mode 0666 less the umask, as a file the target path would get.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST && errno != EINTR) return errno;
    if (attempt > 1000) return EEXIST;
  }
  int error = 0;
  if (exists && ::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
  if (error == 0) error = write_and_sync(fd, text, true);
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temp.c_str());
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
    if (int error = run_detached([&] { return replace_file(path, text); })) {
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
      raise_reported(ExceptionKind::Parse,
                     i18n::translate("json-parse-error", {{"detail", parsed.error().describe()}}),
                     diagnostics::report_at_offset(parsed.error().offset, SourceText{text}));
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
                    "Serialize a Python object to YAML and write to a file.\n\n"
                    "The text goes to a new file in the target's folder, which must be\n"
                    "writable, and replaces the target once complete: a failure leaves an\n"
                    "existing file as it was. A symbolic link is followed and stays a link;\n"
                    "the file's permission bits are kept. A hard link to the old file keeps\n"
                    "the old content."),
    fastcall_method("from_dict", from_dict,
                    "from_dict($module, /, data)\n--\n\n"
                    "Convert a Python dict/list to a YAML string (auto-selects block/flow style)."),
    fastcall_method(
        "from_json", from_json,
        "from_json($module, /, json_str)\n--\n\nConvert a JSON string to a YAML string.\n\n"
        "Reads standard JSON, so it refuses a few texts json.loads takes: NaN,\n"
        "Infinity and -Infinity, numbers beyond the double range (1e400),\n"
        "lone surrogate escapes (\"\\ud800\"), and nesting deeper than 128\n"
        "levels. Integers keep every digit."),
    fastcall_method(
        "safe_dump", safe_dump,
        "safe_dump($module, /, data)\n--\n\nSerialize a Python dict/list to a YAML string.\n\n"
        "A list or dict found in several places (the same object) is written\n"
        "once with an anchor (&id1, &id2, ...) and as an alias (*id1) at every\n"
        "later place; one that contains itself raises YamlMaxDepthError."),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace korvel::py
