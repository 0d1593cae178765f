/*
 * load_one and load_all follow the same order. They wrap the caller's text without copying, build
 * the tree or trees detached from the interpreter, and raise the core error with max_depth if the
 * build failed. They then convert the result attached, under the same schema the build used. Only
 * load_one runs apply_tag_handlers between the build and the conversion, while schema_from_name
 * and load_options prepare their inputs.
 */
#include "functions/load_common.h"

#include <string>

#include "binding/core_error.h"
#include "binding/error.h"
#include "binding/exceptions.h"
#include "binding/threads.h"
#include "convert/to_python.h"
#include "korvel/tree/build.h"

namespace korvel::py {

schema::SchemaHandle schema_from_name(std::string_view name) {
  schema::SchemaLookup lookup = schema::resolve_schema_name(name);
  if (!lookup.ok()) {
    // For the name "yml" with one custom schema "mine", the message reads "Unsupported schema
    // 'yml'. Supported: core, json, failsafe, yaml1.1, 'mine'"; only custom names are quoted.
    std::string message = "Unsupported schema '" + lookup.name +
                          "'. Supported: core, json, failsafe, yaml1.1";
    for (const std::string& custom : lookup.custom_names) message += ", '" + custom + "'";
    raise(ExceptionKind::Type, message);
  }
  return lookup.schema;
}

tree::LoadOptions load_options(bool resolve_merges, schema::SchemaHandle schema,
                               uint64_t max_depth, bool allow_duplicate_keys) {
  tree::LoadOptions options;
  options.resolve_merges = resolve_merges;
  options.schema = std::move(schema);
  options.max_depth = max_depth;
  options.allow_duplicate_keys = allow_duplicate_keys;
  return options;
}

void apply_tag_handlers(tree::Tree&) {
  // No tag handlers can be registered yet, so every tree passes unchanged.
}

Ref load_one(std::string_view text, const tree::LoadOptions& options) {
  // The tree only lives for this call, so it may point into the caller's
  // buffer instead of copying the text.
  tree::SharedText source = tree::SharedText::from_static(text);
  // The lambda touches no Python object, and source must stay valid until it returns.
  auto built = run_detached([&] { return tree::build_document(source, options); });
  if (!built.ok()) raise_core_error(built.error(), options.max_depth);
  apply_tag_handlers(built.value());
  return tree_to_python(built.value(), options.schema);
}

Ref load_all(std::string_view text, const tree::LoadOptions& options) {
  tree::SharedText source = tree::SharedText::from_static(text);
  auto built = run_detached([&] { return tree::build_documents(source, options); });
  if (!built.ok()) raise_core_error(built.error(), options.max_depth);
  return trees_to_python(built.value(), options.schema);
}

}  // namespace korvel::py
