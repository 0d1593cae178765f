// Method table of the streaming module functions (`parse_stream`); ends
// with a null sentinel entry.
#pragma once

#include "binding/compat.h"

namespace korvel::py {

extern PyMethodDef kStreamFunctions[];

}  // namespace korvel::py
