#include "convert/from_python.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "binding/error.h"
#include "binding/exceptions.h"
#include "binding/threads.h"
#include "convert/classify.h"
#include "convert/container_identities.h"
#include "convert/numpy_array.h"
#include "convert/type_plugins.h"
#include "korvel/edit/shared_nodes.h"
#include "korvel/emit/emitter.h"
#include "korvel/emit/scalar_writer.h"
#include "korvel/i18n/translate.h"
#include "load/type_registry.h"

namespace korvel::py {

namespace {

constexpr size_t kMaxDepth = 1000;
// Implicit keys are limited to 1024 characters; longer ones are written in
// the explicit "? key" form.
constexpr size_t kMaxImplicitKey = 1000;

[[noreturn]] void raise_depth() {
  raise(ExceptionKind::MaxDepth, i18n::translate("max-depth-exceeded", {{"max_depth", "1000"}}));
}

[[noreturn]] void raise_unsupported() {
  raise(ExceptionKind::Type, i18n::translate("unsupported-type"));
}

// Floats always read back as floats: 1.0 is written "1.0", not "1".
constexpr FloatSpelling kFloatSpelling{.point = true};

class Dumper {
 public:
  explicit Dumper(bool sort_keys) : sort_keys_(sort_keys), plugins_(type_plugins_registered()) {}

  std::string take() {
    if (aliases_.empty()) return std::move(out_);
    return with_anchor_names();
  }

  void root(PyObject* obj) {
    const PyValue v = classify(obj);
    if (!is_container(v.kind)) {
      value(v, 0, 0);
      return;
    }
    // The root is never an alias: meeting it again inside is a cycle.
    const uint32_t index = meet(v.object, AnchorForm::None, 0, /*always=*/true);
    value(v, 0, 0);
    finish(index);
  }

 private:
  // Where a container's anchor goes if it is met again: "key: &id1", "- &id1"
  // before a block below, or "- &id1" on a line of its own before a compact
  // dict, whose first key would otherwise take the anchor.
  enum class AnchorForm : uint8_t { None, AfterColon, AfterDash, BeforeCompactDict };
  struct AnchorSlot {
    size_t offset = 0;
    size_t column = 0;
    AnchorForm form = AnchorForm::None;
    bool shared = false;
  };
  struct AliasMark {
    size_t offset;  // right after the "*"
    uint32_t index;
  };

  static bool is_container(ValueKind kind) {
    return kind == ValueKind::Dict || kind == ValueKind::List;
  }

  // What meeting a container gave: an alias written in its place, a first
  // meeting (its record in met_), or a container not recorded at all.
  static constexpr uint32_t kAliasWritten = UINT32_MAX;
  static constexpr uint32_t kNotRecorded = UINT32_MAX - 1;

  // Meets a container about to be written where an anchor would go at the
  // end of the output so far. A later meeting writes the alias ("*" and the
  // line break; the name comes at the end).
  //
  // PERF: only a container something else also references can be met again
  // (or contain itself): one that its parent holds alone, beside the walk's
  // own reference to it, is written without a record. Loaded data shares no
  // container that is not aliased, so most skip the table. A reference
  // another thread adds meanwhile at worst writes a container out twice;
  // the depth limit still ends any cycle.
  uint32_t meet(PyObject* obj, AnchorForm form, size_t column, bool always = false) {
    if (!always && Py_REFCNT(obj) <= 2) return kNotRecorded;
    const ContainerIdentities::Meeting meeting = met_.meet(obj);
    if (!meeting.first) {
      anchors_[meeting.index].shared = true;
      out_ += form == AnchorForm::AfterColon ? " *" : "*";
      aliases_.push_back(AliasMark{out_.size(), meeting.index});
      out_ += '\n';
      return kAliasWritten;
    }
    anchors_.push_back(AnchorSlot{out_.size(), column, form, false});
    return meeting.index;
  }

  void finish(uint32_t index) {
    if (index != kNotRecorded) met_.finish(index);
  }

  // The output with the names of the shared containers put in: anchors
  // "id1", "id2", … in the order of their first meeting, and their aliases.
  std::string with_anchor_names() {
    std::vector<std::string> names(anchors_.size());
    size_t number = 0;
    for (size_t i = 0; i < anchors_.size(); ++i) {
      if (anchors_[i].shared) names[i] = edit::numbered_anchor_name(++number);
    }
    std::string text;
    text.reserve(out_.size() + (aliases_.size() + number) * 8);
    size_t copied = 0;
    size_t next_alias = 0;
    auto copy_to = [&](size_t offset) {
      text.append(out_, copied, offset - copied);
      copied = offset;
    };
    auto put_aliases_before = [&](size_t offset) {
      for (; next_alias < aliases_.size() && aliases_[next_alias].offset < offset; ++next_alias) {
        copy_to(aliases_[next_alias].offset);
        text += names[aliases_[next_alias].index];
      }
    };
    for (size_t i = 0; i < anchors_.size(); ++i) {
      const AnchorSlot& slot = anchors_[i];
      if (!slot.shared) continue;
      put_aliases_before(slot.offset);
      copy_to(slot.offset);
      if (slot.form == AnchorForm::AfterColon) text += ' ';
      text += '&';
      text += names[i];
      if (slot.form == AnchorForm::BeforeCompactDict) {
        text += '\n';
        text.append(slot.column + 2, ' ');
      }
    }
    put_aliases_before(out_.size() + 1);
    copy_to(out_.size());
    return text;
  }

