/*
 * Checks the text class Str: its storage, its editing and path operations, and its formatted
 * printing. Many tests run a table of cases and call ExpectWellFormed afterwards, which ties the
 * storage kind to the length. Two themes return throughout: arguments that point into the text
 * being changed, and outputs that start with stale content so that one left unset shows up. The
 * printing tests replace the global error log for their duration and put it back before they end.
 */
#include "core/base/str.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "testing/testutil.h"

namespace {

std::string Chars(int n, char c = 'x') { return std::string(static_cast<size_t>(n), c); }

// The invariant every operation keeps: inline exactly below 24 characters,
// and the length is the terminator's position.
void ExpectWellFormed(const Str& s) {
  EXPECT_EQ(s.IsInline(), s.Len() < Str::kLocal) << s.Len();
  EXPECT_EQ(static_cast<int>(std::strlen(s.Text())), s.Len());
}

// 23 characters and the terminator fill 24 bytes; one more character needs the heap. A copy must
// make the same choice as its source.
TEST(StrTest, InlineBelowTwentyFourCharactersHeapFrom) {
  struct Case {
    int n;
    bool inlined;
  } cases[] = {{0, true}, {1, true}, {23, true}, {24, false}, {25, false}, {200, false}};
  for (const Case& c : cases) {
    Str s(Chars(c.n).c_str());
    EXPECT_EQ(s.Len(), c.n);
    EXPECT_EQ(s.IsInline(), c.inlined) << c.n;
    Str copy(s);
    EXPECT_EQ(copy.IsInline(), c.inlined);
    EXPECT_STREQ(copy.Text(), s.Text());
  }
}

// A null pointer counts as an empty text, and Text() still returns a readable string.
TEST(StrTest, NullConstructsEmpty) {
  Str s(static_cast<const char*>(nullptr));
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_STREQ(s.Text(), "");
  ExpectWellFormed(s);
}

TEST(StrTest, AppendCrossesToHeapAndKeepsText) {
  Str s;
  std::string expect;
  for (int i = 0; i < 100; ++i) {
    char c = static_cast<char>('a' + i % 26);
    s.AppendChar(c);
    expect += c;
    // Checked after each character, so an error in the move to the heap at the 24th shows at that
    // step.
    ASSERT_STREQ(s.Text(), expect.c_str());
    ExpectWellFormed(s);
  }
  s.AppendChar(0);  // ignored
  s.Append(nullptr);
  s.AppendStr(Str());
  // A zero character, a null pointer and an empty Str add nothing.
  EXPECT_EQ(s.Len(), 100);
}

TEST(StrTest, AppendOfItself) {
  Str s("abcdefghijklmnopqrstuvw");  // 23: the append moves it to the heap
  // The source is the inline storage that the append is about to give up, so its characters must
  // be kept until they are copied.
  s.Append(s.Text());
  EXPECT_STREQ(s.Text(), "abcdefghijklmnopqrstuvwabcdefghijklmnopqrstuvw");
  s.AppendStr(s);
  // The text was 46 characters after the first doubling, so the second gives 92.
  EXPECT_EQ(s.Len(), 92);
  ExpectWellFormed(s);
}

TEST(StrTest, AppendManyAndInt) {
  Str s("a");
  // A null part is skipped and does not end the list.
  s.AppendMany("b", nullptr, "c");
  EXPECT_STREQ(s.Text(), "abc");
  s.AppendMany(Chars(20).c_str(), "-", "yz", "!");
  EXPECT_STREQ(s.Text(), ("abc" + Chars(20) + "-yz!").c_str());
  ExpectWellFormed(s);
  s.AppendMany(s.Text(), s.Text());  // parts inside the old block
  // Both parts point at the same 27 characters (3 + 20 + 4), so the length triples. They must be
  // read before the old block is released.
  EXPECT_EQ(s.Len(), 27 * 3);
  Str n;
  // The smallest int is written as a subtraction because 2147483648 does not fit an int. Its
  // negation does not fit either, so the conversion cannot simply flip the sign.
  n.AppendInt(-2147483647 - 1);
  EXPECT_STREQ(n.Text(), "-2147483648");
}

// Every shortening operation brings a 30-character heap text back inline.
TEST(StrTest, ShorteningBelowTwentyFourMovesBackInline) {
  // Ten digits and twenty fillers: each operation must leave exactly the ten digits, well below
  // the inline limit.
  const std::string thirty = "0123456789" + Chars(20, '#');
  struct Case {
    const char* name;
    void (*cut)(Str&);
  } cases[] = {
      {"CutAtFirst", [](Str& s) { EXPECT_EQ(s.CutAtFirst('#'), 1); }},
      {"CutAtLast", [](Str& s) {
         // The text has no slash of its own, so one is planted at the first filler. The cut
         // removes the separator as well.
         s.SetAt(10, '/');
         EXPECT_EQ(s.CutAtLast('/'), 1);
       }},
      {"SetAt", [](Str& s) { s.SetAt(10, 0); }},
      {"RemoveChars", [](Str& s) { EXPECT_EQ(s.RemoveChars("#"), 20); }},
      {"Trim", [](Str& s) {
         // 10 + 10 + 10 characters, so the padded text starts on the heap like the others.
         std::string padded = "          0123456789          ";
         s.Set(padded.c_str());
         ASSERT_FALSE(s.IsInline());
         s.Trim();
       }},
      {"SetMid", [](Str& s) { s.SetMid(s, 0, 10); }},
      {"Set", [](Str& s) { s.Set("0123456789"); }},
  };
  for (const Case& c : cases) {
    Str s(thirty.c_str());
    ASSERT_FALSE(s.IsInline());
    c.cut(s);
    EXPECT_STREQ(s.Text(), "0123456789") << c.name;
    EXPECT_TRUE(s.IsInline()) << c.name;
    ExpectWellFormed(s);
  }
}

// Index 3 is the place of the terminator in "abc"; a write there would leave the text without an
// end.
TEST(StrTest, SetAtOutsideTheTextDoesNothing) {
  Str s("abc");
  s.SetAt(-1, 'x');
  s.SetAt(3, 'x');
  EXPECT_STREQ(s.Text(), "abc");
  s.SetAt(1, 'B');
  EXPECT_STREQ(s.Text(), "aBc");
}

TEST(StrTest, AssignmentsAndMove) {
  Str big(Chars(40).c_str());
  Str a;
  EXPECT_EQ(a.Assign(big), 40);
  EXPECT_FALSE(a.IsInline());
  a.Set(Chars(30, 'y').c_str());  // reuses the block
  EXPECT_STREQ(a.Text(), Chars(30, 'y').c_str());
  a.Set(a.Text() + 5);  // from inside itself
  EXPECT_STREQ(a.Text(), Chars(25, 'y').c_str());
  a = "short";
  EXPECT_TRUE(a.IsInline());
  // Assigning a text to itself must keep it, and the call returns its length.
  EXPECT_EQ(a.Assign(a), 5);

  Str m;
  // The move hands over the heap block, so the source must end up empty and inline; otherwise two
  // objects would own one block.
  m.Move(big);
  EXPECT_EQ(m.Len(), 40);
  EXPECT_TRUE(big.IsEmpty());
  EXPECT_TRUE(big.IsInline());
  m.Move(m);
  EXPECT_EQ(m.Len(), 40);
  Str small("tiny");
  // The cast to an rvalue reference selects the move constructor.
  Str moved(static_cast<Str&&>(small));
  EXPECT_STREQ(moved.Text(), "tiny");
  EXPECT_TRUE(small.IsEmpty());
}

// Adopt takes over a block from malloc, so the caller must not free it. A long block is kept at
// its address, while a short text is copied inline to hold to the storage rule. A null pointer
// empties the text.
TEST(StrTest, AdoptKeepsLongBlocksCopiesShortOnes) {
  Str s;
  char* longText = strdup(Chars(30).c_str());
  s.Adopt(longText);
  EXPECT_EQ(s.Text(), longText);
  s.Adopt(strdup("short"));
  EXPECT_TRUE(s.IsInline());
  EXPECT_STREQ(s.Text(), "short");
  s.Adopt(nullptr);
  EXPECT_TRUE(s.IsEmpty());
}

// A negative start counts from the end, so -3 in "abcdef" means index 3, and one beyond the front
// is held at 0. A negative count runs to the end, and a start at or after the end gives an empty
// text.
TEST(StrTest, SetMid) {
  struct Case {
    const char* source;
    int start, count;
    const char* expect;
  } cases[] = {
      {"abcdef", -3, 2, "de"},  {"abcdef", -3, -1, "def"}, {"abcdef", -10, 2, "ab"},
      {"abcdef", 1, -1, "bcdef"}, {"abcdef", 2, 100, "cdef"}, {"abcdef", 10, 2, ""},
      {"abcdef", 6, 1, ""},     {"abcdef", 0, 0, ""},      {"", 0, 1, ""},
  };
  for (const Case& c : cases) {
    Str out("old");
    out.SetMid(Str(c.source), c.start, c.count);
    EXPECT_STREQ(out.Text(), c.expect) << c.source << " " << c.start << " " << c.count;
    Str outC("old");
    EXPECT_EQ(outC.SetMidC(c.source, c.start, c.count), static_cast<int>(std::strlen(c.expect)));
    EXPECT_STREQ(outC.Text(), c.expect);
  }
}

// Matches are taken from left to right without overlap: "aaa" has one "aa" and becomes "ba".
// Inserted text is not searched again, otherwise "ab" to "ababab" would not end. An empty search
// text matches nothing.
TEST(StrTest, ReplaceAll) {
  struct Case {
    const char* text;
    const char* find;
    const char* repl;
    int count;
    const char* expect;
  } cases[] = {
      {"a", "a", "hello", 1, "hello"},
      {"", "a", "b", 0, ""},
      {"abc", "", "x", 0, "abc"},
      {"aaaa", "aa", "b", 2, "bb"},
      {"aaa", "aa", "b", 1, "ba"},
      {"one two one", "one", "three", 2, "three two three"},
      {"xyz", "q", "r", 0, "xyz"},
      {"a-b-c", "-", "", 2, "abc"},
      {"abab", "ab", "ababab", 2, "abababababab"},
  };
  for (const Case& c : cases) {
    Str s(c.text);
    EXPECT_EQ(s.ReplaceAll(c.find, c.repl), c.count) << c.text;
    EXPECT_STREQ(s.Text(), c.expect);
    ExpectWellFormed(s);
  }
  Str grow("x");
  // The result is longer than the printing limit of 4,095 characters, which does not apply here.
  EXPECT_EQ(grow.ReplaceAll("x", Chars(5000, 'y').c_str()), 1);
  EXPECT_EQ(grow.Len(), 5000);
}

// A line feed and a carriage return next to each other count as one break in either order.
// "\n\r\n" is therefore the pair "\n\r" and a single "\n", two breaks in all.
TEST(StrTest, ToCRLF) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\nb\r\nc\rd\n\re", "a\r\nb\r\nc\r\nd\r\ne"},
      {"", ""},
      {"\r\n\r\n", "\r\n\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"\n\r\n", "\r\n\r\n"},
      {"x\r", "x\r\n"},
  };
  for (const Case& c : cases) {
    Str s(c.in);
    s.ToCRLF();
    EXPECT_STREQ(s.Text(), c.out);
    ExpectWellFormed(s);
  }
}

