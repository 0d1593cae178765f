/*
 * Converts the loading arguments one call supplied into a LoadRequest, then turns that into
 * tree::LoadOptions. Only the arguments that were given are converted, one at a time in signature
 * order, so the first bad one raises. Those not given keep the field defaults.
 */
#include "load/load_request.h"

#include "load/schema_lookup.h"

namespace korvel::py {

namespace {

void read_load_param(const char* function, LoadParam param, PyObject* value, LoadRequest& request) {
  // The keyword is passed to each converter so its error names the parameter.
  const char* name = load_param_name(param);
  switch (param) {
    case LoadParam::ResolveMerges:
      request.resolve_merges = to_bool(function, name, value);
      return;
    case LoadParam::Schema:
      // The schema name stays a view of the caller's argument and is looked up only by options().
      request.schema = to_utf8(function, name, value);
      return;
    case LoadParam::MaxDepth:
      request.max_depth = to_u64(function, name, value);
      return;
    case LoadParam::AllowDuplicateKeys:
      request.allow_duplicate_keys = to_bool(function, name, value);
      return;
  }
}

}  // namespace

LoadRequest read_load_request(const char* function, const LoadParam* params,
                              PyObject* const* values, size_t count) {
  LoadRequest request;
  for (size_t i = 0; i < count; ++i) {
    // A null value means the argument was not given, so its field keeps its default.
    if (values[i] != nullptr) read_load_param(function, params[i], values[i], request);
  }
  return request;
}

tree::LoadOptions LoadRequest::options() const {
  // Lenient matching is used, the same name rules the loading functions use.
  return options(lookup_schema(schema, schema::SchemaNameMatch::Lenient));
}

tree::LoadOptions LoadRequest::options(schema::SchemaHandle selected) const {
  tree::LoadOptions options;
  options.resolve_merges = resolve_merges;
  options.schema = std::move(selected);
  options.max_depth = max_depth;
  options.allow_duplicate_keys = allow_duplicate_keys;
  return options;
}

}  // namespace korvel::py
