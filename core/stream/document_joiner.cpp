/*
 * Joins documents into one stream text with --- separators and ending newlines; add returns true
 * once pending text reaches the batch size.
 */
#include "korvel/stream/document_joiner.h"

namespace korvel::stream {

bool DocumentJoiner::add(std::string_view document) {
  if (wrote_any_ || explicit_start_) pending_ += "---\n";
  pending_ += document;
  if (document.empty() || document.back() != '\n') pending_ += '\n';
  wrote_any_ = true;
  return pending_.size() >= batch_bytes_;
}

void DocumentJoiner::finish() {
  if (explicit_end_ && wrote_any_) pending_ += "...\n";
}

}  // namespace korvel::stream
