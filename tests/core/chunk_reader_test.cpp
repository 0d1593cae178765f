// Chunked input: UTF-8 carried across chunk borders, failures that end the
// input early with their message, reading a file, and the lazy records
// pulled through it.
#include "korvel/stream/chunk_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "korvel/stream/record_stream.h"

namespace korvel::stream {
namespace {

// Hands out the given chunks, then a failure (when one is given), then the
// end of the input; remembers the sizes asked for.
class ScriptedSupplier final : public ByteSupplier {
 public:
  // The asked vector is borrowed, not owned, and must outlive the supplier; when it is null, the
  // requested sizes are simply not recorded.
  ScriptedSupplier(std::vector<std::string> chunks, std::optional<std::string> failure,
                   std::vector<size_t>* asked = nullptr)
      : chunks_(std::move(chunks)), failure_(std::move(failure)), asked_(asked) {}

  // Each call appends one whole scripted chunk, whatever size was asked for, so a chunk may be
  // larger than the request. Once the chunks run out, every later call returns the same failure_.
  // With no failure given, such a call appends nothing and returns no message, which the reader
  // takes as the end of the input.
  std::optional<std::string> supply(std::string& out, size_t size) override {
    // The size is recorded before the outcome is decided, so calls that hit the end or the failure
    // are counted too.
    if (asked_) asked_->push_back(size);
    if (next_ < chunks_.size()) {
      out += chunks_[next_++];
      return std::nullopt;
    }
    return failure_;
  }

