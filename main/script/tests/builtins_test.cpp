#include "script/builtins.h"

#include <gtest/gtest.h>

#include <string>

#include "core/nametemplate.h"
#include "script/tests/scriptrun.h"

namespace {

struct Case {
  const char* script;
  std::string output;
};

void ExpectOutputs(const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    ScriptRun run;
    EXPECT_EQ(run.Output(cases[i].script), cases[i].output) << cases[i].script;
    EXPECT_TRUE(run.reports.boxes.empty()) << cases[i].script << ": " << run.reports.boxes[0];
  }
}

TEST(BuiltinsTest, Printf) {
  const Case cases[] = {
      {"sprintf(\"%5.2f|%-4d|%s\", 3.14159, 7, \"ab\")", " 3.14|7   |ab"},
      {"printf(\"%d %d %d|%x|%c|%X\", 2.5, 3.5, -2.5, 255, 65, 255)", "2 4 -2|ff|A|FF"},
      {"sprintf(\"%s|%d\", 0.1, \"12ab\")", "0.1|12"},
      {"sprintf(\"%d-%d-\", 1) sprintf(\"%d\", 1, 2) sprintf(\"100%%\")", "1--1100%"},
      {"sprintf(\"%05d|%+d|% d|%#x|%-5s|%.2s\", 42, 3, 3, 255, \"ab\", \"abc\")", "00042|+3| 3|0xff|ab   |ab"},
      {"sprintf(\"%g %e\", 0.5, 1)", "0.5 1.000000e+00"},
      {"length(sprintf(\"%2000s\", \"x\"))", "2000"},
      // Numbers of any width or precision come out whole.
      {"length(sprintf(\"%300.250f\", 1)) \" \" length(sprintf(\"%.400f\", 1))", "300 402"},
      // Plain "%f" and "%.Nf" round half to even on exact ties and keep the sign of zero.
      {"sprintf(\"%f|%.2f|%.0f|%.0f|%.3f|%.2f\", 1 / 3, 0.125, 2.5, -0.4, 10 ** 20, -0.005)",
       "0.333333|0.12|2|-0|100000000000000000000.000|-0.01"},
      {"length(sprintf(\"%.1f\", 10 ** 300)) \" \" length(sprintf(\"%.300f\", 10 ** 308))", "303 610"},
      // A "%" that the format's end cuts off gives nothing.
      {"sprintf(\"ab%5\", 1) sprintf(\"c%\")", "abc"},
      {"typeof(sprintf())", "null"},
  };
  ExpectOutputs(cases, std::size(cases));
}

// Length modifiers, "*" and "n" once reached the C formatter unchanged: "%n"
// wrote through an argument, "%lld" read a 64-bit value that was never
// passed and "*" took a width from the argument list.
TEST(BuiltinsTest, PrintfConversionsAreRebuiltWithoutModifiers) {
  const Case cases[] = {
      {"sprintf(\"%nd|%lld|%hhd|%*d|%zx|%Lf|%ls\", 5, 6, 300, 7, 255, 1.5, \"t\")", "5|6|300|7|ff|1.500000|t"},
      {"sprintf(\"%n\", 1) sprintf(\"%-08.3ld\", 2)", "002     "},
  };
  ExpectOutputs(cases, std::size(cases));
}

TEST(BuiltinsTest, TextFunctions) {
  const Case cases[] = {
      {"substr(\"abcdef\", 2, 3) \",\" substr(\"abcdef\", -2) \",\" substr(\"abcdef\", 0) \",\" "
       "substr(\"abcdef\", 10) \",\" substr(\"abcdef\", 2, -1) \",\" substr(\"abcdef\", -10, 2) \",\" substr(\"a\")",
       "bcd,ef,,,bcdef,ab,"},
      {"translate(\"hello\", \"lo\", \"01\") \",\" translate(\"hello\", \"ll\", \"xy\") \",\" translate(\"a\", \"a\")",
       "he001,heyyo,"},
      {"index(\"abcabc\", \"bc\") rindex(\"abcabc\", \"bc\") index(\"abc\", \"\") index(\"ab\", \"abc\") "
       "index(\"abc\", \"x\") rindex(\"abc\")",
       "250000"},
      {"length(\"abc\") length(\"\") length(12.5) length()", "3040"},
      {"strreplace(\"aa\", \"b\", \"aaaa\") \",\" strreplace(\"\", \"b\", \"aa\") \",\" strreplace(\"a\", \"\", \"bab\")",
       "bb,aa,bb"},
      {"atoi(\"  -42.9x\") \",\" atof(\"  -42.9x\") \",\" atoi(\"99999999999\") \",\" atoi()", "-42,-42.9,2147483647,0"},
      {"typeof(isNull(1, 2)) typeof(3) typeof([]) typeof(\"a\") typeof(printf) isNull(isNull(1, 2)) isNull(0)",
       "nullDoubleListStringPrintf10"},
      {"Pi \" \" true \" \" false", "3.141592654 1 0"},
      // A function under a built-in's name is not stored: calls still reach
      // the built-in.
      {"function length(s) return 99 end length(\"abc\")", "3"},
  };
  ExpectOutputs(cases, std::size(cases));
}

