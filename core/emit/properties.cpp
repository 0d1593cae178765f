#include "emit/properties.h"

#include <string_view>

#include "korvel/tree/tag.h"

namespace korvel::emit::detail {

namespace {

bool is_word_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// URI characters other than word characters and "%" escapes.
bool is_uri_mark(char c) {
  return std::string_view("#;/?:@&=+$,_.!~*'()[]").find(c) != std::string_view::npos;
}

// A suffix that can follow "!" or "!!" directly: URI characters without "!"
// and without the flow indicators (they would end the tag in flow context),
// and "%", written escaped.
bool is_shorthand_suffix(std::string_view s) {
  for (const char c : s) {
    if (is_word_char(c) || c == '%') continue;
    if (!is_uri_mark(c) || c == '!' || c == ',' || c == '[' || c == ']') return false;
  }
  return true;
}

// Tags are stored as read, their escapes decoded: a "%" stands for itself
// and is written "%25" (as written, "%41" would read back as "A").
void append_uri(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : s) {
    if (is_word_char(c) || is_uri_mark(c)) {
      out.push_back(c);
    } else {
      unsigned char b = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
}

}  // namespace

void write_tag(std::string& out, const tree::TagView& tag) {
  if (tag.handle == "!!" && !tag.suffix.empty() && is_shorthand_suffix(tag.suffix)) {
    out.append("!!");
    append_uri(out, tag.suffix);
    return;
  }
  if (tag.handle == "!" && is_shorthand_suffix(tag.suffix)) {
    out.push_back('!');
    append_uri(out, tag.suffix);
    return;
  }
  if (tag.handle.empty() && tag.suffix == "!") {
    out.push_back('!');
    return;
  }
  // Everything else (verbatim tags, handles expanded from %TAG prefixes,
  // suffixes with characters a shorthand cannot hold) is written verbatim.
  std::string_view prefix = tag.handle == "!!" ? tree::kStandardTagPrefix : tag.handle;
  if (prefix.empty() && tag.suffix.empty()) {
    out.push_back('!');
    return;
  }
  out.append("!<");
  append_uri(out, prefix);
  append_uri(out, tag.suffix);
  out.push_back('>');
}

void write_properties(std::string& out, const tree::Tree& tree, tree::NodeId node) {
  if (!tree.has_meta(node)) return;
  if (auto anchor = tree.anchor(node)) {
    out.push_back('&');
    out.append(*anchor);
    out.push_back(' ');
  }
  if (auto tag = tree.tag(node)) {
    write_tag(out, *tag);
    out.push_back(' ');
  }
}

bool has_properties(const tree::Tree& tree, tree::NodeId node) {
  return tree.has_meta(node) && (tree.anchor(node) || tree.tag(node));
}

}  // namespace korvel::emit::detail
