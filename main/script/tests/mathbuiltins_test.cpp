/*
 * Runs short scripts that use the built-in functions and compares the text they output, the errors
 * they report and their effects outside the interpreter. Most tests fill a table of cases and hand
 * it to one helper, which gives each script an interpreter of its own. Message boxes are answered
 * by a hook that records what was shown, and shell commands run in a temporary folder whose files
 * are checked afterwards.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <sys/stat.h>

#include "platform/dlghook.h"
#include "core/base/win32.h"
#include "script/builtins.h"
#include "script/tests/scriptrun.h"

namespace {

struct Case {
  std::string script;
  std::string output;
  // Matched as a part of the reported text; a case that leaves it out gets null and must report
  // nothing.
  const char* report;  // the one run-time error expected, or null
};

void ExpectOutputs(const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    ScriptRun run;
    EXPECT_EQ(run.Output(cases[i].script), cases[i].output) << cases[i].script;
    if (!cases[i].report) {
      // The message is built only when the check fails, so boxes[0] exists whenever it is read.
      EXPECT_TRUE(run.reports.boxes.empty()) << cases[i].script << ": " << run.reports.boxes[0];
      continue;
    }
    ASSERT_EQ(run.reports.boxes.size(), 1u) << cases[i].script;
    EXPECT_NE(run.reports.boxes[0].find(cases[i].report), std::string::npos) << run.reports.boxes[0];
  }
}

// Angles are in degrees. atan and atan2 both take one or two arguments, and sqrt ignores a second
// one. A wrong count is reported but the script goes on with a value: 1 for pow(2), 0 for fmin(3),
// 3 for fmax(3, 1, 2). A null argument counts as a missing one.
TEST(MathBuiltinsTest, Functions) {
  const Case cases[] = {
      {"sprintf(\"%.12f %.12f %.12f\", sin(30), cos(60), tan(45))", "0.500000000000 0.500000000000 1.000000000000"},
      {"atan2(1, -1) \" \" atan(1, -1) \" \" atan(1) \" \" atan2(-1)", "135 135 45 -45"},
      {"round(2.5) \" \" round(-2.5) \" \" round(3.5) \" \" floor(-1.5) \" \" ceil(-1.5) \" \" abs(-2.5) fabs(-1)",
       "2 -2 4 -2 -1 2.51"},
      // Past the 32-bit range "round" still rounds, halves to even, in double.
      {"sprintf(\"%.1f %.1f\", round(2 ** 40 + 0.5), round(-(2 ** 40) - 1.5))", "1099511627776.0 -1099511627778.0"},
      {"sqrt(16) \" \" exp(0) \" \" log(1) \" \" pow(2, 10) \" \" fmin(1, 2) fmax(1, 2) fmin(2, 2) \" \" sqrt(4, 9)",
       "4 1 0 1024 122 2", nullptr},
      {"pow(2)", "1", "pow needs exactly 2 args"},
      {"fmin(3)", "0", "fmin needs exactly 2 args"},
      {"fmax(3, 1, 2)", "3", "fmax needs exactly 2 args"},
      {"typeof(random(1))", "null", "bad math call argument count"},
      {"typeof(sqrt())", "null", "bad math call argument count"},
      {"typeof(abs(null))", "null", "bad math call argument count"},
      {"atan(1, 2, 3)", "0", "bad math call argument count"},
  };
  ExpectOutputs(cases, std::size(cases));
}

TEST(MathBuiltinsTest, RandomSequenceFromProgramStart) {
  // The sequence is shared by the interpreters of the process, so it must be put back to its start
  // for the three exact values to hold.
  RestartScriptRandom();
  ScriptRun run;
  EXPECT_EQ(run.Output("sprintf(\"%.16f %.16f %.17f\", random(), random(), random())"),
            "0.8595359199680388 0.3253421224653721 0.48834236012771726");
  // The sequence goes on across interpreters.
  ScriptRun other;
  const std::string next = other.Output("r = random() if (r > 0 && r < 1) \"in\" end");
  EXPECT_EQ(next, "in");
}

TEST(MathBuiltinsTest, DateTime) {
  char year[8];
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  // A second argument of 1 asks for UTC, so the expected year is taken from gmtime. With null only
  // the length is compared: 4+1+2+1+2+1+2 = 13.
  gmtime_r(&now, &parts);
  std::strftime(year, sizeof year, "%Y", &parts);
  // 500 times %Y expands to 2,000 characters, well past the limit.
  const std::string many(500, 'Y');
  std::string longFormat;
  for (char c : many) longFormat += std::string("%") + c;
  const Case cases[] = {
      {"DateTime(\"%Y\", 1)", year},
      {"length(DateTime(\"%Y-%m-%d %H\", null))", "13"},
      {"typeof(DateTime()) typeof(DateTime(null))", "nullnull"},
      // An expansion past 1,023 bytes is the empty text.
      {("length(DateTime(\"" + longFormat + "\", 1))"), "0"},
  };
  ExpectOutputs(cases, std::size(cases));
}

int gAnswer = IDOK;
std::string gShown;
// A plain function has no state of its own, so the answer to give and the record of what was shown
// are globals.
int RecordAndAnswer(int, const char* caption, const char* text) {
  gShown += std::string(caption ? caption : "") + ":" + (text ? text : "") + ";";
  return gAnswer;
}

TEST(MathBuiltinsTest, MessagesAndQuestions) {
  // No arguments, three arguments or a null text show no box. A null caption falls back to the
  // default one, and an answer that is neither yes nor no, here IDOK, reads as "cancel".
  const struct {
    const char* script;
    int answer;
    const char* output;
    const char* shown;
  } cases[] = {
      {"typeof(Message(\"hi\"))", IDOK, "null", "Quillmere:hi;"},
      {"Message(\"hi\", \"Cap\")", IDOK, "", "Cap:hi;"},
      {"Message(\"a\", \"b\", \"c\") Message() Message(null)", IDOK, "", ""},
      {"YesNoCancel(\"go?\")", IDYES, "yes", "Quillmere:go?;"},
      {"YesNoCancel(\"go?\", \"Q\")", IDNO, "no", "Q:go?;"},
      {"YesNoCancel(\"go?\")", IDCANCEL, "cancel", "Quillmere:go?;"},
      {"YesNoCancel(\"go?\", null)", IDOK, "cancel", "Quillmere:go?;"},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    const DialogAnswerHook old = SetDialogAnswerHook(RecordAndAnswer);
    gAnswer = c.answer;
    gShown.clear();
    EXPECT_EQ(run.Output(c.script), c.output) << c.script;
    // The earlier hook goes back before the next case, which would otherwise save this one as the
    // old hook.
    SetDialogAnswerHook(old);
    EXPECT_EQ(gShown, c.shown) << c.script;
  }
}

// Escapes a text for a script string literal.
std::string Literal(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // Without the backslash, the quote in a name such as a"b would end the script's literal early.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

TEST(MathBuiltinsTest, SystemRunsInTheFolder) {
  ScriptFolder folder;
  // One folder name holding every character the shell reads inside double
  // quotes.
  const std::string odd = folder.dir + "/a\"b$HOME`c\\d e";
  ASSERT_EQ(mkdir(odd.c_str(), 0777), 0);
  const std::string f = Literal(odd);
  // The result is the wait status, with the exit code in the high byte: exit 3 gives 3 * 256 = 768
  // and exit 1 gives 256. A background command gives 0 at once.
  const Case cases[] = {
      {"system(\"touch made\", " + f + ") system(\"ls\", " + f + ")", "00"},
      {"system(\"exit 3\") \" \" system(\"exit 3\", \"\") \" \" system(\"exit 1\", \"\", 0)", "768 768 256"},
      {"system(\"touch bg\", " + f + ", 1)", "0"},
      // Unusable arguments run nothing.
      {"system() system(\"touch no1\", null) system(\"touch no2\", " + f + ", null) system(null, " + f +
           ") system(\"\") system(\"touch no3\", " + f + ", 1, 2)",
       "000000"},
  };
  ExpectOutputs(cases, std::size(cases));
  struct stat st;
  EXPECT_EQ(stat((odd + "/made").c_str(), &st), 0);
  for (const char* name : {"/no1", "/no2", "/no3"}) EXPECT_NE(stat((odd + name).c_str(), &st), 0) << name;
}

TEST(MathBuiltinsTest, ExitEndsTheWholeRun) {
  // exit inside a function inside a loop ends everything: f(1) has put out "1", f(2) exits, and
  // "after" is never reached. Earlier output stays.
  const Case cases[] = {
      {"function f(i) if (i == 2) exit(\"ignored\") end return i end for (i = 1; i < 5; i++) f(i) end \"after\"", "1"},
      {"\"a\" exit() \"b\"", "a"},
  };
  ExpectOutputs(cases, std::size(cases));
}

}  // namespace
