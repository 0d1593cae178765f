// Failures of path resolution and of edits, as values.
//
// Every code has one fixed text form, which is what reaches the user: the
// readers show it as is («missing-path:b»), the edits inside their localised
// "edit failed: ..." message. The texts are stable; callers and tests match
// on them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "korvel/result.h"

namespace korvel::edit {

enum class EditErrorCode : uint8_t {
  MissingPathAt,            ///< "missing-path:<segment>" (resolution)
  CannotDescendIntoScalar,  ///< "cannot-descend-into-scalar:<segment>" (resolution)
  CreateNeedsMapping,       ///< "create-needs-mapping"
  CannotEditAlias,          ///< "cannot-edit-alias"
  NotASequence,             ///< "not-a-sequence"
  IndexOutOfRangeEdit,      ///< "index-out-of-range-edit", or "...:<index>" with a detail
  MissingPath,              ///< "missing-path" (an edit's final key or index)
  CannotRenameRoot,         ///< "cannot-rename-root"
  CannotRenameComplexKey,   ///< "cannot-rename-complex-key"
  RenameKeyExists,          ///< "rename-key-exists"
  MergedKey,                ///< "merged-key:<key>": the key reaches its mapping only through
                            ///< a merge key, and the edit would take it away
  EditFailed,               ///< "edit-error"
  Internal,                 ///< "internal-error: <message>"
  Emitter,                  ///< the emitter failure's own text
};

struct EditError {
  EditErrorCode code = EditErrorCode::EditFailed;
  /// The segment (resolution codes), the key (MergedKey), the message
  /// (Internal) or the whole text (Emitter); empty otherwise.
  std::string detail;

  static EditError of(EditErrorCode code, std::string detail = {}) {
    return EditError{code, std::move(detail)};
  }

  /// The code's fixed text form.
  std::string text() const;
};

/// A value or an `EditError`.
template <class T>
using EditResult = Result<T, EditError>;

}  // namespace korvel::edit
