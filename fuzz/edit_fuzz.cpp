// libFuzzer target for edit sequences on a document. The input's first byte
// picks the text: one of a few seed documents, or the rest of the input after
// the edit script (when it builds). The second byte is the length of the edit
// script, which follows:
// each edit takes a few bytes that choose the operation, a path into the
// current tree (existing keys and indexes, or a missing key), and the value,
// key or metadata it writes. After every edit, and after the occasional
// transaction rollback, the document is flushed: its text must read again
// and give the same data as the document's tree (data_comparison.h). An edit
// may fail with its own error; an internal error, a text that does not
// read, or a mismatch prints what happened and aborts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_comparison.h"
#include "korvel/edit/document.h"
#include "korvel/edit/metadata.h"
#include "korvel/edit/path.h"
#include "korvel/edit/structural.h"
#include "korvel/tree/build.h"
#include "korvel/tree/equality.h"

namespace {

using korvel::edit::DocumentState;
using korvel::edit::EditError;
using korvel::edit::MetadataChange;
using korvel::edit::Path;
using korvel::edit::PathSegment;
using korvel::edit::ValueNode;
using korvel::tree::NodeId;
using korvel::tree::NodeKind;
using korvel::tree::Tree;

constexpr std::string_view kSeeds[] = {
    "a: 1\n# note\nb: 2\n",
    "s:\n  - 1\n  - x: y\n    z: [1, 2]\n  - |\n    text\nt: {p: q}\n",
    "# head\nbase: &b\n  k: v\nuse:\n  <<: *b\n  k2: v2\nref: *b\n",
    "- a\n- - b\n  - c\n- ? complex\n  : key\n",
    "---\nfirst: 1\n...\n--- !!map\nsecond: 'two'  # c\nthird: \"3\"\n",
    "top:\n    deep:\n        - 1   # one\n        - 2\n"
    "    other: >-\n        folded\n        text\n",
    "[1, {a: b}, c]\n",
    "",
};
constexpr size_t kSeedCount = sizeof(kSeeds) / sizeof(kSeeds[0]);

constexpr std::string_view kTexts[] = {
    "5",
    "",
    "x y",
    "a: b",
    "- x",
    "# c",
    "null",
    "~",
    "true",
    "0x1F",
    "1e3",
    "'q",
    "\"dq",
    " lead",
    "trail ",
    "multi\nline",
    "tab\there",
    "*al",
    "&an",
    "!tag",
    "-",
    "?",
    ":",
    "k",
    "long long long long long long long long long long long long long long long long long",
    "\xc3\xa9t\xc3\xa9",
    "<<",
    "x\r\ny",
    "a #b",
};
constexpr size_t kTextCount = sizeof(kTexts) / sizeof(kTexts[0]);

class Script {
 public:
  Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string_view text() { return kTexts[next() % kTextCount]; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A value to write: a scalar, or a small collection of scalars.
struct Value {
  Tree tree;
  NodeId node = korvel::tree::kNoNode;
  ValueNode view() const { return ValueNode{&tree, node}; }
};

Value make_value(Script& s) {
  Value v;
  uint8_t shape = s.next();
  switch (shape % 6) {
    case 0: {
      // Distinct keys: a value is a Python mapping, whose keys never repeat.
      v.node = v.tree.add_mapping(shape & 8);
      std::string_view first = s.text(), second = s.text();
      v.tree.append_pair(v.node, v.tree.add_scalar(first), v.tree.add_scalar(s.text()));
      v.tree.append_pair(v.node, v.tree.add_scalar(second == first ? "k2" : second),
                         v.tree.add_null());
      break;
    }
    case 1: {
      v.node = v.tree.add_sequence(shape & 8);
      v.tree.append_item(v.node, v.tree.add_scalar(s.text()));
      v.tree.append_item(v.node, v.tree.add_scalar(s.text(), korvel::ScalarStyle::Literal));
      break;
    }
    case 2:
      v.node = v.tree.add_null();
      break;
    default:
      v.node = v.tree.add_scalar(s.text(), static_cast<korvel::ScalarStyle>((shape >> 3) % 5));
      break;
  }
  return v;
}

// A path into the current tree: from the root, each step descends into an
// existing entry (by key text or index, sometimes negative) or, at the end,
// names a missing key.
Path make_path(Script& s, const Tree& t) {
  Path path;
  NodeId n = t.root();
  for (uint8_t step = s.next(); step % 4 != 0 && n != korvel::tree::kNoNode; step = s.next()) {
    if (t.kind(n) == NodeKind::Sequence && t.size(n) != 0) {
      uint32_t i = s.next() % t.size(n);
      bool negative = step & 16;
      path.push_back(PathSegment::make_index(negative ? int64_t(i) - t.size(n) : i));
      n = t.items(n)[i];
    } else if (t.kind(n) == NodeKind::Mapping && t.size(n) != 0) {
      const auto& p = t.pairs(n)[s.next() % t.size(n)];
      if (t.kind(p.key) != NodeKind::Scalar) break;
      path.push_back(PathSegment::make_key(std::string(t.scalar_text(p.key))));
      n = p.value;
    } else {
      break;
    }
  }
  if (s.next() % 5 == 0) path.push_back(PathSegment::make_key(std::string(s.text())));
  return path;
}

MetadataChange make_change(Script& s) {
  MetadataChange c;
  uint8_t b = s.next();
  c.kind = static_cast<MetadataChange::Kind>(b % 9);
  c.flag = b & 16;
  c.style = static_cast<korvel::ScalarStyle>(s.next() % 5);
  c.chomping = static_cast<korvel::Chomping>(s.next() % 3);
  switch (c.kind) {
    case MetadataChange::Kind::SetTag: {
      constexpr std::string_view tags[] = {"!!str", "!x", "!<tag:a,2000:b>", "!!int", "tag:x"};
      c.text = tags[s.next() % 5];
      break;
    }
    case MetadataChange::Kind::SetAnchor: {
      constexpr std::string_view anchors[] = {"a", "b", "b1", "x y", ""};
      c.text = anchors[s.next() % 5];
      break;
    }
    default:
      c.text = s.text();
  }
  return c;
}

std::string quoted(std::string_view text);

// A value as the report shows it: its debug rendering (kind, texts, styles).
std::string describe(const Value& v) {
  return korvel::tree::debug_render(v.tree, v.node);
}

std::optional<EditError> apply_edit(DocumentState& doc, Script& s, std::string& log) {
  uint8_t op = s.next();
  Path path = make_path(s, doc.tree());
  std::string where;
  for (const PathSegment& seg : path) where += "/" + seg.text();
  switch (op % 9) {
    case 0: {
      Value v = make_value(s);
      log += "set " + where + " " + describe(v) + "\n";
      return korvel::edit::set_path(doc, path, v.view(), op & 16);
    }
    case 1: {
      Value v = make_value(s);
      int64_t index = static_cast<int8_t>(s.next()) % 4;
      log += "insert " + where + " @" + std::to_string(index) + " " + describe(v) + "\n";
      return korvel::edit::insert_path(doc, path, index, v.view());
    }
    case 2: {
      Value v = make_value(s);
      log += "append " + where + " " + describe(v) + "\n";
      return korvel::edit::append_path(doc, path, v.view());
    }
    case 3:
      log += "delete " + where + "\n";
      return korvel::edit::delete_path(doc, path);
    case 4: {
      std::string_view key = s.text();
      log += "rename " + where + " -> " + std::string(key) + "\n";
      return korvel::edit::rename_path(doc, path, key);
    }
    case 5: {
      Path dst = make_path(s, doc.tree());
      log += "move " + where + "\n";
      return korvel::edit::move_path(doc, path, dst);
    }
    case 6:
      log += "sort " + where + "\n";
      return korvel::edit::sort_keys_path(doc, path);
    default: {
      MetadataChange c = make_change(s);
      log += "metadata " + std::to_string(int(c.kind)) + " " + where + " " + quoted(c.text) +
             (c.flag ? " flag" : "") + " style " + std::to_string(int(c.style)) + " chomping " +
             std::to_string(int(c.chomping)) + "\n";
      return korvel::edit::set_metadata(doc, path, c);
    }
  }
}

// Flushes and reads the text back; aborts when it does not give the tree's
// data.
void check_in_step(DocumentState& doc, const korvel::tree::LoadOptions& options,
                   const std::string& log) {
  if (doc.flush()) return;  // only a tree deeper than the emitter's limit
  std::string_view text = doc.source()->view();
  auto rebuilt = korvel::tree::build_document(text, korvel::edit::document_tree_options(options));
  if (!rebuilt.ok()) {
    const auto& error = rebuilt.error();
    std::string why = error.kind == korvel::tree::CoreError::Kind::Parse
                          ? error.parser_error.describe()
                          : "core error " + std::to_string(int(error.kind));
    std::fprintf(stderr, "edited text does not read: %s\n--- edits:\n%s--- text:\n%.*s\n",
                 why.c_str(), log.c_str(), int(text.size()), text.data());
    std::abort();
  }
  const Tree& t = doc.tree();
  std::string diff =
      korvel::testing::compare_data(t, t.root(), rebuilt.value(), rebuilt.value().root(), false);
  if (!diff.empty()) {
    std::fprintf(stderr, "text and tree differ: %s\n--- edits:\n%s--- text:\n%.*s\n", diff.c_str(),
                 log.c_str(), int(text.size()), text.data());
    std::abort();
  }
}

// `text` as a double-quoted string, its control bytes escaped: the start of
// a report, so that a failure seen with the input's own text can be read
// without decoding the input.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t script_size = std::min<size_t>(size - 2, data[1]);
  Script script(data + 2, script_size);
  std::string_view rest(reinterpret_cast<const char*>(data) + 2 + script_size,
                        size - 2 - script_size);
  size_t seed = data[0] % (kSeedCount + 1);
  std::string_view text = seed < kSeedCount ? kSeeds[seed] : rest;

  korvel::tree::LoadOptions options;
  options.allow_duplicate_keys = data[0] & 0x80;
  options.max_depth = 200;
  auto source = korvel::tree::SharedText::copy_of(text);
  auto built = korvel::tree::build_document(source, korvel::edit::document_tree_options(options));
  if (!built.ok()) return 0;
  DocumentState doc(options.schema, std::move(built.value()), source, std::nullopt,
                    korvel::edit::merge_keys_of(options));

  std::string log = "on " + quoted(text) + "\n";
  for (int edits = 0; !script.done() && edits < 16; ++edits) {
    uint8_t control = script.next();
    if (control % 11 == 0) {
      doc.begin_transaction();
      log += "begin\n";
    } else if (control % 11 == 1 && doc.open_transactions() != 0) {
      doc.end_transaction(control & 0x10);
      log += (control & 0x10) ? "rollback\n" : "commit\n";
    } else if (auto error = apply_edit(doc, script, log)) {
      if (error->code == korvel::edit::EditErrorCode::Internal) {
        std::fprintf(stderr, "internal error: %s\n--- edits:\n%s", error->text().c_str(),
                     log.c_str());
        std::abort();
      }
      log += "  -> " + error->text() + "\n";
      continue;
    }
    check_in_step(doc, options, log);
  }
  while (doc.open_transactions() != 0) {
    doc.end_transaction(true);
    check_in_step(doc, options, log);
  }
  return 0;
}
