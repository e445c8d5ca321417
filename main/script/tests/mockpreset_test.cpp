// Mock presets: script-only preset trees, their shared children, their
// values and their JSON text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "script/tests/scripttestutil.h"
#include "script/tests/presetscript.h"

namespace {

// The text as a script string literal.
std::string Quoted(const std::string& text) {
  // Escapes quotes and backslashes only, which is enough for the one-line JSON used here: {"a": 1}
  // becomes "{\"a\": 1}".
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Every script gets a run of its own, so no global or report carries over from one case to the
// next.
class MockPresetTest : public testing::Test {
protected:
  // The caller must keep the returned run, because the globals and reports are read from it after
  // the script has ended.
  std::unique_ptr<ScriptRun> Run(const std::string& script) {
    auto run = std::make_unique<ScriptRun>(0, nullptr);
    run->Output(script);
    return run;
  }
  static std::string Text(ScriptRun& run, const char* name) { return GlobalText(run, name); }
  static std::string Reports(ScriptRun& run) { return ReportLines(run); }
};

// Each row checks both the value of r and the exact report, so an empty report means that the
// script had to stay silent. A global that was never assigned also reads as "none". A script value
// may share a name with a built-in member: after m.child = 4, Value("child") gives 4 while
// #m.child still counts 0 children, hence 4 * 10 + 0 = 40.
TEST_F(MockPresetTest, MakingReadingAndTheListEnds) {
  const struct {
    const char* script;
    const char* r;
    const char* report;
  } cases[] = {
      {"r = MockPreset(5)", "none", ""},
      {"r = MockPreset(\"a\", \"b\")", "none", ""},
      {"m = MockPreset() r = m.nm", "", ""},
      {"m = MockPreset(\"m\") m.a = 1 m.b = 2 r = m.value[m.NValue()]", "2", ""},
      {"m = MockPreset(\"m\") m.a = 1 r = m.value[m.NValue() + 1]", "none", "child preset index out of range\n"},
      {"m = MockPreset(\"m\") k = MockPreset() m.v = k r = m.v == m.Value(\"v\") && m.v == m.value[\"v\"] && "
       "m.v == m.value[1] && m.v == k", "1", ""},
      {"m = MockPreset() m.nm = \"x\" m.child = 4 r = m.Value(\"child\") * 10 + #m.child", "40", ""},
      {"m = MockPreset() m.nm = \"x\" m.child = 4 r = m.nm", "x", ""},
      {"m = MockPreset() m.a = 1 m.b = 1 m.SetValue(\"z\", 9) r = m.ValueName(3)", "z", ""},
      {"m = MockPreset() c = m.FindNamedOrCreate(\"kid\") r = m.ChildByName(\"kid\") == c && m.NChild() == 1",
       "1", ""},
      {"m = MockPreset() r = m.FindNamedOrCreate(\"kid\", 1)", "none", ""},
      {"m = MockPreset() r = m.Value(\"nope\")", "none", "Value name not found\n"},
      {"m = MockPreset() r = m.DeleteValue(\"nope\")", "none", "invalid delete-value name\n"},
      {"m = MockPreset() r = m.RemoveChild(3)", "none", "Argument must be a preset\n"},
      {"m = MockPreset() r = m.RemoveChild(MockPreset())", "none", "attempt to remove preset from non-parent\n"},
      {"m = MockPreset() r = m.Nothing()", "none", "Call, but not a function, or no member functions\n"},
      {"m = MockPreset() r = m.AddChildBeforeIndex(3, \"x\")", "none", "index to insert preset out of range\n"},
      {"m = MockPreset() x = m.AddChild(\"a\") x = m.AddChild(\"b\") c = m.child[2] f = m.FindByPathName(\"/b\") "
       "r = c == f && f.nm == \"b\"", "1", ""},
  };
  for (const auto& c : cases) {
    auto run = Run(c.script);
    EXPECT_EQ(Text(*run, "r"), c.r) << c.script;
    EXPECT_EQ(Reports(*run), c.report) << c.script;
  }
}

// The preset k ends up once under b and twice under a. ChildIndexOf gives the later of the two
// places, 2, and RemoveChild takes away one entry, so one k stays at index 1. A rename made
// through k shows under b, because both parents hold the same child. Duplicate copies the children
// too, so renaming the child of d leaves the one under a as it was.
TEST_F(MockPresetTest, ChildrenAreSharedAndDuplicatesIndependent) {
  auto run = Run(
      "a = MockPreset(\"a\") b = MockPreset(\"b\") k = MockPreset(\"k\") x = a.AddChild(k) x = b.AddChild(k) x = a.AddChild(k) "
      "i = a.ChildIndexOf(k) k.nm = \"renamed\" seen = b.child[1].nm d = a.Duplicate() d.child[1].nm = \"copy\" "
      "kept = a.child[1].nm x = a.RemoveChild(k) n = a.NChild() first = a.child[1] == k");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "i"), "2");
  EXPECT_EQ(Text(*run, "seen"), "renamed");
  EXPECT_EQ(Text(*run, "kept"), "renamed");
  EXPECT_EQ(Text(*run, "n"), "1");
  EXPECT_EQ(Text(*run, "first"), "1");
}

