// What a style or chomping edit leaves on a scalar (private to the edits).
//
// A scalar's style and chomping are presentation: a metadata edit never
// changes the value, and the tree says what the text shows. So a requested
// style or chomping is settled in two steps:
//
//   1. A style that would change the value is not applied, as a property
//      that does not apply to its target: a scalar read plain is resolved by
//      the schema (whatever its tag), read in any other style it is a string,
//      so «'123'» stays quoted and «123» stays plain.
//   2. The scalar then takes the style and chomping the emitter writes it
//      with where it stands, read back from the emitter's own output: a
//      chomping indicator follows the text's trailing line breaks, a plain
//      text that needs quotes is quoted, block styles inside flow
//      collections are quoted, and so on.
//
//     «a: |\n  t\n»    chomping strip   stays clip («t\n» ends with one break)
//     «a: x y\n»       style literal    literal, strip («|-»)
#pragma once

#include "korvel/edit/document.h"
#include "korvel/edit/slot.h"
#include "korvel/tree/tree.h"

namespace korvel::edit {

/// Settles the style and chomping of `copy`, a Scalar that is about to
/// replace `original` at `slot` after a style (`style_change`) or chomping
/// edit was applied to it.
void settle_scalar_presentation(const DocumentState& doc, tree::Tree& tree, const Slot& slot,
                                tree::NodeId original, tree::NodeId copy, bool style_change);

}  // namespace korvel::edit
