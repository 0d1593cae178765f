/*
 * Turns a load's input into text: a caller's str, a bytes-like object, or a file. A str is
 * borrowed as its own UTF-8 buffer. Other accepted objects are copied into an owned string, then
 * either decoded from UTF-16/UTF-32 by decode_wide_unicode or checked as UTF-8 by
 * utf8_error_detail. Files are read whole outside the interpreter by read_whole_file under
 * run_detached, then go through the same decoding, with every failure raised as OSError.
 */
#include "load/input_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "binding/error.h"
#include "binding/exceptions.h"
#include "binding/threads.h"
#include "korvel/common/utf8_sequence.h"
#include "korvel/common/wide_unicode.h"
#include "korvel/i18n/translate.h"

namespace korvel::py {

namespace {

[[noreturn]] void raise_not_text() {
  raise(ExceptionKind::Type, i18n::translate("expected-str-or-bytes"));
}

// A continuation byte has the form 10xxxxxx. For example, 0xA9 & 0xC0 is 0x80 (true), while 0xC3 &
// 0xC0 is 0xC0 (false).
bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Bytes of a sequence of small integers (the slow path of bytes input).
std::string bytes_from_sequence(PyObject* obj) {
  // PySequence_Tuple materialises the sequence once. A failure is cleared and replaced by the
  // "expected-str-or-bytes" type error.
  Ref items = Ref::steal(PySequence_Tuple(obj));
  if (!items) {
    PyErr_Clear();
    raise_not_text();
  }
  const Py_ssize_t count = PyTuple_GET_SIZE(items.get());
  std::string bytes;
  bytes.reserve(static_cast<size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PyTuple_GET_ITEM(items.get(), i);
    // Non-integers map to -1 so they fail the range check. PyLong_AsLong reports overflow as -1
    // with an error set, which is cleared below. For example, [72, 256] is rejected at 256.
    long value = PyLong_Check(item) ? PyLong_AsLong(item) : -1;
    if (value < 0 || value > 255) {
      PyErr_Clear();
      raise_not_text();
    }
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

}  // namespace

// Bytes below 0x80 advance one at a time. A lead byte's rule gives the sequence width and the
// allowed range of its second byte, and each later byte must be a continuation. Messages give the
// index of the sequence's first byte, so a nonzero-width lead byte as the last of the bytes yields
// "incomplete ... from index" that position.
std::string utf8_error_detail(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  auto invalid = [&](size_t length) {
    return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " +
           std::to_string(i);
  };
  auto incomplete = [&] {
    return "incomplete utf-8 byte sequence from index " + std::to_string(i);
  };
  while (i < n) {
    const unsigned char first = p[i];
    if (first < 0x80) {
      ++i;
      continue;
    }
    const auto [width, low, high] = utf8_sequence_rule(first);
    // Width 0 means this byte cannot start a sequence.
    if (width == 0) return invalid(1);
    if (i + 1 >= n) return incomplete();
    // The second byte is checked against the rule's own range, not just the continuation pattern.
    // A failure is reported as a 1-byte invalid sequence.
    if (p[i + 1] < low || p[i + 1] > high) return invalid(1);
    for (size_t k = 2; k < width; ++k) {
      if (i + k >= n) return incomplete();
      // A bad byte at offset k reports k bytes. For example, a bad third byte gives "invalid utf-8
      // sequence of 2 bytes".
      if (!is_continuation(p[i + k])) return invalid(k);
    }
    i += width;
  }
  return {};
}

InputText text_from_str_or_bytes(PyObject* obj) {
  if (PyUnicode_Check(obj)) {
    Py_ssize_t size = 0;
    // The pointer is into the str's own UTF-8 buffer. The call fails for a str that cannot be
    // encoded, such as one with lone surrogates, and PythonError carries the error already set.
    const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
    if (data == nullptr) throw PythonError{};
    return InputText::borrow(std::string_view(data, static_cast<size_t>(size)));
  }
  std::string bytes;
  if (PyBytes_Check(obj)) {
    bytes.assign(PyBytes_AS_STRING(obj), static_cast<size_t>(PyBytes_GET_SIZE(obj)));
  } else if (PyByteArray_Check(obj)) {
    // Copied at once under the object's lock; changing a bytearray while a
    // call reads it is not supported.
    CriticalSection section(obj);
    bytes.assign(PyByteArray_AS_STRING(obj), static_cast<size_t>(PyByteArray_GET_SIZE(obj)));
  } else if (PySequence_Check(obj) && !PyDict_Check(obj)) {
    bytes = bytes_from_sequence(obj);
  } else {
    raise_not_text();
  }
  // A wide-encoding byte order mark takes precedence, and UTF-8 validation is skipped for such
  // input.
  if (std::optional<WideDecoding> wide = decode_wide_unicode(bytes)) {
    if (!wide->error.empty()) {
      raise(
          ExceptionKind::Parse,
          i18n::translate("yaml-parse-error",
                          {{"detail", "YAML parse error: input decoding error: " + wide->error}}));
    }
    return InputText::own(tree::SharedText::adopt(std::move(wide->utf8)));
  }
  std::string detail = utf8_error_detail(bytes);
  if (!detail.empty()) {
    raise(ExceptionKind::Parse, i18n::translate("invalid-utf8", {{"detail", detail}}));
  }
  return InputText::own(tree::SharedText::adopt(std::move(bytes)));
}

FileRead read_whole_file(const std::string& name) {
  FileRead read;
  int fd;
  // open is retried while it is interrupted by a signal.
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    read.error = errno;
    return read;
  }
  // The file is read in 64 KiB chunks into a stack buffer.
  char buffer[1 << 16];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      read.error = errno;
      break;
    }
    // A read of 0 bytes is end of file. On a read error the text read so far stays in read.text
    // alongside the errno.
    if (got == 0) break;
    read.text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return read;
}

tree::SharedText text_from_file(std::string_view path) {
  auto fail = [](const std::string& detail) {
    raise(PyExc_OSError, i18n::translate("file-read-error", {{"detail", detail}}));
  };
  std::string name(path);
  // An embedded NUL would cut the path short at c_str, so the path is rejected with the EINVAL
  // message.
  if (name.find('\0') != std::string::npos) fail(std::strerror(EINVAL));
  // Opening and reading may wait (a FIFO, a slow disk): other threads go on.
  FileRead read = run_detached([&] { return read_whole_file(name); });
  if (read.error != 0) fail(std::strerror(read.error));
  std::string text = std::move(read.text);
  if (std::optional<WideDecoding> wide = decode_wide_unicode(text)) {
    if (!wide->error.empty()) fail("stream did not contain valid UTF-16 or UTF-32: " + wide->error);
    return tree::SharedText::adopt(std::move(wide->utf8));
  }
  // As with bytes input, a byte order mark wins over UTF-8 checking. Here only a fixed message is
  // shown for invalid UTF-8.
  if (!utf8_error_detail(text).empty()) fail("stream did not contain valid UTF-8");
  return tree::SharedText::adopt(std::move(text));
}

}  // namespace korvel::py
