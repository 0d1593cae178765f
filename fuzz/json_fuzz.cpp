// libFuzzer target for the JSON reader. Whatever the input, the reader must
// not crash or trip a sanitizer. When it accepts:
//   - the value written back as JSON (compact, strings escaped minimally,
//     numbers as their text) reads again to an equal value;
//   - the value converted to a tree as from_json does, emitted and read back
//     as YAML, gives the same data (data_comparison.h), and every string
//     reads back as a string, every integer as that integer, every boolean
//     and null as itself.
// Whether it accepts what Python's json.loads accepts is checked by the
// Python fuzz script (python_fuzz.py), which can call json.loads.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data_comparison.h"
#include "korvel/emit/scalar_writer.h"
#include "korvel/json/reader.h"
#include "korvel/json/to_tree.h"
#include "korvel/tree/build.h"

namespace {

using korvel::json::Kind;
using korvel::json::ValueRef;
using korvel::tree::NodeId;
using korvel::tree::NodeKind;
using korvel::tree::Tree;

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

void write_string(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// Writes `root` as compact JSON. Nesting is bounded by the reader's limit,
// so recursion stays shallow.
void write_json(std::string& out, ValueRef v) {
  switch (v.kind()) {
    case Kind::Null:
      out += "null";
      return;
    case Kind::Bool:
      out += v.as_bool() ? "true" : "false";
      return;
    case Kind::Int:
      out += std::to_string(v.as_int());
      return;
    case Kind::UInt:
      out += std::to_string(v.as_uint());
      return;
    case Kind::BigInt:
    case Kind::Float:
      out += v.number_text();
      return;
    case Kind::String:
      write_string(out, v.as_string());
      return;
    case Kind::Array:
      out += '[';
      for (size_t i = 0; i < v.size(); ++i) {
        if (i != 0) out += ',';
        write_json(out, v.element(i));
      }
      out += ']';
      return;
    case Kind::Object:
      out += '{';
      for (size_t i = 0; i < v.size(); ++i) {
        if (i != 0) out += ',';
        auto m = v.member(i);
        write_string(out, m.key);
        out += ':';
        write_json(out, m.value);
      }
      out += '}';
      return;
  }
}

bool values_equal(ValueRef a, ValueRef b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Null:
      return true;
    case Kind::Bool:
      return a.as_bool() == b.as_bool();
    case Kind::Int:
      return a.as_int() == b.as_int();
    case Kind::UInt:
      return a.as_uint() == b.as_uint();
    case Kind::BigInt:
    case Kind::Float:
      return a.number_text() == b.number_text();
    case Kind::String:
      return a.as_string() == b.as_string();
    case Kind::Array:
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (!values_equal(a.element(i), b.element(i))) return false;
      return true;
    case Kind::Object:
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        auto ma = a.member(i), mb = b.member(i);
        if (ma.key != mb.key || !values_equal(ma.value, mb.value)) return false;
      }
      return true;
  }
  return false;
}

// The scalar data (data_comparison.h) a JSON value must read back as;
// empty for numbers other than integers, whose text the conversion rewrites.
std::string expected_scalar(ValueRef v) {
  switch (v.kind()) {
    case Kind::Null:
      return "N";
    case Kind::Bool:
      return v.as_bool() ? "T" : "F";
    case Kind::Int:
      return "I" + std::to_string(v.as_int());
    case Kind::String:
      return "S" + std::string(v.as_string());
    default:
      return {};
  }
}

// Walks the JSON value and the tree read back from the emitted YAML together.
// Object members are in ascending key order in the tree.
std::string check_against(ValueRef v, const Tree& t, NodeId n, const std::string& path) {
  if (v.kind() == Kind::Array) {
    if (t.kind(n) != NodeKind::Sequence || t.size(n) != v.size()) return path + ": array";
    for (size_t i = 0; i < v.size(); ++i) {
      std::string d =
          check_against(v.element(i), t, t.items(n)[i], path + "[" + std::to_string(i) + "]");
      if (!d.empty()) return d;
    }
    return {};
  }
  if (v.kind() == Kind::Object) {
    if (t.kind(n) != NodeKind::Mapping || t.size(n) != v.size()) return path + ": object";
    std::vector<std::pair<std::string_view, ValueRef>> members;
    for (size_t i = 0; i < v.size(); ++i) members.emplace_back(v.member(i).key, v.member(i).value);
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (size_t i = 0; i < members.size(); ++i) {
      const korvel::tree::Pair& p = t.pairs(n)[i];
      if (korvel::testing::key_data(t, p.key) != "S" + std::string(members[i].first))
        return path + ": key " + std::string(members[i].first);
      std::string d =
          check_against(members[i].second, t, p.value, path + "." + std::string(members[i].first));
      if (!d.empty()) return d;
    }
    return {};
  }
  std::string want = expected_scalar(v);
  if (t.kind(n) != NodeKind::Scalar && t.kind(n) != NodeKind::Null) return path + ": scalar";
  std::string got = korvel::testing::scalar_data(t, n);
  if (!want.empty() && got != want) return path + ": [" + want + "] read back as [" + got + "]";
  if (want.empty() && got[0] != 'F' && got[0] != 'I') return path + ": number as [" + got + "]";
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = korvel::json::parse(text);
  if (!parsed.ok()) {
    if (parsed.error().offset > size) fail("error offset past the end");
    return 0;
  }
  ValueRef root = parsed.value().root();

  std::string written;
  write_json(written, root);
  auto again = korvel::json::parse(written);
  if (!again.ok()) fail("written JSON does not read", again.error().describe() + "\n" + written);
  if (!values_equal(root, again.value().root())) fail("written JSON reads differently", written);

  Tree tree = korvel::json::to_tree(
      parsed.value(), [](std::string_view s) { return korvel::emit::needs_quotes(s); });
  std::string problem = korvel::testing::round_trip(tree, tree.root(), {});
  if (!problem.empty()) {
    // The emitter refuses trees past its depth limit, which JSON never reaches.
    fail("tree round trip", problem);
  }
  auto emitted = korvel::emit::emit_document(tree, tree.root());
  auto yaml = korvel::tree::build_document(emitted.value(), korvel::testing::load_options());
  std::string diff = check_against(root, yaml.value(), yaml.value().root(), "$");
  if (!diff.empty()) fail("JSON value reads back differently", diff + "\n" + emitted.value());
  return 0;
}
