#include "edit/scalar_presentation.h"

#include <optional>

#include "korvel/emit/emitter.h"
#include "korvel/parser/parser.h"
#include "korvel/schema/resolve.h"

namespace korvel::edit {

namespace {

using tree::NodeId;
using tree::NodeKind;

// Whether reading `node`'s text in `style` gives another value than reading
// it in its own style.
bool style_changes_value(const DocumentState& doc, const tree::Tree& t, NodeId node,
                         ScalarStyle style) {
  const bool plain_before = t.style(node) == ScalarStyle::Plain;
  if (plain_before == (style == ScalarStyle::Plain)) return false;
  return schema::resolve_scalar(doc.schema(), t.scalar_text(node)).kind !=
         schema::ScalarValue::Kind::Str;
}

struct Shown {
  ScalarStyle style;
  Chomping chomping;
};

// The style and chomping the emitter's text gives `node` at `slot`: the first
// scalar of the emitter's rendering, read back.
std::optional<Shown> shown_form(tree::Tree& t, const Slot& slot, NodeId node) {
  bool in_flow = false;
  for (const NodeId id : slot.chain) {
    if (id != slot.node && t.is_collection(id) && t.flow_style(id)) in_flow = true;
  }
  emit::EmitResult<std::string> text = std::string();
  if (slot.kind == SlotKind::Root) {
    text = emit::emit_document(t, node);
  } else if (in_flow) {
    const NodeId holder = t.add_sequence(true);
    t.append_item(holder, t.copy_from(t, node, tree::CopyRanges::ClearAll));
    text = emit::emit_sequence_item(t, holder, 0, 0);
  } else {
    text = emit::emit_sequence_item(t, node, 0, 0);
  }
  if (!text.ok()) return std::nullopt;  // the edit's own rendering reports it
  parser::Parser parser(text.value());
  parser::Event event;
  while (parser.next(event)) {
    if (event.type == parser::EventType::Scalar) return Shown{event.style, event.chomping};
  }
  return std::nullopt;
}

}  // namespace

void settle_scalar_presentation(const DocumentState& doc, tree::Tree& t, const Slot& slot,
                                NodeId original, NodeId copy, bool style_change) {
  if (t.kind(copy) != NodeKind::Scalar) return;
  if (style_change && style_changes_value(doc, t, original, t.style(copy))) {
    t.set_style(copy, t.style(original));
    t.set_chomping(copy, t.chomping(original));
  }
  if (auto shown = shown_form(t, slot, copy)) {
    t.set_style(copy, shown->style);
    t.set_chomping(copy, shown->chomping);
  }
}

}  // namespace korvel::edit
