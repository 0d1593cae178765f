// Bytes for the chunked reader from a Python file object's `read`.
#pragma once

#include <memory>

#include "binding/ref.h"
#include "korvel/stream/chunk_reader.h"

namespace korvel::py {

/// A supplier calling `file_obj.read(size)`. It is called detached (the
/// parser runs without the interpreter) and attaches only for the call;
/// its failures come back as the reader's messages ("file read failed:
/// ValueError: boom", "Expected str or bytes from file object read()"). It
/// holds a reference to the object until it is destroyed, which must happen
/// attached.
std::unique_ptr<stream::ByteSupplier> file_object_supplier(Ref file_obj);

}  // namespace korvel::py
