/*
 * Checks ReadBoundedLine against streams held in memory, comparing both the kind and the text of
 * each line it returns. One table covers line ends, the length bound and NUL bytes; a second runs
 * the same reader over a stream that fails after a set number of bytes. Both read with a bound of
 * 4, so inputs of four and five letters fall on either side of it. The last test checks the
 * wording of the messages for refused lines.
 */
#include "core/base/boundedline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// For a refused line, text is what the reader kept: at most maxBytes bytes, and nothing from a NUL
// byte on.
struct Read {
  LineRead kind;
  std::string text;
  bool operator==(const Read& o) const { return kind == o.kind && text == o.text; }
};

std::vector<Read> ReadAll(const std::string& bytes, size_t maxBytes) {
  // The stream is opened for reading only, so the const_cast never leads to a write. If no stream
  // can be made, the result is an empty list, which is also what the empty file case expects.
  FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  std::vector<Read> out;
  std::string line;
  for (LineRead r; f && (r = ReadBoundedLine(f, maxBytes, &line)) != LineRead::kEnd;) out.push_back({r, line});
  if (f) std::fclose(f);
  return out;
}

TEST(BoundedLine, ALongLineIsOneRefusedLineAndTheNextLineIsWhole) {
  constexpr auto L = LineRead::kLine;
  constexpr auto T = LineRead::kTooLong;
  // A NUL outranks the length: "abcdef", NUL is already past the bound of 4, yet it is reported as
  // kNulByte with "abcd" kept.
  constexpr auto N = LineRead::kNulByte;
  const struct {
    const char* name;
    std::string bytes;
    std::vector<Read> want;
  } kCases[] = {
      {"plain", "ab\ncd\n", {{L, "ab"}, {L, "cd"}}},
      {"last line without end", "ab\ncd", {{L, "ab"}, {L, "cd"}}},
      {"CR LF", "ab\r\ncd\r\n", {{L, "ab"}, {L, "cd"}}},
      {"exactly the bound", "abcd\nx\n", {{L, "abcd"}, {L, "x"}}},
      {"exactly the bound, CR LF", "abcd\r\nx\n", {{L, "abcd"}, {L, "x"}}},
      {"one past the bound", "abcde\nx\n", {{T, "abcd"}, {L, "x"}}},
      {"far past, no end", std::string(100000, 'z'), {{T, "zzzz"}}},
      {"a comment's tail stays in it", "# c" + std::string(50, ' ') + "\"B\" \"C\"\nok\n", {{T, "# c "}, {L, "ok"}}},
      {"empty lines", "\n\n", {{L, ""}, {L, ""}}},
      {"CR only", "ab\rcd\rx", {{L, "ab"}, {L, "cd"}, {L, "x"}}},
      {"CR only, past the bound", "abcde\rx\r", {{T, "abcd"}, {L, "x"}}},
      {"CR, then CR LF", "ab\r\r\ncd", {{L, "ab"}, {L, ""}, {L, "cd"}}},
      {"exactly the bound, CR only", "abcd\rx", {{L, "abcd"}, {L, "x"}}},
      {"the bound then a lone CR at the end", "abcd\r", {{L, "abcd"}}},
      {"a NUL", std::string("a\0b\nx", 5), {{N, "a"}, {L, "x"}}},
      {"a NUL past the bound", "abcdef" + std::string(1, '\0') + "\nx", {{N, "abcd"}, {L, "x"}}},
      {"empty file", "", {}},
  };
  for (const auto& c : kCases) EXPECT_EQ(ReadAll(c.bytes, 4), c.want) << c.name;
}

// A stream over `bytes` whose reads fail with EIO once `good` bytes were
// handed out (3 bytes a read, so a failure can fall inside a line).
struct FailingBytes {
  std::string bytes;
  // good may not exceed bytes.size(); at counts the bytes handed out so far.
  size_t good, at = 0;
  static ssize_t Read(void* cookie, char* buf, size_t n) {
    auto* s = static_cast<FailingBytes*>(cookie);
    if (s->at >= s->good) {
      errno = EIO;
      // Returning 0 here would mean end of file to stdio; only -1 makes it a read error.
      return -1;
    }
    // With good = 5 the reads give 3 bytes, then 2, and the third fails.
    n = std::min({n, size_t{3}, s->good - s->at, s->bytes.size() - s->at});
    std::memcpy(buf, s->bytes.data() + s->at, n);
    s->at += n;
    return static_cast<ssize_t>(n);
  }
};

// A failed read is no end of the file: the lines whole before it are read,
// the one it cuts is none, and every call after it answers the error too.
TEST(BoundedLine, AFailedReadIsAnErrorNeverAnEndOrAShortLine) {
  constexpr auto L = LineRead::kLine;
  const struct {
    const char* name;
    std::string bytes;
    // With "ab\r\ncd\n" and good = 3 the CR arrives but the byte after it does not, so even "ab"
    // is not returned.
    size_t good;
    std::vector<Read> before;
  } kCases[] = {
      {"at once", "ab\ncd\n", 0, {}},
      {"inside the first line", "abcd\nef\n", 3, {}},
      {"after a whole line", "ab\ncd\n", 3, {{L, "ab"}}},
      {"inside the last line, which has no end", "ab\ncd", 5, {{L, "ab"}}},
      {"at the look for an LF after a CR", "ab\r\ncd\n", 3, {}},
      {"inside a line past the bound", "ab\nabcdefgh\nx\n", 9, {{L, "ab"}}},
      {"at the end, all lines read", "ab\ncd\n", 6, {{L, "ab"}, {L, "cd"}}},
  };
  for (const auto& c : kCases) {
    // The stream keeps a pointer to source, so source must outlive the fclose below.
    FailingBytes source{c.bytes, c.good};
    cookie_io_functions_t io{};
    io.read = FailingBytes::Read;
    FILE* f = fopencookie(&source, "r", io);
    ASSERT_NE(f, nullptr);
    std::vector<Read> got;
    std::string line;
    LineRead r;
    while ((r = ReadBoundedLine(f, 4, &line)) != LineRead::kEnd && r != LineRead::kError) got.push_back({r, line});
    EXPECT_EQ(got, c.before) << c.name;
    EXPECT_EQ(r, LineRead::kError) << c.name;
    EXPECT_EQ(errno, EIO) << c.name;
    EXPECT_EQ(line, "") << c.name;
    // The stream is not read again, so no later part of the file comes in
    // place of the part that failed; the loop that went on ends.
    source.good = c.bytes.size();
    // Where good already equalled the size, another read would fail with EIO again, so kEnd shows
    // the source was not asked.
    EXPECT_EQ(ReadBoundedLine(f, 4, &line), LineRead::kEnd) << c.name;
    EXPECT_EQ(line, "") << c.name;
    std::fclose(f);
  }
}

TEST(BoundedLine, TheRefusalNamesTheLineAndTheBound) {
  EXPECT_EQ(LineTooLongText(7, 1023), "Line 7 is longer than 1,023 characters");
  EXPECT_EQ(LineTooLongText(1, 259), "Line 1 is longer than 259 characters");
  EXPECT_EQ(LineRefusedText(LineRead::kTooLong, 3, 1023), "Line 3 is longer than 1,023 characters");
  // The bound is passed here too, but the text for a NUL leaves it out.
  EXPECT_EQ(LineRefusedText(LineRead::kNulByte, 3, 1023), "Line 3 holds a NUL byte");
}

}  // namespace
