// Texts of the parser's error codes.
#include "korvel/parser/parse_error.h"

namespace korvel::parser {

// Returns a fixed message for each code, grouped by where the failure arises: input decoding, then
// the scanner, then the parser. Only the text is looked up here; ParseError::message adds I/O
// detail and describe adds the position.
std::string_view error_message(ErrorCode code) {
  switch (code) {
    // ---- input ----
    case ErrorCode::CONTROL_CHARACTER:
      // The decoding codes and INPUT_IO_ERROR come from the input buffer; fail_from_scanner
      // reports them at the mark for the buffer's failure offset, which is the first bad byte or
      // the end of input.
      return "input decoding error: control characters are not allowed";
    case ErrorCode::INVALID_LEADING_UTF8_OCTET:
      return "input decoding error: invalid leading UTF-8 octet";
    case ErrorCode::INVALID_TRAILING_UTF8_OCTET:
      return "input decoding error: invalid trailing UTF-8 octet";
    case ErrorCode::INCOMPLETE_UTF8_SEQUENCE:
      return "input decoding error: incomplete UTF-8 octet sequence";
    case ErrorCode::OVERLONG_UTF8_SEQUENCE:
      return "input decoding error: invalid length of a UTF-8 sequence";
    case ErrorCode::INVALID_UNICODE_CHARACTER:
      return "input decoding error: invalid Unicode character";
    case ErrorCode::INPUT_IO_ERROR:
      // This is only the prefix: message() appends ": " and the source's own error text for this
      // code.
      return "input I/O error";

    // ---- scanner: between tokens ----
    case ErrorCode::BOM_INSIDE_DOCUMENT:
      return "a BOM must not appear inside a document";
    case ErrorCode::COMMENT_WITHOUT_SPACE:
      return "comments must be separated from other tokens by whitespace";
    case ErrorCode::TOO_MANY_PENDING_COMMENTS:
      return "too many consecutive comments before resolving collection entry";
    case ErrorCode::CONTENT_AFTER_DOCUMENT_END:
      return "invalid content after document end marker";
    case ErrorCode::SIMPLE_KEY_TOO_LONG:
      return "simple key is no longer valid";
    case ErrorCode::SIMPLE_KEY_EXPECTED_COLON:
      return "simple key expected ':'";
    case ErrorCode::INVALID_FLOW_INDENTATION:
      // This code and the two mismatched-bracket codes below are in the set
      // leaves_flow_collection_open accepts, so an error raised with them through ParserImpl::fail
      // also names the opening bracket.
      return "invalid indentation in flow construct";
    case ErrorCode::TAB_IN_BLOCK_INDENTATION:
      return "tabs disallowed within this context (block indentation)";
    case ErrorCode::TAB_NOT_ALLOWED:
      return "tabs disallowed in this context";
    case ErrorCode::DASH_BEFORE_FLOW_INDICATOR:
      return "plain scalar cannot start with '-' followed by ,[]{}";
    case ErrorCode::UNEXPECTED_PERCENT_SIGN:
      return "unexpected character: `%'";
    case ErrorCode::UNEXPECTED_AT_SIGN:
      return "unexpected character: `@'";
    case ErrorCode::UNEXPECTED_BACKTICK:
      return "unexpected character: ``'";
    case ErrorCode::UNEXPECTED_VERTICAL_BAR:
      return "unexpected character: `|'";
    case ErrorCode::UNEXPECTED_GREATER_THAN_SIGN:
      return "unexpected character: `>'";
    case ErrorCode::UNEXPECTED_QUESTION_MARK:
      return "unexpected character: `?'";

    // ---- scanner: indicators ----
    case ErrorCode::MISPLACED_BRACKET:
      return "misplaced bracket";
    case ErrorCode::SQUARE_BRACKET_CLOSED_BY_CURLY:
      return "mismatched bracket '[' closed by '}'";
    case ErrorCode::CURLY_BRACKET_CLOSED_BY_SQUARE:
      return "mismatched bracket '{' closed by ']'";
    case ErrorCode::BLOCK_ENTRY_NOT_ALLOWED:
      return "block sequence entries are not allowed in this context";
    case ErrorCode::BLOCK_ENTRY_IN_FLOW:
      return "\"-\" is only valid inside a block";
    case ErrorCode::MAPPING_KEY_NOT_ALLOWED:
      return "mapping keys are not allowed in this context";
    case ErrorCode::MAPPING_VALUE_NOT_ALLOWED:
      return "mapping values are not allowed in this context";

    // ---- scanner: anchors and tags ----
    case ErrorCode::EMPTY_ANCHOR_NAME:
      return "while scanning an anchor or alias, did not find expected alphabetic or numeric "
             "character";
    case ErrorCode::UNCLOSED_VERBATIM_TAG:
      return "while scanning a verbatim tag, did not find the expected '>'";
    case ErrorCode::MISSING_SPACE_AFTER_TAG:
      return "while scanning a tag, did not find expected whitespace or line break";
    case ErrorCode::TAG_WITHOUT_BANG:
      return "while scanning a tag, did not find expected '!'";
    case ErrorCode::INVALID_TAG_ESCAPE:
      return "while parsing a tag, found an invalid escape sequence";
    case ErrorCode::INVALID_TAG_LEADING_UTF8_BYTE:
      return "while parsing a tag, found an incorrect leading UTF-8 byte";
    case ErrorCode::INVALID_TAG_TRAILING_UTF8_BYTE:
      return "while parsing a tag, found an incorrect trailing UTF-8 byte";
    case ErrorCode::INVALID_TAG_UTF8_CODEPOINT:
      return "while parsing a tag, found an invalid UTF-8 codepoint";
    case ErrorCode::EMPTY_TAG_URI:
      return "while parsing a tag, did not find expected tag URI";

    // ---- scanner: directives ----
    case ErrorCode::EMPTY_DIRECTIVE_NAME:
      return "while scanning a directive, could not find expected directive name";
    case ErrorCode::INVALID_DIRECTIVE_NAME:
      return "while scanning a directive, found unexpected non-alphabetical character";
    case ErrorCode::VERSION_NUMBER_TOO_LONG:
      return "while scanning a YAML directive, found extremely long version number";
    case ErrorCode::MISSING_VERSION_NUMBER:
      return "while scanning a YAML directive, did not find expected version number";
    case ErrorCode::MISSING_VERSION_DOT:
      return "while scanning a YAML directive, did not find expected digit or '.' character";
    case ErrorCode::MISSING_SPACE_IN_TAG_DIRECTIVE:
      return "while scanning TAG, did not find expected whitespace or line break";
    case ErrorCode::TAG_DIRECTIVE_WITHOUT_BANG:
      return "while parsing a tag directive, did not find expected '!'";
    case ErrorCode::CONTENT_AFTER_DIRECTIVE:
      return "while scanning a directive, did not find expected comment or line break";

    // ---- scanner: block scalars ----
    case ErrorCode::ZERO_INDENTATION_INDICATOR:
      return "while scanning a block scalar, found an indentation indicator equal to 0";
    case ErrorCode::CONTENT_AFTER_BLOCK_SCALAR_HEADER:
      return "while scanning a block scalar, did not find expected comment or line break";
    case ErrorCode::TAB_BEFORE_BLOCK_SCALAR_CONTENT:
      return "a block scalar content cannot start with a tab";
    case ErrorCode::WRONGLY_INDENTED_BLOCK_SCALAR_LINE:
      return "wrongly indented line in block scalar";

    // ---- scanner: quoted scalars ----
    case ErrorCode::UNKNOWN_ESCAPE:
      return "while parsing a quoted scalar, found unknown escape character";
    case ErrorCode::MISSING_ESCAPE_HEX_DIGITS:
      return "while parsing a quoted scalar, did not find expected hexadecimal number";
    case ErrorCode::HIGH_SURROGATE_WITHOUT_LOW:
      return "while parsing a quoted scalar, found high surrogate without following low "
             "surrogate";
    case ErrorCode::MISSING_LOW_SURROGATE_HEX_DIGITS:
      return "while parsing a quoted scalar, did not find expected hexadecimal number for low "
             "surrogate";
    case ErrorCode::INVALID_LOW_SURROGATE:
      return "while parsing a quoted scalar, found invalid low surrogate";
    case ErrorCode::UNPAIRED_LOW_SURROGATE:
      return "while parsing a quoted scalar, found unpaired low surrogate";
    case ErrorCode::INVALID_ESCAPED_CHARACTER:
      return "while parsing a quoted scalar, found invalid Unicode character escape code";
    case ErrorCode::DOCUMENT_INDICATOR_IN_QUOTED_SCALAR:
      return "while scanning a quoted scalar, found unexpected document indicator";
    case ErrorCode::UNCLOSED_QUOTE:
      return "unclosed quote";
    case ErrorCode::TAB_AS_INDENTATION:
      return "tab cannot be used as indentation";
    case ErrorCode::INVALID_QUOTED_SCALAR_INDENTATION:
      return "invalid indentation in multiline quoted scalar";
    case ErrorCode::CONTENT_AFTER_SINGLE_QUOTED:
      return "invalid trailing content after single-quoted scalar";
    case ErrorCode::CONTENT_AFTER_DOUBLE_QUOTED:
      return "invalid trailing content after double-quoted scalar";

    // ---- scanner: plain scalars ----
    case ErrorCode::TAB_IN_PLAIN_SCALAR:
      return "while scanning a plain scalar, found a tab";

    // ---- parser ----
    case ErrorCode::MISSING_STREAM_START:
      // ParserImpl::parse_stream_start raises this when the first token is anything but the stream
      // start.
      return "did not find expected <stream-start>";
    case ErrorCode::DUPLICATE_VERSION_DIRECTIVE:
      // Raised in process_directives when a second version directive comes before the same
      // document's "---".
      return "duplicate version directive";
    case ErrorCode::UNSUPPORTED_YAML_VERSION:
      // Only the text before the first '.' is checked: "1.1" and "1.3" pass, while "2.0" fails
      // because its major part is "2".
      return "unsupported YAML major version";
    case ErrorCode::DUPLICATE_TAG_DIRECTIVE:
      // Handles are compared against those already declared for this document; that list is
      // cleared at each document start.
      return "the TAG directive must only be given at most once per handle in the same document";
    case ErrorCode::MISSING_DOCUMENT_START:
      // Raised when directives are not followed by "---", and when anything other than "...",
      // "---" or stream end follows a document's root node.
      return "did not find expected <document start>";
    case ErrorCode::MISSING_DOCUMENT_END_BEFORE_DIRECTIVE:
      // Raised at a document's end when a directive follows it with no "..." in between.
      return "missing explicit document end marker before directive";
    case ErrorCode::UNDECLARED_TAG_HANDLE:
      // Only "!" and "!!" resolve without a TAG directive; a handle such as "!x!" with no matching
      // directive in the document fails here.
      return "the handle wasn't declared";
    case ErrorCode::TOO_MANY_ANCHORS:
      // Raised when the anchor counter, which gives ids starting at 1, has already reached
      // UINT32_MAX.
      return "while parsing anchor, anchor count exceeded supported limit";
    case ErrorCode::UNKNOWN_ANCHOR:
      // Anchors are forgotten at each document start, so an alias to an earlier document's anchor
      // also lands here; the error then carries the alias name.
      return "while parsing node, found unknown anchor";
    case ErrorCode::EOF_IN_FLOW_MAPPING:
      // Raised when stream end comes where a flow mapping needs ',' or '}', or comes as a flow
      // node whose return state is a flow mapping key or empty value.
      return "unexpected EOF while parsing a flow mapping";
    case ErrorCode::EOF_IN_FLOW_SEQUENCE:
      // Raised when stream end comes where a flow sequence needs ',' or ']', and when it comes as
      // a flow node in any other return state.
      return "unexpected EOF while parsing a flow sequence";
    case ErrorCode::MISSING_NODE_CONTENT:
      // parse_node raises this when the token can start no node and no anchor or tag came before
      // it; with properties, the node becomes an empty scalar instead.
      return "while parsing a node, did not find expected node content";
    case ErrorCode::MISSING_BLOCK_ENTRY:
      // Raised when a block sequence's next token is neither "-" nor the end of the block.
      return "while parsing a block collection, did not find expected '-' indicator";
    case ErrorCode::MISSING_BLOCK_MAPPING_KEY:
      // Raised when a block mapping's next token is neither a key, nor a ':' with the key left
      // out, nor the end of the block.
      return "while parsing a block mapping, did not find expected key";
    case ErrorCode::MISSING_FLOW_SEQUENCE_SEPARATOR:
      // Raised when an entry after the first is not preceded by ','; a trailing ',' right before
      // ']' is accepted.
      return "while parsing a flow sequence, expected ',' or ']'";
    case ErrorCode::MISSING_FLOW_MAPPING_SEPARATOR:
      // The same rule holds for mappings, so "{a: 1,}" is accepted.
      return "while parsing a flow mapping, did not find expected ',' or '}'";
  }
  // Reached for a code value that matches no case above.
  return "invalid YAML";
}

// True for seven codes; ParserImpl::fail then attaches the innermost unclosed '[' or '{' and its
// mark to the error. For example, "[a, b" ending in EOF_IN_FLOW_SEQUENCE points back at the '['.
bool leaves_flow_collection_open(ErrorCode code) {
  switch (code) {
    case ErrorCode::INVALID_FLOW_INDENTATION:
    case ErrorCode::SQUARE_BRACKET_CLOSED_BY_CURLY:
    case ErrorCode::CURLY_BRACKET_CLOSED_BY_SQUARE:
    case ErrorCode::EOF_IN_FLOW_MAPPING:
    case ErrorCode::EOF_IN_FLOW_SEQUENCE:
    case ErrorCode::MISSING_FLOW_SEQUENCE_SEPARATOR:
    case ErrorCode::MISSING_FLOW_MAPPING_SEPARATOR:
      return true;
    // Any other code gets no opener, even when raised inside a flow collection.
    default:
      return false;
  }
}

// Only INPUT_IO_ERROR carries extra text: with io_detail "disk full" the result is "input I/O
// error: disk full".
std::string ParseError::message() const {
  std::string out(error_message(code));
  if (code == ErrorCode::INPUT_IO_ERROR) {
    out += ": ";
    out += io_detail;
  }
  return out;
}

std::string ParseError::describe() const {
  return message() + " at char " + std::to_string(mark.index) + " line " +
         std::to_string(mark.line) + " column " + std::to_string(mark.column);
}

}  // namespace korvel::parser