// The return value is the index just after the token and serves as the start of the next call: 0,
// 4, 7, then -1 when nothing is left. A failed call also empties the token.
TEST(StrTest, NextToken) {
  struct Case {
    const char* source;
    int first;
    int next;
    const char* token;
  } cases[] = {
      {"  ab cd", 0, 4, "ab"}, {"  ab cd", 4, 7, "cd"}, {"  ab cd", 7, -1, ""},
      {"  ab cd", -1, -1, ""}, {"ab \t\r\n", 2, -1, ""}, {"\tx\ny", 0, 2, "x"},
      {"", 0, -1, ""},
  };
  for (const Case& c : cases) {
    Str token("stale");
    EXPECT_EQ(token.NextToken(Str(c.source), c.first), c.next) << c.source << " " << c.first;
    EXPECT_STREQ(token.Text(), c.token);
  }
  Str self("  first second");
  // The source is overwritten with its own token, yet the returned index 7 still refers to the
  // original text, 2 blanks and 5 letters.
  EXPECT_EQ(self.NextToken(self, 0), 7);
  EXPECT_STREQ(self.Text(), "first");
}

TEST(StrTest, CompareAndAffixes) {
  struct Case {
    const char* a;
    const char* b;
    int expect;
  } cases[] = {{"Shot", "SHOT", 0}, {"abc", "abd", -1}, {"b", "A", 1},
               {"ab", "abc", -1},   {"", "", 0},        {"\xE9", "a", -1}};
  // The result is -1, 0 or 1. The byte 0xE9 comes before "a", as it does when taken as a signed
  // value, -23 against 97.
  for (const Case& c : cases) EXPECT_EQ(Str(c.a).CompareNoCase(c.b), c.expect) << c.a << c.b;

  Str s("image.0001.exr");
  EXPECT_TRUE(s.StartsWith("image"));
  EXPECT_FALSE(s.StartsWith("image.0001.exr.bak"));
  EXPECT_TRUE(s.EndsWith(".exr"));
  // The suffix is longer than the text, so comparing from the end must not run past the front.
  EXPECT_FALSE(s.EndsWith("x.image.0001.exr"));
  EXPECT_EQ(s.Find('.'), 5);
  EXPECT_EQ(s.Find('/'), -1);
  EXPECT_TRUE(s == "image.0001.exr");
  EXPECT_TRUE(s != "image");
}

