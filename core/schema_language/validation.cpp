/*
 * Checks a loaded document against a DefinedSchema's validate rules and formats the failures.
 * validate_tree runs a Validator, which first tests each required «$.»-path against the tree. It
 * then walks every node depth first, building a path such as «$.items[2].name», and applies each
 * rule whose path pattern matches it. Scalar checks resolve the node's text with the schema's own
 * resolve and compare the resulting kind with the rule's type. Failures collect in the order
 * found. Those tied to a node with a source range get a line and column from a LineCounter over
 * the text, and failure_text prints that position or else the path.
 */
#include "korvel/schema_language/validation.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/utf8_decode.h"

namespace korvel::schema_language {

namespace {

using schema::ScalarValue;
using tree::NodeId;
using tree::NodeKind;
using tree::Tree;

// The steps of a rule's path after «$.»; nullopt when a step cannot be
// followed to one node (a wildcard, a bad index).
struct Step {
  // True for a «[n]» step, which uses index; false for a key step, which uses name.
  bool is_index = false;
  std::string name;
  int64_t index = 0;
};

std::optional<std::vector<Step>> path_steps(std::string_view rest) {
  std::vector<Step> steps;
  size_t at = 0;
  while (at < rest.size()) {
    if (rest[at] == '.') {
      ++at;
      continue;
    }
    if (rest[at] == '[') {
      // A bracket without its closing «]» makes the whole path unfollowable.
      const size_t close = rest.find(']', at + 1);
      if (close == std::string_view::npos) return std::nullopt;
      const std::string_view inside = rest.substr(at + 1, close - at - 1);
      // One character is a digit or nothing to follow; longer, a signed
      // decimal integer.
      int64_t index = 0;
      if (inside.size() == 1) {
        // «[*]» lands here and makes the path unfollowable, so a required rule with a wildcard is
        // skipped.
        if (inside[0] < '0' || inside[0] > '9') return std::nullopt;
        index = inside[0] - '0';
      } else {
        std::string_view digits = inside;
        if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
        // A sign after a leading «+», as in «[+-1]», is refused; «[-1]» parses as -1 and counts
        // from the end.
        if (digits.empty() || (digits[0] == '-' && inside[0] == '+')) return std::nullopt;
        const char* last = digits.data() + digits.size();
        const auto [end, error] = std::from_chars(digits.data(), last, index);
        if (error != std::errc() || end != last) return std::nullopt;
      }
      steps.push_back(Step{true, {}, index});
      at = close + 1;
      continue;
    }
    // A key runs up to the next «.» or «[», so «a.b[2]» gives steps a, b and [2]; repeated dots
    // add no empty steps.
    const size_t end = rest.find_first_of(".[", at);
    const size_t stop = end == std::string_view::npos ? rest.size() : end;
    steps.push_back(Step{false, std::string(rest.substr(at, stop - at)), 0});
    at = stop;
  }
  return steps;
}

// Whether following `steps` from the root reaches a node.
bool path_exists(const Tree& tree, const std::vector<Step>& steps) {
  NodeId node = tree.root();
  for (const Step& step : steps) {
    if (node == tree::kNoNode) return false;
    if (step.is_index) {
      if (tree.kind(node) != NodeKind::Sequence) return false;
      const auto items = tree.items(node);
      const int64_t count = static_cast<int64_t>(items.size());
      // Negative indexes count from the end: -1 in a three-item sequence is item 2.
      const int64_t at = step.index < 0 ? count + step.index : step.index;
      if (at < 0 || at >= count) return false;
      node = items[static_cast<size_t>(at)];
    } else {
      if (tree.kind(node) != NodeKind::Mapping) return false;
      NodeId found = tree::kNoNode;
      for (const tree::Pair& pair : tree.pairs(node)) {
        // Only scalar keys are compared, by exact text, and the first equal key is followed.
        if (tree.kind(pair.key) == NodeKind::Scalar && tree.scalar_text(pair.key) == step.name) {
          found = pair.value;
          break;
        }
      }
      if (found == tree::kNoNode) return false;
      node = found;
    }
  }
  // An empty step list, from the path «$.» alone, counts as present.
  return true;
}

bool path_matches(const std::optional<std::string>& pattern, std::string_view path) {
  // A rule without a path applies at every node.
  if (!pattern) return true;
  if (*pattern == path) return true;
  const size_t star = pattern->find("[*]");
  // Only one «[*]» is honoured; a pattern with two or more matches nothing but its exact text.
  if (star == std::string::npos || pattern->find("[*]", star + 1) != std::string::npos) {
    return false;
  }
  const std::string_view prefix = std::string_view(*pattern).substr(0, star);
  const std::string_view suffix = std::string_view(*pattern).substr(star + 3);
  // Example: «$.items[*].name» matches «$.items[3].name», which starts with «$.items», ends with
  // «.name» and is longer than both together.
  return path.size() > prefix.size() + suffix.size() && path.starts_with(prefix) &&
         path.ends_with(suffix);
}

ScalarType kind_type(const ScalarValue& value) {
  switch (value.kind) {
    case ScalarValue::Kind::Null:
      return ScalarType::Null;
    case ScalarValue::Kind::Bool:
      return ScalarType::Bool;
    case ScalarValue::Kind::Int:
    // A BigInt counts as an int for type checks.
    case ScalarValue::Kind::BigInt:
      return ScalarType::Int;
    case ScalarValue::Kind::Float:
      return ScalarType::Float;
    case ScalarValue::Kind::Str:
      break;
  }
  return ScalarType::Str;
}

std::string float_debug_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  const double magnitude = std::fabs(value);
  // Exponent form is used at or above 1e16 and below 1e-4, zero excepted.
  if (magnitude != 0.0 && (magnitude >= 1e16 || magnitude < 1e-4)) {
    // Shortest digits in exponent form: «1e16», «1.5e-5».
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string text(buffer, result.ptr);
    const size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    std::string_view exponent = std::string_view(text).substr(e + 1);
    // to_chars writes a signed exponent of at least two digits, such as «1e+16», so the plus sign
    // and leading zeros are stripped.
    const bool negative = exponent[0] == '-';
    exponent.remove_prefix(1);
    while (exponent.size() > 1 && exponent[0] == '0') exponent.remove_prefix(1);
    return mantissa + "e" + (negative ? "-" : "") + std::string(exponent);
  }
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  // Fixed form always shows a point: 3 becomes «3.0» and 0 becomes «0.0».
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  size_t at = 0;
  while (at < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    uint32_t code = byte;
    size_t width = 1;
    // Bytes from 0x80 up are decoded as one UTF-8 character so its whole sequence is copied or
    // escaped together.
    if (byte >= 0x80) {
      const detail::Utf8Char decoded = detail::decode_utf8(text, at);
      code = decoded.cp;
      width = decoded.length;
    }
    switch (code) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        // Control characters, and the invisible ones a reader could not
        // tell apart from nothing.
        if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0xAD ||
            (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
            code == 0xFEFF) {
          char hex[16];
          std::snprintf(hex, sizeof hex, "\\u{%x}", code);
          out += hex;
        } else {
          out.append(text.substr(at, width));
        }
    }
    at += width;
  }
  out += '"';
  return out;
}

