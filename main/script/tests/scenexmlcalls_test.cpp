// The scene's XML members: a declared file reads as a document "xml" holding
// its root and writes back as a well-formed file; a file that cannot be read
// gives nothing, lets the script go on, and the log says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "script/tests/scenescript.h"

namespace {

// Runs scripts that read, build and write XML, and keeps apart the two places where a failure can
// show up: the script's reports and the error log. SetUp puts a log that writes to a file in the
// test's own folder in place of the program's, and LogText reads that file back. An unreadable
// file is expected in the log alone, while a wrong call is expected in the reports.
class SceneXmlTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    ErrorLog::InitAt(&log, (files.dir + "/errors.txt").c_str(), false);
    savedLog = TheErrorLog;
    TheErrorLog = &log;
  }
  void TearDown() override {
    // The log is a member of the fixture, so the global must stop pointing at it before the
    // fixture goes.
    TheErrorLog = savedLog;
    SceneScriptTest::TearDown();
  }
  std::string LogText() {
    // Flushed first, so that lines still held in memory are in the file when it is read. The text
    // grows over a test, as nothing empties it.
    ErrorLog::Flush(&log);
    return ScriptFolder::Read(files.dir + "/errors.txt");
  }
  static std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

  // Declared before the log and therefore destroyed after it.
  ScriptFolder files;
  ErrorLog log;
  ErrorLog* savedLog = nullptr;
};

// The expected value of each of a run's globals.
struct Global {
  const char* name;
  const char* value;
};

TEST_F(SceneXmlTest, ADeclaredFileReadsAsItsDocumentAndWritesBackWellFormed) {
  // The escaped ampersand must be decoded on reading and escaped again on writing. The second cam
  // has no content and is written in the short form.
  const std::string in = files.Write(
      "in.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<scene units=\"cm\"><cam name=\"a &amp; b\">42</cam><cam name=\"c\"/></scene>\n");
  const std::string out = files.dir + "/out.xml";
  // s.cam gives the first of the two cam elements, and Child(2) the second, as children count from
  // 1. The written file is read again as y, so the names are checked after a full trip.
  auto run = Run(
      "x = Scene.ReadXMLFile(" + Quoted(in) +
      "); s = x.scene; c = s.cam; t = typeof(x); tag = x.tag; " +
      "ver = x.version; n = x.NChild(); units = s.units; sn = s.NChild(); cn = c.name; cv = "
      "c.value; " +
      "w = x.WriteFile(" + Quoted(out) + "); y = Scene.ReadXMLFile(" + Quoted(out) + "); " +
      "ytag = y.tag; ys = y.scene; c2 = ys.Child(2); c2n = c2.name; c1 = ys.cam; c1n = c1.name");
  EXPECT_EQ(Reports(*run), "");
  const Global expected[] = {{"t", "QilXMLNode"}, {"tag", "xml"},  {"ver", "1.0"},
                             {"n", "1"},          {"units", "cm"}, {"sn", "2"},
                             {"cn", "a & b"},     {"cv", "42"},    {"w", "1"},
                             {"ytag", "xml"},     {"c2n", "c"},    {"c1n", "a & b"}};
  for (const auto& g : expected) EXPECT_EQ(Text(*run, g.name), g.value) << g.name;
  // Needs xmllint on the path: the exit code is 0 only if the tool runs and accepts the file.
  EXPECT_EQ(std::system(("xmllint --noout '" + out + "' 2>/dev/null").c_str()), 0);
  EXPECT_EQ(LogText(), "");
}

TEST_F(SceneXmlTest, EmptyNodesAreNewAndSeparate) {
  // Only a gets a child, so a count of 0 for b shows that the two calls didn't return one shared
  // node.
  auto run =
      Run("a = Scene.EmptyXMLNode(); b = Scene.EmptyXMLNode(); k = a.AddChild(\"k\", \"v\"); t = "
          "typeof(a); "
          "tag = a.tag; na = a.NChild(); nb = b.NChild(); same = (a == b)");
  EXPECT_EQ(Reports(*run), "");
  const Global expected[] = {
      {"t", "QilXMLNode"}, {"tag", ""}, {"na", "1"}, {"nb", "0"}, {"same", "0"}};
  for (const auto& g : expected) EXPECT_EQ(Text(*run, g.name), g.value) << g.name;
}

TEST_F(SceneXmlTest, AFileThatCannotBeReadGivesNothingAndTheRunGoesOn) {
  const std::string broken = "<a><b>unclosed</a>";
  const std::string missing = files.dir + "/missing.xml", bad = files.Write("broken.xml", broken);
  // Three different failures, each with its own message: the file can't be opened, its content
  // can't be parsed, or the path opens but can't be read.
  const struct {
    std::string path, logged;
  } cases[] = {
      {missing, "ReadXMLFile: cannot open " + Quoted(missing)},
      {bad, "ReadXMLFile: " + Quoted(bad) + " is not a well-formed XML file"},
      {files.dir, "ReadXMLFile: cannot read " + Quoted(files.dir)},  // a folder
  };
  for (const auto& c : cases) {
    auto run = Run("x = Scene.ReadXMLFile(" + Quoted(c.path) + "); after = 1");
    EXPECT_EQ(Reports(*run), "") << c.path;
    EXPECT_EQ(Text(*run, "x"), "none") << c.path;
    EXPECT_EQ(Text(*run, "after"), "1") << c.path;
    const std::string logged = LogText();
    // Searched for instead of compared, since the log still holds the lines of the earlier cases.
    EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
  }
  // The failed read must leave the broken file as it was.
  EXPECT_EQ(ScriptFolder::Read(files.dir + "/broken.xml"), broken);

  // An object has no text form: that is the one report, and no file is
  // asked for.
  const std::string before = LogText();
  auto objectRun = Run("x = Scene.ReadXMLFile(Obj[1])");
  EXPECT_EQ(Reports(*objectRun), "can not convert to string\n");
  EXPECT_EQ(LogText(), before);

  // A number names a file by its text.
  auto run = Run("x = Scene.ReadXMLFile(417); after = 1");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "after"), "1");
  // Relies on there being no file called 417 in the working directory.
  EXPECT_NE(LogText().find("ReadXMLFile: cannot open \"417\""), std::string::npos);
}

TEST_F(SceneXmlTest, OtherArgumentsFitNoMember) {
  // One argument too few, one where none is taken, and one too many.
  for (const char* script : {"x = Scene.ReadXMLFile()", "x = Scene.EmptyXMLNode(1)",
                             "x = Scene.ReadXMLFile(\"a\", \"b\")"}) {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), "Call, but not a function, or no member functions\n") << script;
  }
}

}  // namespace