  void indent(size_t column) { out_.append(column, ' '); }

  void value(const PyValue& v, size_t column, size_t depth) {
    if (depth >= kMaxDepth) raise_depth();
    switch (v.kind) {
      case ValueKind::None:
        indent(column);
        out_ += "null\n";
        return;
      case ValueKind::Float:
        // Floats include whatever converts to one (Decimal): a type plugin
        // for such a type writes it before the float conversion would.
        if (plugins_ && write_plugin_scalar(v.object, column)) return;
        [[fallthrough]];
      case ValueKind::Str:
      case ValueKind::Bool:
      case ValueKind::Int:
      case ValueKind::BigInt:
        indent(column);
        write_scalar(v);
        out_ += '\n';
        return;
      case ValueKind::Dict:
        dict(v.object, column, depth);
        return;
      case ValueKind::List:
        list(v.object, column, depth);
        return;
      case ValueKind::Array:
      case ValueKind::Other:
        other(v.object, column);
        return;
    }
  }

  // Writes "!tag text" and a line break at `column` when a type plugin
  // writes `obj`; false, writing nothing, when none does.
  bool write_plugin_scalar(PyObject* obj, size_t column) {
    std::optional<PluginScalar> written = write_with_type_plugin(obj);
    if (!written) return false;
    indent(column);
    out_ += '!';
    out_ += written->tag_suffix;
    out_ += ' ';
    out_ += written->text;
    out_ += '\n';
    return true;
  }

  // A mapping value or list item that is neither None, a scalar nor a
  // container, after its key's colon or its dash: a NumPy array goes below,
  // as a block; an object a type plugin writes stays on the line, as the
  // scalar it becomes.
  void other_item(PyObject* obj, size_t column, size_t depth, std::string_view separator) {
    if (depth + 1 >= kMaxDepth) raise_depth();
    const size_t before = out_.size();
    out_ += '\n';
    if (append_numpy_array(out_, obj, column + 2)) return;
    out_.resize(before);
    out_ += separator;
    if (plugins_ && write_plugin_scalar(obj, 0)) return;
    raise_unsupported();
  }

  void write_scalar(const PyValue& v) {
    if (v.kind != ValueKind::Str) {
      append_scalar_text(out_, v, kFloatSpelling);
    } else if (emit::needs_quotes(v.text)) {
      emit::write_quoted(out_, v.text);
    } else {
      emit::write_plain(out_, v.text, 80, 80);
    }
  }

  // Writes a mapping key; keys that are not None or a scalar are refused.
  void key(PyObject* obj) {
    const PyValue v = classify(obj);
    if (v.kind == ValueKind::None) {
      out_ += "null";
      return;
    }
    if (!is_scalar(v.kind)) raise_unsupported();
    if (v.kind != ValueKind::Str) {
      write_scalar(v);
    } else if (emit::needs_quotes(v.text)) {
      emit::write_quoted(out_, v.text);
    } else {
      emit::write_plain_key(out_, v.text, 80);
    }
  }

  // "key:" at `column`; a key too long for an implicit key becomes "? key"
  // with the ":" on the next line.
  void key_and_colon(PyObject* obj, size_t column) {
    indent(column);
    size_t start = out_.size();
    key(obj);
    if (out_.size() - start > kMaxImplicitKey) {
      out_.insert(start, "? ");
      out_ += '\n';
      indent(column);
    }
    out_ += ':';
  }