struct Position {
  uint64_t line = 1;
  uint64_t column = 1;
};

// Positions by byte offset, for offsets met in increasing order mostly: the
// count of line breaks carries on from the last one asked.
class LineCounter {
 public:
  explicit LineCounter(std::string_view text) : text_(text) {}

  Position at(uint64_t offset) {
    offset = std::min<uint64_t>(offset, text_.size());
    // An offset behind the last one asked restarts the count from the text's start.
    if (offset < from_) {
      from_ = 0;
      line_ = 1;
      line_start_ = 0;
    }
    for (size_t i = from_; i < offset; ++i) {
      if (text_[i] == '\n') {
        ++line_;
        line_start_ = i + 1;
      }
    }
    from_ = offset;
    return Position{line_, offset - line_start_ + 1};
  }

 private:
  std::string_view text_;
  uint64_t from_ = 0;
  uint64_t line_ = 1;
  uint64_t line_start_ = 0;
};

class Validator {
 public:
  Validator(const DefinedSchema& schema, const Tree& tree, std::string_view text)
      : schema_(schema), tree_(tree), lines_(text) {}

  std::vector<ValidationFailure> run() {
    // Required-path failures come first and carry no position, only the path.
    required_paths();
    // An empty document gets only the required-path checks.
    if (tree_.root() != tree::kNoNode) walk(tree_.root(), "$");
    return std::move(failures_);
  }

 private:
  void required_paths() {
    for (const ValidateRule& rule : schema_.validate_rules()) {
      // Only required rules whose path starts with «$.» are checked here; an unfollowable path is
      // skipped.
      if (!rule.required || !rule.path || !rule.path->starts_with("$.")) continue;
      const auto steps = path_steps(std::string_view(*rule.path).substr(2));
      if (!steps) continue;
      if (!path_exists(tree_, *steps)) {
        failures_.push_back({std::nullopt, std::nullopt, *rule.path, "required path is missing"});
      }
    }
  }

  void fail_at(NodeId node, std::string path, std::string message) {
    ValidationFailure failure{std::nullopt, std::nullopt, std::move(path), std::move(message)};
    // A node without a source range leaves line and column empty, so failure_text falls back to
    // the path.
    if (const auto range = tree_.source_range(node)) {
      const Position position = lines_.at(range->start);
      failure.line = position.line;
      failure.column = position.column;
    }
    failures_.push_back(std::move(failure));
  }

