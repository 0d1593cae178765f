// Test helpers shared by the builder and merge tests: event scripts in the
// notation of the YAML test suite's test.event files, and a compact dump of
// trees.
//
// Script lines:
//   +STR -STR +DOC -DOC
//   +MAP [{}] [props]          +SEQ [[]] [props]        -MAP / -SEQ [@a-b]
//   =VAL [props] <sigil><text>  sigils : ' " | > (text escapes \n \t \\)
//   =ALI [@a-b] *name
//   #c text   (comment on its own line)      #i text   (inline comment)
// props: &anchor, <handle|suffix> tag, @start-end byte offsets, ^strip ^keep.
//
// Dump: plain a, 'single', "double", |literal, >folded (|- |+ for chomping),
// flow {k: v} and [x], block B{k: v} and B[x], Null ~null, Alias *name;
// metadata before the node: &anchor <tag text>; comments after it:
// #c(text) standalone, #i(text) inline.
#include "builder_script.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "korvel/parser/event.h"
#include "korvel/tree/builder.h"
#include "korvel/tree/tag.h"
#include "korvel/tree/tree.h"

namespace korvel::testing {

using parser::Event;
using parser::EventType;
using tree::NodeId;
using tree::NodeKind;
using tree::Tree;

namespace {

// Reverses the script's text escapes: a backslash before n or t gives a newline or tab, and before
// any other character gives that character, so a doubled backslash yields one backslash. A
// backslash as the last character is kept as it is. For example, the script text b\n\n becomes "b"
// followed by two newlines.
std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Only newlines are escaped, so a dumped scalar stays on one line. Tabs and backslashes pass
// through unchanged, which means this does not fully undo unescape.
std::string escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

// Reads one event per non-blank line, after leading spaces are removed. Comment lines keep the
// text after their three-character prefix. Other lines are classified by their first four
// characters, and the rest is read as space-separated properties until a scalar sigil or an alias
// star; whatever follows that sigil or star, spaces included, becomes the value.
Script parse_script(const std::string& text) {
  Script script;
  std::istringstream lines(text);
  std::string line;
  // Each event holds views, so every string it views is moved into the deque. Pushing onto the
  // back of a deque leaves the earlier elements where they are, so views handed out earlier stay
  // valid as more strings are added.
  auto keep = [&](std::string s) -> std::string_view {
    script.texts.push_back(std::move(s));
    return script.texts.back();
  };
  while (std::getline(lines, line)) {
    size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    line = line.substr(first);
    Event ev;
    std::string_view rest;
    // Calling rfind at position 0 only tests whether the line starts with that prefix.
    if (line.rfind("#c ", 0) == 0 || line.rfind("#i ", 0) == 0) {
      ev.type = EventType::Comment;
      ev.inline_comment = line[1] == 'i';
      ev.value = keep(line.substr(3));
      script.events.push_back(ev);
      continue;
    }
    std::string head = line.substr(0, 4);
    // The min keeps substr in range for lines shorter than four characters, such as an empty
    // remainder.
    rest = std::string_view(line).substr(std::min<size_t>(4, line.size()));
    if (head == "+STR")
      ev.type = EventType::StreamStart;
    else if (head == "-STR")
      ev.type = EventType::StreamEnd;
    else if (head == "+DOC")
      ev.type = EventType::DocumentStart;
    else if (head == "-DOC")
      ev.type = EventType::DocumentEnd;
    else if (head == "+MAP")
      ev.type = EventType::MappingStart;
    else if (head == "-MAP")
      ev.type = EventType::MappingEnd;
    else if (head == "+SEQ")
      ev.type = EventType::SequenceStart;
    else if (head == "-SEQ")
      ev.type = EventType::SequenceEnd;
    else if (head == "=VAL")
      ev.type = EventType::Scalar;
    else if (head == "=ALI")
      ev.type = EventType::Alias;
    else
      ADD_FAILURE() << "bad script line: " << line;
    // Properties, then the value.
    while (!rest.empty()) {
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      if (rest.empty()) break;
      char c = rest.front();
      // A sigil is recognised only on Scalar events. For example, "=VAL &a
      // <tag:yaml.org,2002:|str> :x" reads the anchor, then the tag, then ':' selects Plain style
      // with the value "x".
      if (ev.type == EventType::Scalar &&
          (c == ':' || c == '\'' || c == '"' || c == '|' || c == '>')) {
        ev.style = c == ':'    ? ScalarStyle::Plain
                   : c == '\'' ? ScalarStyle::SingleQuoted
                   : c == '"'  ? ScalarStyle::DoubleQuoted
                   : c == '|'  ? ScalarStyle::Literal
                               : ScalarStyle::Folded;
        // The value is everything after the sigil, so it can contain spaces. The break ends
        // property parsing for this line.
        ev.value = keep(unescape(rest.substr(1)));
        break;
      }
      if (ev.type == EventType::Alias && c == '*') {
        ev.value = keep(std::string(rest.substr(1)));
        break;
      }
      // A token runs up to the next space. When no space follows, rest becomes empty and the loop
      // ends after this token.
      size_t end = rest.find(' ');
      std::string_view token = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
      if (token == "{}" || token == "[]") {
        ev.flow = true;
      } else if (token[0] == '&') {
        ev.anchor = keep(std::string(token.substr(1)));
        ev.anchor_id = 1;
      } else if (token[0] == '<') {
        // The tag token has the form <handle|suffix>. The brackets are dropped and the body is
        // split at the first bar, so "<!e!|y>" gives handle "!e!" and suffix "y".
        std::string_view body = token.substr(1, token.size() - 2);
        size_t bar = body.find('|');
        ev.has_tag = true;
        ev.tag_handle = keep(std::string(body.substr(0, bar)));
        ev.tag_suffix = keep(std::string(body.substr(bar + 1)));
      } else if (token[0] == '@') {
        std::string range(token.substr(1));
        size_t dash = range.find('-');
        // "@a-b" sets both offsets. "@a" alone sets start and end to the same value, so "@15"
        // gives 15 to 15.
        ev.start.offset = std::stoull(range.substr(0, dash));
        ev.end.offset =
            dash == std::string::npos ? ev.start.offset : std::stoull(range.substr(dash + 1));
      } else if (token == "^strip") {
        ev.chomping = Chomping::Strip;
      } else if (token == "^keep") {
        ev.chomping = Chomping::Keep;
      } else {
        ADD_FAILURE() << "bad token " << token << " in: " << line;
      }
    }
    script.events.push_back(ev);
  }
  return script;
}

namespace {

// Writes the anchor and tag before the node and the comment after it. Collections recurse into
// each child in order, with ", " between children.
void dump_node(const Tree& t, NodeId id, std::string& out) {
  if (auto a = t.anchor(id)) out += "&" + std::string(*a) + " ";
  if (auto tag = t.tag(id)) out += "<" + tree::tag_text(tag->handle, tag->suffix) + "> ";
  switch (t.kind(id)) {
    case NodeKind::Scalar: {
      std::string text = escape(t.scalar_text(id));
      // The chomping marker is only emitted for literal and folded scalars. For example, a Strip
      // literal "a" dumps as |-a.
      const char* chomp = t.chomping(id) == Chomping::Strip  ? "-"
                          : t.chomping(id) == Chomping::Keep ? "+"
                                                             : "";
      switch (t.style(id)) {
        case ScalarStyle::Plain:
          out += text;
          break;
        case ScalarStyle::SingleQuoted:
          out += "'" + text + "'";
          break;
        case ScalarStyle::DoubleQuoted:
          out += "\"" + text + "\"";
          break;
        case ScalarStyle::Literal:
          out += std::string("|") + chomp + text;
          break;
        case ScalarStyle::Folded:
          out += std::string(">") + chomp + text;
          break;
      }
      break;
    }
    case NodeKind::Null:
      out += "~null";
      break;
    case NodeKind::Alias:
      out += "*" + std::string(t.alias_name(id));
      break;
    case NodeKind::Sequence: {
      // The B prefix marks block style, so flow [x] and block B[x] can be told apart in expected
      // strings.
      out += t.flow_style(id) ? "[" : "B[";
      bool first = true;
      for (NodeId item : t.items(id)) {
        if (!first) out += ", ";
        first = false;
        dump_node(t, item, out);
      }
      out += "]";
      break;
    }
    case NodeKind::Mapping: {
      out += t.flow_style(id) ? "{" : "B{";
      bool first = true;
      for (const tree::Pair& p : t.pairs(id)) {
        if (!first) out += ", ";
        first = false;
        dump_node(t, p.key, out);
        out += ": ";
        dump_node(t, p.value, out);
      }
      out += "}";
      break;
    }
  }
  // A standalone comment dumps as #c(...) and an inline one as #i(...), after any children, so a
  // collection's own comment follows its closing bracket.
  if (auto c = t.comment(id))
    out += std::string(c->standalone ? " #c(" : " #i(") + std::string(c->text) + ")";
}

}  // namespace

std::string dump(const Tree& t, NodeId id) {
  std::string out;
  dump_node(t, id, out);
  return out;
}

std::string dump(const Tree& t) {
  return t.root() == tree::kNoNode ? "<none>" : dump(t, t.root());
}

/// Feeds a script to a builder over `source` (events are not views into it
/// unless a test arranges that).
tree::CoreResult<Tree> build_script(const std::string& script_text,
                                    const tree::LoadOptions& options,
                                    const std::optional<parser::ParseError>& failure) {
  // The events view strings held in script.texts. The script is a local that lives until finish
  // returns, so those views stay valid while the builder reads them.
  Script script = parse_script(script_text);
  // The builder is given an empty SharedText, so no event text is treated as a slice of a source.
  // The false flag pairs with finish here, while build_script_documents passes true and calls
  // finish_documents.
  tree::TreeBuilder builder(tree::SharedText(), options, false);
  for (const Event& ev : script.events) builder.on_event(ev);
  return builder.finish(failure);
}

tree::CoreResult<std::vector<Tree>> build_script_documents(const std::string& script_text,
                                                           const tree::LoadOptions& options) {
  Script script = parse_script(script_text);
  tree::TreeBuilder builder(tree::SharedText(), options, true);
  for (const Event& ev : script.events) builder.on_event(ev);
  // std::nullopt means no parser failure is reported. Any error must then come from the builder
  // itself, such as a duplicate key or the depth limit.
  return builder.finish_documents(std::nullopt);
}

}  // namespace korvel::testing
