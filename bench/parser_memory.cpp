// Peak memory of an incremental parse: about 1 GB of YAML, generated on the
// fly by the input source (nothing on disk), fed in 64 KiB chunks. Prints
// the bytes parsed, events, time and peak RSS.
//
// Usage: parser_memory [gigabytes]   (default 1)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "korvel/parser/parser.h"

namespace {

class GeneratedStream : public korvel::parser::InputSource {
 public:
  explicit GeneratedStream(uint64_t total) : total_(total) {}

  size_t read(char* buffer, size_t capacity) override {
    size_t written = 0;
    while (written < capacity && produced_ < total_) {
      if (pos_ == doc_.size()) next_document();
      size_t n = std::min(
          {capacity - written, doc_.size() - pos_, static_cast<size_t>(total_ - produced_)});
      std::memcpy(buffer + written, doc_.data() + pos_, n);
      pos_ += n;
      written += n;
      produced_ += n;
    }
    return written;
  }

  uint64_t produced() const { return produced_; }

 private:
  void next_document() {
    // Documents end with "...", so a stream cut at any document boundary is
    // complete; the last one may be cut short, which the parse reports.
    ++n_;
    doc_ = "--- # document " + std::to_string(n_) + "\nkind: Item\nmetadata:\n  name: item-" +
           std::to_string(n_) + "\n  labels: {app: bench, tier: \"t" + std::to_string(n_ % 7) +
           "\"}\nspec:\n  values:\n";
    for (int i = 0; i < 8; ++i) doc_ += "    - " + std::to_string(n_ * 8 + i) + "\n";
    doc_ += "  text: |\n    line one\n    line two\n...\n";
    pos_ = 0;
  }

  uint64_t total_;
  uint64_t produced_ = 0;
  uint64_t n_ = 0;
  std::string doc_;
  size_t pos_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  double gb = argc > 1 ? std::atof(argv[1]) : 1.0;
  GeneratedStream source(static_cast<uint64_t>(gb * 1024 * 1024 * 1024));
  korvel::parser::Parser parser(source);
  korvel::parser::Event e;
  uint64_t events = 0;
  auto t0 = std::chrono::steady_clock::now();
  while (parser.next(e)) ++events;
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("bytes %llu, events %llu, %.1f s (%.1f MB/s), peak RSS %.1f MB\n",
              static_cast<unsigned long long>(source.produced()),
              static_cast<unsigned long long>(events), s,
              static_cast<double>(source.produced()) / (1024.0 * 1024.0) / s,
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  if (parser.error()) std::printf("ended with: %s\n", parser.error()->describe().c_str());
  return 0;
}
