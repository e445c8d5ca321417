/*
 * Feeds small script files to the interpreter and checks what its lexer returns: token codes,
 * numbers, string texts, line numbers and the errors shown for malformed input. NextToken leaves
 * its token in lookahead and answers with the same one until it is taken, so the loops here
 * release the token and set the pointer to null, as the parser would. Later tests cover INCLUDE,
 * which continues reading in another file and then returns, and the search for a file that is not
 * where the path says. In the expected lists 257 is the end of input, 288 a name, 313 a string and
 * 314 a number, while single characters stand for themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "script/tamsel.h"
#include "script/tests/scriptrun.h"
#include "script/values.h"

namespace {

// The codes of every token of a script body, the end of input included.
std::vector<int> Codes(ScriptRun& run, const std::string& body) {
  // The interpreter skips the first line of a file, so the body has to start on the second.
  const std::string path = run.folder.Write("lex.tms", "// first line\n" + body);
  std::vector<int> codes;
  if (!run.interp.OpenScript(path.c_str(), 0)) return codes;
  // The limit ends the test if the lexer never reaches the end of input.
  for (int i = 0; i < 100; ++i) {
    const int code = run.interp.NextToken();
    codes.push_back(code);
    if (code == 257) break;
    run.interp.lookahead->Release();  // taken, as the parser takes it
    run.interp.lookahead = nullptr;
  }
  return codes;
}

// The first token of a body; its code in *code.
std::string FirstText(ScriptRun& run, const std::string& body, int* code = nullptr, double* number = nullptr) {
  const std::string path = run.folder.Write("lex.tms", "// first line\n" + body);
  if (!run.interp.OpenScript(path.c_str(), 0)) return "not opened";
  const int c = run.interp.NextToken();
  if (code) *code = c;
  if (number) *number = run.interp.lookahead->ToDouble();
  Str text;
  // Only strings and names have their text read. For other tokens the result stays empty.
  if (c == 313 || c == 288) run.interp.lookahead->ToStr(text);
  // Built with the length, so a zero byte inside the text would not cut it short.
  return std::string(text.Text(), text.Len());
}

// Some cases turn on where a token ends. "x.5" is a name and the number .5, but "x.y" has a
// separate dot. "-1" is a minus and a number. "**=" is no operator of its own and splits into 310
// and '='. "For" is a plain name, so keywords depend on case. A zero byte separates two names like
// a space.
TEST(TamselLexTest, TokenCodes) {
  struct Case {
    std::string body;
    std::vector<int> codes;
  } cases[] = {
      {"a=b", {288, '=', 288, 257}},
      {"a==b", {288, 304, 288, 257}},
      {"a=-1", {288, '=', '-', 314, 257}},
      {"x.5 x.y", {288, 314, 288, '.', 288, 257}},
      {"For for end while in break continue return function local if else elsif elseif delete new",
       {288, 280, 281, 282, 283, 284, 285, 286, 287, 289, 290, 291, 292, 293, 294, 315, 257}},
      {"+= -= *= /= &= |= ^= || && == <= >= != << >> ** ++ --",
       {295, 296, 297, 298, 299, 300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 257}},
      {"a **= b", {288, 310, '=', 288, 257}},
      {"a / b // all of this\n c", {288, '/', 288, 288, 257}},
      {"a] b ]@ text @[ c", {288, ']', 288, 313, 288, 257}},
      {std::string("a\0b", 3), {288, 288, 257}},
      {"$#@~?:", {'$', '#', '@', '~', '?', ':', 257}},
      {"", {257}},
  };
  for (const Case& c : cases) {
    // A new run for each case, so reports and an unfinished file cannot carry over.
    ScriptRun run(1);
    EXPECT_EQ(Codes(run, c.body), c.codes) << c.body;
    EXPECT_TRUE(run.reports.boxes.empty()) << c.body;
  }
}

TEST(TamselLexTest, TheEndOfInputStaysAndEveryTokenCarriesItsLine) {
  ScriptRun run(1);
  const std::string path = run.folder.Write("lex.tms", "x = 1\n\na\n  b");
  ASSERT_TRUE(run.interp.OpenScript(path.c_str(), 0));
  ASSERT_EQ(run.interp.NextToken(), 288);  // the first line is never read
  EXPECT_EQ(run.interp.lookahead->line, 3);
  // The token was not taken, so NextToken must return it again without reading further. Only after
  // the release and the null below does it move on to b.
  EXPECT_EQ(run.interp.NextToken(), 288);  // not taken: answered again
  run.interp.lookahead->Release();
  run.interp.lookahead = nullptr;
  ASSERT_EQ(run.interp.NextToken(), 288);
  EXPECT_EQ(run.interp.lookahead->line, 4);
  run.interp.lookahead->Release();
  run.interp.lookahead = nullptr;
  EXPECT_EQ(run.interp.NextToken(), 257);
  // Asking again at the end of input gives the end again and does not read past it.
  EXPECT_EQ(run.interp.NextToken(), 257);
}

// Hexadecimal values go through a signed 32-bit integer, so 0xFFFFFFFF is -1 and 0x80000000 is
// -2147483648. A leading zero does not mean octal: 012 is 12. A number stops at the first
// character that cannot continue it, so "1.2.3" gives 1.2 first and "2else" gives 2.
TEST(TamselLexTest, Numbers) {
  struct Case {
    const char* body;
    double value;
  } cases[] = {
      {".5", 0.5}, {"0x1F", 31}, {"0xFFFFFFFF", -1}, {"0x80000000", -2147483648.0}, {"0x", 0},
      {"012", 12}, {"1e3", 1000}, {"1E-2", 0.01}, {"1.2.3", 1.2}, {"2else", 2},
  };
  for (const Case& c : cases) {
    ScriptRun run(1);
    int code = 0;
    double value = 0;
    FirstText(run, c.body, &code, &value);
    EXPECT_EQ(code, 314) << c.body;
    EXPECT_DOUBLE_EQ(value, c.value) << c.body;
  }
  ScriptRun run(1);
  // The rest after such a number is lexed as a token of its own: else is read as a name only if it
  // is no keyword, so the expected codes are the final word here, and the g after 0x1F becomes a
  // name.
  EXPECT_EQ(Codes(run, "2else 0x1Fg"), (std::vector<int>{314, 288, 314, 288, 257}));
}

TEST(TamselLexTest, StringEscapesAndTheirErrors) {
  struct Case {
    const char* body;
    std::string text;
    const char* error;  // the report's end, or null for none
  } cases[] = {
      {"\"\\u00e9\"", "\xC3\xA9", nullptr},
      {"\"\\U0001F600\"", "\xF0\x9F\x98\x80", nullptr},
      {"\"\\u7ff|\\u800\"", "\xDF\xBF|\xE0\xA0\x80", nullptr},
      {"\"\\x41\\0101\\x\\0\\u\"", "AAx0u", nullptr},
      {"\"\\x414\"", "A4", nullptr},
      {"\"\\n\\r\\t\\\\\\\"\"", "\n\r\t\\\"", nullptr},
      {"\"a\\\nb\"", "a\nb", nullptr},
      {"\"not closed", "not closed", nullptr},
      {"\"ends on a backslash\\", "ends on a backslash", nullptr},
      {"\"\\q\"", "q", "bad backslash construct\n"},
      {"\"\\U00110000\"", "\x7F", "bad backslash unicode construct\n"},
      {"\"two\nlines\"", "two\nlines", "Newline in string constant\n"},
  };
  for (const Case& c : cases) {
    ScriptRun run(1);
    int code = 0;
    EXPECT_EQ(FirstText(run, c.body, &code), c.text) << c.body;
    EXPECT_EQ(code, 313) << c.body;
    if (!c.error) {
      EXPECT_TRUE(run.reports.boxes.empty()) << c.body;
      continue;
    }
    ASSERT_EQ(run.reports.boxes.size(), 1u) << c.body;
    const std::string& box = run.reports.boxes[0];
    // The middle of the message names a file in a test folder, so only its end and, below, its
    // beginning are compared.
    EXPECT_EQ(box.substr(box.size() - std::string(c.error).size()), c.error) << box;
    EXPECT_EQ(box.rfind("Syntax error, ", 0), 0u) << box;
    EXPECT_EQ(run.interp.errorCount, 1);
  }
}

// With this first line the file starts as text and switches to code between @[ and ]@. The text
// pieces arrive as string tokens with their spaces and newlines kept, and the single @ in "@ end"
// does not open code.
TEST(TamselLexTest, TemplateScriptsAlternateTextAndCode) {
  ScriptRun run(1);
  const std::string path = run.folder.Write("t.tms", "//TAMSELX exporter\nHello @[ name ]@ world\n@ end");
  ASSERT_TRUE(run.interp.OpenScript(path.c_str(), 0));
  std::vector<std::string> texts;
  for (int code = run.interp.NextToken(); code != 257; code = run.interp.NextToken()) {
    Str text;
    run.interp.lookahead->ToStr(text);
    texts.push_back(std::to_string(code) + ":" + text.Text());
    run.interp.lookahead->Release();
    run.interp.lookahead = nullptr;
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"313:Hello ", "288:name", "313: world\n@ end"}));
  // The line break inside the last text piece is counted too, so error lines stay right after a
  // piece that spans lines.
  EXPECT_EQ(run.interp.lineCounter, 3);
}

TEST(TamselLexTest, AScriptThatCannotBeOpenedIsReported) {
  ScriptRun run(1);
  EXPECT_EQ(run.interp.OpenScript((run.folder.dir + "/none.tms").c_str(), 0), 0);
  EXPECT_EQ(run.reports.boxes, (std::vector<std::string>{"Couldn't open script"}));
  // A failed open must leave no segment behind, or later lines would be assigned to a file that
  // was never read.
  EXPECT_EQ(run.interp.lineMap.Count(), 0);
}

// The last report's text, or "" when there was none.
std::string LastBox(const ScriptRun& run) { return run.reports.boxes.empty() ? "" : run.reports.boxes.back(); }

// The files inc0 to inc20 are open at the same time, which makes 21, and inc21 is refused. Reading
// then unwinds through all of them, so the word after the first INCLUDE is still found.
TEST(TamselIncludeTest, TwentyOneNestedIncludesAreReadAndTheNextIsRefused) {
  ScriptRun run(1);
  // inc0 includes inc1 ... inc21; each file names itself.
  for (int i = 0; i <= 21; ++i)
    run.folder.Write("inc" + std::to_string(i) + ".tms",
                     "f" + std::to_string(i) + "\n" +
                         (i < 21 ? "INCLUDE(\"inc" + std::to_string(i + 1) + ".tms\")\n" : std::string()));
  const std::string path = run.folder.Write("main.tms", "// first\nINCLUDE(\"inc0.tms\") after");
  ASSERT_TRUE(run.interp.OpenScript(path.c_str(), 0));
  std::vector<std::string> names;
  // The bound of 40 names ends the loop if the nesting limit fails and the reading does not stop.
  for (int code = run.interp.NextToken(); code != 257 && names.size() < 40; code = run.interp.NextToken()) {
    Str text;
    run.interp.lookahead->ToStr(text);
    names.push_back(text.Text());
    run.interp.lookahead->Release();
    run.interp.lookahead = nullptr;
  }
  ASSERT_EQ(names.size(), 22u);  // f0 .. f20 and "after"
  EXPECT_EQ(names[20], "f20");
  EXPECT_EQ(names[21], "after");
  ASSERT_EQ(run.reports.boxes.size(), 1u);
  EXPECT_NE(LastBox(run).find("INCLUDE stack too deep, loop likely"), std::string::npos) << LastBox(run);
  // Each file leaves the stack when its end is reached, so nothing may remain once the input is
  // over.
  EXPECT_EQ(run.interp.includeFiles.Count(), 0);
}

// A wrong directive is reported but does not stop the lexer. Once the opening bracket and the name
// have been read, the file is included even if the closing part is wrong, so the first 288 in the
// last two cases is "inlib" from lib.tms and the second is the y or z that follows.
TEST(TamselIncludeTest, MalformedDirectives) {
  struct Case {
    const char* body;
    std::vector<int> codes;
  } cases[] = {
      {"INCLUDE x", {288, 257}},                 // dropped, the rest lexed
      {"INCLUDE (\"lib.tms\")", {'(', 313, ')', 257}},
      {"INCLUDE\"lib.tms\")", {313, ')', 257}},  // no "("
      {"INCLUDE(\"lib.tms\" y", {288, 288, 257}},  // the name is still used
      {"INCLUDE(\"lib.tms\nz", {288, 288, 257}},
  };
  for (const Case& c : cases) {
    ScriptRun run(1);
    // Codes writes this file again with the case's body, so its content here does not matter.
    run.folder.Write("lex.tms", "");
    run.folder.Write("lib.tms", "inlib");
    EXPECT_EQ(Codes(run, c.body), c.codes) << c.body;
    EXPECT_NE(LastBox(run).find("INCLUDE must be followed by ( \"filename\" )"), std::string::npos) << c.body;
  }
  // A file that cannot be opened is skipped silently without a scene.
  ScriptRun run(1);
  EXPECT_EQ(Codes(run, "INCLUDE(\"none.tms\") a"), (std::vector<int>{288, 257}));
  EXPECT_TRUE(run.reports.boxes.empty());
}

// Points the user, extra and system script folders into a test folder.
class RelocateTest : public ::testing::Test {
protected:
  // The old folder pointers are saved by the initializers before the body replaces them. The new
  // ones point into the strings held by the fixture, so those strings must not change while a test
  // runs.
  RelocateTest() : oldApp(AppFolder), oldUser(UserFolder) {
    app = run.folder.dir + "/app";
    user = run.folder.dir + "/user";
    extra = run.folder.dir + "/extra";
    AppFolder = const_cast<char*>(app.c_str());
    UserFolder = const_cast<char*>(user.c_str());
    ScriptFolders.Add(const_cast<char*>(extra.c_str()));
  }
  ~RelocateTest() override {
    AppFolder = oldApp;
    UserFolder = oldUser;
    // The list holds a pointer into extra, which is destroyed with the fixture, so it must be
    // emptied here.
    ScriptFolders.Clear();
  }
  // Declared before the strings and therefore constructed first; the constructor needs its folder
  // to build the paths.
  ScriptRun run{1};
  std::string app, user, extra;
  char* oldApp;
  char* oldUser;
};

// The three names test the order of the search. here.tms lies beside main.tms and is taken from
// there, both.tms exists in the extra and the system folder and the extra one wins, and lib.tms is
// found only at the end of the chain, in the system folder.
TEST_F(RelocateTest, AnIncludeMissingBesideItsFileIsLookedForAlongTheChain) {
  run.folder.Write("app/scripts/lib.tms", "fromSystem");
  run.folder.Write("app/scripts/both.tms", "fromSystem");
  run.folder.Write("extra/both.tms", "fromExtra");
  run.folder.Write("user/scripts/here.tms", "fromUser");
  const std::string main = run.folder.Write(
      "user/scripts/main.tms", "// first\nINCLUDE(\"lib.tms\") INCLUDE(\"both.tms\") INCLUDE(\"here.tms\")");
  ASSERT_TRUE(run.interp.OpenScript(main.c_str(), 0));
  std::vector<std::string> names;
  for (int code = run.interp.NextToken(); code != 257 && names.size() < 10; code = run.interp.NextToken()) {
    Str text;
    run.interp.lookahead->ToStr(text);
    names.push_back(text.Text());
    run.interp.lookahead->Release();
    run.interp.lookahead = nullptr;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"fromSystem", "fromExtra", "fromUser"}));
  EXPECT_TRUE(run.reports.boxes.empty());

  // A path starting with "$/" is looked for in the script folders and rewritten to the file found.
  // If there is none, as for none.tms, the text stays as it was, with its "$/".
  Str rooted("$/lib.tms");
  RelocateScriptPath(rooted, nullptr);
  EXPECT_EQ(std::string(rooted.Text()), app + "/scripts/lib.tms");
  Str missing("$/none.tms");
  RelocateScriptPath(missing, nullptr);
  EXPECT_EQ(std::string(missing.Text()), "$/none.tms");
  // A path outside the known script folders is left alone, even though a lib.tms exists in the
  // system folder.
  Str outside((run.folder.dir + "/elsewhere/lib.tms").c_str());
  RelocateScriptPath(outside, nullptr);
  EXPECT_EQ(std::string(outside.Text()), run.folder.dir + "/elsewhere/lib.tms");
  // A path in an extra folder is looked for in the system folder only.
  Str fromExtra((extra + "/lib.tms").c_str());
  RelocateScriptPath(fromExtra, nullptr);
  EXPECT_EQ(std::string(fromExtra.Text()), app + "/scripts/lib.tms");
}

}  // namespace