TEST(StrTest, TrimAndRemoveChars) {
  Str blank(" \t\r\n ");
  blank.Trim();
  EXPECT_TRUE(blank.IsEmpty());
  Str s(" \tvalue \n");
  s.Trim();
  EXPECT_STREQ(s.Text(), "value");
  Str r("a,b;c");
  // The argument is a set of characters, not a sequence: "," and ";" are removed wherever they
  // stand.
  EXPECT_EQ(r.RemoveChars(",;"), 2);
  EXPECT_STREQ(r.Text(), "abc");
  EXPECT_EQ(r.CutAtFirst('z'), 0);
  EXPECT_EQ(r.CutAtLast('z'), 0);
}

// The drive does not appear in the result. One trailing backslash or slash of the folder becomes
// the separator, and an extension gets its dot only if it lacks one. A null or empty folder adds
// no separator, and a slash that begins the name is kept, as in "dir//x".
TEST(StrTest, MakePath) {
  struct Case {
    const char* folder;
    const char* name;
    const char* ext;
    const char* expect;
  } cases[] = {
      {"dir\\", "x", nullptr, "dir/x"},  {"dir", nullptr, "txt", "dir.txt"},
      {"dir/", "x", ".exr", "dir/x.exr"}, {"dir", "x", "exr", "dir/x.exr"},
      {"", "x", nullptr, "x"},            {nullptr, "/x", nullptr, "/x"},
      {"dir", "/x", nullptr, "dir//x"},   {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    Str out("stale");
    out.MakePath("C:", c.folder, c.name, c.ext);
    EXPECT_STREQ(out.Text(), c.expect) << (c.folder ? c.folder : "-") << (c.name ? c.name : "-");
  }
  Str folder("a/b"), name("c");
  // The output is also the folder argument, so the parts must be read before the result replaces
  // it.
  folder.MakePathStrs(nullptr, &folder, &name, nullptr);
  EXPECT_STREQ(folder.Text(), "a/b/c");
}

// A suffix of digits only is a frame number, not an extension, so "clip.0001" has none while
// "shot.1a" has one. Dots in the folder part do not count, with either kind of slash. When nothing
// is found the output is emptied.
TEST(StrTest, ExtensionOf) {
  struct Case {
    const char* path;
    int withDot;
    int found;
    const char* expect;
  } cases[] = {
      {"clip.0001", 1, 0, ""}, {"a.b/c", 1, 0, ""},     {"x.EXR", 1, 1, ".EXR"},
      {"x.EXR", 0, 1, "EXR"},  {"x.", 1, 0, ""},        {"dir.v2\\x", 1, 0, ""},
      {"a.tar.gz", 1, 1, ".gz"}, {"shot.1a", 0, 1, "1a"}, {"", 1, 0, ""},
  };
  for (const Case& c : cases) {
    Str out("stale");
    EXPECT_EQ(out.ExtensionOf(c.path, c.withDot), c.found) << c.path;
    EXPECT_STREQ(out.Text(), c.expect) << c.path;
  }
}

// The drive letter is dropped from the parts, and the drive output comes back empty. The folder
// keeps its last slash, so folder, name and extension joined give the path without its drive.
TEST(StrTest, SplitPath) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:dir\\shot.0001", "dir\\", "shot.0001", ""},
      {"a/b.tar.gz", "a/", "b.tar", ".gz"},
      {"name", "", "name", ""},
      {"/x/y/", "/x/y/", "", ""},
      {"C:\\img.exr", "\\", "img", ".exr"},
      {".hidden", "", "", ".hidden"},
      {"a.b/c", "a.b/", "c", ""},
  };
  for (const Case& c : cases) {
    Str drive("d"), folder("f"), name("n"), ext("e");
    Str(c.path).SplitPath(&drive, &folder, &name, &ext);
    EXPECT_STREQ(drive.Text(), "") << c.path;
    EXPECT_STREQ(folder.Text(), c.folder) << c.path;
    EXPECT_STREQ(name.Text(), c.name) << c.path;
    EXPECT_STREQ(ext.Text(), c.ext) << c.path;
  }
  Str self("dir/file.txt");
  // The text is its own output, and null outputs are skipped.
  self.SplitPath(nullptr, nullptr, &self, nullptr);
  EXPECT_STREQ(self.Text(), "file");
}

