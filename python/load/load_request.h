// The loading parameters, parsed once for every loading entry point.
//
// Each entry point declares its signature as its own leading parameters
// followed by the loading parameters it takes:
//
//   static constexpr auto kSignature =
//       load_signature({Param{"yaml"}}, {LoadParam::Schema, LoadParam::MaxDepth});
//   auto call = parse_load_arguments("safe_load", kSignature, args, nargs, kwnames);
//   std::string_view text = to_utf8("safe_load", "yaml", call.own(0));
//   tree::LoadOptions options = call.request("safe_load").options();
//
// The loading arguments are converted only when `request` is called, so an
// entry point reports a bad argument of its own first, as its signature
// lists it. A loading parameter that was not given keeps its default (the
// initial value of its `LoadRequest` field, the one the text signatures show).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "binding/args.h"
#include "korvel/schema/schema.h"
#include "korvel/tree/load_options.h"

namespace korvel::py {

/// The loading parameters, in the order signatures list them.
enum class LoadParam : uint8_t { ResolveMerges, Schema, MaxDepth, AllowDuplicateKeys };

/// The keyword of a loading parameter.
constexpr const char* load_param_name(LoadParam param) {
  switch (param) {
    case LoadParam::ResolveMerges:
      return "resolve_merges";
    case LoadParam::Schema:
      return "schema";
    case LoadParam::MaxDepth:
      return "max_depth";
    case LoadParam::AllowDuplicateKeys:
      return "allow_duplicate_keys";
  }
  return "";
}

/// The loading arguments of one call, converted.
struct LoadRequest {
  bool resolve_merges = true;
  /// The schema name as given (a view of the caller's argument, valid for
  /// the call); looked up by `options()` or by the caller.
  std::string_view schema = "core";
  uint64_t max_depth = 1000;
  bool allow_duplicate_keys = false;

  /// The build options, the schema name looked up as loading functions do
  /// (built-in names in any case and their aliases, then registered custom
  /// schemas). Raises YamlTypeError "Unsupported schema ..." when unknown.
  tree::LoadOptions options() const;
  /// The build options with `schema` already selected by the caller.
  tree::LoadOptions options(schema::SchemaHandle schema) const;
};

/// Converts the given loading arguments (`values[i]` for `params[i]`, null
/// when not given) in order; raises the TypeError or OverflowError of the
/// first bad one, naming `function`.
LoadRequest read_load_request(const char* function, const LoadParam* params,
                              PyObject* const* values, size_t count);

/// An entry point's parameters: `kOwn` of its own, then `kLoad` loading ones
/// (all optional).
template <size_t kOwn, size_t kLoad>
struct LoadSignature {
  std::array<Param, kOwn + kLoad> params;
  std::array<LoadParam, kLoad> load;
};

namespace detail {

template <size_t kOwn, size_t kLoad>
constexpr LoadSignature<kOwn, kLoad> make_load_signature(const Param* own,
                                                         const LoadParam (&load)[kLoad]) {
  LoadSignature<kOwn, kLoad> signature{};
  for (size_t i = 0; i < kOwn; ++i) signature.params[i] = own[i];
  for (size_t i = 0; i < kLoad; ++i) {
    signature.params[kOwn + i] = Param{load_param_name(load[i]), Param::Optional};
    signature.load[i] = load[i];
  }
  return signature;
}

}  // namespace detail

template <size_t kOwn, size_t kLoad>
constexpr LoadSignature<kOwn, kLoad> load_signature(const Param (&own)[kOwn],
                                                    const LoadParam (&load)[kLoad]) {
  return detail::make_load_signature<kOwn, kLoad>(own, load);
}

/// A signature of loading parameters only.
template <size_t kLoad>
constexpr LoadSignature<0, kLoad> load_signature(const LoadParam (&load)[kLoad]) {
  return detail::make_load_signature<0, kLoad>(nullptr, load);
}

/// The arguments of one call to an entry point.
template <size_t kOwn, size_t kLoad>
class LoadArguments {
 public:
  explicit LoadArguments(const LoadSignature<kOwn, kLoad>& signature) : load_(signature.load) {}

  /// The entry point's own argument `i`, borrowed from the call; null when
  /// an optional one was not given.
  PyObject* own(size_t i) const { return values_[i]; }
  /// Converts the loading arguments (see `read_load_request`).
  LoadRequest request(const char* function) const {
    return read_load_request(function, load_.data(), values_.data() + kOwn, kLoad);
  }

  PyObject** values() { return values_.data(); }

 private:
  std::array<LoadParam, kLoad> load_;
  std::array<PyObject*, kOwn + kLoad> values_{};
};

/// Parses a METH_FASTCALL | METH_KEYWORDS call; raises CPython-style
/// argument errors (see binding/args.h).
template <size_t kOwn, size_t kLoad>
LoadArguments<kOwn, kLoad> parse_load_arguments(const char* function,
                                                const LoadSignature<kOwn, kLoad>& signature,
                                                PyObject* const* args, Py_ssize_t nargs,
                                                PyObject* kwnames) {
  LoadArguments<kOwn, kLoad> call(signature);
  parse_arguments_into(function, signature.params.data(), kOwn + kLoad, args, nargs, kwnames,
                       call.values());
  return call;
}

/// As `parse_load_arguments`, for the (args tuple, kwargs dict) calling
/// convention of tp_new.
template <size_t kOwn, size_t kLoad>
LoadArguments<kOwn, kLoad> parse_tuple_load_arguments(const char* function,
                                                      const LoadSignature<kOwn, kLoad>& signature,
                                                      PyObject* args, PyObject* kwargs) {
  LoadArguments<kOwn, kLoad> call(signature);
  parse_tuple_arguments_into(function, signature.params.data(), kOwn + kLoad, args, kwargs,
                             call.values());
  return call;
}

}  // namespace korvel::py