  // A scalar `node` checked against `type`; the message opens with `what`.
  void check_scalar(NodeId node, ScalarType type, std::string path, std::string_view what) {
    const std::string_view text = tree_.scalar_text(node);
    // The text goes through the schema's full resolve: its rules first, then its base.
    const ScalarValue value = schema_.resolve(text);
    if (kind_type(value) == type) return;
    // Example message: «expected int but got Str("abc")».
    fail_at(node, std::move(path),
            std::string(what) + std::string(scalar_type_name(type)) + " but got " +
                value_debug_text(value, text));
  }

  void apply(const ValidateRule& rule, NodeId node, const std::string& path) {
    const NodeKind kind = tree_.kind(node);
    // A required rule on a null node reports without a position and skips its check.
    if (rule.required && kind == NodeKind::Null) {
      failures_.push_back({std::nullopt, std::nullopt, path, "required value is null or missing"});
      return;
    }
    switch (rule.check) {
      case ValidateRule::Check::Type:
        // Only scalar nodes are type-checked; a mapping or sequence under a type rule passes.
        if (kind == NodeKind::Scalar) check_scalar(node, rule.type, path, "expected ");
        break;
      case ValidateRule::Check::SequenceOf:
        // Non-scalar items are not checked here, though the walk still visits them.
        if (kind != NodeKind::Sequence) break;
        for (size_t i = 0; i < tree_.items(node).size(); ++i) {
          const NodeId item = tree_.items(node)[i];
          if (tree_.kind(item) != NodeKind::Scalar) continue;
          check_scalar(item, rule.type, path + "[" + std::to_string(i) + "]",
                       "expected sequence element ");
        }
        break;
      case ValidateRule::Check::MappingOf:
        if (kind != NodeKind::Mapping) break;
        for (const tree::Pair& pair : tree_.pairs(node)) {
          if (tree_.kind(pair.value) != NodeKind::Scalar) continue;
          // Each value's path is the mapping's path, a dot and its key, the same path walk builds.
          check_scalar(pair.value, rule.type, path + "." + key_text(pair.key),
                       "expected mapping value ");
        }
        break;
      case ValidateRule::Check::RequiredOnly:
        break;
    }
  }

  std::string key_text(NodeId key) const {
    switch (tree_.kind(key)) {
      case NodeKind::Scalar:
        return std::string(tree_.scalar_text(key));
      case NodeKind::Null:
        return "";
      default:
        // Every non-scalar key renders as «(complex)», so such keys share one path.
        return "(complex)";
    }
  }

  // Depth first, in document order; nesting is bounded by the load's depth
  // limit.
  void walk(NodeId node, const std::string& path) {
    // Rules apply at a node in their definition order, before its children are visited.
    for (const ValidateRule& rule : schema_.validate_rules()) {
      if (path_matches(rule.path, path)) apply(rule, node, path);
    }
    switch (tree_.kind(node)) {
      case NodeKind::Mapping:
        for (const tree::Pair& pair : tree_.pairs(node)) {
          walk(pair.value, path + "." + key_text(pair.key));
        }
        break;
      case NodeKind::Sequence: {
        const auto items = tree_.items(node);
        for (size_t i = 0; i < items.size(); ++i) {
          walk(items[i], path + "[" + std::to_string(i) + "]");
        }
        break;
      }
      default:
        break;
    }
  }

  const DefinedSchema& schema_;
  const Tree& tree_;
  LineCounter lines_;
  std::vector<ValidationFailure> failures_;
};

}  // namespace

std::string value_debug_text(const ScalarValue& value, std::string_view text) {
  switch (value.kind) {
    case ScalarValue::Kind::Null:
      return "Null";
    case ScalarValue::Kind::Bool:
      return value.boolean ? "Bool(true)" : "Bool(false)";
    case ScalarValue::Kind::Int:
      return "Int(" + std::to_string(value.integer) + ")";
    case ScalarValue::Kind::BigInt: {
      const bool negative = !value.digits.empty() && value.digits[0] == '-';
      const std::string digits = negative ? value.digits.substr(1) : value.digits;
      // Bases 16 and 8 get their prefix after the sign: digits «-ff» in base 16 print as
      // «Int(-0xff)».
      const char* prefix = value.base == 16 ? "0x" : value.base == 8 ? "0o" : "";
      return "Int(" + std::string(negative ? "-" : "") + prefix + digits + ")";
    }
    case ScalarValue::Kind::Float:
      return "Float(" + float_debug_text(value.real) + ")";
    case ScalarValue::Kind::Str:
      break;
  }
  // A string shows the text passed in, quoted and escaped.
  return "Str(" + quoted(text) + ")";
}

std::vector<ValidationFailure> validate_tree(const DefinedSchema& schema, const Tree& tree,
                                             std::string_view text) {
  // The text serves only for the line and column numbers.
  return Validator(schema, tree, text).run();
}

std::string failure_text(const ValidationFailure& failure) {
  if (failure.line) {
    // A missing column prints as 1.
    return std::to_string(*failure.line) + ":" + std::to_string(failure.column.value_or(1)) + ": " +
           failure.message;
  }
  return failure.path + ": " + failure.message;
}

}  // namespace korvel::schema_language
