// How a raised Python exception reads in the module's own messages.
#pragma once

#include <string>

#include "binding/compat.h"

namespace korvel::py {

/// "<qualified type name>: <str()>", as a traceback's last line shows it
/// ("ValueError: boom"); "<exception str() failed>" stands for a text that
/// cannot be made. Clears any error the rendering itself raises. Must be
/// called attached.
std::string exception_display_text(PyObject* exception);

}  // namespace korvel::py
