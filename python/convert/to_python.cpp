#include "convert/to_python.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/string_cache.h"
#include "convert/strings.h"
#include "convert/tagged_scalar.h"
#include "convert/type_plugins.h"
#include "korvel/emit/key_text.h"
#include "korvel/schema/resolve.h"
#include "korvel/tree/referenced_anchors.h"
#include "load/type_registry.h"

namespace korvel::py {

namespace {

using tree::NodeId;
using tree::NodeKind;

PyObject* python_value(const schema::ScalarValue& value, std::string_view text,
                       StringCache& strings) {
  using Kind = schema::ScalarValue::Kind;
  switch (value.kind) {
    case Kind::Null:
      Py_RETURN_NONE;
    case Kind::Bool:
      return Py_NewRef(value.boolean ? Py_True : Py_False);
    case Kind::Int:
      return require(PyLong_FromLongLong(value.integer));
    case Kind::Float:
      return require(PyFloat_FromDouble(value.real));
    case Kind::BigInt:
      return require(PyLong_FromString(value.digits.c_str(), nullptr, value.base));
    case Kind::Str:
      break;
  }
  return strings.get(text);
}

PyObject* scalar_value(const tree::Tree& tree, NodeId id, const schema::SchemaHandle& schema,
                       StringCache& strings, const SourceText& positions) {
  std::string_view text = tree.scalar_text(id);
  // PERF: only a node with metadata can carry a tag; untagged scalars pay
  // this one test.
  if (tree.has_meta(id)) [[unlikely]] {
    if (auto tagged = tagged_scalar_value(tree, id, schema, positions)) {
      return python_value(*tagged, text, strings);
    }
  }
  if (tree.style(id) != ScalarStyle::Plain) return strings.get(text);
  return python_value(schema::resolve_scalar(schema, text), text, strings);
}

// Anchor name -> converted value of its most recent definition so far. A
// null entry marks a collection that is still being converted.
class AnchorTable {
 public:
  void begin(std::string_view name) { table_[name] = Ref(); }
  void seed(std::string_view name, const Ref& value) { table_[name] = value; }
  void define(std::string_view name, PyObject* value) { table_[name] = Ref::borrow(value); }
  PyObject* resolve(std::string_view name) const {
    auto it = table_.find(name);
    if (it == table_.end() || !it->second) Py_RETURN_NONE;
    return Py_NewRef(it->second.get());
  }

 private:
  std::unordered_map<std::string_view, Ref> table_;
};

struct Frame {
  NodeId node;
  Ref container;
  uint32_t next = 0;
  Ref pending_key;  // mappings: the key of the value being converted
  // A collection key: converted only for the anchors it defines (its Python
  // key is its rendering), then dropped.
  bool is_key = false;
  // Inside such a key, and no anchor an alias names encloses this container:
  // nothing will see it, so its own keys need no text.
  bool unseen = false;
};

class Converter {
 public:
  Converter(const tree::Tree& tree, const schema::SchemaHandle& schema, StringCache& strings,
            const SourceText& positions, std::span<const AnchorSeed> seeds = {})
      : tree_(tree),
        schema_(schema),
        positions_(positions),
        strings_(strings),
        plugins_(type_plugins_registered()) {
    for (const AnchorSeed& seed : seeds) {
      anchors_.seed(seed.name, seed.value);
      anchored_[seed.name] = seed.node;
    }
  }