 private:
  std::vector<std::string> chunks_;
  std::optional<std::string> failure_;
  std::vector<size_t>* asked_;
  // Index of the next chunk to hand out; it stops advancing once it reaches chunks_.size().
  size_t next_ = 0;
};

// Keeps the failure as the reader reports it apart from what the shared slot held, so a test can
// require the two to agree.
struct ReadOutcome {
  std::string bytes;
  std::optional<std::string> failure;
  std::optional<std::string> slot;
};

// Reads everything, in small pieces as the parser might.
ReadOutcome read_all(std::vector<std::string> chunks, std::optional<std::string> failure = {},
                     ChunkReader::Options options = {}) {
  // The slot is shared with the reader so its content can still be read here after the reading
  // loop ends.
  auto slot = std::make_shared<ReaderErrorSlot>();
  ChunkReader reader(std::make_unique<ScriptedSupplier>(std::move(chunks), std::move(failure)),
                     slot, options);
  ReadOutcome out;
  // Three bytes is less than a four-byte character, so one character can be handed out across two
  // reads. This exercises the reader's carrying of bytes on its output side as well.
  char buffer[3];
  while (size_t n = reader.read(buffer, sizeof buffer)) out.bytes.append(buffer, n);
  // Reading again after the end changes nothing.
  EXPECT_EQ(reader.read(buffer, sizeof buffer), 0u);
  out.failure = reader.failure();
  // Cases compares this with the same expected text as failure, so the reader must put an
  // identical message in both places.
  out.slot = slot->take();
  return out;
}

// The supplier_failure field is what the supplier returns once its chunks run out. The bytes and
// failure fields hold the expected output and message, and failure is checked against both the
// reader and the slot.
struct ReaderCase {
  const char* name;
  std::vector<std::string> chunks;
  std::optional<std::string> supplier_failure;
  std::string bytes;
  std::optional<std::string> failure;
};

// Only the bytes before the first bad sequence come out. The message lists in decimal every
// buffered byte from the bad lead onward. For example, "a\xffb" gives "a" and [255, 98]. In
// "a\xc3" then "(z", the carried C3 is joined with the next chunk, giving [195, 40, 122]. A
// supplier failure is reported in place of the truncation message for a character it cut short.
TEST(ChunkReader, Cases) {
  const ReaderCase cases[] = {
      {"plain text", {"a: 1\n", "b: 2\n"}, {}, "a: 1\nb: 2\n", {}},
      {"character split across chunks", {"\xc3", "\xa9"}, {}, "\xc3\xa9", {}},
      {"four-byte character in three chunks",
       {"x\xf0\x9f", "\x98", "\x80y"},
       {},
       "x\xf0\x9f\x98\x80y",
       {}},
      {"invalid byte",
       {"a\xff"
        "b"},
       {},
       "a",
       "Invalid UTF-8: [255, 98]"},
      {"invalid after a carried byte", {"a\xc3", "(z"}, {}, "a", "Invalid UTF-8: [195, 40, 122]"},
      {"surrogate", {"\xed\xa0\x80"}, {}, "", "Invalid UTF-8: [237, 160, 128]"},
      {"overlong", {"ok\xc0\xaf"}, {}, "ok", "Invalid UTF-8: [192, 175]"},
      {"input ends inside a character", {"ab\xc3"}, {}, "ab", "Invalid UTF-8 (truncated): [195]"},
      {"supplier failure after data",
       {"a: 1\n"},
       "file read failed: ValueError: boom",
       "a: 1\n",
       "file read failed: ValueError: boom"},
      {"supplier failure wins over a cut character", {"a\xe2\x82"}, "boom", "a", "boom"},
      {"empty input", {}, {}, "", {}},
  };
  for (const ReaderCase& c : cases) {
    ReadOutcome out = read_all(c.chunks, c.supplier_failure);
    EXPECT_EQ(out.bytes, c.bytes) << c.name;
    EXPECT_EQ(out.failure, c.failure) << c.name;
    EXPECT_EQ(out.slot, c.failure) << c.name;
  }
}

// Splits `bytes` into pieces of `size` bytes.
std::vector<std::string> pieces(std::string_view bytes, size_t size) {
  std::vector<std::string> out;
  // substr clamps at the end, so the last piece may be short: 7 bytes in pieces of 3 give 3, 3 and
  // 1.
  for (size_t i = 0; i < bytes.size(); i += size) out.emplace_back(bytes.substr(i, size));
  return out;
}

// A byte order mark picks the encoding. The output starts with EF BB BF, the mark itself
// re-encoded as UTF-8. Decoding failures name the byte offset in the raw input. In FF FE 61 00 00
// DC, the unit DC00 sits at byte 4. In FE FF 00 61 00, only one byte of the unit at 4 remains. The
// input "a" is shorter than any mark and must still pass through.
TEST(ChunkReader, TranscodesWideUnicodeWhenAsked) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string bytes;
    std::string utf8;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {"UTF-16LE",
       "\xff\xfe"
       "a\0:\0 \0\xe9\0"s,
       "\xef\xbb\xbf"
       "a: \xc3\xa9",
       {}},
      {"UTF-16BE with a pair", "\xfe\xff\0x\xd8\x3d\xde\x00"s, "\xef\xbb\xbfx\xf0\x9f\x98\x80", {}},
      {"UTF-32LE", "\xff\xfe\0\0k\0\0\0"s, "\xef\xbb\xbfk", {}},
      {"UTF-32BE", "\0\0\xfe\xff\0\0\0k"s, "\xef\xbb\xbfk", {}},
      {"UTF-8 passes through", "a: \xc3\xa9"s, "a: \xc3\xa9", {}},
      {"short UTF-8", "a"s, "a", {}},
      {"lone low surrogate",
       "\xff\xfe"
       "a\0\x00\xdc"s,
       "\xef\xbb\xbf"
       "a",
       "input decoding error: unpaired UTF-16 surrogate at byte 4"},
      {"cut code unit", "\xfe\xff\0a\0"s,
       "\xef\xbb\xbf"
       "a",
       "input decoding error: truncated UTF-16 code unit at byte 4"},
  };
  for (const Case& c : cases) {
    // Pieces of 1 and 3 bytes split the mark and the code units across chunks; the last size feeds
    // the whole input as one chunk.
    for (size_t size : {size_t{1}, size_t{3}, c.bytes.size()}) {
      ReadOutcome out = read_all(pieces(c.bytes, size), {}, {.decode_wide_unicode = true});
      EXPECT_EQ(out.bytes, c.utf8) << c.name << " in pieces of " << size;
      EXPECT_EQ(out.failure, c.failure) << c.name << " in pieces of " << size;
    }
  }
  // Without the option the same bytes are not UTF-8.
  EXPECT_EQ(read_all({"\xff\xfe"
                      "a\0"s})
                .failure,
            "Invalid UTF-8: [255, 254, 97, 0]");
}

