/*
 * Runs short scripts that call the utf8 functions and compares their printed output byte for byte,
 * then checks the table behind utf8to1252 directly. Each case gets a fresh ScriptRun, so a global
 * such as s does not reach the next case.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/tests/scriptrun.h"
#include "script/utf8table.h"

namespace {

// Script texts with chosen bytes: the lexer's \x escapes carry them.
TEST(Utf8FunctionsTest, CharactersNotBytes) {
  // Doubled backslashes leave the escape to the script's lexer, while the expected text holds the
  // raw bytes. An invalid byte is numbered 0xDC00 plus its value: 0xff gives 56575, and
  // utf8char(56575) gives 0xff back.
  const struct {
    const char* script;
    std::string output;
  } cases[] = {
      {"utf8ord(\"\\xc3\\xa9x\") \",\" utf8ord(\"\\xffa\") \",\" utf8ord(\"\") \",\" utf8ord()", "233,56575,0,"},
      {"utf8char(233) utf8char(56575) utf8char(56320) utf8char(0) utf8char(-1) utf8char(1114112) utf8char(65.5)",
       "\xc3\xa9\xff" "B"},
      {"utf8length(\"\\xc3\\xa9\\xc3A\\xa9\") \",\" utf8errors(\"\\xc3\\xa9\\xc3A\\xa9\") \",\" utf8length()",
       "4,2,0"},
      // Overlong forms and values past U+10FFFF are invalid bytes; a
      // surrogate is a character.
      {"utf8length(\"\\xe0\\x80\\x80\") utf8length(\"\\xed\\xa0\\x80\") utf8length(\"\\xf4\\x90\\x80\\x80\")", "314"},
      {"s = \"a\\xc3\\xa9\\xffbc\" utf8substr(s, 2, 3) \"|\" utf8substr(s, -2) \"|\" utf8substr(s, 0) \"|\" "
       "utf8substr(s, 9) \"|\" utf8substr(s)",
       "\xc3\xa9\xff" "b|bc|a\xc3\xa9\xff" "bc||"},
      {"utf8index(\"a\\xc3\\xa9b\\xc3\\xa9\", \"\\xc3\\xa9\") utf8rindex(\"a\\xc3\\xa9b\\xc3\\xa9\", \"\\xc3\\xa9\") "
       "utf8index(\"ab\", \"\") utf8index(\"\\xc3\\xa9\", \"\\xa9\") utf8index(\"a\")",
       "24000"},
      {"utf8to1252(\"\\u00e9\\u0101\\ufb01\\u0192\\u4e2d\\u33a1\\xff\")", "\xe9" "afi\x83\x95m\xb2\x95"},
      {"utf8from1252(\"\\xe9\\x83\") \"|\" utf8translate(\"a\", \"a\", \"b\") \"|\" typeof(utf8to1252)",
       "\xc3\xa9\xc6\x92||UTF8To1252"},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    EXPECT_EQ(run.Output(c.script), c.output) << c.script;
    // The message operand is evaluated just on failure, when boxes has a first element to read.
    EXPECT_TRUE(run.reports.boxes.empty()) << c.script << ": " << run.reports.boxes[0];
  }
}

TEST(Utf8FunctionsTest, TheTableIsSortedAndCovers1252) {
  int ownBytes = 0;
  for (int i = 0; i < kUtf8To1252TableCount; ++i) {
    if (i > 0) {
      EXPECT_LT(kUtf8To1252Table[i - 1].codePoint, kUtf8To1252Table[i].codePoint) << i;
    }
    const std::string text = kUtf8To1252Table[i].text;
    EXPECT_TRUE(text.size() >= 1 && text.size() <= 3) << kUtf8To1252Table[i].codePoint;
    // The code points are strictly ascending, so no entry counts twice: 127 means that exactly one
    // of the 128 values below 0x80 lacks an entry giving its own byte.
    ownBytes += kUtf8To1252Table[i].codePoint < 0x80 && text.size() == 1 &&
                static_cast<unsigned char>(text[0]) == kUtf8To1252Table[i].codePoint;
  }
  EXPECT_EQ(ownBytes, 127);
}

}  // namespace