  Ref run(NodeId root) {
    Ref result;
    PyObject* value = start(root);
    if (value != nullptr) return Ref::steal(value);
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      NodeId child = tree::kNoNode;
      if (tree_.kind(top.node) == NodeKind::Sequence) {
        if (top.next < tree_.size(top.node)) child = tree_.items(top.node)[top.next];
      } else if (top.next < tree_.size(top.node)) {
        const tree::Pair pair = tree_.pairs(top.node)[top.next];
        if (!top.pending_key) {
          // A collection key is converted before its value so that its
          // anchors, and the ones inside it, are defined for the aliases that
          // follow, as the text defines them.
          // PERF: only a key holding an anchor some alias names; keys nested
          // in keys would otherwise be converted and rendered at every level.
          if (tree_.is_collection(pair.key) && referenced().holds_referenced(pair.key)) {
            PyObject* key_value = start(pair.key);  // may push: `top` is stale
            if (key_value == nullptr) {
              stack_.back().is_key = true;
              stack_.back().unseen = !referenced().is_referenced(pair.key);
              continue;
            }
            Py_DECREF(key_value);
          }
          stack_.back().pending_key = Ref::steal(make_key(pair.key, stack_.back().unseen));
        }
        child = pair.value;
      }
      if (child == tree::kNoNode) {
        Frame& finished = stack_.back();
        Ref done = std::move(finished.container);
        NodeId node = finished.node;
        const bool is_key = finished.is_key;
        stack_.pop_back();
        finish_anchor(node, done.get());
        if (stack_.empty()) return done;
        if (is_key) {
          stack_.back().pending_key = Ref::steal(make_key(node, stack_.back().unseen));
        } else {
          attach(done.release());
        }
        continue;
      }
      const bool parent_unseen = stack_.back().unseen;
      PyObject* child_value = start(child);
      if (child_value != nullptr) {
        attach(child_value);
      } else if (parent_unseen) {
        stack_.back().unseen = !referenced().is_referenced(child);
      }
    }
    return result;
  }

 private:
  // Begins converting `id`: returns its value when it is a leaf, or pushes a
  // frame and returns null for a collection.
  PyObject* start(NodeId id) {
    switch (tree_.kind(id)) {
      case NodeKind::Null:
        Py_RETURN_NONE;
      case NodeKind::Alias:
        return anchors_.resolve(tree_.alias_name(id));
      case NodeKind::Scalar: {
        PyObject* value = scalar_value(tree_, id, schema_, strings_, positions_);
        if (plugins_ && tree_.has_meta(id)) value = offer_to_plugin(id, value);
        finish_anchor(id, value);
        return value;
      }
      case NodeKind::Sequence: {
        Ref list = require_ref(PyList_New(tree_.size(id)));
        begin_anchor(id);
        if (tree_.size(id) == 0) {
          finish_anchor(id, list.get());
          return list.release();
        }
        stack_.push_back(Frame{id, std::move(list)});
        return nullptr;
      }
      case NodeKind::Mapping: {
        Ref dict = require_ref(PyDict_New());
        begin_anchor(id);
        if (tree_.size(id) == 0) {
          finish_anchor(id, dict.get());
          return dict.release();
        }
        stack_.push_back(Frame{id, std::move(dict)});
        return nullptr;
      }
    }
    Py_RETURN_NONE;
  }

  // The value of tagged scalar `id` (`value`, a new reference, as the schema
  // made it) after the type plugin of its tag, if any, had its say.
  PyObject* offer_to_plugin(NodeId id, PyObject* value) {
    Ref owned = Ref::steal(value);
    std::optional<tree::TagView> tag = tree_.tag(id);
    if (!tag) return owned.release();
    return convert_tagged_scalar(tag->text(), std::move(owned)).release();
  }

  // Stores a finished child value (a new reference) into the top frame.
  void attach(PyObject* value) {
    Frame& top = stack_.back();
    if (tree_.kind(top.node) == NodeKind::Sequence) {
      PyList_SET_ITEM(top.container.get(), top.next, value);  // steals
    } else {
      Ref owned = Ref::steal(value);
      require_status(PyDict_SetItem(top.container.get(), top.pending_key.get(), owned.get()));
      top.pending_key = Ref();
    }
    ++top.next;
  }

