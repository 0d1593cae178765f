#include "stream/record_dict.h"

#include <atomic>
#include <string>

#include "binding/error.h"

namespace korvel::py {

namespace {

constexpr size_t kKindCount = static_cast<size_t>(stream::EventKind::Comment) + 1;
constexpr size_t kScalarStyleCount = static_cast<size_t>(ScalarStyle::Folded) + 1;

// The texts every record repeats, made once per process and kept for its
// lifetime: building a record then costs no string creation for its keys,
// kinds or styles.
struct RecordTexts {
  PyObject* line;
  PyObject* column;
  PyObject* type;
  PyObject* value;
  PyObject* style;
  PyObject* anchor;
  PyObject* tag;
  PyObject* kinds[kKindCount];
  PyObject* scalar_styles[kScalarStyleCount];
  PyObject* inline_comment;
  PyObject* standalone_comment;
  // PERF: a record starts as a copy of a finished dict with every key in
  // place, its type (and a scalar's style, a comment's placement) set and
  // the rest None; copying one is a block copy, where building a dict key
  // by key grows it on the way. Never changed once made.
  PyObject* kind_templates[kKindCount];
  PyObject* scalar_templates[kScalarStyleCount];
  PyObject* inline_template;
  PyObject* standalone_template;
};

std::atomic<RecordTexts*> g_texts{nullptr};

PyObject* interned(std::string_view text) {
  return require(PyUnicode_InternFromString(std::string(text).c_str()));
}

// A dict with the seven keys in order: `type` and `style` as given, the
// others None.
PyObject* record_template(const RecordTexts& texts, PyObject* type, PyObject* style) {
  PyObject* dict = require(PyDict_New());
  PyObject* const keys[] = {texts.line,  texts.column, texts.type, texts.value,
                            texts.style, texts.anchor, texts.tag};
  for (PyObject* key : keys) {
    PyObject* value = Py_None;
    if (key == texts.type) value = type;
    if (key == texts.style) value = style;
    require_status(PyDict_SetItem(dict, key, value));
  }
  return dict;
}

const RecordTexts& record_texts() {
  if (RecordTexts* existing = g_texts.load(std::memory_order_acquire)) return *existing;
  auto* texts = new RecordTexts{};
  texts->line = interned("line");
  texts->column = interned("column");
  texts->type = interned("type");
  texts->value = interned("value");
  texts->style = interned("style");
  texts->anchor = interned("anchor");
  texts->tag = interned("tag");
  for (size_t i = 0; i < kKindCount; ++i) {
    texts->kinds[i] = interned(stream::event_kind_name(static_cast<stream::EventKind>(i)));
  }
  for (size_t i = 0; i < kScalarStyleCount; ++i) {
    stream::EventRecord probe;
    probe.style = static_cast<ScalarStyle>(i);
    texts->scalar_styles[i] = interned(*stream::record_style_name(probe));
  }
  texts->inline_comment = interned("inline");
  texts->standalone_comment = interned("standalone");
  for (size_t i = 0; i < kKindCount; ++i) {
    texts->kind_templates[i] = record_template(*texts, texts->kinds[i], Py_None);
  }
  PyObject* scalar = texts->kinds[static_cast<size_t>(stream::EventKind::Scalar)];
  for (size_t i = 0; i < kScalarStyleCount; ++i) {
    texts->scalar_templates[i] = record_template(*texts, scalar, texts->scalar_styles[i]);
  }
  PyObject* comment = texts->kinds[static_cast<size_t>(stream::EventKind::Comment)];
  texts->inline_template = record_template(*texts, comment, texts->inline_comment);
  texts->standalone_template = record_template(*texts, comment, texts->standalone_comment);
  RecordTexts* seen = nullptr;
  if (!g_texts.compare_exchange_strong(seen, texts, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
    // Another thread made them first; ours are interned copies of the same
    // strings and are simply left to the interpreter.
    delete texts;
    return *seen;
  }
  return *texts;
}

PyObject* template_of(const RecordTexts& texts, const stream::EventRecord& record) {
  if (const auto* style = std::get_if<ScalarStyle>(&record.style)) {
    return texts.scalar_templates[static_cast<size_t>(*style)];
  }
  if (const auto* placement = std::get_if<stream::CommentPlacement>(&record.style)) {
    return *placement == stream::CommentPlacement::Inline ? texts.inline_template
                                                          : texts.standalone_template;
  }
  return texts.kind_templates[static_cast<size_t>(record.kind)];
}

void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  require_status(PyDict_SetItem(dict, key, value));
}

void set_owned(PyObject* dict, PyObject* key, PyObject* new_value) {
  Ref value = require_ref(new_value);
  set_item(dict, key, value.get());
}

void set_text(PyObject* dict, PyObject* key, const std::optional<std::string>& text) {
  if (!text) return;  // the template's None
  set_owned(dict, key,
            PyUnicode_FromStringAndSize(text->data(), static_cast<Py_ssize_t>(text->size())));
}

}  // namespace

Ref record_to_dict(const stream::EventRecord& record) {
  const RecordTexts& texts = record_texts();
  Ref dict = require_ref(PyDict_Copy(template_of(texts, record)));
  PyObject* d = dict.get();
  set_owned(d, texts.line, PyLong_FromUnsignedLongLong(record.line));
  set_owned(d, texts.column, PyLong_FromUnsignedLongLong(record.column));
  set_text(d, texts.value, record.value);
  set_text(d, texts.anchor, record.anchor);
  set_text(d, texts.tag, record.tag);
  return dict;
}

}  // namespace korvel::py
