#include "korvel/stream/document_reader.h"

#include <string_view>
#include <utility>
#include <vector>

#include "korvel/parser/parser.h"
#include "korvel/tree/build.h"

namespace korvel::stream {

void shift_error_position(tree::CoreError& error, const TextStart& start) {
  using Source = tree::CoreError::ParseSource;
  if (error.kind == tree::CoreError::Kind::DuplicateKey) {
    if (error.key_offset) *error.key_offset += start.offset;
    if (error.first_key_offset) *error.first_key_offset += start.offset;
    return;
  }
  if (error.kind != tree::CoreError::Kind::Parse ||
      (error.source != Source::Parser && error.source != Source::Value)) {
    return;
  }
  auto shift = [&](parser::Mark& mark) {
    mark.offset += start.offset;
    mark.index += start.index;
    mark.line += start.lines;
  };
  shift(error.parser_error.mark);
  if (error.parser_error.opener != parser::ParseError::Opener::None) {
    shift(error.parser_error.opened_at);
  }
}

DocumentReader::DocumentReader(std::unique_ptr<ByteSupplier> supplier,
                               const tree::LoadOptions& options)
    : options_(options),
      reader_(std::make_unique<ChunkReader>(std::move(supplier), nullptr,
                                            ChunkReaderOptions{.decode_wide_unicode = true})),
      splitter_(*reader_) {}

DocumentReader::Step DocumentReader::fail(tree::CoreError error) {
  finished_ = true;
  ready_.clear();
  Step step;
  step.kind = Step::Kind::Failed;
  step.error = std::move(error);
  if (failed_in_piece_) {
    step.text = text_;
    step.start = start_;
  }
  return step;
}

std::optional<tree::CoreError> DocumentReader::parse_failure(std::string_view text) const {
  parser::Parser parser(text);
  parser::Event event;
  while (parser.next(event)) {
  }
  if (!parser.error()) return std::nullopt;
  tree::CoreError error = tree::CoreError::from_parser(*parser.error());
  shift_error_position(error, start_);
  return error;
}

std::optional<tree::CoreError> DocumentReader::build_next_piece() {
  for (;;) {
    std::optional<DocumentSplitter::Piece> piece = splitter_.next();
    const std::optional<std::string>& failure = reader_->failure();
    // Only a piece cut once the reader stopped can be cut short.
    const bool cut_short = failure && piece && piece->at_end;
    if (!piece) {
      if (failure) return tree::CoreError::parse("YAML parse error: " + *failure);
      return std::nullopt;
    }
    // A piece without content after the first holds no document (comment
    // lines after the last one), though a build would give it a Null one:
    // it is read only for what the input may hold wrong there.
    const bool no_documents = !piece->content && !piece->first;
    start_ = piece->start;
    if (no_documents) {
      if (cut_short) {
        after_ready_ = tree::CoreError::parse("YAML parse error: " + *failure);
        return std::nullopt;
      }
      if (auto error = parse_failure(piece->text)) return error;
      continue;
    }
    text_ = tree::SharedText::adopt(std::move(piece->text));
    tree::CoreResult<std::vector<tree::Tree>> built = tree::build_documents(text_, options_);
    if (built.ok() && built.value().empty() && !piece->first && !cut_short) {
      // A text of white space builds without a parse: after the first piece,
      // characters the whole input refuses may stand there.
      if (auto error = parse_failure(text_.view())) return error;
      continue;
    }
    if (cut_short) {
      // The documents that ended before the failure are given; the last
      // one may have been cut short where the input failed.
      if (built.ok() && !built.value().empty()) built.value().pop_back();
      if (built.ok()) {
        for (tree::Tree& each : built.value()) ready_.push_back(std::move(each));
      }
      after_ready_ = tree::CoreError::parse("YAML parse error: " + *failure);
      return std::nullopt;
    }
    if (!built.ok() && piece->before_marker) {
      // The whole input shows the marker line after the piece: a failure
      // that meets it there (a quoted scalar or a flow collection cut by
      // it) is told as the whole input tells it.
      std::string extended(text_.view());
      extended.append(splitter_.marker_line());
      auto with_marker = tree::build_documents(std::string_view(extended), options_);
      if (!with_marker.ok()) built = with_marker.error();
    }
    if (!built.ok()) {
      tree::CoreError error = built.error();
      shift_error_position(error, start_);
      failed_in_piece_ = true;
      return error;
    }
    for (tree::Tree& each : built.value()) ready_.push_back(std::move(each));
    if (!ready_.empty()) return std::nullopt;
  }
}

DocumentReader::Step DocumentReader::next() {
  if (finished_) return Step{};
  if (ready_.empty()) {
    if (after_ready_) return fail(*std::exchange(after_ready_, std::nullopt));
    if (std::optional<tree::CoreError> error = build_next_piece()) return fail(std::move(*error));
    if (ready_.empty()) {
      if (after_ready_) return fail(*std::exchange(after_ready_, std::nullopt));
      finished_ = true;
      return Step{};
    }
  }
  Step step;
  step.kind = Step::Kind::Document;
  step.tree = std::move(ready_.front());
  ready_.pop_front();
  step.text = text_;
  step.start = start_;
  return step;
}

}  // namespace korvel::stream
