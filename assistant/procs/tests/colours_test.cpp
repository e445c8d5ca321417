// Named colours, colours from their parts, and the nearest named colour.
#include "assistant/procs/colours.h"

#include <gtest/gtest.h>

#include <cmath>

#include "assistant/procs/tests/procfixture.h"

namespace {

using Strings = std::vector<std::string>;

class ColoursTest : public ProcTest {
 protected:
  // "define <words> as web colour v"
  RCLRule* Web(const char* words, int v) {
    // The definition answers with a tree whose atom names the new rule. The rule is looked up
    // through that atom before the tree is released; the rule itself stays in the store, so it can
    // be returned.
    RCLXTree* name =
        Run(CLwebdef, {W("define"), W("colour"), Words(words), W("as"), W("web"), N(v)});
    RCLRule* r = world.rules->FindRule(name->Atom());
    RCLXTree::Release(name);
    return r;
  }
  RCLXTree* Rgb(double r, double g, double b) {
    return Run(CLrgb, {W("colour"), W("rgb"), N(r), N(g), N(b)});
  }
  std::string Close(double r, double g, double b) {
    return Call(CLclose, {W("nearest"), W("to"), Rgb(r, g, b)});
  }
};

TEST_F(ColoursTest, PartsAreCutTo8BitsAndRounded) {
  // Halves round to the even neighbour, so 0.5 gives 0 and 1.5 gives 2. Only the low 8 bits are
  // kept, with no clamping: 256 is 0x100 and becomes 0. A value far too large, or not a number,
  // gives 0 as well and leaves the other parts alone.
  const struct {
    double r, g, b;
    const char* colour;
  } kCases[] = {
      {255, 0, 0, "color #FF0000"},          {256, 0, 0, "color #000000"},
      {0.5, 0, 0, "color #000000"},          {1.5, 0, 0, "color #020000"},
      {0, 0, 255, "color #0000FF"},          {1e300, 7, 0, "color #000700"},
      {std::nan(""), 0, 1, "color #000001"},
  };
  for (const auto& c : kCases) {
    RCLXTree* v = Rgb(c.r, c.g, c.b);
    EXPECT_EQ(CallTable::Canonical(v), c.colour) << c.r << " " << c.g << " " << c.b;
    RCLXTree::Release(v);
  }
  RCLXTree* red = Rgb(255, 0, 0);
  // Red sits in the lowest byte of the number, although the shown form writes it first: "#FF0000"
  // is 255.
  EXPECT_EQ(red->Atom()->number, 255);
  RCLXTree::Release(red);
  // Six arguments: the parts are the second, fourth and sixth.
  EXPECT_EQ(Call(CLrgb, {W("red"), N(1), W("green"), N(2), W("blue"), N(3)}), "color #010203");
}

TEST_F(ColoursTest, AWebColourIsNamedAndSplitIntoItsParts) {
  RCLRule* orange = Web("deep orange", 0xFF8000);
  ASSERT_TRUE(orange);
  EXPECT_STREQ(orange->head->Text(), "_color");
  EXPECT_EQ(orange->body.Count(), 2);
  EXPECT_EQ(orange->outcome, Stock(kStockLLgetnmv));
  // The web value has red on top, so its bytes are swapped for storing: 0xFF8000 (red FF, green
  // 80, blue 00) becomes 0x0080FF. The atom's Text spells the stored order, while Canonical uses
  // the display form with red first.
  EXPECT_EQ(orange->auxiliary->Atom()->number, 0x0080FF);
  EXPECT_STREQ(orange->auxiliary->Atom()->Text(), "#0080FF");
  // The colour is the third symbol in the first two patterns and the fourth in the last, so the
  // procedures are tried with it at different places.
  RCLRule* red = Teach("number", "red of _color");
  RCLRule* green = Teach("number", "green of _color");
  RCLRule* blue = Teach("number", "the blue of _color");
  EXPECT_EQ(Call(CLredc, {W("red"), W("of"), V(orange->auxiliary->Atom())}, red), "number 255");
  EXPECT_EQ(Call(CLgrnc, {W("green"), W("of"), V(orange->auxiliary->Atom())}, green), "number 128");
  EXPECT_EQ(Call(CLbluc, {W("the"), W("blue"), W("of"), V(orange->auxiliary->Atom())}, blue),
            "number 0");
  EXPECT_EQ(Call(CLredc, {W("red"), N(255)}), "null");  // no colour item to read
  RCLXTree* named =
      Run(CLclrdef, {W("define"), W("colour"), Words("my mix"), W("as"), Rgb(1, 2, 3)});
  EXPECT_EQ(CallTable::Canonical(world.rules->FindRule(named->Atom())->auxiliary), "color #010203");
  RCLXTree::Release(named);
}

TEST_F(ColoursTest, TheNearestNamedColourIsPrintedAndGiven) {
  // With no colour named yet there is nothing to compare with, so the answer is an error, and the
  // print below gives the parts alone.
  EXPECT_EQ(Close(250, 10, 0), "error \"no nearby color?\"");
  Run(CLprint, {W("print"), Rgb(250, 10, 0)});
  EXPECT_EQ(Shown(), (Strings{"red", "250", "green", "10", "blue", "0"}));
  Web("red", 0xFF0000);
  Web("orange", 0xFF8000);
  // The mix differs from red by 5 and 10 in red and green, and from orange by 5 and 118, so red is
  // nearer.
  EXPECT_EQ(Close(250, 10, 0), "color #FF0000");
  world.speechOn = 1;
  Run(CLprint, {W("print"), Rgb(250, 10, 0)});
  EXPECT_EQ(Shown(),
            (Strings{"red", "250", "green", "10", "blue", "0", "-", "close", "to", "red"}));
  // The numbers are only shown; the spoken part is just the nearness to a named colour.
  EXPECT_EQ(Said(), (Strings{"close", "to", "red"}));
  // An exact match prints the name without "close to".
  Run(CLprint, {W("print"), Rgb(255, 128, 0)});
  EXPECT_EQ(Shown(), (Strings{"red", "255", "green", "128", "blue", "0", "-", "orange"}));
  // At equal distance the older name wins.
  Web("scarlet", 0xFF0000);
  // Both names have the same value, so this answer cannot tell them apart; the printed name below
  // does.
  EXPECT_EQ(Close(255, 0, 0), "color #FF0000");
  Run(CLprint, {W("print"), Rgb(255, 0, 0)});
  EXPECT_EQ(Shown().back(), "red");
}

TEST(ColourSentences, AColourFromItsPartsThroughASentence) {
  CallTable table;
  EXPECT_EQ(table.Call("CLrgb", "color rgb #number #number #number", "color rgb 255 0 0").value,
            "color #FF0000");
}

}  // namespace