  // Keys sort by their text: a str's own text, a scalar's written text,
  // "null" for None, and the empty text for the rest.
  void sort_entries(std::vector<std::pair<Ref, Ref>>& entries) {
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      const PyValue v = classify(entries[i].first.get());
      std::string text;
      if (v.kind == ValueKind::None) {
        text = "null";
      } else if (is_scalar(v.kind)) {
        append_scalar_text(text, v, kFloatSpelling);
      }
      order.emplace_back(std::move(text), i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<Ref, Ref>> sorted;
    sorted.reserve(entries.size());
    for (auto& [text, index] : order) sorted.push_back(std::move(entries[index]));
    entries = std::move(sorted);
  }

  // A dict's entries as strong references, taken under the dict's lock so
  // that another thread changing it cannot hand us a dangling item. PERF:
  // one vector per nesting level, reused for every dict at that level.
  std::vector<std::pair<Ref, Ref>>& entries_of(PyObject* dict, size_t depth) {
    if (scratch_.size() <= depth) scratch_.resize(depth + 1);
    auto& entries = scratch_[depth];
    entries.clear();
    {
      CriticalSection lock(dict);
      entries.reserve(static_cast<size_t>(PyDict_GET_SIZE(dict)));
      Py_ssize_t pos = 0;
      PyObject *key, *value;
      while (PyDict_Next(dict, &pos, &key, &value))
        entries.emplace_back(Ref::borrow(key), Ref::borrow(value));
    }
    if (sort_keys_) sort_entries(entries);
    return entries;
  }

  void dict(PyObject* obj, size_t column, size_t depth) {
    auto& entries = entries_of(obj, depth);
    if (entries.empty()) {
      indent(column);
      out_ += "{}\n";
      return;
    }
    for (auto& [k, v] : entries) {
      key_and_colon(k.get(), column);
      const PyValue item = classify(v.get());
      if (item.kind == ValueKind::None || is_scalar(item.kind)) {
        out_ += ' ';
        value(item, 0, depth + 1);
      } else if (is_container(item.kind)) {
        const uint32_t index = meet(item.object, AnchorForm::AfterColon, column);
        if (index != kAliasWritten) {
          out_ += '\n';
          value(item, column + 2, depth + 1);
          finish(index);
        }
      } else {
        other_item(item.object, column, depth, " ");
      }
    }
  }

  // The compact list item "- a: 1\n  b: 2": a non-empty dict whose values are
  // all null or scalars and whose keys fit an implicit key.
  bool compact_item(PyObject* item, size_t column, size_t depth) {
    auto& entries = entries_of(item, depth + 1);
    if (entries.empty()) return false;
    std::vector<PyValue> values;
    values.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      values.push_back(classify(entries[i].second.get()));
      if (values[i].kind != ValueKind::None && !is_scalar(values[i].kind)) return false;
      PyObject* k = entries[i].first.get();
      if (PyUnicode_Check(k) &&
          PyUnicode_GET_LENGTH(k) > static_cast<Py_ssize_t>(kMaxImplicitKey) / 4)
        return false;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i == 0) {
        key(entries[i].first.get());
        out_ += ':';
      } else {
        key_and_colon(entries[i].first.get(), column + 2);
      }
      out_ += ' ';
      value(values[i], 0, depth + 1);
    }
    return true;
  }

  void list(PyObject* obj, size_t column, size_t depth) {
    Py_ssize_t initial = PyList_Size(obj);
    if (initial == 0) {
      indent(column);
      out_ += "[]\n";
      return;
    }
    for (Py_ssize_t i = 0; i < initial; ++i) {
      // Read item by item under the list's own lock: a list shrunk by
      // another thread ends the walk early instead of reading freed memory.
      PyObject* raw = PyList_GetItemRef(obj, i);
      if (raw == nullptr) {
        PyErr_Clear();
        break;
      }
      Ref item = Ref::steal(raw);
      indent(column);
      out_ += "- ";
      const PyValue v = classify(item.get());
      if (v.kind == ValueKind::None || is_scalar(v.kind)) {
        value(v, 0, depth + 1);
      } else if (is_container(v.kind)) {
        const uint32_t index = meet(v.object, AnchorForm::AfterDash, column);
        if (index == kAliasWritten) continue;
        if (!(v.kind == ValueKind::Dict && (depth + 1 < kMaxDepth) &&
              compact_item(v.object, column, depth))) {
          out_ += '\n';
          value(v, column + 2, depth + 1);
        } else if (index != kNotRecorded) {
          anchors_[index].form = AnchorForm::BeforeCompactDict;
        }
        finish(index);
      } else {
        other_item(v.object, column, depth, "");
      }
    }
  }

  void other(PyObject* obj, size_t column) {
    if (append_numpy_array(out_, obj, column)) return;
    // Objects that no registered type handler writes are refused.
    if (plugins_ && write_plugin_scalar(obj, column)) return;
    raise_unsupported();
  }

  std::string out_;
  bool sort_keys_;
  // Whether any type plugin was registered when the dump began: with none,
  // no object is offered to the registry.
  const bool plugins_;
  ContainerIdentities met_;
  std::vector<AnchorSlot> anchors_;  // one per record of met_
  std::vector<AliasMark> aliases_;   // in output order
  // A deque: growing it never moves the vectors that outer levels still use.
  std::deque<std::vector<std::pair<Ref, Ref>>> scratch_;
};

}  // namespace

std::string dump_python(PyObject* obj, bool sort_keys) {
  Dumper dumper(sort_keys);
  dumper.root(obj);
  return dumper.take();
}

}  // namespace korvel::py
