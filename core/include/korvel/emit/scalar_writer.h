// Scalar writers and the quoting rules shared by every YAML writer.
//
// Each writer appends to a caller-owned buffer and never allocates anything
// of its own except the buffer's growth. Every writer guarantees that what it
// writes reads back as the same text (for plain output: the same text, or,
// when the text resolves to a null, boolean or number, the same value):
//
//     write_plain(out, "a: b", 80, 80)   -> "a: b" in double quotes
//     write_plain(out, "C:\\temp", ...)  -> 'C:\temp'
//     write_plain(out, "123", ...)       -> 123
//     write_plain(out, " x", ...)        -> " x" in double quotes
//
// Texts are UTF-8; a byte that is not part of a valid sequence is passed
// through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::emit {

/// Where a plain scalar goes. Inside flow collections the flow indicators
/// ",[]{}" end a plain scalar, so texts holding them are quoted there.
enum class PlainContext : uint8_t { Block, Flow };

/// The quoting test for strings from outside the tree: true when the text
/// resolves under the core schema to a null, boolean or number (the empty
/// text included), starts or ends with a space, or holds a control character
/// (below U+0020, U+007F..U+009F), a non-character (low 16 bits FFFE/FFFF),
/// U+00A0 or U+FEFF.
bool needs_quotes(std::string_view text);

/// True for texts of at most 8 bytes, all ASCII letters or digits (the empty
/// text included): they are always written unchanged.
bool is_short_alnum(std::string_view text);

/// What a plain scalar must keep when read back.
enum class PlainKeeps : uint8_t {
  /// Its value under the core schema: a text that resolves to a null,
  /// boolean or number is written plain, without the white space the
  /// resolution ignores (" 12 " is written 12).
  Value,
  /// Its exact text, for scalars whose tag decides their type: such a text
  /// is quoted when it has white space around it.
  Text,
};

/// Writes `text` as a plain scalar when plain text reads back as the same
/// string, else quoted (`write_quoted`); texts that resolve to a null,
/// boolean or number follow `keeps`. Texts longer than `fold_width` bytes
/// (0: never) are folded at single spaces between two non-space characters;
/// continuation lines are indented by the length of the first line (at least
/// 2) and filled up to `width`.
void write_plain(std::string& out, std::string_view text, size_t fold_width, size_t width,
                 PlainContext context = PlainContext::Block, PlainKeeps keeps = PlainKeeps::Value);

/// Writes the mapping key `text` plain when its plain form reads back as the
/// same text, else quoted; never folded. Keys are read and matched by their
/// text, so a key keeps its text even where it resolves to a null, boolean
/// or number (`PlainKeeps::Text`): "\u00A0" or " " are quoted, where a value
/// of that text is written as the null it reads as. The one plain-key rule
/// of every writer.
void write_plain_key(std::string& out, std::string_view text, size_t width,
                     PlainContext context = PlainContext::Block);

/// Single quotes when the text holds a backslash, no line break and only
/// printable characters; double quotes otherwise.
void write_quoted(std::string& out, std::string_view text);

/// 'text' with apostrophes doubled. A text that single quotes cannot carry
/// on one line (line breaks, control characters, U+FEFF) is written
/// double-quoted instead, so the result always reads back unchanged.
void write_single_quoted(std::string& out, std::string_view text);

/// "text" with escapes: \0 \b \t \n \f \r \e \" \/ \\, \uXXXX / \UXXXXXXXX
/// for other control characters, non-characters and U+FEFF. Always one line.
void write_double_quoted(std::string& out, std::string_view text);

}  // namespace korvel::emit
