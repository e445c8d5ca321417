/*
 * Checks how RCLWorld::Tokenize cuts a text into word, number and string atoms. The fixture turns
 * the resulting atoms into tagged strings, so a table can set each input beside the tokens wanted.
 * Separate tests cover bytes that are not valid UTF-8 and repeated calls on one list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"

namespace {

class TokenizeTest : public testing::Test {
 protected:
  // The tokens as "w:text", "n:value" (%g) and "s:text".
  std::vector<std::string> Tokens(const std::string& text) {
    RAtomList out;
    world.Tokenize(RString(text.c_str()), out);
    std::vector<std::string> seen;
    for (int i = 0; i < out.Count(); ++i) {
      RCLAtom* a = out[i];
      char buf[64];
      if (a->Kind() == Stock(kStockNumber)) {
        // Seventeen significant digits let a double survive the trip through text: 12345678901
        // stays whole, where six digits would give 1.23457e+10.
        std::snprintf(buf, sizeof buf, "n:%.17g", a->number);
        seen.push_back(buf);
        EXPECT_EQ(a, world.NewNumber(a->number)) << "numbers are the number atoms";
      } else {
        seen.push_back((a->Kind() == Stock(kStockString) ? "s:" : a->Kind() == Stock(kStockWord) ? "w:" : "?:") +
                       std::string(a->Text()));
      }
    }
    return seen;
  }
  using V = std::vector<std::string>;
  RCLWorld world;
};

// A back quote that is never closed yields no token. Hexadecimal keeps 32 signed bits, so
// 0xFFFFFFFF reads as -1. An "e" without exponent digits keeps the run a word ("12eabc"), while
// other letters split off ("12abc").
TEST_F(TokenizeTest, WordsNumbersStringsAndPunctuation) {
  const struct {
    const char* text;
    V tokens;
  } kCases[] = {
      {"Show me frame 12.", {"w:show", "w:me", "w:frame", "n:12", "w:."}},
      {"`Hello World`", {"s:Hello World"}},
      {"``", {"s:"}},
      {"`abc", {}},
      {"0x1f 0X1F 31", {"n:31", "n:31", "n:31"}},
      {"0x ", {"n:0"}},
      {"0xFFFFFFFF", {"n:-1"}},
      {"0x123456789", {"n:591751049"}},  // the last eight digits
      {"007", {"n:7"}},
      {"0.5e1", {"n:5"}},
      {"1.5.3", {"n:1.5", "w:.", "n:3"}},
      {"5.", {"n:5", "w:."}},
      {"a/b", {"w:a", "w:/", "w:b"}},
      {"a // note", {"w:a"}},
      {"one // first\ntwo // second\r\nthree", {"w:one", "w:two", "w:three"}},
      {"HÉLLO", {"w:hÉllo"}},
      {"-5", {"w:-", "n:5"}},
      {"12abc", {"n:12", "w:abc"}},
      {"12eabc", {"w:12eabc"}},
      {"3em 2e 1e+ 1e-2", {"w:3em", "w:2e", "w:1e+", "n:0.01"}},
      {"don't", {"w:don", "w:'", "w:t"}},
      {"don\u2019t", {"w:don\u2019t"}},
      {"a\u00A0b", {"w:a", "w:b"}},
      {"\u00BF", {"w:\u00BF"}},
      {"\u0161\u0160x", {"w:\u0161", "w:\u0160x"}},
      {"12345678901", {"n:12345678901"}},
      {"2147483647 2147483648", {"n:2147483647", "n:2147483648"}},
      {"\"quoted\"", {"w:\"", "w:quoted", "w:\""}},
      {"", {}},
      {"http://x", {"w:http", "w::"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST_F(TokenizeTest, AnInvalidByteStaysInsideTheWordAsACodePoint) {
  // The byte FF becomes code point DCFF, encoded ED B3 BF. The literal is split because "c" would
  // otherwise extend the hex escape.
  EXPECT_EQ(Tokens("ab\xFF" "c d"), (V{"w:ab\xED\xB3\xBF" "c", "w:d"}));
  // A surrogate's bytes are three invalid bytes, not one character.
  EXPECT_EQ(Tokens("x\xED\xA0\x80"), (V{"w:x\xED\xB3\xAD\xED\xB2\xA0\xED\xB2\x80"}));
}

TEST_F(TokenizeTest, CallsAppendToTheList) {
  RAtomList out;
  // The result is the list's total count, not the number of tokens added.
  EXPECT_EQ(world.Tokenize(RString("x y"), out), 2);
  EXPECT_EQ(world.Tokenize(RString("z"), out), 3);
  EXPECT_EQ(world.Tokenize(RString(""), out), 3);
  EXPECT_EQ(out[0], world.NewWord("x"));
  EXPECT_EQ(out[2], world.NewWord("z"));
  EXPECT_EQ(out[0]->Refs(), 1);
}

}  // namespace
