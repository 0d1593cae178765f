// Method tables of the module functions, one per feature file; each table
// ends with a null sentinel entry.
#pragma once

#include "binding/compat.h"

namespace korvel::py {

extern PyMethodDef kLanguageFunctions[];
extern PyMethodDef kLoadFunctions[];
extern PyMethodDef kMarkdownFunctions[];
extern PyMethodDef kDumpFunctions[];
extern PyMethodDef kExtensionFunctions[];
extern PyMethodDef kParseFunctions[];
extern PyMethodDef kSchemaFunctions[];

}  // namespace korvel::py
