/*
 * Feeds byte strings, well-formed and malformed, to the UTF-8 helpers and compares the exact
 * results. The shared rule is that a bad byte counts as one character: decoding gives -1 and
 * advances by 1, and the code point list holds it as 0xDC00 plus the byte, so converting back
 * restores it. The later tests cover slicing by character, conversion to a single-byte code page
 * and the display form of names.
 */
#include "script/text/utf8.h"
#include "script/text/shownname.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// cp is -1 for an invalid sequence; len is then 1, so a caller can resume at the next byte.
struct DecodeCase {
  const char* bytes;
  int cp;
  int len;
};

TEST(Utf8, DecodeTable) {
  // Literals such as "\xC3" "A" are split because a hex escape would otherwise take in the
  // following hex digit.
  const DecodeCase cases[] = {
      {"A", 'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xC3" "A", -1, 1},           // truncated: one invalid byte
      {"\xA9", -1, 1},               // stray continuation byte
      {"\xE0\x80\x80", -1, 1},       // overlong
      {"\xED\xA0\x80", 0xD800, 3},   // surrogates count as valid
      {"\xF4\x90\x80\x80", -1, 1},   // above U+10FFFF
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xC1\xBF", -1, 1},
  };
  for (const DecodeCase& c : cases) {
    // Starts at 0, which no row expects, so a decoder that leaves the length unset fails.
    int len = 0;
    EXPECT_EQ(DecodeUtf8Char(c.bytes, &len), c.cp) << c.bytes;
    EXPECT_EQ(len, c.len) << c.bytes;
  }
}

TEST(Utf8, ScalarDecodingRefusesSurrogates) {
  // The rows sit on both edges of the surrogate range: U+D7FF and U+E000 decode, U+D800 and U+DFFF
  // do not.
  const DecodeCase cases[] = {
      {"\xED\xA0\x80", -1, 1}, {"\xED\xBF\xBF", -1, 1}, {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xEE\x80\x80", 0xE000, 3}, {"\xC3\xA9", 0xE9, 2}, {"\xFF", -1, 1},
  };
  for (const DecodeCase& c : cases) {
    int len = 0;
    EXPECT_EQ(DecodeUtf8Scalar(c.bytes, &len), c.cp) << c.bytes;
    EXPECT_EQ(len, c.len) << c.bytes;
  }
}

TEST(Utf8, CountsInvalidBytesAsCharacters) {
  EXPECT_EQ(UTF8CharCount("a\xC3\xA9" "b"), 3);
  // After the overlong lead byte is refused, the two continuation bytes are strays, giving 3.
  EXPECT_EQ(UTF8CharCount("\xE0\x80\x80"), 3);
  EXPECT_EQ(UTF8CharCount("\xF4\x90\x80\x80"), 4);
  Tab<int> cps;
  EXPECT_EQ(Utf8ToCodePoints("\xFFz", cps), 1);
  ASSERT_EQ(cps.Count(), 2);
  EXPECT_EQ(cps[0], 0xDCFF);
}

TEST(Utf8, CodePointsRoundTripKeepsEveryByte) {
  const char* text = "x\xC3\xA9\xFF\xF0\x9F\x98\x80\xC3";
  Tab<int> cps;
  Utf8ToCodePoints(text, cps);
  Str back;
  // The result counts the restored bytes, here 0xFF and the cut-off 0xC3 at the end.
  EXPECT_EQ(CodePointsToUtf8(cps, back), 2);
  EXPECT_STREQ(back.Text(), text);
  // Values past U+10FFFF have no UTF-8 form: dropped, and counted.
  Tab<int> wide;
  for (int cp : {0x41, 0x110000, 0x7FFFFFFF, -5, 0x10FFFF, 0xDC00}) wide.Add(cp);
  // 0xDC00 is dropped too, since it stands for no invalid byte; with 0x110000, 0x7FFFFFFF and -5
  // that makes 4.
  EXPECT_EQ(CodePointsToUtf8(wide, back), 4);
  EXPECT_STREQ(back.Text(), "A\xF4\x8F\xBF\xBF");
}

TEST(Utf8, AppendCodePoint) {
  Str s;
  AppendCodePoint(s, 0xE9);
  AppendCodePoint(s, 0x1F600);
  AppendCodePoint(s, 0x110000);  // nothing
  EXPECT_STREQ(s.Text(), "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(Utf8, SubString) {
  const char* five = "a\xC3\xA9" "cde";
  Str out;
  // Start and length are in characters, so 1, 3 takes four bytes. A negative start counts from the
  // end, and length -1 runs to the end.
  Utf8SubString(out, five, 1, 3);
  EXPECT_STREQ(out.Text(), "\xC3\xA9" "cd");
  Utf8SubString(out, five, -2, -1);
  EXPECT_STREQ(out.Text(), "de");
  Utf8SubString(out, five, 9, -1);
  EXPECT_STREQ(out.Text(), "");
  Utf8SubString(out, "\xA9x", 0, 1);  // invalid bytes copied unchanged
  EXPECT_STREQ(out.Text(), "\xA9");
  UTF8SubStr(&out, five, 1, 1);
  EXPECT_STREQ(out.Text(), "\xC3\xA9");
}

TEST(Utf8, To1252WithTable) {
  const Utf8TranslitEntry table[] = {{0xE9, "\xE9"}, {0x101, "a"}, {0x192, "\x83"}, {0xFB01, "fi"}};
  // U+4E2D is not in the table and becomes the fallback 0x95; one entry may yield several bytes,
  // as "fi" does. The caller frees the result.
  char* out = Utf8To1252("\xC3\xA9\xC4\x81\xEF\xAC\x81\xE4\xB8\xAD!", 0x95, table, 4);
  EXPECT_STREQ(out, "\xE9" "afi\x95!");
  std::free(out);
}
// Only what shows nothing of its own is spelled out: letters of every script,
// emoji and invalid bytes are kept as they are.
TEST(ShownName, HiddenCharactersAreSpelledOutAndTheRestKept) {
  // Code points are padded to at least four hex digits. Only the escape character itself is
  // replaced, so "[31m" stays as plain text.
  const struct {
    const char* name;
    const char* shown;
  } kCases[] = {
      {"holiday\xE2\x80\xAEgnp.qmf", "holiday<U+202E>gnp.qmf"},
      {"sc\xE2\x80\x8B" "ene.qmf", "sc<U+200B>ene.qmf"},
      {"\xE2\x81\xA6x\xE2\x81\xA9", "<U+2066>x<U+2069>"},
      {"\xEF\xBB\xBF" "bom", "<U+FEFF>bom"},
      {"a\x1B[31mb\ttab", "a<U+001B>[31mb<U+0009>tab"},
      {"\xC2\x85line", "<U+0085>line"},
      {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xC3\xA9 \xF0\x9F\x98\x80", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xC3\xA9 \xF0\x9F\x98\x80"},
      {"bad\xff\xfe.qmf", "bad\xff\xfe.qmf"},
      {"\xF3\xA0\x80\x81tag", "<U+E0001>tag"},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(ShownName(c.name), c.shown) << c.shown;
  EXPECT_EQ(ShownName(nullptr), "");
}

}  // namespace
