#include "convert/to_node.h"

#include <optional>
#include <string>
#include <vector>

#include "binding/error.h"
#include "binding/exceptions.h"
#include "binding/ref.h"
#include "convert/classify.h"
#include "convert/container_identities.h"
#include "convert/type_plugins.h"
#include "korvel/emit/scalar_writer.h"
#include "korvel/i18n/translate.h"
#include "load/type_registry.h"

namespace korvel::py {

namespace {

constexpr size_t kMaxDepth = 1000;

// Floats read back as floats ("2.0", not "2"), with the core schema's own
// spellings of infinity and not-a-number.
constexpr FloatSpelling kFloatSpelling{.point = true, .dotted_non_finite = true};

class Converter {
 public:
  Converter(tree::Tree& tree, std::vector<edit::SharedNode>& shared)
      : tree_(tree), shared_(shared), plugins_(type_plugins_registered()) {}

  // The shared nodes in the order of their first meeting.
  void list_shared() {
    for (size_t i = 0; i < nodes_.size(); ++i) {
      if (!aliases_[i].empty()) shared_.push_back(edit::SharedNode{nodes_[i], aliases_[i]});
    }
  }

  tree::NodeId convert(PyObject* obj, size_t depth) {
    if (depth >= kMaxDepth) {
      raise(ExceptionKind::MaxDepth,
            i18n::translate("max-depth-exceeded", {{"max_depth", "1000"}}));
    }
    const PyValue v = classify(obj);
    // A type plugin comes before the float conversion (Decimal), NumPy and
    // the refusal of other objects.
    if (plugins_ &&
        (v.kind == ValueKind::Float || v.kind == ValueKind::Array || v.kind == ValueKind::Other)) {
      if (std::optional<PluginScalar> written = write_with_type_plugin(v.object)) {
        tree::NodeId node = tree_.add_scalar(written->text);
        tree_.set_tag(node, tree::TagView{"!", written->tag_suffix});
        return node;
      }
    }
    switch (v.kind) {
      case ValueKind::None:
        return tree_.add_null();
      case ValueKind::Str:
        return tree_.add_scalar(
            v.text, emit::needs_quotes(v.text) ? ScalarStyle::DoubleQuoted : ScalarStyle::Plain);
      case ValueKind::Bool:
      case ValueKind::Int:
      case ValueKind::BigInt:
      case ValueKind::Float: {
        std::string text;
        append_scalar_text(text, v, kFloatSpelling);
        return tree_.add_scalar(text);
      }
      case ValueKind::Dict:
      case ValueKind::List:
        return container(v, depth);
      case ValueKind::Array: {
        Ref list = require_ref(PyObject_CallMethod(v.object, "tolist", nullptr));
        return convert(list.get(), depth);
      }
      case ValueKind::Other:
        break;
    }
    raise(ExceptionKind::Type, i18n::translate("unsupported-type"));
  }

 private:
  // A container met again becomes an alias (named once the value is placed).
  tree::NodeId container(const PyValue& v, size_t depth) {
    const ContainerIdentities::Meeting meeting = met_.meet(v.object);
    if (!meeting.first) {
      tree::NodeId alias = tree_.add_alias("");
      aliases_[meeting.index].push_back(alias);
      return alias;
    }
    nodes_.push_back(tree::kNoNode);
    aliases_.emplace_back();
    tree::NodeId node =
        v.kind == ValueKind::Dict ? mapping(v.object, depth) : sequence(v.object, depth);
    nodes_[meeting.index] = node;
    met_.finish(meeting.index);
    return node;
  }

  tree::NodeId mapping(PyObject* dict, size_t depth) {
    // A snapshot of the items: another thread may change the dict meanwhile.
    Ref items = require_ref(PyDict_Items(dict));
    const Py_ssize_t count = PyList_GET_SIZE(items.get());
    tree::NodeId map = tree_.add_mapping(false);
    for (Py_ssize_t i = 0; i < count; ++i) {
      PyObject* item = PyList_GET_ITEM(items.get(), i);
      tree::NodeId key_node = convert(PyTuple_GET_ITEM(item, 0), depth + 1);
      tree::NodeId value_node = convert(PyTuple_GET_ITEM(item, 1), depth + 1);
      tree_.append_pair(map, key_node, value_node);
    }
    return map;
  }

  tree::NodeId sequence(PyObject* list, size_t depth) {
    Ref items = require_ref(PySequence_Tuple(list));
    const Py_ssize_t count = PyTuple_GET_SIZE(items.get());
    tree::NodeId seq = tree_.add_sequence(false);
    for (Py_ssize_t i = 0; i < count; ++i) {
      tree_.append_item(seq, convert(PyTuple_GET_ITEM(items.get(), i), depth + 1));
    }
    return seq;
  }

  tree::Tree& tree_;
  std::vector<edit::SharedNode>& shared_;
  // Whether any type plugin was registered when the conversion began.
  const bool plugins_;
  ContainerIdentities met_;
  std::vector<tree::NodeId> nodes_;                 // by record of met_
  std::vector<std::vector<tree::NodeId>> aliases_;  // by record of met_
};

}  // namespace

tree::NodeId python_to_node(tree::Tree& tree, PyObject* obj,
                            std::vector<edit::SharedNode>& shared) {
  Converter converter(tree, shared);
  tree::NodeId node = converter.convert(obj, 0);
  converter.list_shared();
  return node;
}

}  // namespace korvel::py
