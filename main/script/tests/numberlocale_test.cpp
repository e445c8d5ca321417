// A script's numbers under a locale that writes "0,5" and folds "I" to a
// dotless i: literals, arithmetic, formatting, atof and the JSON and YAML
// files a script writes and reads read and write the C form, and keywords
// compare alike.
#include <gtest/gtest.h>

#include <string>

#include "script/tests/scenescript.h"
#include "testing/localetest.h"

namespace {

// Runs the same scripts under several process locales and expects the same text from each. The
// input files are written once, before any locale is set, while parsing, running and reading back
// all happen inside the locale's scope.
class NumberLocaleTest : public SceneScriptTest {
protected:
  // Makes a path a script string literal; nothing is escaped, so the path must hold no quotes.
  static std::string Quoted(const std::string& path) { return "\"" + path + "\""; }
  ScriptFolder folder;
};

TEST_F(NumberLocaleTest, NumbersAreTheCFormInEveryLocale) {
  const std::string json = folder.dir + "/v.json", yaml = folder.dir + "/v.yaml";
  folder.Write("in.json", "{\"half\": 0.5, \"Flag\": TRUE}");
  folder.Write("in.yaml", "half: 0.25\nflag: TRUE\n");
  // Fractions expose a locale's decimal comma: a reader expecting "0,5" stops at the dot of "0.5"
  // and gets 0, so half * 4 would give 0 instead of 2.
  const struct {
    std::string script, value;
  } cases[] = {
      {"r = 0.5", "0.5"},
      {"r = 0.25 + 0.25", "0.5"},
      {"r = (\"\" 3 / 4)", "0.75"},
      {"r = sprintf(\"%g|%.3f|%e\", 1.25, 2.5, 0.002)", "1.25|2.500|2.000000e-03"},
      {"r = atof(\"0.5\") * 4", "2"},
      {"Scene.WriteJSON(" + Quoted(json) + ", 0.25) r = Scene.ReadFile(" + Quoted(json) + ")", "0.25\n\n"},
      {"v = Scene.ReadJSON(" + Quoted(folder.dir + "/in.json") + ") r = (v[\"half\"] * 4 \" \" v[\"Flag\"])", "2 1"},
      {"v = Scene.JSONdecode(\"[1.5, 0.0001]\") r = (v[1] + v[2] * 10000)", "2.5"},
      {"Scene.YAMLwrite(" + Quoted(yaml) + ", 0.75) r = Scene.ReadFile(" + Quoted(yaml) + ")", "0.75\n"},
      {"v = Scene.YAMLread(" + Quoted(folder.dir + "/in.yaml") + ") d = v[1] r = (d[\"half\"] * 4 \" \" d[\"flag\"])", "1 1"},
  };
  for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8", "tr_TR.UTF-8"}) {
    // Holds for one pass of the loop, so Run has to stay inside it.
    ProcessLocale in(locale);
    for (const auto& c : cases) {
      auto run = Run(c.script);
      EXPECT_EQ(Reports(*run), "") << locale << ": " << c.script;
      EXPECT_EQ(Text(*run, "r"), c.value) << locale << ": " << c.script;
    }
  }
}

TEST_F(NumberLocaleTest, KeywordsCompareAlikeInEveryLocale) {
  const struct {
    const char* units;
    const char* read;
  } cases[] = {{"MILES", "mi"}, {"INCHES", "in"}, {"Mi", "mi"}, {"KILOMETERS", "km"}};
  for (const char* locale : {"C", "tr_TR.UTF-8"}) {
    ProcessLocale in(locale);
    for (const auto& c : cases) {
      auto run = Run(std::string("Scene.exportUnits = \"") + c.units + "\" r = Scene.exportUnits");
      EXPECT_EQ(Reports(*run), "") << locale << ": " << c.units;
      EXPECT_EQ(Text(*run, "r"), c.read) << locale << ": " << c.units;
    }
  }
}

}  // namespace
