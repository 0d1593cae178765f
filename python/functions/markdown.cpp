// read_markdown and read_markdown_str: the YAML front matter of a Markdown
// text, loaded, and the body after it.
#include "binding/args.h"
#include "binding/function.h"
#include "convert/strings.h"
#include "functions/functions.h"
#include "korvel/front_matter/front_matter.h"
#include "load/input_text.h"
#include "load/load_request.h"
#include "load/pipeline.h"

namespace korvel::py {

namespace {

// Both markdown signatures take only schema and max_depth; allow_duplicate_keys is not among their
// options.
constexpr auto kStrSignature =
    load_signature({Param{"content"}}, {LoadParam::Schema, LoadParam::MaxDepth});
constexpr auto kFileSignature =
    load_signature({Param{"path"}}, {LoadParam::Schema, LoadParam::MaxDepth});

// (front matter, body) of `text`. The schema is looked up first, so an
// unknown name fails whatever the text holds.
PyObject* extract_front_matter(std::string_view text, const LoadRequest& request) {
  const tree::LoadOptions options = request.options();
  // split.header is an optional view, while split.body is always present and becomes the second
  // item of the tuple.
  const front_matter::Split split = front_matter::split_front_matter(text);
  // The header loads as safe_load loads a text, tag handlers aside.
  Ref header = Ref::borrow(Py_None);
  // Without a header no load runs, and None stays as the first item.
  if (split.header) {
    // The header view points into text, which outlives this call, so InputText::borrow needs no
    // copy.
    header = run_load(InputText::borrow(*split.header), options,
                      {LoadShape::Document, LoadOutput::Values, TagHandlers::Skip});
  }
  // The body becomes a str only after the header has loaded, so a header error raises before any
  // body object exists.
  Ref body = Ref::steal(new_str(split.body));
  // PyTuple_Pack takes its own references, and the two Refs drop theirs on return.
  return require(PyTuple_Pack(2, header.get(), body.get()));
}

PyObject* read_markdown_str(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    auto call = parse_load_arguments("read_markdown_str", kStrSignature, args, nargs, kwnames);
    // The view into content's buffer stays valid while call holds the argument.
    std::string_view text = to_utf8("read_markdown_str", "content", call.own(0));
    return extract_front_matter(text, call.request("read_markdown_str"));
  });
}

PyObject* read_markdown(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    auto call = parse_load_arguments("read_markdown", kFileSignature, args, nargs, kwnames);
    // This accepts str or os.PathLike and yields the path as a std::string for the file read.
    const std::string path = to_path("read_markdown", "path", call.own(0));
    // The request is built before the file is read, so any error it raises comes before file
    // access.
    const LoadRequest request = call.request("read_markdown");
    // Read detached; OSError with the system's text when it cannot be read.
    const tree::SharedText text = text_from_file(path);
    // text holds the file's contents and lives until this function returns, which covers the whole
    // front matter load.
    return extract_front_matter(text.view(), request);
  });
}

}  // namespace

// Both entries share extract_front_matter and differ only in where the text comes from.
PyMethodDef kMarkdownFunctions[] = {
    fastcall_method("read_markdown", read_markdown,
                    "read_markdown($module, /, path, schema='core', max_depth=1000)\n--\n\n"
                    "Read a Markdown file and extract YAML front matter, returning "
                    "`(frontmatter, body)`.\n\n"
                    "As read_markdown_str, with the text of the UTF-8 file at `path` (str or\n"
                    "os.PathLike); a file that cannot be read raises OSError."),
    fastcall_method("read_markdown_str", read_markdown_str,
                    "read_markdown_str($module, /, content, schema='core', max_depth=1000)\n"
                    "--\n\n"
                    "Extract YAML front matter from a Markdown string, returning "
                    "`(frontmatter, body)`.\n\n"
                    "The front matter opens with a line that is exactly `---` (after any\n"
                    "leading white space) and closes at the next line that is exactly `---`\n"
                    "or `...`; a `---` inside a line is text. The header loads as safe_load\n"
                    "would (tag handlers aside) under `schema` and `max_depth`; without a\n"
                    "closed, non-blank header the front matter is None and the body is the\n"
                    "whole text, its leading white space removed."),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace korvel::py