// The three scripts close a loop directly, through a grandchild, and through the indexed insert.
// The report ends the run, so the r = 1 after it is not reached and r reads as none. Values are
// treated differently from children: the copy d holds a itself as its value, not a second copy.
TEST_F(MockPresetTest, NoMockPresetGoesBelowItself) {
  const char* scripts[] = {
      "a = MockPreset(\"a\") x = a.AddChild(a) r = 1",
      "a = MockPreset(\"a\") b = a.AddChild(\"b\") c = b.AddChild(\"c\") x = c.AddChild(a) r = 1",
      "a = MockPreset(\"a\") b = a.AddChild(\"b\") x = b.AddChildBeforeIndex(1, a) r = 1",
  };
  for (const char* s : scripts) {
    auto run = Run(std::string(s) + " ");
    EXPECT_EQ(Reports(*run), "Can't add a mock preset below itself\n") << s;
    EXPECT_EQ(Text(*run, "r"), "none") << s;
  }
  // A mock preset kept as a value of itself still copies (the value is shared).
  // The script drops the loop at its end: counted references never free one.
  auto value = Run("a = MockPreset(\"a\") a.self = a d = a.Duplicate() r = d.self == a && d.nm == \"a\" a.self = 0");
  EXPECT_EQ(Reports(*value), "");
  EXPECT_EQ(Text(*value, "r"), "1");
}

