#include "core/base/boundedline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Read {
  LineRead kind;
  std::string text;
  bool operator==(const Read& o) const { return kind == o.kind && text == o.text; }
};

std::vector<Read> ReadAll(const std::string& bytes, size_t maxBytes) {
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

TEST(BoundedLine, TheRefusalNamesTheLineAndTheBound) {
  EXPECT_EQ(LineTooLongText(7, 1023), "Line 7 is longer than 1,023 characters");
  EXPECT_EQ(LineTooLongText(1, 259), "Line 1 is longer than 259 characters");
  EXPECT_EQ(LineRefusedText(LineRead::kTooLong, 3, 1023), "Line 3 is longer than 1,023 characters");
  EXPECT_EQ(LineRefusedText(LineRead::kNulByte, 3, 1023), "Line 3 holds a NUL byte");
}

}  // namespace