// The input is one chunk of 2 * kChunkSize + 7 bytes. The reader asks for kChunkSize each time but
// accepts all of it from the first call. The second call finds the end, so exactly two requests
// are recorded.
TEST(ChunkReader, AsksForWholeChunksAndTakesLargerOnes) {
  std::vector<size_t> asked;
  const std::string big(kChunkSize * 2 + 7, 'x');
  auto slot = std::make_shared<ReaderErrorSlot>();
  ChunkReader reader(
      std::make_unique<ScriptedSupplier>(std::vector<std::string>{big}, std::nullopt, &asked),
      slot);
  std::string got;
  std::vector<char> buffer(1000);
  while (size_t n = reader.read(buffer.data(), buffer.size())) got.append(buffer.data(), n);
  EXPECT_EQ(got, big);
  EXPECT_EQ(asked, (std::vector<size_t>{kChunkSize, kChunkSize}));
  // A clean end leaves nothing in the slot.
  EXPECT_FALSE(slot->take());
}

// byte_list writes bytes in decimal inside brackets. check_utf8_prefix returns the length of the
// valid prefix and classifies what follows. Incomplete means the rest could still begin a valid
// character once more bytes arrive: F4 8F BF needs only one more byte in 80..BF. Invalid means no
// continuation can help, as with F4 90, whose second byte is above 8F.
TEST(ChunkReader, ByteListAndPrefixCheck) {
  EXPECT_EQ(byte_list(""), "[]");
  EXPECT_EQ(byte_list("\xe2\x82"), "[226, 130]");
  struct Case {
    std::string bytes;
    size_t valid;
    Utf8Prefix::Tail tail;
  };
  const Case cases[] = {
      {"abc", 3, Utf8Prefix::Tail::None},
      {"a\xe2\x82\xac", 4, Utf8Prefix::Tail::None},
      {"a\xe2\x82", 1, Utf8Prefix::Tail::Incomplete},
      {"a\xf4\x8f\xbf", 1, Utf8Prefix::Tail::Incomplete},
      {"a\xf4\x90", 1, Utf8Prefix::Tail::Invalid},  // beyond U+10FFFF
      {"a\xe0\x9f", 1, Utf8Prefix::Tail::Invalid},  // overlong
      {"a\x80", 1, Utf8Prefix::Tail::Invalid},
      {"a\xe2(", 1, Utf8Prefix::Tail::Invalid},
  };
  for (const Case& c : cases) {
    Utf8Prefix prefix = check_utf8_prefix(c.bytes);
    EXPECT_EQ(prefix.valid, c.valid) << byte_list(c.bytes);
    EXPECT_EQ(prefix.tail, c.tail) << byte_list(c.bytes);
  }
}

// The whole five-byte file fits in one request of kChunkSize. A second call appends nothing and
// reports no failure, which marks the end. Opening a missing path fails with the system's error
// text. A directory opens but fails on its first read, with the message prefixed.
TEST(FileSupplier, ReadsAFileAndReportsAMissingOne) {
  // mkstemp rewrites the trailing XXXXXX in place, so the name must be a writable array and not a
  // literal.
  char name[] = "/tmp/korvel_chunk_reader_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  const std::string text = "k: v\n";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  auto opened = FileSupplier::open(name);
  ASSERT_TRUE(opened.ok());
  std::string out;
  EXPECT_FALSE(opened.value()->supply(out, kChunkSize));
  EXPECT_EQ(out, text);
  EXPECT_FALSE(opened.value()->supply(out, kChunkSize));
  EXPECT_EQ(out, text);  // the end: nothing appended
  std::remove(name);

  auto missing = FileSupplier::open("/nonexistent/korvel/file.yaml");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");

  auto directory = FileSupplier::open("/tmp");
  ASSERT_TRUE(directory.ok());
  std::string ignored;
  EXPECT_EQ(directory.value()->supply(ignored, kChunkSize), "Failed to read file: Is a directory");
}

