/*
 * Turns an edit error's code and detail into the text reported to callers: most codes give a fixed
 * hyphenated name, some add the detail after a colon, and an emitter error passes its own message
 * through unchanged.
 */
#include "korvel/edit/edit_error.h"

namespace korvel::edit {

std::string EditError::text() const {
  switch (code) {
    case EditErrorCode::MissingPathAt:
      return "missing-path:" + detail;
    case EditErrorCode::CannotDescendIntoScalar:
      return "cannot-descend-into-scalar:" + detail;
    case EditErrorCode::CreateNeedsMapping:
      return "create-needs-mapping";
    case EditErrorCode::CannotEditAlias:
      return "cannot-edit-alias";
    case EditErrorCode::NotASequence:
      return "not-a-sequence";
    case EditErrorCode::IndexOutOfRangeEdit:
      // `_set_path` names the index it was given; the other edits do not.
      return detail.empty() ? "index-out-of-range-edit" : "index-out-of-range-edit:" + detail;
    case EditErrorCode::MissingPath:
      return "missing-path";
    case EditErrorCode::CannotRenameRoot:
      return "cannot-rename-root";
    case EditErrorCode::CannotRenameComplexKey:
      return "cannot-rename-complex-key";
    case EditErrorCode::RenameKeyExists:
      return "rename-key-exists";
    case EditErrorCode::MergedKey:
      return "merged-key:" + detail;
    case EditErrorCode::EditFailed:
      return "edit-error";
    case EditErrorCode::Internal:
      return "internal-error: " + detail;
    case EditErrorCode::Emitter:
      // The emitter's message already reads as a whole error, so no name is put before it.
      return detail;
  }
  // Reached when the code matches no case above; it then reads the same as EditFailed.
  return "edit-error";
}

}  // namespace korvel::edit