// Only digits at the end of the file name count, once its extension is gone: "x12.tar.gz" leaves
// "x12.tar", which ends in a letter. Digits in the folder are ignored.
TEST(StrTest, GetNameDigitsAndSplitTrailingDigits) {
  struct Case {
    const char* path;
    const char* digits;
  } cases[] = {
      {"/shots/img0042.exr", "0042"}, {"C:dir\\shot.0001", "0001"}, {"plate_v2/take.exr", ""},
      {"12/ab", ""},                   {"7", "7"},                   {"x12.tar.gz", ""},
  };
  for (const Case& c : cases) {
    Str out("stale");
    EXPECT_STREQ(GetNameDigits(out, Str(c.path)).Text(), c.digits) << c.path;
  }

  struct Split {
    const char* text;
    const char* first;
    const char* second;
  } splits[] = {{"Tracker12", "Tracker", "12"}, {"Mesh", "Mesh", ""}, {"42", "", "42"}, {"", "", ""}};
  for (const Split& c : splits) {
    StrPair pair;
    SplitTrailingDigits(pair, Str(c.text));
    EXPECT_STREQ(pair.first.Text(), c.first);
    EXPECT_STREQ(pair.second.Text(), c.second);
  }
}

TEST(StrTest, PrintfFormatsAndAppends) {
  Str s;
  EXPECT_EQ(s.Printf("%s-%04d", "frame", 7), 10);
  EXPECT_STREQ(s.Text(), "frame-0007");
  s.AppendPrintf(" %.2f", 2.5);
  EXPECT_STREQ(s.Text(), "frame-0007 2.50");
  // The result must be complete before the old text is replaced, because the argument points into
  // it.
  s.Printf("%s", s.Text());  // its own text as an argument
  EXPECT_STREQ(s.Text(), "frame-0007 2.50");
}