// Seven values are set on m: n, w, s, l, p, v and z, the zero included. FromJSON adds to what the
// preset already holds, so the first load gives 7 values and 1 child, and loading the same text
// again gives 14 and 2.
TEST_F(MockPresetTest, JsonTextRoundTripsValuesAndChildren) {
  auto run = Run(
      "m = MockPreset(\"top\") m.n = 1.23456789012 m.w = 3 m.s = \"a\\\"b\" m.l = [1, \"two\", Point(1, 2)] "
      "m.p = Point(1, 2) m.v = Vector(1, 2, 3) m.z = 0 k = m.AddChild(\"kid\") k.q = 4 "
      "t = m.ToJSON() em = MockPreset() e = em.ToJSON() r = MockPreset() x = r.FromJSON(t) n = r.n l2 = r.l[2] nl = #r.l "
      "vt = r.v.z kq = r.child[1].q nv = r.NValue() rn = r.nm x = r.FromJSON(t) nv2 = r.NValue() nc2 = r.NChild()");
  EXPECT_EQ(Reports(*run), "");
  // An empty preset writes its name alone, with no "values" or "children" key.
  EXPECT_EQ(Text(*run, "e"), "{\n  \"name\": \"\"\n}\n");
  // Of the digits of 1.23456789012, eight significant ones are left at the end.
  EXPECT_EQ(Text(*run, "n"), "1.2345679");
  EXPECT_EQ(Text(*run, "l2"), "two");
  // The list had three items and the Point was dropped. The two that remain keep their order, so
  // r.l[2] is still "two".
  EXPECT_EQ(Text(*run, "nl"), "2") << "list items of other types are left out";
  EXPECT_EQ(Text(*run, "vt"), "3");
  EXPECT_EQ(Text(*run, "kq"), "4");
  EXPECT_EQ(Text(*run, "nv"), "7");
  EXPECT_EQ(Text(*run, "rn"), "top");
  EXPECT_EQ(Text(*run, "nv2"), "14") << "a second load doubles";
  EXPECT_EQ(Text(*run, "nc2"), "2");
  // Outside JSON readers take every text.
  ScriptFolder folder;
  const std::string path = folder.Write("m.json", Text(*run, "t"));
  // The quotes pass through two layers: C++ leaves a\"b inside the shell's double quotes, and the
  // shell turns that into a"b for Python. The exit code is 0 only when the name, the escaped
  // string and the child's value all match, so python3 has to be on the path.
  const std::string check = "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                            "sys.exit(0 if d['name']=='top' and d['values']['s']=='a\\\"b' and "
                            "d['children'][0]['values']['q']==4 else 1)\" " + path;
  EXPECT_EQ(std::system(check.c_str()), 0) << Text(*run, "t");
}

// The preset stored under inner stops the writing of values, so a is written and b is lost, but
// the children still follow.
TEST_F(MockPresetTest, AValueWithNoTextFormEndsTheValuesButNotTheChildren) {
  auto run = Run(
      "m = MockPreset(\"m\") m.a = 1 m.inner = MockPreset(\"x\") m.b = 2 x = m.AddChild(\"kid\") t = m.ToJSON() "
      "r = MockPreset() x = r.FromJSON(t) n = r.NValue() c = r.NChild()");
  EXPECT_EQ(Reports(*run), "unsupported type for MockPreset.ToJSON()\n");
  EXPECT_EQ(Text(*run, "n"), "none") << "the run stops after the statement";
  // The report ends the run only after its statement is complete, so t still receives the partial
  // text. ToJSON therefore comes last here, and the text is read from the global instead of being
  // loaded back by the script.
  auto load = Run(
      "m = MockPreset(\"m\") m.a = 1 m.inner = MockPreset(\"x\") m.b = 2 x = m.AddChild(\"kid\") t = \"\" "
      "t = m.ToJSON()");
  const std::string text = Text(*load, "t");
  EXPECT_NE(text.find("\"a\": 1"), std::string::npos) << text;
  EXPECT_EQ(text.find("\"b\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"kid\""), std::string::npos) << text;
}

// Each expected text is the value count, the child count and the name. Nothing is loaded from an
// object without a name, not even its values. In the row with a to d only the plain number 5
// counts. Children are taken more freely: a nameless object and the bare number 3 both become
// children, giving 2. None of these inputs may cause a report.
TEST_F(MockPresetTest, FromJsonPassesOverWhatItCannotUse) {
  const struct {
    const char* json;
    const char* r;
  } cases[] = {
      {"not json", "0 0 "},
      {"{\"values\": {\"a\": 1}}", "0 0 "},
      {"{\"name\": \"n\", \"values\": {\"a\": null, \"b\": {\"type\": \"Null\", \"value\": 1}}}", "0 0 n"},
      {"{\"name\": \"n\", \"values\": {\"a\": [1], \"b\": true, \"c\": {\"value\": 1}, \"d\": 5}}", "1 0 n"},
      {"{\"name\": \"n\", \"values\": {\"p\": {\"type\": \"Point\", \"value\": [1]}, "
       "\"q\": {\"type\": \"Double\", \"value\": \"x\"}, \"r\": {\"type\": \"Odd\", \"value\": 1}}}",
       "0 0 n"},
      {"{\"name\": \"n\", \"children\": [{\"values\": {\"a\": 1}}, 3]}", "0 2 n"},
  };
  for (const auto& c : cases) {
    auto run = Run("m = MockPreset() x = m.FromJSON(" + Quoted(c.json) +
                   ") v = m.NValue() c = m.NChild() n = m.nm");
    EXPECT_EQ(Reports(*run), "") << c.json;
    EXPECT_EQ(Text(*run, "v") + " " + Text(*run, "c") + " " + Text(*run, "n"), c.r) << c.json;
  }
}

}  // namespace
