// Parser throughput against libyaml's event parser, on the same files in the
// same run. Prints MB/s (median of several runs) and the ratio per file
// (median of the ratios of runs taken in turn).
//
// Usage: parser_bench [files...]   (default: bench/corpus/*.yaml)
//        parser_bench --once korvel|libyaml FILE
//          parses FILE once with one parser and prints the event count, for
//          instruction counts under callgrind.
#include <yaml.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "korvel/parser/parser.h"

namespace {

constexpr int kRuns = 15;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns the number of events, or -1 on a parse failure.
long parse_korvel(const std::string& text) {
  korvel::parser::Parser p{std::string_view(text)};
  korvel::parser::Event e;
  long n = 0;
  while (p.next(e)) ++n;
  if (p.error()) {
    std::fprintf(stderr, "korvel: %s\n", p.error()->describe().c_str());
    return -1;
  }
  return n;
}

long parse_libyaml(const std::string& text) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  long n = 0;
  for (;;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) {
      std::fprintf(stderr, "libyaml: %s\n", parser.problem ? parser.problem : "error");
      n = -1;
      break;
    }
    bool done = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
    ++n;
    if (done) break;
  }
  yaml_parser_delete(&parser);
  return n;
}

double seconds_of(const std::string& text, long (*parse)(const std::string&), long& events) {
  auto t0 = std::chrono::steady_clock::now();
  events = parse(text);
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(t1 - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  double ours_mbps, theirs_mbps, ratio;
  long ours_events, theirs_events;
};

// The two parsers alternate run by run, so a slow spell of a shared machine
// hits both alike; the ratio is the median of the per-round ratios.
Figures compare(const std::string& text) {
  const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  std::vector<double> ours, theirs, ratios;
  Figures f{};
  for (int i = 0; i < kRuns; ++i) {
    double a = seconds_of(text, parse_korvel, f.ours_events);
    double b = seconds_of(text, parse_libyaml, f.theirs_events);
    ours.push_back(mb / a);
    theirs.push_back(mb / b);
    ratios.push_back(b / a);
  }
  f.ours_mbps = median(ours);
  f.theirs_mbps = median(theirs);
  f.ratio = median(ratios);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--once") {
    std::string text = read_file(argv[3]);
    bool ours = std::string(argv[2]) == "korvel";
    long n = ours ? parse_korvel(text) : parse_libyaml(text);
    std::printf("%s %s: %ld events\n", argv[2], argv[3], n);
    return n < 0 ? 1 : 0;
  }
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
  if (files.empty()) {
    std::filesystem::path dir = std::filesystem::path(KORVEL_BENCH_DIR) / "corpus";
    if (std::filesystem::is_directory(dir)) {
      for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".yaml") files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
  }
  if (files.empty()) {
    std::fprintf(stderr, "no corpus: run python3 bench/make_corpus.py first\n");
    return 1;
  }
  std::printf("%-16s %8s %10s %12s %12s %7s\n", "file", "MB", "events", "korvel MB/s",
              "libyaml MB/s", "ratio");
  for (const std::string& path : files) {
    std::string text = read_file(path);
    Figures f = compare(text);
    // libyaml reports no comments; the counts differ by the comment events.
    std::printf("%-16s %8.2f %10ld %12.1f %12.1f %6.2fx   (libyaml events %ld)\n",
                std::filesystem::path(path).filename().c_str(),
                static_cast<double>(text.size()) / (1024.0 * 1024.0), f.ours_events, f.ours_mbps,
                f.theirs_mbps, f.ratio, f.theirs_events);
  }
  return 0;
}