  // The Python key of `key`; in an unseen container, collection keys only
  // stand in as None (their text would be thrown away).
  PyObject* make_key(NodeId key, bool unseen) {
    if (tree_.kind(key) == NodeKind::Scalar) {
      // A key that defines an anchor makes its resolved value available to
      // later aliases, even though the key itself stays a string.
      if (auto name = tree_.anchor(key)) {
        Ref resolved = Ref::steal(scalar_value(tree_, key, schema_, strings_, positions_));
        anchors_.define(*name, resolved.get());
        anchored_[*name] = key;
      }
      return strings_.get(tree_.scalar_text(key));
    }
    if (unseen) Py_RETURN_NONE;
    if (tree_.kind(key) == NodeKind::Alias) {
      // An alias key stands for the key its anchor names: the anchored
      // scalar's text, or the flow text of an anchored collection.
      auto it = anchored_.find(tree_.alias_name(key));
      if (it != anchored_.end() && it->second != tree::kNoNode) {
        if (tree_.kind(it->second) == NodeKind::Scalar)
          return strings_.get(tree_.scalar_text(it->second));
        return new_str(emit::flow_key_text(tree_, it->second, schema_));
      }
    }
    return new_str(emit::flow_key_text(tree_, key, schema_));
  }

  void begin_anchor(NodeId id) {
    if (!tree_.has_meta(id)) return;
    if (auto name = tree_.anchor(id)) {
      anchors_.begin(*name);
      anchored_[*name] = id;
    }
  }
  void finish_anchor(NodeId id, PyObject* value) {
    if (!tree_.has_meta(id)) return;
    if (auto name = tree_.anchor(id)) {
      anchors_.define(*name, value);
      anchored_[*name] = id;
    }
  }

  tree::ReferencedAnchors& referenced() {
    if (!referenced_) referenced_.emplace(tree_);
    return *referenced_;
  }

  const tree::Tree& tree_;
  const schema::SchemaHandle& schema_;
  SourceText positions_;
  std::vector<Frame> stack_;
  std::optional<tree::ReferencedAnchors> referenced_;  // made at the first collection key
  AnchorTable anchors_;
  // Anchor name -> its defining node, for aliases used as mapping keys.
  std::unordered_map<std::string_view, NodeId> anchored_;
  StringCache& strings_;
  // Whether any type plugin was registered when the conversion began: with
  // none, tagged scalars skip the registry.
  const bool plugins_;
};

}  // namespace

Ref tree_to_python(const tree::Tree& tree, const schema::SchemaHandle& schema, NodeId node,
                   std::string_view source) {
  return tree_to_python(tree, schema, node, {}, source);
}

Ref tree_to_python(const tree::Tree& tree, const schema::SchemaHandle& schema, NodeId node,
                   std::span<const AnchorSeed> seeds, std::string_view source) {
  NodeId start = node == tree::kNoNode ? tree.root() : node;
  if (start == tree::kNoNode) return Ref::borrow(Py_None);
  StringCache strings;
  return Converter(tree, schema, strings, SourceText{source}, seeds).run(start);
}

Ref document_to_python(const tree::Tree& tree, const schema::SchemaHandle& schema,
                       StringCache& strings, const SourceText& positions) {
  if (tree.root() == tree::kNoNode) return Ref::borrow(Py_None);
  return Converter(tree, schema, strings, positions).run(tree.root());
}

Ref trees_to_python(std::span<const tree::Tree> trees, const schema::SchemaHandle& schema,
                    std::string_view source) {
  Ref list = require_ref(PyList_New(static_cast<Py_ssize_t>(trees.size())));
  // One cache for the whole stream: documents of a stream repeat each
  // other's keys and values. Its views point into `trees`, which outlive it.
  StringCache strings;
  for (size_t i = 0; i < trees.size(); ++i) {
    NodeId root = trees[i].root();
    Ref value = root == tree::kNoNode
                    ? Ref::borrow(Py_None)
                    : Converter(trees[i], schema, strings, SourceText{source}).run(root);
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), value.release());
  }
  return list;
}

}  // namespace korvel::py