// A result of 4,096 bytes or more is cut below 4,096 at a character
// boundary and reported once to the error log.
TEST(StrTest, PrintfOverflowIsCutSafelyAndReported) {
  std::string logPath = MakeTempDir("printf") + "/log.txt";
  ErrorLog log;
  ErrorLog::InitAt(&log, logPath.c_str(), false);
  // The global log points at a local object from here on, so the saved pointer must go back before
  // the function ends.
  ErrorLog* saved = TheErrorLog;
  TheErrorLog = &log;

  struct Case {
    std::string text;
    int kept;
  } cases[] = {
      {Chars(4095), 4095},
      {Chars(4096), 4095},
      {Chars(10000), 4095},
      {Chars(4094) + "\xC3\xA9", 4094},          // 2-byte character would end at 4096
      {Chars(4093) + "\xE2\x82\xAC", 4093},      // 3-byte character would end at 4096
      {Chars(4092) + "\xE2\x82\xAC", 4095},      // 3-byte character fits exactly
      {Chars(4094) + "\xF0\x9F\x98\x80", 4094},  // 4-byte character cut
  };
  for (const Case& c : cases) {
    Str s;
    // At most 4,095 bytes are kept. For 4,094 bytes and a 2-byte character, a plain cut at 4,095
    // would leave half a character, so 4,094 remain.
    EXPECT_EQ(s.Printf("%s", c.text.c_str()), c.kept) << c.text.size();
    EXPECT_EQ(std::memcmp(s.Text(), c.text.data(), static_cast<size_t>(c.kept)), 0);
    ExpectWellFormed(s);
  }
  Str a("abc");
  a.AppendPrintf("%s", Chars(5000).c_str());
  // The limit applies to the formatted piece, not to the whole text, so the 3 characters already
  // there come on top.
  EXPECT_EQ(a.Len(), 3 + 4095);

  TheErrorLog = saved;
  // The flush comes before the file is read, so that lines still held by the log are in it.
  ErrorLog::Flush(&log);
  std::string logged = ReadTextFile(logPath);
  // One line per cut text: five of the seven cases and the append.
  int lines = 0;
  for (size_t at = logged.find("was cut"); at != std::string::npos; at = logged.find("was cut", at + 1))
    ++lines;
  EXPECT_EQ(lines, 6);
  // The message gives the full length of the text, not the length kept.
  EXPECT_NE(logged.find("10000 bytes"), std::string::npos);
}

// The cut must work without a log to report to, so the null pointer may not be followed.
TEST(StrTest, PrintfWithoutErrorLogStillCuts) {
  ErrorLog* saved = TheErrorLog;
  TheErrorLog = nullptr;
  Str s;
  EXPECT_EQ(s.Printf("%s", Chars(9000).c_str()), 4095);
  TheErrorLog = saved;
}

}  // namespace