// The lazy records: "type value &anchor" per step, and how the steps end.
std::vector<std::string> steps(std::vector<std::string> chunks,
                               std::optional<std::string> failure = {}) {
  RecordStream stream(std::make_unique<ScriptedSupplier>(std::move(chunks), std::move(failure)));
  std::vector<std::string> out;
  // The bound of 100 steps makes a stream that never ends fail the test rather than loop forever.
  for (int guard = 0; guard < 100; ++guard) {
    RecordStream::Step step = stream.next();
    switch (step.kind) {
      case RecordStream::Step::Kind::Record: {
        std::string line(event_kind_name(step.record.kind));
        if (step.record.value) line += " " + *step.record.value;
        if (step.record.anchor) line += " &" + *step.record.anchor;
        out.push_back(line);
        // Records keep the loop going; every other kind breaks out to the check that only the end
        // follows.
        continue;
      }
      case RecordStream::Step::Kind::ParseFailed:
        out.push_back("parse failed: " + step.parse_error.message());
        break;
      case RecordStream::Step::Kind::ReaderFailed:
        out.push_back("reader failed: " + step.reader_failure);
        break;
      case RecordStream::Step::Kind::End:
        out.push_back("end");
        break;
    }
    // After the end or a failure, only the end follows.
    EXPECT_EQ(stream.next().kind, RecordStream::Step::Kind::End);
    return out;
  }
  ADD_FAILURE() << "no end";
  return out;
}

// Comments yield no records. The "---" marker split as "-" and "--" across two chunks still starts
// a second document.
TEST(RecordStream, DocumentsAcrossChunksWithoutComments) {
  EXPECT_EQ(steps({"a: 1 # c\n-", "--\n# x\nb: 2\n"}),
            (std::vector<std::string>{"stream_start", "document_start", "mapping_start", "scalar a",
                                      "scalar 1", "mapping_end", "document_end", "document_start",
                                      "mapping_start", "scalar b", "scalar 2", "mapping_end",
                                      "document_end", "stream_end", "end"}));
}

TEST(RecordStream, AnchorsNamedByIdAndForgottenAtDocumentEnd) {
  // The parser gives each definition a fresh id; aliases report the name of
  // their anchor.
  EXPECT_EQ(steps({"x: &a 1\ny: *a\n"}),
            (std::vector<std::string>{"stream_start", "document_start", "mapping_start", "scalar x",
                                      "scalar 1 &anchor_1", "scalar y", "alias anchor_1",
                                      "mapping_end", "document_end", "stream_end", "end"}));
}

// A reader failure comes after the records already parsed, as the last step. In the second call,
// the reader stops at \xff, so the parser sees "- " followed by the end of input. The resulting
// empty scalar prints as "scalar " with its trailing space.
TEST(RecordStream, ReaderFailureComesOnceAfterTheRecords) {
  EXPECT_EQ(steps({"a: 1\n"}, "file read failed: ValueError: boom"),
            (std::vector<std::string>{"stream_start", "document_start", "mapping_start", "scalar a",
                                      "scalar 1", "mapping_end", "document_end", "stream_end",
                                      "reader failed: file read failed: ValueError: boom"}));
  EXPECT_EQ(steps({"- a\n- \xff"}),
            (std::vector<std::string>{"stream_start", "document_start", "sequence_start",
                                      "scalar a", "scalar ", "sequence_end", "document_end",
                                      "stream_end", "reader failed: Invalid UTF-8: [255]"}));
}

// The reader stops at \xff, so the parser meets the end of input inside an open flow sequence.
// Only the parse failure is reported, and the invalid byte's message never appears.
TEST(RecordStream, ParseFailureHidesTheReaderFailure) {
  EXPECT_EQ(
      steps({"[1, \xff"}),
      (std::vector<std::string>{"stream_start", "document_start", "sequence_start", "scalar 1",
                                "parse failed: unexpected EOF while parsing a flow sequence"}));
}

}  // namespace
}  // namespace korvel::stream
