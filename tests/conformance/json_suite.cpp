// Runs the JSON reader over the parsing cases of the JSON test suite:
// every y_*.json must be accepted, every n_*.json refused, and every
// i_*.json (implementation-defined) may go either way but must not crash;
// each accepted case is also converted to a node tree.
//
// Usage: json_suite <shared folder>. Exit 0 all good, 1 on a failure, 77
// when the suite is not there.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/json/reader.h"
#include "korvel/json/to_tree.h"

namespace fs = std::filesystem;

namespace {

bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <shared folder>\n", argv[0]);
    return 2;
  }
  const fs::path dir = fs::path(argv[1]) / "json-test-suite" / "test_parsing";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::printf("json suite not found at %s: skipped\n", dir.string().c_str());
    return 77;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());

  int y_pass = 0, y_fail = 0, n_pass = 0, n_fail = 0, i_accepted = 0, i_refused = 0, unreadable = 0;
  for (const fs::path& path : files) {
    const std::string name = path.filename().string();
    std::string text;
    if (!read_file(path, text)) {
      std::printf("UNREADABLE %s\n", name.c_str());
      ++unreadable;
      continue;
    }
    const korvel::json::ParseResult result = korvel::json::parse(text);
    if (result.ok()) {
      // The conversion must cope with whatever the reader accepts.
      const korvel::tree::Tree tree =
          korvel::json::to_tree(result.value(), [](std::string_view) { return false; });
      (void)tree;
    }
    const char kind = name[0];
    if (kind == 'y') {
      if (result.ok()) {
        ++y_pass;
      } else {
        ++y_fail;
        std::printf("FAIL (refused) %s: %s\n", name.c_str(), result.error().describe().c_str());
      }
    } else if (kind == 'n') {
      if (!result.ok()) {
        ++n_pass;
      } else {
        ++n_fail;
        std::printf("FAIL (accepted) %s\n", name.c_str());
      }
    } else if (kind == 'i') {
      if (result.ok()) {
        ++i_accepted;
        std::printf("info %s: accepted\n", name.c_str());
      } else {
        ++i_refused;
        std::printf("info %s: %s\n", name.c_str(), result.error().describe().c_str());
      }
    }
  }
  std::printf("y_: %d accepted, %d refused\n", y_pass, y_fail);
  std::printf("n_: %d refused, %d accepted\n", n_pass, n_fail);
  std::printf("i_: %d accepted, %d refused\n", i_accepted, i_refused);
  if (unreadable) std::printf("unreadable files: %d\n", unreadable);
  return y_fail == 0 && n_fail == 0 && unreadable == 0 ? 0 : 1;
}