// typeof() answers a function's type name, which scripts compare against;
// the description also tells apart the registrations that share a class.
// A copy answers both the same way.
TEST(BuiltinsTest, ARegisteredFunctionDescribesItself) {
  ScriptRun run;
  const struct {
    const char *name, *typeName, *description;
  } cases[] = {
      {"index", "IndexStr", "IndexStr"},
      {"rindex", "IndexStr", "RIndexStr"},
      {"utf8rindex", "UTF8Index", "UTF8RIndex"},
      {"Output", "QilOutput", "QilOutput"},
      {"Point", "MakePoint", "MakePoint"},
      {"Vector", "MakeVector", "MakeVector"},
      {"Transform", "MakeTransform", "MakeTransform"},
      {"SplineInterpolator", "NewSplineInterpolator", "NewSplineInterpolator"},
      {"IncrementFileName", "IncrementFileName", "IncrementFileName"},
      {"RenumberFileName", "RenumberFileName", "RenumberFileName"},
      {"abs", "MathLib", "MathLib 0"},
      {"fabs", "MathLib", "MathLib 0"},
      {"sqrt", "MathLib", "MathLib 1"},
      {"atan2", "MathLib", "MathLib 5"},
      {"random", "MathLib", "MathLib 14"},
      {"Message", "Message", "Message 0"},
      {"YesNoCancel", "Message", "Message 1"},
      {"RotX", "SpecialTransform", "SpecialTransform"},
  };
  for (const auto& c : cases) {
    TmsRef* f = run.interp.GetGlobal(c.name);
    ASSERT_NE(f, nullptr) << c.name;
    TmsHold copy(f->Clone());
    for (TmsRef* g : {f, copy.get()}) {
      EXPECT_STREQ(g->TypeName(), c.typeName) << c.name;
      char text[256];
      g->Describe(text);
      EXPECT_STREQ(text, c.description) << c.name;
    }
  }
}

TEST(BuiltinsTest, Explode) {
  const Case cases[] = {
      {"for (x in explode(\"a,,b,\\r\\n\", \",\")) \"[\" x \"]\" end", "[a][][b][]"},
      {"for (x in explode(\"  one two\\tthree \", \" \")) \"[\" x \"]\" end", "[one][two][three]"},
      {"#explode(\"abc\", \",\") \";\" #explode(\"\", \",\") \";\" explode(\"abc\", \"\") \";\" explode(\"a\")",
       "0;0;0;0"},
      {"for (x in explode(\"a;b\", \";,\")) x end", "ab"},
  };
  ExpectOutputs(cases, std::size(cases));
}

TEST(BuiltinsTest, MatchTemplateWithVars) {
  const Case cases[] = {
      {"MatchTemplateWithVars(\"shot_012.dpx\", \"$A_$B.dpx\", \"$B-$A\")", "012-shot"},
      {"MatchTemplateWithVars(\"a b\", \"$A $B\", \"$B $A\", \" \")", "b a"},
      {"MatchTemplateWithVars(\"x.y\", \"$A.z\", \"$A\") typeof(MatchTemplateWithVars(\"x.y\", \"$A.z\", \"$A\"))",
       "null"},
      {"MatchTemplateWithVars(\"anything\", \"else\", \"plain\")", "plain"},
      {"typeof(MatchTemplateWithVars(\"a\", \"b\"))", "null"},
  };
  ExpectOutputs(cases, std::size(cases));
}

TEST(NameTemplateTest, MatchesAndFills) {
  struct {
    const char* name;
    const char* pattern;
    const char* output;
    int result;
    const char* filled;
  } cases[] = {
      {"cam1.0001.exr", "$A.$F.exr", "$A_$F", 1, "cam1_0001"},
      {"cam1.0001.exr", "$A.$A.exr", "$A", 0, "$A"},    // captured twice
      {"cam1.exr", "$A.exr.more", "$A", 0, "$A"},        // the template goes on
      {"cam1.exr.more", "$A.exr", "$A", 0, "$A"},        // the name goes on
      {"cam1", "$A", "$B", 0, "$B"},                     // no capture for B
      {"", "", "$A", 0, "$A"},                           // both empty, A unset
      {"", "", "x", 1, "x"},
      {"a", "", "$A", 0, "$A"},
      {"a-b", "$A_$B", "$B.$A", 1, "b.a"},                 // separators pass uncompared
      {"cost$Ax", "cost$Ax", "$Ax", 1, "$Ax"},           // not variables: no separator after
  };
  for (const auto& c : cases) {
    Str out(c.output);
    EXPECT_EQ(MatchNameTemplate(c.name, c.pattern, out, nullptr), c.result) << c.name << " " << c.pattern;
    EXPECT_STREQ(out.Text(), c.filled) << c.name << " " << c.pattern;
  }
  Str out("$A");
  EXPECT_EQ(MatchNameTemplate(nullptr, "$A", out, nullptr), 0);
}

}  // namespace
