// Runs the YAML test suite's event cases against the parser.
//
// For every case with a test.event file the events of in.yaml, printed in the
// suite's notation, must equal that file; for every case with an error file
// the parse must fail. Every case is also parsed through the incremental
// source in 1-byte and 7-byte chunks, which must give exactly the same events
// (comments and marks included) and the same failure as the whole text.
//
// Usage: yaml_suite_events <shared folder>. Exit 77 when the suite is absent.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "korvel/parser/parser.h"

namespace fs = std::filesystem;
using korvel::ScalarStyle;
using korvel::parser::Event;
using korvel::parser::EventType;
using korvel::parser::InputSource;
using korvel::parser::Parser;

namespace {

// ---------------------------------------------------------------------------
// Known failures: every entry says why. The runner fails when a case fails
// that is not listed here, and when a listed case passes.
// ---------------------------------------------------------------------------
struct KnownFailure {
  const char* id;
  const char* reason;
};

// Bugs not fixed yet.
const std::vector<KnownFailure> kKnownBugs = {};

// Deliberate limits.
const std::vector<KnownFailure> kDeliberateLimits = {};

// Problems of the suite itself.
const std::vector<KnownFailure> kSuiteProblems = {};

bool is_known(const std::string& id) {
  for (const auto* table : {&kKnownBugs, &kDeliberateLimits, &kSuiteProblems}) {
    for (const KnownFailure& k : *table)
      if (id == k.id) return true;
  }
  return false;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string escape(std::string_view v) {
  std::string out;
  for (char c : v) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void append_props(std::string& line, const Event& e) {
  if (e.anchor_id != 0) {
    line += " &";
    line += e.anchor;
  }
  if (e.has_tag) {
    line += " <";
    line += e.tag_handle;
    line += e.tag_suffix;
    line += ">";
  }
}

/// The suite's notation for one event; empty for comments, which it omits.
std::string suite_line(const Event& e) {
  std::string line;
  switch (e.type) {
    case EventType::StreamStart:
      return "+STR";
    case EventType::StreamEnd:
      return "-STR";
    case EventType::DocumentStart:
      return e.explicit_marker ? "+DOC ---" : "+DOC";
    case EventType::DocumentEnd:
      return e.explicit_marker ? "-DOC ..." : "-DOC";
    case EventType::MappingStart:
      line = e.flow ? "+MAP {}" : "+MAP";
      append_props(line, e);
      return line;
    case EventType::SequenceStart:
      line = e.flow ? "+SEQ []" : "+SEQ";
      append_props(line, e);
      return line;
    case EventType::MappingEnd:
      return "-MAP";
    case EventType::SequenceEnd:
      return "-SEQ";
    case EventType::Alias:
      return "=ALI *" + std::string(e.value);
    case EventType::Scalar: {
      line = "=VAL";
      append_props(line, e);
      static const char* kStyle[] = {" :", " '", " \"", " |", " >"};
      line += kStyle[static_cast<int>(e.style)];
      line += escape(e.value);
      return line;
    }
    case EventType::Comment:
      return "";
  }
  return "";
}

/// Everything about an event, for comparing the two input paths.
std::string full_line(const Event& e) {
  std::ostringstream s;
  s << korvel::parser::event_type_name(e.type) << " [" << e.start.offset << "," << e.start.index
    << "," << e.start.line << "," << e.start.column << "-" << e.end.offset << "," << e.end.index
    << "," << e.end.line << "," << e.end.column << "] " << suite_line(e) << " id=" << e.anchor_id
    << " v=" << escape(e.value) << " c=" << static_cast<int>(e.chomping)
    << " i=" << e.inline_comment << " ver=" << e.version;
  return s.str();
}

struct Result {
  std::string suite;  // suite notation, one line per event
  std::vector<std::string> full;
  bool failed = false;
  std::string error;
};

Result run(Parser& parser) {
  Result r;
  Event e;
  while (parser.next(e)) {
    std::string line = suite_line(e);
    if (!line.empty()) r.suite += line + "\n";
    r.full.push_back(full_line(e));
  }
  if (parser.error()) {
    r.failed = true;
    r.error = parser.error()->describe();
  }
  return r;
}

class ChunkSource : public InputSource {
 public:
  ChunkSource(std::string_view text, size_t chunk) : text_(text), chunk_(chunk) {}
  size_t read(char* buffer, size_t capacity) override {
    size_t n = std::min({chunk_, capacity, text_.size() - pos_});
    std::copy_n(text_.data() + pos_, n, buffer);
    pos_ += n;
    return n;
  }

 private:
  std::string_view text_;
  size_t chunk_;
  size_t pos_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <shared folder>\n", argv[0]);
    return 2;
  }
  fs::path suite = fs::path(argv[1]) / "yaml-test-suite";
  if (!fs::is_directory(suite)) {
    std::printf("yaml-test-suite not found under %s: skipped\n", argv[1]);
    return 77;
  }
  bool verbose = argc > 2 && std::string(argv[2]) == "-v";
  std::vector<std::pair<std::string, fs::path>> cases;
  for (const auto& entry : fs::directory_iterator(suite)) {
    if (!entry.is_directory()) continue;
    std::string name = entry.path().filename().string();
    if (fs::exists(entry.path() / "in.yaml")) {
      cases.emplace_back(name, entry.path());
    } else {
      for (const auto& sub : fs::directory_iterator(entry.path())) {
        if (sub.is_directory() && fs::exists(sub.path() / "in.yaml"))
          cases.emplace_back(name + "/" + sub.path().filename().string(), sub.path());
      }
    }
  }
  std::sort(cases.begin(), cases.end());

  int event_total = 0, event_pass = 0, error_total = 0, error_pass = 0;
  int chunk_total = 0, chunk_pass = 0;
  int prefix_total = 0, prefix_same = 0;
  std::vector<std::string> failing;
  std::vector<std::string> unexpected, stale;
  for (const auto& [id, dir] : cases) {
    std::string text = read_file(dir / "in.yaml");
    bool expect_error = fs::exists(dir / "error");
    bool has_events = fs::exists(dir / "test.event");
    Parser whole(std::string_view{text});
    Result r = run(whole);
    bool ok = true;
    std::string why;
    if (expect_error) {
      ++error_total;
      if (r.failed) {
        ++error_pass;
        // Where exactly a parser gives up is not fixed, so this is only
        // reported: the events before the failure against the suite's.
        if (has_events) {
          ++prefix_total;
          if (r.suite == read_file(dir / "test.event")) ++prefix_same;
        }
      } else {
        ok = false;
        why = "accepted invalid input";
      }
    } else if (has_events) {
      ++event_total;
      std::string expected = read_file(dir / "test.event");
      if (!r.failed && r.suite == expected) {
        ++event_pass;
      } else {
        ok = false;
        why = r.failed ? "failed: " + r.error : "events differ";
        if (verbose) {
          std::printf("---- %s expected:\n%s---- got:\n%s%s\n", id.c_str(), expected.c_str(),
                      r.suite.c_str(), r.error.c_str());
        }
      }
    }
    // The incremental source must agree with the whole text exactly.
    bool chunks_ok = true;
    for (size_t chunk : {size_t{1}, size_t{7}}) {
      ChunkSource source(text, chunk);
      Parser inc(source);
      Result c = run(inc);
      if (c.full != r.full || c.failed != r.failed || c.error != r.error) {
        chunks_ok = false;
        if (verbose) {
          std::printf("---- %s chunk %zu differs: %s | %s\n", id.c_str(), chunk, r.error.c_str(),
                      c.error.c_str());
          for (size_t i = 0; i < std::max(c.full.size(), r.full.size()); ++i) {
            std::string a = i < r.full.size() ? r.full[i] : "",
                        b = i < c.full.size() ? c.full[i] : "";
            if (a != b) std::printf("  whole: %s\n  chunk: %s\n", a.c_str(), b.c_str());
          }
        }
      }
    }
    ++chunk_total;
    if (chunks_ok) {
      ++chunk_pass;
    } else {
      ok = false;
      why += why.empty() ? "incremental differs" : "; incremental differs";
    }
    if (!ok) {
      failing.push_back(id + ": " + why);
      if (!is_known(id)) unexpected.push_back(id);
    } else if (is_known(id)) {
      stale.push_back(id);
    }
  }

  std::printf("events: %d / %d passed\n", event_pass, event_total);
  std::printf("errors: %d / %d rejected\n", error_pass, error_total);
  std::printf("  (of these, %d / %d give the suite's events before the failure)\n", prefix_same,
              prefix_total);
  std::printf("incremental (1- and 7-byte chunks) equal to whole text: %d / %d\n", chunk_pass,
              chunk_total);
  for (const std::string& f : failing) std::printf("FAIL %s\n", f.c_str());
  for (const std::string& s : unexpected) std::printf("UNEXPECTED FAILURE %s\n", s.c_str());
  for (const std::string& s : stale) std::printf("KNOWN FAILURE NOW PASSES %s\n", s.c_str());
  return unexpected.empty() && stale.empty() ? 0 : 1;
}
