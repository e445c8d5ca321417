/*
 * Runs the string procedures directly, with no rule, on argument lists built by hand, and compares
 * the text of each result. The fixture owns one world in which the atoms are made and the
 * procedures run; a helper builds the list, another calls the procedure, releases both trees and
 * returns plain text. Tables of cases cover counts, joins and comparisons, and the say test reads
 * the world's output lists instead. The last test needs no world and checks the rounding of a
 * double to a 32-bit integer.
 */
#include "assistant/procs/strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "assistant/engine/tests/builders.h"
#include "assistant/procs/procargs.h"

namespace {

class StringsTest : public testing::Test {
 protected:
  // An argument list: texts become string atoms, numbers number atoms, at
  // the positions given; the other positions hold the filler word.
  RCLXTree* Args(int size, std::vector<std::pair<int, RCLAtom*>> at) {
    RCLXTree* list = Node(kXList, nullptr);
    for (int i = 0; i < size; ++i) {
      RCLAtom* a = world.NewWord("of");
      // When a position is given twice the last entry wins, and one at or beyond the size is
      // ignored.
      for (auto& [k, atom] : at)
        if (k == i) a = atom;
      list->Append(Leaf(a));
    }
    return list;
  }
  RCLAtom* S(const char* text) { return world.NewString(text); }
  RCLAtom* N(double v) { return world.NewNumber(v); }
  // Takes ownership of the arguments, so a list serves one call. They are released before the
  // result is read, so a result must not depend on the argument nodes. No value, or one without an
  // atom, reads as "(none)".
  std::string Run(RCLProc proc, RCLXTree* args) {
    RCLXTree* v = proc(nullptr, args, nullptr, &world);
    RCLXTree::Release(args);
    std::string t = v && v->Atom() ? v->Atom()->Text() : "(none)";
    RCLXTree::Release(v);
    return t;
  }
  RCLWorld world;
};

TEST_F(StringsTest, CutsCountCharactersAndClampToTheText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Counts are in characters and round halves to even: 2.5 keeps two, 3.5 keeps four. With "abc",
  // -1 makes tail keep 3 - 1 = 2 characters and xhead drop 2, while head and xtail return it
  // whole. NaN acts as zero. A stray byte 0xFF counts as one character; its literal is split so
  // that "ab" is not read as more hex digits.
  const struct {
    RCLProc proc;
    const char* name;
    double count;
    const char* text;
    const char* result;
  } kCases[] = {
      {STRhead, "head", 2, "a\u00E9\u20ACb", "a\u00E9"},
      {STRhead, "head", -1, "abc", "abc"},
      {STRhead, "head", 2.5, "abcdef", "ab"},
      {STRhead, "head", 3.5, "abcdef", "abcd"},
      {STRhead, "head", 99, "abc", "abc"},
      {STRhead, "head", nan, "abc", ""},
      {STRhead, "head", 1e300, "abc", "abc"},
      {STRtail, "tail", 2, "a\u00E9\u20ACb", "\u20ACb"},
      {STRtail, "tail", -1, "abc", "bc"},
      {STRtail, "tail", -1e300, "abc", ""},
      {STRtail, "tail", 1e300, "abc", "abc"},
      {STRxhead, "xhead", 1, "abc", "bc"},
      {STRxhead, "xhead", -1, "abc", "c"},
      {STRxhead, "xhead", 1e300, "abc", ""},
      {STRxhead, "xhead", -1e300, "abc", "abc"},
      {STRxtail, "xtail", 1, "abc", "ab"},
      {STRxtail, "xtail", -1, "abc", "abc"},
      {STRxtail, "xtail", 1e300, "abc", ""},
      {STRxtail, "xtail", nan, "abc", "abc"},
      {STRhead, "head", 2, "\xFF" "ab", "\xFF" "a"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.count << " of " << c.text);
    // The x forms read their count at position 4 and text at 7, the others at 1 and 4.
    const bool late = c.proc == STRxhead || c.proc == STRxtail;
    RCLXTree* args = Args(late ? 8 : 5, {{late ? 4 : 1, N(c.count)}, {late ? 7 : 4, S(c.text)}});
    EXPECT_EQ(Run(c.proc, args), c.result);
  }
}

TEST_F(StringsTest, LengthAndJoins) {
  // Four characters, though the text takes 1 + 2 + 3 + 1 = 7 bytes in UTF-8.
  EXPECT_EQ(Run(STRlength, Args(3, {{2, S("a\u00E9\u20ACb")}})), "4.0000000000000000e+00");
  EXPECT_EQ(Run(STRlength, Args(3, {{2, S("")}})), "0.0000000000000000e+00");
  // The null child must add nothing to the joined text.
  RCLXTree* list = Node(kXList, nullptr, {Leaf(world.NewWord("frame")), Leaf(N(1)), nullptr});
  RCLXTree* args = Node(kXList, nullptr, {Leaf(world.NewWord("join")), list});
  EXPECT_EQ(Run(STRcat, args), "frame1.0000000000000000e+00");
  EXPECT_EQ(Run(STRcat2, Args(4, {{0, S("ab")}, {3, S("cd")}})), "abcd");
}

TEST_F(StringsTest, TestsCompareBytesWithAsciiInEitherCase) {
  const struct {
    RCLProc yes, no;
    const char *text, *part;
    bool answer;
  } kCases[] = {
      {STRcontain, STRncontain, "Hello", "ELL", true},   {STRcontain, STRncontain, "Hello", "", true},
      {STRcontain, STRncontain, "", "", true},           {STRcontain, STRncontain, "He", "Hello", false},
      {STRcontain, STRncontain, "Hello", "lo!", false},  {STRstarts, STRnstarts, "Hello", "hE", true},
      {STRstarts, STRnstarts, "Hello", "", true},        {STRstarts, STRnstarts, "Hello", "el", false},
      {STRends, STRnends, "Hello", "LO", true},          {STRends, STRnends, "", "", true},
      {STRends, STRnends, "lo", "Hello", false},         {STRcmpeq, STRcmpne, "Hello", "HELLO", true},
      {STRcmpeq, STRcmpne, "\u00C9", "\u00E9", false},    {STRcmpeq, STRcmpne, "Hello", "Hell", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.text << " / " << c.part);
    // Both procedures of a pair get the same texts and must answer oppositely; the list is built
    // anew because each run releases it.
    EXPECT_EQ(Run(c.yes, Args(3, {{0, S(c.text)}, {2, S(c.part)}})), c.answer ? "yes" : "no");
    EXPECT_EQ(Run(c.no, Args(3, {{0, S(c.text)}, {2, S(c.part)}})), c.answer ? "no" : "yes");
  }
}

TEST_F(StringsTest, SayShowsQuotedAndSpeaksWords) {
  EXPECT_EQ(Run(STRsay, Args(2, {{1, S("it")}})), "(none)");
  ASSERT_EQ(world.showList.Count(), 1);
  EXPECT_STREQ(world.showList.Text(0), "`it`");
  // The spoken form has five entries, with the text fourth and the closing "unquote" last.
  ASSERT_EQ(world.sayList.Count(), 5);
  EXPECT_STREQ(world.sayList.Text(3), "it");
  EXPECT_STREQ(world.sayList.Text(4), "unquote");
}

TEST(CheckedInt, RoundsHalvesToEvenAndRefusesWhatDoesNotFit) {
  const struct {
    double v;
    bool ok;
    int32_t n;
  } kCases[] = {
      {2.5, true, 2},   {3.5, true, 4},   {-2.5, true, -2}, {2147483647.0, true, 2147483647},
      {2147483647.6, false, 0}, {-2147483648.0, true, INT32_MIN}, {-2147483649.0, false, 0},
      {std::nan(""), false, 0}, {INFINITY, false, 0}, {-INFINITY, false, 0},
  };
  for (const auto& c : kCases) {
    int32_t n = 0;
    EXPECT_EQ(CheckedInt(c.v, &n), c.ok) << c.v;
    // The output is compared just on success. 2147483647.6 is refused because it rounds to
    // 2147483648, one past the largest value.
    if (c.ok) {
      EXPECT_EQ(n, c.n) << c.v;
    }
  }
}

}  // namespace
